/*
 * Checks the folder paths, build name and control notifications that CAppInfo and its companion
 * function provide. Paths are built from the home, documents and caches folders given to the
 * constructor, and the user path also depends on the current user and the documents switch, so the
 * order of the setter calls matters. The build name test rewrites one INI file between calls, and
 * the notification test runs the main loop before it looks at what arrived.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "SessionManager/Core/CAppInfo.h"
#include "platform/foundation/RunLoop.h"
#include "qor_test_scratch.h"

namespace fs = std::filesystem;
using namespace qor::mobile;

namespace {

class AppInfo : public ::testing::Test {
protected:
    void SetUp() override {
        // Naming the folder after the running test keeps the tests apart when they run at the same
        // time.
        root_ = qorTestScratch("ai_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    // Only joins the path and creates nothing, so a folder found later was made by the code under
    // test.
    std::string R(const std::string& rel) const { return (root_ / rel).string(); }
    fs::path root_;
};

}  // namespace

TEST_F(AppInfo, FoldersAndUserFolders) {
    CAppInfo info(R("docs/home"), R("docs"), R("caches"));
    EXPECT_EQ(std::string(info.GetHomePath()), R("docs/home/"));
    EXPECT_EQ(std::string(info.GetSysCfgPath()), R("docs/home/syscfg/"));
    EXPECT_EQ(std::string(info.GetCachesHomePath()), R("caches/home/"));
    EXPECT_EQ(std::string(info.GetTmpPath()), R("docs/home/tmp/"));
    // The tmp, log and user folders exist by the time their getters have returned; the test never
    // creates them itself.
    EXPECT_TRUE(fs::is_directory(R("docs/home/tmp")));
    EXPECT_EQ(std::string(info.GetLogPath()), R("docs/home/log/"));
    EXPECT_TRUE(fs::is_directory(R("docs/home/log")));
    EXPECT_STREQ(info.GetEngineCfgText(), "");

    EXPECT_EQ(std::string(info.GetUserPath()), R("docs/home/user/user_guest/"));
    EXPECT_TRUE(fs::is_directory(R("docs/home/user/user_guest")));
    info.SetUseDocuments(true);
    // The switch moves the user folder from docs/home/user/ to directly under docs/, with the same
    // user part.
    EXPECT_EQ(std::string(info.GetUserPath()), R("docs/user_guest/"));
    info.SetUseDocuments(false);

    info.SetUserPath("123");
    EXPECT_EQ(std::string(info.GetUserPath()), R("docs/home/user/user_123/"));
    // A name of 513 characters is refused as a whole, not shortened: user 123 stays current.
    info.SetUserPath(std::string(513, 'x').c_str());
    EXPECT_EQ(std::string(info.GetUserPath()), R("docs/home/user/user_123/"));
    info.SetUseDocuments(true);
    info.SetUserPath("9");
    EXPECT_EQ(std::string(info.GetUserPath()), R("docs/user_9/"));
}

TEST_F(AppInfo, BuildNameByClusterAndConfiguration) {
    char name[32];
    // Number 400 adds the ending #L2, while 7 and 1 leave it off. Without an INI file nothing
    // stands between prefix and ending.
    GetClientBuildName(R("home").c_str(), name, 400);
    EXPECT_STREQ(name, "zEzo#L2");
    GetClientBuildName(R("home").c_str(), name, 7);
    EXPECT_STREQ(name, "zEzo");
    fs::create_directories(R("home/syscfg"));
    // The unnamed stream closes at the end of the statement, so the text is on disk before the
    // next call reads it.
    std::ofstream(R("home/syscfg/qscfg.ini")) << "[Public]\nBuildName=QOR\n";
    GetClientBuildName(R("home").c_str(), name, 400);
    EXPECT_STREQ(name, "zEzoQOR#L2");
    // BuildName_IOS wins over BuildName when both are present. Of its 40 characters 27 survive: 4
    // for the prefix plus 27 make 31, and the terminator fills the 32-byte buffer.
    std::ofstream(R("home/syscfg/qscfg.ini")) << "[Public]\nBuildName=QOR\nBuildName_IOS=" << std::string(40, 'b') << "\n";
    GetClientBuildName(R("home").c_str(), name, 1);
    EXPECT_EQ(std::string(name), "zEzo" + std::string(27, 'b'));
}

TEST_F(AppInfo, OnlyIOControlCodes100And101ReachTheTarget) {
    CAppInfo info(R("home"), R("docs"), R("caches"));
    EXPECT_EQ(info.IOCtrlNotify(100, "x"), 0);  // no target yet: goes to no one
    std::vector<std::pair<int, std::string>> seen;
    info.SetIOCtrlNotify([&](int code, const std::string& text) { seen.emplace_back(code, text); });
    // The result is 0 for ignored and delivered codes alike, so it says nothing about delivery.
    EXPECT_EQ(info.IOCtrlNotify(102, "ignored"), 0);
    EXPECT_EQ(info.IOCtrlNotify(101, "\xc4\xe3\xba\xc3"), 0);  // GB18030 "你好"
    // Runs the main loop until a pass reports nothing more, so that queued notifications have
    // arrived before the count.
    while (ns::RunLoop::main().runUntil(ns::Date::now())) {
    }
    // Exactly one entry also shows that the code 100 sent before a target was set is not delivered
    // afterwards.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, 101);
    EXPECT_EQ(seen[0].second, "你好");
}
