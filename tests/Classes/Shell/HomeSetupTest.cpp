// The launch's repairs of the home: the temporaries of killed writes and the shipped key files.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "Classes/Shell/HomeSetup.h"
#include "ShellTestSupport.h"
#include "SessionManager/LocalCfg/CCfgJson.h"
#include "clib/DeviceId.h"
#include "qor_test_scratch.h"

namespace fs = std::filesystem;

namespace {

class HomeSetupTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the write in a child whose files may not grow past `limit` bytes, so the write dies
    // half-way as a killed process leaves it; true when the child was killed.
    template <typename Write>
    static bool killedHalfWay(Write write, rlim_t limit) {
        const pid_t child = ::fork();
        if (child == 0) {
            ::signal(SIGXFSZ, SIG_DFL);
            const rlimit small{limit, limit};
            ::setrlimit(RLIMIT_FSIZE, &small);
            write();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        return WIFSIGNALED(status);
    }

    static std::vector<std::string> names(const fs::path& folder) {
        std::vector<std::string> out;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file()) out.push_back(entry.path().filename().string());
        return out;
    }

    const fs::path dir = qorTestScratch("home_setup");
};

// Every atomic write of the home leaves, when killed, a temporary the start-up cleaner knows:
// the engine's identifier files and the core's settings.
TEST_F(HomeSetupTest, KilledWritesLeaveTemporariesTheCleanerRemoves) {
    const std::string mid = (dir / "ids/.taapi-mid").string();
    ASSERT_TRUE(killedHalfWay(
        [&] {
            char id[64];
            clibGetDeviceId(mid.c_str(), FALSE, "", "", "taapi machine identifier", id, sizeof id, nullptr);
        },
        100));
    const std::string cfg = (dir / "caches/datacache.json").string();
    fs::create_directories(dir / "caches");
    ASSERT_TRUE(killedHalfWay(
        [&] {
            qor::mobile::CCfgJson settings(qor::mobile::CfgType_Json, cfg.c_str(), false, false);
            settings.SetString("Public", "Name", std::string(400, 'x').c_str(), -1, 1);
        },
        100));
    const std::vector<std::string> left = names(dir);
    ASSERT_EQ(left.size(), 2u);
    for (const std::string& name : left) EXPECT_TRUE(HomeSetup::isTemporaryName(name)) << name;
    EXPECT_EQ(HomeSetup::removeStaleTemporaries(dir.string()), 2);
    EXPECT_TRUE(names(dir).empty());
}

// A shipped key loads only when it reads as a key: its size alone passes damaged content.
TEST_F(HomeSetupTest, KeyFilesAreCheckedByLoadingTheKey) {
    std::ifstream in(fs::path(QOR_SOURCE_DIR) / "resources/home/cert/QOR.pfx", std::ios::binary);
    const std::string key((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(key.size(), 260u);
    std::string evenModulus = key, zeroed = key, badBits = key;
    evenModulus[4 + 127] = char(evenModulus[4 + 127] & ~1);
    std::fill(zeroed.begin() + 4, zeroed.end(), '\0');
    badBits[1] = '\x7f';
    const struct {
        std::string bytes;
        bool loads;
        const char* what;
    } cases[] = {
        {key, true, "as shipped"},
        {std::string(260, '\x5a'), false, "noise of the right size"},
        {evenModulus, false, "modulus damaged"},
        {zeroed, false, "numbers zeroed"},
        {badBits, false, "bit count damaged"},
        {key.substr(0, 200), false, "cut short"},
        {std::string(2000, '\0'), false, "too large"},
    };
    for (const auto& c : cases) {
        const fs::path file = dir / "QOR.pfx";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.bytes;
        EXPECT_EQ(HomeSetup::loads(file.string(), HomeSetup::Check::KeyFile), c.loads) << c.what;
    }
}

// A shipped key with one bit changed still reads as a key, but no longer pairs with the server's:
// any difference from the package's copy is restored, with the line every restored file gets.
TEST_F(HomeSetupTest, KeyFilesThatDifferFromThePackageAreRestored) {
    const fs::path shipped = fs::path(QOR_SOURCE_DIR) / "resources";
    auto read = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    shelltest::Entries package;
    for (const HomeSetup::ShippedFile& file : HomeSetup::shippedFiles())
        package.emplace_back(file.entry, read(shipped / file.entry));
    const std::string zip = (dir / "home.zip").string();
    ASSERT_TRUE(shelltest::writeZip(zip, package));
    const fs::path caches = dir / "caches";
    auto unpack = [&] {
        for (const auto& [name, bytes] : package) {
            fs::create_directories((caches / name).parent_path());
            std::ofstream(caches / name, std::ios::binary | std::ios::trunc) << bytes;
        }
    };

    // Bytes 4..131 hold the modulus, 132..259 the exponent with its leading zero bytes.
    const struct {
        const char* entry;
        size_t byte;
        int bit;
        const char* what;
    } flips[] = {
        {"home/cert/QOR.pfx", 4 + 60, 4, "modulus"},
        {"home/cert/QOR.pfx", 259, 4, "exponent"},
        {"home/cert/HQ.pfx", 140, 0, "exponent's padding"},
    };
    for (const auto& flip : flips) {
        unpack();
        std::string key = read(caches / flip.entry);
        ASSERT_GT(key.size(), flip.byte);
        key[flip.byte] = static_cast<char>(key[flip.byte] ^ (1 << flip.bit));
        std::ofstream(caches / flip.entry, std::ios::binary | std::ios::trunc) << key;
        ASSERT_TRUE(HomeSetup::loads((caches / flip.entry).string(), HomeSetup::Check::KeyFile)) << flip.what;

        ::testing::internal::CaptureStderr();
        const std::vector<std::string> restored = HomeSetup::restoreShippedFiles(caches.string(), zip);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(restored, std::vector<std::string>{flip.entry}) << flip.what;
        EXPECT_EQ(read(caches / flip.entry), read(shipped / flip.entry)) << flip.what;
        EXPECT_EQ(said, std::string("qor: ") + flip.entry + " did not load; restored from the home package\n");
    }

    // Unchanged files are left alone; without a readable package a key that loads is kept.
    unpack();
    EXPECT_TRUE(HomeSetup::restoreShippedFiles(caches.string(), zip).empty());
    std::string key = read(caches / "home/cert/QOR.pfx");
    key[4 + 60] = static_cast<char>(key[4 + 60] ^ 1);
    std::ofstream(caches / "home/cert/QOR.pfx", std::ios::binary | std::ios::trunc) << key;
    EXPECT_TRUE(HomeSetup::restoreShippedFiles(caches.string(), (dir / "missing.zip").string()).empty());
    EXPECT_EQ(read(caches / "home/cert/QOR.pfx"), key);
}

// Group and other rights go; a link is not followed, so a file outside the home keeps its mode.
TEST_F(HomeSetupTest, KeepToOwnerNarrowsFilesButNotWhatALinkPointsAt) {
    const fs::path readable = dir / "readable", narrow = dir / "narrow", outside = dir / "outside", link = dir / "link";
    for (const fs::path& file : {readable, narrow, outside}) std::ofstream(file) << "x";
    fs::permissions(readable, fs::perms(0664));
    fs::permissions(narrow, fs::perms(0600));
    fs::permissions(outside, fs::perms(0644));
    fs::create_symlink(outside, link);
    auto mode = [](const fs::path& path) { return static_cast<unsigned>(fs::status(path).permissions()); };

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(HomeSetup::keepToOwner({readable.string(), narrow.string(), link.string(), (dir / "gone").string()}), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "qor: 1 personal file(s) or folder(s) that others could read are now their owner's only\n");
    EXPECT_EQ(mode(readable), 0600u);
    EXPECT_EQ(mode(narrow), 0600u);
    EXPECT_EQ(mode(outside), 0644u);
}

}  // namespace
