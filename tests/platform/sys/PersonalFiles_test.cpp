/*
 * Checks which files count as personal, first by path alone and then in a real folder tree. Every
 * path in the table goes through both isPersonal and modeFor, whose answers must agree; nothing
 * here creates those paths. The second half builds a small home in the temporary folder, lets find
 * search it, and compares the files and folders it reports with exact lists.
 */
#include "platform/sys/PersonalFiles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Which files are a person's is one table, by name and by the folder a file lies in; the launch
// finds them in the home's few folders that hold them, never through a link.
TEST(PersonalFiles, AreKnownByNameAndFoundWhereTheyLie) {
    // The process id keeps runs at the same time apart, and a tree left by an earlier process with
    // the same id is removed first.
    const fs::path dir = fs::temp_directory_path() / ("qor-personal-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    struct Case {
        const char* path;
        bool personal;
    } cases[] = {
        {"/h/Library/Caches/dazoved/VESK/T0002/wtdata/login.arch", true},
        {"/h/Library/Caches/dazoved/VESK/T0002/wtdata/0001_88000001multiyhxx.arch", true},
        {"/h/Library/Caches/dazoved/VESK/T0002/wtdata/scinfo.arch", false},
        {"/h/Library/Caches/dazoved/VESK/T0002/hqdata/realgginfo.arch", true},
        {"/h/Documents/VAD.rtf", true},
        {"/h/Documents/Other.rtf", false},
        {"/h/Library/Caches/home/user/user_1/vad.blk.synced", true},
        {"/h/Documents/u/vad.blk.cloud.synced.journal", true},
        {"/h/Documents/u/TECH.blk.synced.joined", true},
        {"/h/Documents/u/TECH.blk.cloud.synced.added", true},
        {"/h/Documents/u/TECH.blk.synced.left", true},
        {"/h/Documents/u/TECH.blk.cloud.synced.met", true},
        {"/h/Documents/u/notes.journal", false},
        {"/h/Library/Caches/home/user/user_1/anything.json", true},
        {"/h/Library/Caches/home/user/user_1/LastSync/x", true},
        {"/h/Library/Caches/home/tmp/CacheData.db-wal", true},
        {"/h/Library/Caches/home/tmp/datacache.json", false},
        {"/h/Library/Caches/home/keys-.cu.ini", true},
        {"/h/Library/Caches/home/200", true},
        {"/h/Library/Caches/home/200.png", false},
        {"/h/Library/Caches/home/.tcapi-guid", true},
        {"/h/Documents/home/shared/0cc175b9c0f1b6a831c399e269772661.tcapi-dev", true},
        {"/h/Library/Caches/home/shared/tcapi-device.ini", false},
        {"/h/Library/Caches/home/syscfg/taapi.xml", false},
    };
    // Several rows are near misses: "200" is personal but "200.png" is not, and a ".journal"
    // ending does not suffice for "notes.journal". A new rule needs both kinds of row.
    for (const Case& c : cases) {
        EXPECT_EQ(sys::personal::isPersonal(c.path), c.personal) << c.path;
        EXPECT_EQ(sys::personal::modeFor(c.path), c.personal ? 0600u : 0666u) << c.path;
    }

    const fs::path core = dir / "Library/Caches/home", user = core / "user/user_7";
    fs::create_directories(user / "LastSync");
    fs::create_directories(dir / "Library/Caches/dazoved/VESK/T0002/wtdata");
    // A stream does not create folders, so they are made above. Three of these files, syscfg.json,
    // scinfo.arch and outside.blk, must not be found.
    for (const fs::path& file : {user / "vad.blk", user / "LastSync/blocknew.cfg", core / ".taapi-mid",
                                 core / "syscfg.json", dir / "Library/Caches/dazoved/VESK/T0002/wtdata/login.arch",
                                 dir / "Library/Caches/dazoved/VESK/T0002/wtdata/scinfo.arch", dir / "outside.blk"})
        std::ofstream(file) << "x";
    // The link lies in a searched folder while its target lies outside; neither may appear in the
    // result.
    fs::create_symlink(dir / "outside.blk", core / "linked.blk");
    sys::personal::Found found = sys::personal::find(dir.string());
    // Folder listings come in no fixed order, so the files are sorted. The expected list must be
    // kept in byte order too, where "LastSync" comes before "vad.blk".
    std::sort(found.files.begin(), found.files.end());
    const std::vector<std::string> files = {(dir / "Library/Caches/dazoved/VESK/T0002/wtdata/login.arch").string(),
                                            (core / ".taapi-mid").string(), (user / "LastSync/blocknew.cfg").string(),
                                            (user / "vad.blk").string()};
    EXPECT_EQ(found.files, files);
    // The folders are not sorted, so this also fixes their order, a parent before its child. The
    // folder holding login.arch is not reported.
    EXPECT_EQ(found.folders, (std::vector<std::string>{user.string(), (user / "LastSync").string()}));
    fs::remove_all(dir);
}

}  // namespace
