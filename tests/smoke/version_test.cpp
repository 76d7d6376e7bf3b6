/*
 * Checks which arguments count as a request for the version, that the usage text names the
 * program, and how a bundle's version and build are read. For the last, each case writes its
 * property list into a scratch folder, has qor::readBundleVersion read it from disk and compares
 * the result; the folder goes away with its BundleFolder object.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include "app/version.h"
#include "qor_test_scratch.h"

// The whole word has to match, including its case: a longer word such as "--versions" and the
// capital "-V" are refused.
TEST(Version, RecognisesVersionWordsOnly) {
    struct Case { const char* arg; bool isVersion; };
    const Case cases[] = {{"--version", true}, {"-v", true}, {"--help", false}, {"", false},
                          {"--versions", false}, {"-V", false}};
    for (const auto& c : cases)
        EXPECT_EQ(qor::parseVersionArg(c.arg, std::strlen(c.arg)), c.isVersion) << c.arg;
}

TEST(Version, UsageNamesTheProgram) {
    EXPECT_NE(qor::usage().find("qor-client"), std::string_view::npos);
    EXPECT_FALSE(qor::version().empty());
}

namespace {

// A bundle folder holding the given Info.plist text (none when null), removed afterwards.
class BundleFolder {
public:
    // The folder is emptied first, so a file left behind earlier cannot be read by a case that
    // writes none.
    explicit BundleFolder(const char* info) : m_path(qorTestScratch("version-bundle")) {
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before anything reads it.
        if (info) std::ofstream(m_path + "/Info.plist", std::ios::binary) << info;
    }
    ~BundleFolder() { std::filesystem::remove_all(m_path); }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

std::string plistOf(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>\n";
}

}  // namespace

TEST(Version, ReadsTheBundlesVersionAndBuild) {
    struct Case {
        const char* name;
        std::string info;
        std::optional<std::pair<std::string, std::string>> expected;
    };
    // The version comes first and the 400 arrays are properly closed, so only the depth can be the
    // reason for refusing this list.
    std::string deep = "<dict><key>CFBundleShortVersionString</key><string>3.14</string><key>x</key>";
    for (int i = 0; i < 400; ++i) deep += "<array>";
    for (int i = 0; i < 400; ++i) deep += "</array>";
    deep += "</dict>";
    // A missing build gives an empty string, but a missing or empty short version gives no result
    // at all. In "cut short" the text before the key name takes 71 characters, so the cut at 90
    // falls inside that name and leaves every element open.
    const Case cases[] = {
        {"both", plistOf("<dict><key>CFBundleShortVersionString</key><string>3.14</string>"
                         "<key>CFBundleVersion</key><string>25</string></dict>"),
         std::pair<std::string, std::string>{"3.14", "25"}},
        {"no build", plistOf("<dict><key>CFBundleShortVersionString</key><string>3.14</string></dict>"),
         std::pair<std::string, std::string>{"3.14", ""}},
        {"no short version", plistOf("<dict><key>CFBundleVersion</key><string>25</string></dict>"), std::nullopt},
        {"empty short version", plistOf("<dict><key>CFBundleShortVersionString</key><string></string></dict>"),
         std::nullopt},
        {"not a dictionary", plistOf("<array><string>3.14</string></array>"), std::nullopt},
        {"cut short", plistOf("<dict><key>CFBundleShortVersionString</key><string>3.1").substr(0, 90), std::nullopt},
        {"not a property list", "3.14\n", std::nullopt},
        {"nested past the limit", plistOf(deep), std::nullopt},
    };
    for (const auto& c : cases) {
        BundleFolder bundle(c.info.c_str());
        const auto found = qor::readBundleVersion(bundle.path());
        // Stops the test on a mismatch, so c.expected is read below only when it holds a pair.
        ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.name;
        if (found) {
            EXPECT_EQ(found->shortVersion, c.expected->first) << c.name;
            EXPECT_EQ(found->build, c.expected->second) << c.name;
        }
    }
}

// Covers a folder without the file, a folder that does not exist, and a folder standing in the
// file's place.
TEST(Version, NoInfoPlistIsNoVersion) {
    BundleFolder empty(nullptr);
    EXPECT_FALSE(qor::readBundleVersion(empty.path()));
    EXPECT_FALSE(qor::readBundleVersion(empty.path() + "/missing"));
    // A folder where the file should be is read as nothing, not as an empty list.
    std::filesystem::create_directory(empty.path() + "/Info.plist");
    EXPECT_FALSE(qor::readBundleVersion(empty.path()));
}
