/*
 * Runs the file, folder, path and system-name functions against a real temporary folder, and
 * compares their results with std::filesystem, stat and plain streams. Many of the functions carry
 * Win32 names, and the tests fix how they behave on Linux: which value means failure, how mode
 * bits become attributes, and what happens when a buffer is too small. Further tests cover pattern
 * copies and deletes, the refusal of names that would leave a folder, and the global folders
 * derived from QOR_HOME.
 */
#include "clib/Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/clib/FileText.h"
#include "tests/clib/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Turns a null result into "<missing>", so a missing file can be told from an empty one. The text
// is built from the returned count, which keeps NUL bytes, and the buffer goes back through
// ReleaseMem.
std::string readWhole(const std::string& path) {
    DWORD n = 0;
    BYTE* data = ReadWholeFile(path.c_str(), &n);
    std::string text = data ? std::string(reinterpret_cast<char*>(data), n) : "<missing>";
    ReleaseMem(data);
    return text;
}

using FilesTest = TempDirTest;

// Only the last dot after the last separator starts an extension: "c.tar.gz" has the title
// "c.tar", while the dot in "/a.b/file" belongs to the folder. The folder part keeps its closing
// separator, so folder and name joined give the path again.
TEST(FilesPaths, TakenApartAtEitherSeparator) {
    struct Case {
        const char* path;
        const char* name;
        const char* title;
        const char* ext;
        const char* folder;
    } cases[] = {
        {"/a/b/c.tar.gz", "c.tar.gz", "c.tar", "gz", "/a/b/"},
        {"a\\b\\c.txt", "c.txt", "c", "txt", "a\\b\\"},
        {"name", "name", "name", "", ""},
        {"/a.b/file", "file", "file", "", "/a.b/"},
        {"dir/", "", "", "", "dir/"},
        {"", "", "", "", ""},
    };
    char out[64];
    for (const auto& c : cases) {
        clibExtractFileName(c.path, out, sizeof out);
        EXPECT_STREQ(c.name, out) << c.path;
        clibExtractFileTitle(c.path, out, sizeof out);
        EXPECT_STREQ(c.title, out) << c.path;
        clibExtractFileExt(c.path, out, sizeof out);
        EXPECT_STREQ(c.ext, out) << c.path;
        clibExtractFilePath(c.path, out, sizeof out);
        EXPECT_STREQ(c.folder, out) << c.path;
    }
    // Room 4 holds three characters and the terminator; the extension is cut, not refused.
    clibExtractFileExt("a.longext", out, 4);
    EXPECT_STREQ("lon", out);
}

TEST(FilesProgram, ModulePathComesFromProc) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileName(nullptr, path, sizeof path);
    ASSERT_GT(n, 0u);
    EXPECT_EQ(fs::read_symlink("/proc/self/exe").string(), path);
    char dir[MAX_PATH];
    clibGetModuleDirectory(nullptr, dir, sizeof dir);
    EXPECT_EQ(fs::path(path).parent_path().string() + "/", dir);
    char abs[MAX_PATH];
    clibGetAbsolutePath("x.res", abs, sizeof abs);
    // A relative name is resolved against the program's folder, not the current directory; an
    // absolute one comes back as it was.
    EXPECT_EQ(std::string(dir) + "x.res", abs);
    clibGetAbsolutePath("/etc/x", abs, sizeof abs);
    EXPECT_STREQ("/etc/x", abs);
    char small[5];
    // The path is cut to fit, and the result is the four characters stored without the terminator.
    EXPECT_EQ(4u, GetModuleFileName(nullptr, small, sizeof small));
}

TEST_F(FilesTest, FoldersAndSingleFiles) {
    std::string sub = path("one");
    EXPECT_TRUE(CreateDirectory(sub.c_str(), nullptr));
    EXPECT_FALSE(CreateDirectory(sub.c_str(), nullptr));  // exists
    struct stat st;
    ASSERT_EQ(0, stat(sub.c_str(), &st));
    // umask returns the mask that was in force when the folder was made, so the expected mode
    // follows the machine's setting: an old mask of 022 gives 0755, 077 gives 0700. The call also
    // leaves 022 set for the rest of the process.
    EXPECT_EQ(0755u & ~static_cast<unsigned>(umask(022)), st.st_mode & 0777);
    // Only one level is made, and the parent "x" does not exist yet; the tree function on the next
    // line makes all the levels.
    EXPECT_FALSE(CreateDirectory(path("x/y").c_str(), nullptr));
    EXPECT_TRUE(clibCreateDirectoryTree(path("x/y/z").c_str()));
    EXPECT_TRUE(PathFileExists(path("x/y/z").c_str()));

    writeFile(path("a.txt"), "hello");
    EXPECT_TRUE(CopyFile(path("a.txt").c_str(), path("b.txt").c_str(), TRUE));
    // TRUE as the last argument refuses to replace an existing target, FALSE overwrites it.
    EXPECT_FALSE(CopyFile(path("a.txt").c_str(), path("b.txt").c_str(), TRUE));
    writeFile(path("a.txt"), "changed");
    EXPECT_TRUE(CopyFile(path("a.txt").c_str(), path("b.txt").c_str(), FALSE));
    EXPECT_EQ("changed", readWhole(path("b.txt")));
    EXPECT_TRUE(DeleteFile(path("b.txt").c_str()));
    EXPECT_FALSE(DeleteFile(path("b.txt").c_str()));
    EXPECT_FALSE(SetFileAttributes(path("a.txt").c_str(), 0x01));
}

TEST_F(FilesTest, WholeFilesAndLengths) {
    EXPECT_EQ("<missing>", readWhole(path("none")));
    // The count starts at 7 to show that a failed read sets it back to 0.
    DWORD n = 7;
    EXPECT_EQ(nullptr, ReadWholeFile(path("none").c_str(), &n));
    EXPECT_EQ(0u, n);
    // The explicit length keeps the NUL in the middle, where a plain literal would end after "a".
    std::string bytes("a\0b\xFF", 4);
    ASSERT_TRUE(WriteWholeFile(path("w.bin").c_str(), bytes.data(), 4));
    EXPECT_EQ(bytes, readWhole(path("w.bin")));
    // Two bytes over the earlier four: nothing of the longer content may remain.
    ASSERT_TRUE(WriteWholeFile(path("w.bin").c_str(), "xy", 2));
    EXPECT_EQ("xy", readWhole(path("w.bin")));
    ASSERT_TRUE(WriteWholeFile(path("empty").c_str(), nullptr, 0));
    EXPECT_EQ("", readWhole(path("empty")));
    // Only "w.bin" and "empty" may be in the folder; a leftover from the write functions would
    // make the count larger.
    EXPECT_EQ(2u, std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));  // no temp left
    FILE* f = fopen(path("w.bin").c_str(), "rb");
    EXPECT_EQ(2, _filelength(fileno(f)));
    fclose(f);
    EXPECT_LT(_filelength(-1), 0);
}

TEST_F(FilesTest, FindFamiliesMatchWildcardsAndReportAttributes) {
    writeFile(path("a.blk"), "1234");
    writeFile(path("b.blk"), "");
    writeFile(path("c.txt"), "");
    fs::create_directory(path("d.blk"));
    chmod(path("b.blk").c_str(), 0444);

    // Directory order is not fixed, so the names are gathered in a set.
    std::set<std::string> seen;
    _finddata_t fd;
    intptr_t h = _findfirst(path("*.blk").c_str(), &fd);
    ASSERT_NE(-1, h);
    // _findfirst has already filled fd with the first match, so the body must run before _findnext
    // is asked for more.
    do {
        seen.insert(fd.name);
        if (!strcmp(fd.name, "a.blk")) {
            EXPECT_EQ(4u, fd.size);
        }
        if (!strcmp(fd.name, "d.blk")) {
            EXPECT_TRUE(fd.attrib & _A_SUBDIR);
        }
        if (!strcmp(fd.name, "b.blk")) {
            EXPECT_TRUE(fd.attrib & _A_RDONLY);  // the mode bits, whoever runs the test
        }
    } while (_findnext(h, &fd) == 0);
    EXPECT_EQ(0, _findclose(h));
    EXPECT_EQ((std::set<std::string>{"a.blk", "b.blk", "d.blk"}), seen);
    EXPECT_EQ(-1, _findfirst(path("*.none").c_str(), &fd));

    WIN32_FIND_DATA data;
    HANDLE find = FindFirstFile(path("c.txt").c_str(), &data);
    // A failed FindFirstFile is nullptr here, whereas _findfirst above reports failure with -1.
    ASSERT_NE(nullptr, find);
    EXPECT_STREQ("c.txt", data.cFileName);
    // NORMAL must stand alone, as a plain writable file has no other attribute to report.
    EXPECT_EQ(static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL), data.dwFileAttributes);
    EXPECT_FALSE(FindNextFile(find, &data));
    EXPECT_TRUE(FindClose(find));
    find = FindFirstFile(path("d.*").c_str(), &data);
    ASSERT_NE(nullptr, find);
    EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    FindClose(find);
    EXPECT_EQ(nullptr, FindFirstFile(path("missing").c_str(), &data));
}

TEST_F(FilesTest, CopyAndDeleteByPattern) {
    fs::create_directory(path("src"));
    writeFile(path("src/1.dat"), "one");
    writeFile(path("src/2.dat"), "two");
    writeFile(path("src/3.txt"), "three");
    chmod(path("src/1.dat").c_str(), 0444);
    // The target folders "dst/deep" do not exist beforehand; the copy has to make them.
    ASSERT_TRUE(clibCopyFiles(path("src/*.dat").c_str(), path("dst/deep").c_str(), FALSE, TRUE));
    EXPECT_EQ("one", readWhole(path("dst/deep/1.dat")));
    EXPECT_EQ("two", readWhole(path("dst/deep/2.dat")));
    EXPECT_FALSE(PathFileExists(path("dst/deep/3.txt").c_str()));
    struct stat st;
    stat(path("dst/deep/1.dat").c_str(), &st);
    // The source is 0444, yet its copy must be writable by the owner.
    EXPECT_TRUE(st.st_mode & S_IWUSR);
    // The targets exist from the first copy, and this time existing files must not be replaced.
    EXPECT_FALSE(clibCopyFiles(path("src/*.dat").c_str(), path("dst/deep").c_str(), TRUE, FALSE));
    // Without a wildcard the target names the new file itself, not a folder to copy into.
    ASSERT_TRUE(clibCopyFiles(path("src/3.txt").c_str(), path("dst/other/renamed.txt").c_str(), TRUE, FALSE));
    EXPECT_EQ("three", readWhole(path("dst/other/renamed.txt")));
    // A pattern that matches nothing counts as a failure.
    EXPECT_FALSE(clibCopyFiles(path("src/*.none").c_str(), path("dst").c_str(), FALSE, FALSE));

    fs::create_directory(path("src/sub.dat"));
    // "sub.dat" matches the pattern as well, but it is a folder: it is neither deleted nor
    // counted.
    EXPECT_EQ(2, clibDeleteFiles(path("src").c_str(), "*.dat"));
    EXPECT_TRUE(PathFileExists(path("src/3.txt").c_str()));
    EXPECT_TRUE(PathFileExists(path("src/sub.dat").c_str()));
}

TEST_F(FilesTest, EmptyDirectoryKeepsDotNamesAndDoesNotFollowLinks) {
    fs::create_directories(path("f/sub/deeper"));
    fs::create_directory(path("outside"));
    writeFile(path("outside/keep"), "k");
    writeFile(path("f/sub/deeper/x"), "x");
    writeFile(path("f/.hidden"), "h");
    writeFile(path("f/plain"), "p");
    fs::create_directory_symlink(path("outside"), path("f/link"));
    // The tree under "sub" goes with its content, and the link is removed as a link, so the file
    // in the folder it points to survives.
    ASSERT_TRUE(clibEmptyDirectory(path("f").c_str(), FALSE));
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(path("f"))) left.insert(e.path().filename().string());
    EXPECT_EQ((std::set<std::string>{".hidden"}), left);
    EXPECT_EQ("k", readWhole(path("outside/keep")));
}

// Ruling C4: outside names never leave their folder.
TEST_F(FilesTest, SafeJoinRefusesEscapes) {
    fs::create_directory(path("base"));
    // A link inside the base that leads out of it, for the last two names in the list below.
    fs::create_directory_symlink("/etc", path("base/evil"));
    std::string out;
    EXPECT_TRUE(clibSafeJoin(path("base"), "a.txt", out));
    EXPECT_EQ(path("base/a.txt"), out);
    // The named file or folder need not exist, and a closing slash is accepted.
    EXPECT_TRUE(clibSafeJoin(path("base"), "x/y/", out));
    // Refused are the empty name, absolute paths, any "..", backslashes, empty parts, control
    // characters and paths through a link that leads outside, as well as the link itself.
    for (const char* bad : {"", "/etc/passwd", "..", "../x", "a/../../x", "a\\b", "a//b", "a\nb",
                            "evil/passwd", "evil"})
        EXPECT_FALSE(clibSafeJoin(path("base"), bad, out)) << bad;
    char buf[8];
    // A result that does not fit is a failure with an empty buffer, never a shortened path that
    // could name another file.
    EXPECT_FALSE(clibSafeJoin(path("base").c_str(), "long-name", buf, sizeof buf));
    EXPECT_STREQ("", buf);
}

TEST_F(FilesTest, GlobalFoldersLiveUnderTheHome) {
    setenv("QOR_HOME", path("home").c_str(), 1);
    EXPECT_EQ(path("home/"), clibGetHomeDir());
    EXPECT_EQ(path("home/log/"), clibGetLogDir());
    clibSetGlobalDirName("QOR");
    // The work folder is the home plus the name set above; shared and users lie below it, each
    // path ending in a slash.
    EXPECT_EQ(path("home/QOR/"), clibGetWorkDir());
    ASSERT_TRUE(clibCreateGlobalDirs());
    EXPECT_TRUE(fs::is_directory(path("home/QOR/shared")));
    EXPECT_TRUE(fs::is_directory(path("home/QOR/users")));
    EXPECT_EQ(path("home/QOR/shared/"), clibGetSharedDir());
    // An explicit work folder takes the place of the one under the home, and the missing slash is
    // added.
    clibSetWorkDir(path("work").c_str());
    EXPECT_EQ(path("work/users/"), clibGetUsersDir());
    // The setting outlives the test, so it is reset for those that follow.
    clibSetWorkDir(nullptr);
}

TEST(FilesSystem, LibrariesAndNames) {
    HMODULE libm = LoadLibrary("libm.so.6");
    ASSERT_NE(nullptr, libm);
    EXPECT_NE(nullptr, GetProcAddress(libm, "cos"));
    EXPECT_EQ(nullptr, GetProcAddress(libm, "no_such_symbol"));
    EXPECT_TRUE(FreeLibrary(libm));
    EXPECT_EQ(nullptr, LoadLibrary("/nonexistent/lib.so"));
    EXPECT_FALSE(FreeLibrary(nullptr));

    char host[4];
    DWORD size = sizeof host;
    ASSERT_TRUE(GetComputerName(host, &size));
    // Room 4 cuts the host name to three characters, and size comes back without the terminator.
    EXPECT_LE(size, 3u);
    EXPECT_EQ(strlen(host), size);
    char user[64];
    size = sizeof user;
    ASSERT_TRUE(GetUserName(user, &size));
    EXPECT_GT(strlen(user), 0u);
    // Unlike the computer name, this size counts the terminator: "root" gives 5.
    EXPECT_EQ(strlen(user) + 1, size);
    EXPECT_EQ(0u, clibGetTotalMemory());
}

}  // namespace
