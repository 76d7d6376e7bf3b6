/*
 * Creates device identifiers in a temporary folder and checks when the stored one is returned and
 * when a new one replaces it. The first call makes the file and reports it through the created
 * flag; later calls return the same identifier only while key text and prefix match and the file
 * is intact. The tests also pin the size, permissions and enciphered content of the file.
 */
#include "clib/DeviceId.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <string>

#include "clib/clibText.h"
#include "tests/clib/TempDir.h"

namespace {

using DeviceIdTest = TempDirTest;

// Wants 36 characters in groups of 8-4-4-4-12 hex digits. Index 14 opens the third group, where a
// random (version 4) UUID has its '4'.
bool guidShaped(const std::string& id) {
    if (id.size() != 36) return false;
    for (size_t i = 0; i < id.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? id[i] != '-' : !isxdigit(static_cast<unsigned char>(id[i]))) return false;
    }
    return id[14] == '4';
}

TEST_F(DeviceIdTest, CreatedOnceThenReadBack) {
    std::string file = path("ids/dev.id");
    char id[64];
    BOOL created = FALSE;
    ASSERT_TRUE(clibGetDeviceId(file.c_str(), FALSE, "P{", "}S", "key text", id, sizeof id, &created));
    EXPECT_TRUE(created);
    EXPECT_TRUE(guidShaped(id)) << id;
    struct stat st;
    ASSERT_EQ(0, stat(file.c_str(), &st));
    EXPECT_EQ(260, st.st_size);
    // Only the owner may read or write the file.
    EXPECT_EQ(0600u, st.st_mode & 0777);

    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::string::npos, bytes.find(id));  // enciphered
    EXPECT_EQ(std::string(20, '\0'), bytes.substr(240));

    char again[64];
    ASSERT_TRUE(clibGetDeviceId(file.c_str(), FALSE, "P{", "}S", "key text", again, sizeof again, &created));
    EXPECT_FALSE(created);
    EXPECT_STREQ(id, again);

    char cut[9];
    ASSERT_TRUE(clibGetDeviceId(file.c_str(), FALSE, "P{", "}S", "key text", cut, sizeof cut, &created));
    // A short buffer is no failure: nine bytes take eight characters and the terminator.
    EXPECT_EQ(std::string(id).substr(0, 8), cut);
}

TEST_F(DeviceIdTest, WrongKeyPrefixOrDamageMakesANewIdentifier) {
    std::string file = path("dev.id");
    char id[64], other[64];
    BOOL created;
    // Prefixes of several bytes: a file read with the wrong key matches a one-byte prefix by
    // chance once in 256 reads.
    ASSERT_TRUE(clibGetDeviceId(file.c_str(), TRUE, "Aq7{", "", "k1", id, sizeof id, &created));
    ASSERT_TRUE(clibGetDeviceId(file.c_str(), TRUE, "Aq7{", "", "k2", other, sizeof other, &created));
    EXPECT_TRUE(created);
    EXPECT_STRNE(id, other);
    // The previous call rewrote the file under "k2", so here the prefix is the only thing that
    // differs.
    ASSERT_TRUE(clibGetDeviceId(file.c_str(), TRUE, "Bz3{", "", "k2", id, sizeof id, &created));
    EXPECT_TRUE(created);

    // The unnamed stream closes at the end of the statement, so the damaged content is on disk
    // before the next call reads it.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "short";
    ASSERT_TRUE(clibGetDeviceId(file.c_str(), TRUE, "Bz3{", "", "k2", other, sizeof other, &created));
    EXPECT_TRUE(created);
    EXPECT_FALSE(clibGetDeviceId(path("no-write/\x01/x").c_str(), FALSE, "", "", "k", id, 0, &created));
}

}  // namespace
