/*
 * Looks up numbered texts in a resource file and converts buffers between code pages. The file is
 * an ini file with one section per component, and each CMLangMngr reads from the section it was
 * given in SetCurrent. The current manager and the file name are static and shared by all tests,
 * so they are set before a lookup and cleared afterwards.
 */
#include "clib/LangMngr.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "clib/Profile.h"
#include "tests/clib/TempDir.h"

namespace {

// Gives each test a small resource file: number 20100 is in both sections with different texts,
// 20090 only in the first.
class LangMngrTest : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        clibFlushProfileCache();
        std::ofstream(path("qor-client.res"), std::ios::binary)
            << "[taapi]\n20090=\xCC\xD7\xBD\xD3\xD7\xD6\xCE\xDE\xD0\xA7\n20100=send failed\n"
               "[tcapi]\n20100=tc send failed\n";
        CMLangMngr::SetLanguageFile(path("qor-client.res").c_str());
    }
    void TearDown() override {
        // The current manager points to a local object of the test, so it is cleared before
        // another test can load through it.
        CMLangMngr::SetCurrent(nullptr, 0, nullptr, 0);
        CMLangMngr::SetLanguageFile(nullptr);
        TempDirTest::TearDown();
    }
};

TEST_F(LangMngrTest, TextsByNumberFromTheCurrentManagersSection) {
    EXPECT_STREQ("", CMLangMngr::LoadString(nullptr, 20090));  // no current manager
    CMLangMngr engine;
    CMLangMngr::SetCurrent(&engine, 0, "taapi", 10240);
    EXPECT_EQ(&engine, CMLangMngr::GetCurrent());
    EXPECT_STREQ("\xCC\xD7\xBD\xD3\xD7\xD6\xCE\xDE\xD0\xA7", CMLangMngr::LoadString(nullptr, 20090));
    const char* first = CMLangMngr::LoadString(nullptr, 20100);
    EXPECT_STREQ("send failed", first);
    // Compares the two pointers, not the texts: a repeated lookup must return the same storage.
    EXPECT_EQ(first, CMLangMngr::LoadString(&engine, 20100));  // kept: the pointer stays valid
    // An unknown number gives an empty string, not null, so callers can use the result directly.
    EXPECT_STREQ("", CMLangMngr::LoadString(nullptr, 12345));

    CMLangMngr tc;
    CMLangMngr::SetCurrent(&tc, 0, "tcapi", 10240);
    EXPECT_STREQ("tc send failed", CMLangMngr::LoadString(nullptr, 20100));
    // A manager named explicitly keeps its own section, even while another one is current.
    EXPECT_STREQ("send failed", CMLangMngr::LoadString(&engine, 20100));
    CMLangMngr::SetCurrent(nullptr, 0, nullptr, 0);
    EXPECT_STREQ("", CMLangMngr::LoadString(nullptr, 20100));
}

TEST_F(LangMngrTest, MissingFileGivesEmptyTexts) {
    CMLangMngr::SetLanguageFile(path("none.res").c_str());
    CMLangMngr m;
    CMLangMngr::SetCurrent(&m, 0, nullptr, 0);
    // Without a section name the manager falls back to "taapi".
    EXPECT_EQ("taapi", m.GetSection());
    EXPECT_STREQ("", CMLangMngr::LoadString(nullptr, 20090));
}

TEST(LangMngrConvert, BetweenCodePages) {
    TClibByteArray out;
    BOOL converted = TRUE;
    const char gbk[] = "\xD6\xD0\xCE\xC4";
    // Length -1 reads up to the terminator, but the result is six bytes without one.
    ASSERT_TRUE(CMLangMngr::ConvertBuffer(0, 936, 0, 65001, gbk, -1, &converted, out));
    EXPECT_TRUE(converted);
    EXPECT_EQ(std::string("\xE4\xB8\xAD\xE6\x96\x87"),
              std::string(reinterpret_cast<const char*>(out.GetData()), out.GetSize()));
    ASSERT_TRUE(CMLangMngr::ConvertBuffer(0, 936, 1, 1200, gbk, 4, &converted, out));
    EXPECT_EQ(4, out.GetSize());
    // Code page 0 already stands for GBK, so nothing needs converting: the flag turns FALSE, yet
    // the call succeeds and the bytes are still copied to out.
    ASSERT_TRUE(CMLangMngr::ConvertBuffer(0, 0, 0, 936, gbk, 4, &converted, out));
    EXPECT_FALSE(converted);
    EXPECT_EQ(4, out.GetSize());
    EXPECT_FALSE(CMLangMngr::ConvertBuffer(0, 936, 0, 437, gbk, 4, &converted, out));
}

TEST(LangMngrFile, DefaultsBesideTheHome) {
    setenv("QOR_HOME", "/x/home", 1);
    CMLangMngr::SetLanguageFile(nullptr);
    // Once the explicit name is cleared, the file is looked for in the home folder.
    EXPECT_EQ("/x/home/qor-client.res", CMLangMngr::GetLanguageFile());
}

}  // namespace

namespace {

// Reads the resource file from the source tree, so a text dropped from either section fails here.
TEST(LangMngrShipped, ResourceFileHoldsTheSiteQueryTexts) {
    clibFlushProfileCache();
    CMLangMngr::SetLanguageFile((std::string(QOR_SOURCE_DIR) + "/resources/qor-client.res").c_str());
    for (const char* section : {"taapi", "tcapi"}) {
        // Each section gets a fresh manager, which must be made current before a null lookup can
        // reach it.
        CMLangMngr m;
        CMLangMngr::SetCurrent(&m, 0, section, 10240);
        EXPECT_STRNE("", CMLangMngr::LoadString(nullptr, 20100)) << section;
        EXPECT_STRNE("", CMLangMngr::LoadString(nullptr, 20101)) << section;
    }
    CMLangMngr::SetCurrent(nullptr, 0, nullptr, 0);
    CMLangMngr::SetLanguageFile(nullptr);
}

}  // namespace
