/*
 * Reads and writes ini files through the Win32-style profile functions, the CIniText parser
 * beneath the same format, and the CRegistry class that keeps its values in such files. Files are
 * cached for the whole process, so the fixture flushes the cache and each test works in its own
 * folder. The tests look at the bytes on disk as well as at the values returned, since a write
 * must show at once and leave the other lines alone.
 */
#include "clib/Profile.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "clib/Files.h"
#include "clib/Registry.h"
#include "tests/clib/FileText.h"
#include "tests/clib/TempDir.h"

namespace {

// Moves the file's modification time so a rewrite within the same clock tick still counts as a
// change, as it would a second later.
void touchLater(const std::string& path, int seconds) {
    struct timespec times[2];
    // Leaves the access time as it is; only the second entry, the modification time, is set.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = time(nullptr) + seconds;
    times[1].tv_nsec = 0;
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// The default "-" tells a missing key from one that is present with an empty value.
std::string get(const char* section, const char* key, const std::string& file, const char* def = "-") {
    char out[64];
    GetPrivateProfileString(section, key, def, out, sizeof out, file.c_str());
    return out;
}

class ProfileTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        // The cache outlives a test, so entries from earlier files are dropped first.
        clibFlushProfileCache();
        ini_ = path("a.ini");
    }
    std::string ini_;
};

TEST_F(ProfileTest, ReadsValuesWithWin32Rules) {
    writeFile(ini_,
              "top=ignored\r\n"
              "[Main]\r\n"
              "; comment=1\r\n"
              "  Name =  Alice Smith \r\n"
              "Quoted=\"  padded  \"\r\n"
              "Empty=\r\n"
              "Num = 0x1F\r\n"
              "neg=-12\r\n"
              "junk line without equals\r\n"
              "[other]\n"
              "name=Bob");
    EXPECT_EQ("Alice Smith", get("Main", "Name", ini_));
    // Section and key names match in any case. Blanks around names and values are dropped, but a
    // pair of quotes protects those inside it, as the next check shows.
    EXPECT_EQ("Alice Smith", get("MAIN", "name", ini_));
    EXPECT_EQ("  padded  ", get("main", "Quoted", ini_));
    EXPECT_EQ("", get("main", "Empty", ini_));
    EXPECT_EQ("-", get("main", "comment", ini_));
    EXPECT_EQ("Bob", get("other", "name", ini_));
    EXPECT_EQ("-", get("missing", "name", ini_));
    // A null default is treated as an empty string.
    EXPECT_EQ("", get("missing", "name", ini_, nullptr));
    // Lines ahead of the first section belong to no section and cannot be found.
    EXPECT_EQ("-", get("main", "top", ini_));

    EXPECT_EQ(31u, GetPrivateProfileInt("main", "Num", 5, ini_.c_str()));
    // Negative numbers come back as the UINT with the same bits, so -12 is compared after a cast.
    EXPECT_EQ(static_cast<UINT>(-12), GetPrivateProfileInt("main", "neg", 5, ini_.c_str()));
    // A key with an empty value gives the default, just like a missing key.
    EXPECT_EQ(5u, GetPrivateProfileInt("main", "Empty", 5, ini_.c_str()));
    EXPECT_EQ(7u, GetPrivateProfileInt("main", "missing", 7, ini_.c_str()));
    EXPECT_EQ(7u, GetPrivateProfileInt("main", "Num", 7, path("none.ini").c_str()));

    char small[4];
    // Returns the three characters stored, without the terminator.
    EXPECT_EQ(3u, GetPrivateProfileString("main", "Name", "", small, sizeof small, ini_.c_str()));
    EXPECT_STREQ("Ali", small);
}

TEST_F(ProfileTest, WritesAreOnDiskAtOnceAndKeepTheRest) {
    writeFile(ini_, "; header comment\n[Main]\nA=1\n\n[Next]\nB=2\n");
    ASSERT_TRUE(WritePrivateProfileString("main", "a", "10", ini_.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Main", "C", "3", ini_.c_str()));
    ASSERT_TRUE(WritePrivateProfileInt("New", "D", -4, ini_.c_str()));
    // A replaced key stays in its place but takes the caller's spelling, "a" for "A". A new key
    // goes after the last one of its section, ahead of the blank line, and a new section goes to
    // the end.
    EXPECT_EQ("; header comment\n[Main]\na=10\nC=3\n\n[Next]\nB=2\n[New]\nD=-4\n", readFile(ini_));
    // A null value removes the key; a null key on the next line removes the whole section.
    ASSERT_TRUE(WritePrivateProfileString("Main", "C", nullptr, ini_.c_str()));
    ASSERT_TRUE(WritePrivateProfileString("Next", nullptr, nullptr, ini_.c_str()));
    EXPECT_EQ("; header comment\n[Main]\na=10\n\n[New]\nD=-4\n", readFile(ini_));

    ASSERT_TRUE(WritePrivateProfileString("S", "K", "v", path("fresh.ini").c_str()));
    EXPECT_EQ("[S]\nK=v\n", readFile(path("fresh.ini")));
    // A missing file is created, a missing folder is not.
    EXPECT_FALSE(WritePrivateProfileString("S", "K", "v", path("no/such/dir.ini").c_str()));
}

TEST_F(ProfileTest, RefusesNamesThatWouldNotReadBack) {
    // The value is cut at the line break; written whole, the rest would become a line of its own
    // and read back as another key.
    ASSERT_TRUE(WritePrivateProfileString("S", "K", "line1\nEvil=1", ini_.c_str()));
    EXPECT_EQ("line1", get("S", "K", ini_));
    EXPECT_EQ("-", get("S", "Evil", ini_));
    // The names below would be split or closed in the wrong place when read again, so they are
    // refused, and the last check shows that the file stays as it was.
    EXPECT_FALSE(WritePrivateProfileString("S", "a=b", "v", ini_.c_str()));
    EXPECT_FALSE(WritePrivateProfileString("S", "", "v", ini_.c_str()));
    EXPECT_FALSE(WritePrivateProfileString("S]x", "k", "v", ini_.c_str()));
    EXPECT_FALSE(WritePrivateProfileString("S\n[T", "k", "v", ini_.c_str()));
    EXPECT_EQ("[S]\nK=line1\n", readFile(ini_));
}

TEST_F(ProfileTest, AnotherWritersChangeIsSeenAfterItsModificationTimeChanges) {
    writeFile(ini_, "[s]\nk=old\n");
    EXPECT_EQ("old", get("s", "k", ini_));
    writeFile(ini_, "[s]\nk=new\n");
    // "old" and "new" have the same length, so the modification time is what gives the rewrite
    // away.
    touchLater(ini_, 5);
    EXPECT_EQ("new", get("s", "k", ini_));
    // The cache writes its own copy back: the other writer's value is the base of the write.
    writeFile(ini_, "[s]\nk=third\nx=1\n");
    touchLater(ini_, 10);
    ASSERT_TRUE(WritePrivateProfileString("s", "y", "2", ini_.c_str()));
    EXPECT_EQ("[s]\nk=third\nx=1\ny=2\n", readFile(ini_));
}

TEST_F(ProfileTest, CacheHoldsTenFilesAndRereadsTheEleventh) {
    // One file more than the cache holds, so reading them all in turn forces at least one out.
    for (int i = 0; i < 11; ++i) writeFile(path("f" + std::to_string(i)), "[s]\nk=" + std::to_string(i) + "\n");
    for (int i = 0; i < 11; ++i) EXPECT_EQ(std::to_string(i), get("s", "k", path("f" + std::to_string(i))));
    // Every file reads correctly after eviction, and a deleted file reads as empty.
    EXPECT_EQ("0", get("s", "k", path("f0")));
    // The file may still be in the cache, but its removal has to be noticed.
    std::remove(path("f5").c_str());
    EXPECT_EQ("-", get("s", "k", path("f5")));
}

// Each write replaces the text of the whole file, so two unguarded writers would wipe out each
// other's keys. The four threads write 100 different keys into one file, and every one must be
// there at the end.
TEST_F(ProfileTest, ConcurrentWritersLoseNothing) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
                WritePrivateProfileInt("s", key.c_str(), i, ini_.c_str());
                GetPrivateProfileInt("s", key.c_str(), -1, ini_.c_str());
            }
        });
    for (auto& th : threads) th.join();
    // Makes the final check read from disk instead of from what the threads left in memory.
    clibFlushProfileCache();
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 25; ++i) {
            std::string key = "k" + std::to_string(t) + "_" + std::to_string(i);
            EXPECT_EQ(static_cast<UINT>(i), GetPrivateProfileInt("s", key.c_str(), -1, ini_.c_str())) << key;
        }
}

TEST(IniText, AnyBytesParseAndRoundTrip) {
    CIniText ini;
    const char raw[] = "[a\n]b=\x01\x02\n=novalue\n[x]\nk=\"\n[\xff]\nk=v\0z\n";
    // The size drops only the array's own terminator; the NUL inside the text stays, where a
    // conversion from const char* would stop.
    std::string messy(raw, sizeof raw - 1);
    ini.Parse(messy);
    EXPECT_EQ(messy, ini.Serialize());
    // A single quote is no pair, so it remains part of the value.
    EXPECT_EQ("\"", ini.Get("x", "k").value_or("?"));
    CIniText none;
    none.Parse("");
    EXPECT_EQ("", none.Serialize());
    EXPECT_TRUE(none.SectionNames().empty());
}

TEST_F(ProfileTest, RegistryFilesAndBinaryValues) {
    clibSetWorkDir(dir_.c_str());
    CRegistry user;
    EXPECT_EQ("", user.GetFilePath());
    ASSERT_TRUE(user.SetRegistryKey("Qor Co/Client\\Mobile/1", "SOFTWARE"));
    // Both kinds of slash become "-", so the key names one file and not a path; the second
    // argument does not appear in the name.
    EXPECT_EQ(dir_ + "Qor Co-Client-Mobile-1.cu.ini", user.GetFilePath());
    CRegistry machine(TRUE);
    machine.SetRegistryKey("Qor Co");
    // The TRUE passed to the constructor selects ".lm" instead of ".cu". With no slash in the key,
    // a dash still follows the name.
    EXPECT_EQ(dir_ + "Qor Co-.lm.ini", machine.GetFilePath());

    ASSERT_TRUE(user.WriteProfileString("Settings", "Mode", "2"));
    EXPECT_EQ(2u, user.GetProfileInt("Settings", "Mode", 0));
    char out[16];
    user.GetProfileString("Settings", "Mode", "", out, sizeof out);
    EXPECT_STREQ("2", out);

    const unsigned char blob[] = {0x00, 0xAB, 0xFF, 0x10};
    ASSERT_TRUE(user.WriteProfileBinary("PKI", "SKEY-0-2", blob, 4));
    // Binary values are stored as two upper-case hex digits per byte.
    EXPECT_EQ("[Settings]\nMode=2\n[PKI]\nSKEY-0-2=00ABFF10\n", readFile(user.GetFilePath()));
    unsigned char back[8] = {};
    EXPECT_TRUE(user.GetProfileBinary("PKI", "SKEY-0-2", back, 4));
    EXPECT_EQ(0, memcmp(blob, back, 4));
    // The size asked for must match the stored one exactly: of four stored bytes, neither three
    // nor five can be read.
    EXPECT_FALSE(user.GetProfileBinary("PKI", "SKEY-0-2", back, 3));
    EXPECT_FALSE(user.GetProfileBinary("PKI", "SKEY-0-2", back, 5));
    EXPECT_FALSE(user.GetProfileBinary("PKI", "missing", back, 4));
    // Four characters are the right length for two bytes, so only the check for hex digits can
    // refuse this value.
    ASSERT_TRUE(user.WriteProfileString("PKI", "bad", "ZZZZ"));
    EXPECT_FALSE(user.GetProfileBinary("PKI", "bad", back, 2));
    clibSetWorkDir(nullptr);
}

}  // namespace
