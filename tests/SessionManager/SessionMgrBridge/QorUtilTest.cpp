// The utility class: code and set-code rules, account masking, run parameters, the model and key
// tables (diffed against their source lines), the Mandarin-to-Latin transform, paths and files.
#include "BridgeFakes.h"
#include "SessionManager/SessionMgrBridge/QorUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

#include "SessionManager/SessionMgrBridge/QorQsCfg.h"
#include "SessionManager/SessionMgrBridge/QorStyleSets.h"
#include "clib/Profile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Home.h"
#include "platform/graphics/Image.h"
#include "platform/uikit/Image.h"
#include "platform/sys/Device.h"
#include "platform/testkit/PlatformFixture.h"

namespace {

using bridge_test::DataFile;

// Splits a table row into trimmed cells. The first getline drops what stands before the leading
// pipe, so "| a | b |" gives "a" and "b". Blank cells stay as empty strings, which keeps the
// column positions right for the callers.
std::vector<std::string> Cells(const std::string& line) {
    std::vector<std::string> cells;
    std::stringstream s(line);
    std::string cell;
    std::getline(s, cell, '|');
    while (std::getline(s, cell, '|')) {
        const size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
        cells.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
    }
    return cells;
}

// Text that does not start with a quote passes unchanged, so blank cells stay blank.
std::string Unquote(const std::string& s) { return s.size() >= 2 && s.front() == '"' ? s.substr(1, s.size() - 2) : s; }

class QorUtilFixture : public ns::test::PlatformFixture {
protected:
    // Replaces the whole configuration file. The folder has to exist before the stream opens, and
    // the stream is a temporary that closes at the end of its statement, so the text is on disk
    // before the cache is flushed. Without the flush a later read could still answer from the
    // earlier contents.
    void WriteQsCfg(const std::string& text) {
        ns::FileManager::defaultManager().createDirectory(QorUtil::GetHomePath() + "/syscfg", true);
        std::ofstream(QorQsCfg::FilePath()) << text;
        clibFlushProfileCache();
    }
};

}  // namespace

TEST(QorUtilRules, SingleStocksAndSetCodes) {
    const struct {
        const char* code;
        int64_t setCode;
        bool single;
    } stocks[] = {{"000001", 0, true},  {"159915", 0, false}, {"399001", 0, false}, {"131810", 0, false},
                  {"600000", 1, true},  {"580001", 1, true},  {"900901", 1, true},  {"510050", 1, false},
                  {"880001", 1, false}, {"204001", 1, false}, {"000001", 1, false}, {"00001", 0, false},
                  {"600000", 2, false}};
    // The code alone does not decide: "000001" is a single stock under set code 0 but not under 1.
    // A five-digit code and the set code 2 are turned down as well.
    for (const auto& s : stocks) EXPECT_EQ(QorUtil::IsABGG(s.code, s.setCode), s.single) << s.code << "/" << s.setCode;

    const struct {
        const char* code;
        int64_t given, setCode;
    } sets[] = {{"430001", 0, 44}, {"830001", 1, 44}, {"900901", 0, 1}, {"200011", 1, 0},
                {"299001", 0, 43}, {"00700", 31, 71}, {"600000", 5, 5}};
    // With 0 or 1 given, the code's leading digits can override the set code, as "900901" given 0
    // becomes 1. A given 5 stays 5 for "600000", and 31 is turned into 71 for "00700".
    for (const auto& s : sets) EXPECT_EQ(QorUtil::GetSetcode(s.code, s.given), s.setCode) << s.code;

    EXPECT_TRUE(QorUtil::IsABGG2("KCB"));
    EXPECT_FALSE(QorUtil::IsABGG2("HKGG"));
    EXPECT_FALSE(QorUtil::IsGgSetCode(28));
    EXPECT_TRUE(QorUtil::IsGgSetCode(71));
    EXPECT_EQ(QorUtil::GetMarketDes("600000", 1).value_or(""), "上海A股");
    EXPECT_FALSE(QorUtil::GetMarketDes("", 1));
    EXPECT_FALSE(QorUtil::GetMarketDes("600000", -1));
    EXPECT_TRUE(QorUtil::IsSHZSAg("300750", 0));
    EXPECT_TRUE(QorUtil::IsGzZs("899050", 44));
}

TEST_F(QorUtilFixture, AccountTitlesRunParametersAndTexts) {
    // The numbers are the digits kept in front and the stars after them; what lies beyond the
    // stars is shown. These cases must run before the setting is written below, because it changes
    // the tail.
    EXPECT_EQ(QorUtil::FormatAccountTitle("88776655", 2, 4), "88****55");
    EXPECT_EQ(QorUtil::FormatAccountTitle("4321", 2, 2), "43**");
    EXPECT_EQ(QorUtil::FormatAccountTitle("8", 2, 2), "8");
    WriteQsCfg("[Frame]\nJYACCSTARLASTSHOW=3\n");
    // With the setting at 3 the tail is the last three digits, whatever the stars cover: 2 digits,
    // 4 stars and "655" make nine characters for an eight-digit account.
    EXPECT_EQ(QorUtil::FormatAccountTitle("88776655", 2, 4), "88****655");

    EXPECT_EQ(QorUtil::GetRunParamValue("b", "a:1;b:2").value_or("?"), "2");
    // A pair with a second colon is not taken as a value, so the answer is the same as for a name
    // that does not occur.
    EXPECT_FALSE(QorUtil::GetRunParamValue("b", "b:2:3"));
    EXPECT_FALSE(QorUtil::GetRunParamValue("c", "a:1;b:2"));

    char spaced[] = "  a b  ";
    // The function edits the characters it is given, so each case needs its own array and not a
    // literal. Only spaces at the ends go; the inner space and a leading tab stay.
    EXPECT_STREQ(TrimSpacesInPlace(spaced), "a b");
    char blank[] = "   ";
    EXPECT_STREQ(TrimSpacesInPlace(blank), "");
    char tabbed[] = "\ta ";
    EXPECT_STREQ(TrimSpacesInPlace(tabbed), "\ta");

    char buffer[8];
    // The filler makes untouched bytes visible. A null text must zero all eight, so the comparison
    // takes the full buffer and not just the part before the first zero.
    std::memset(buffer, 'x', sizeof buffer);
    QorUtil::GetGBKStr(std::nullopt, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(8, '\0'));
    QorUtil::GetGBKStr("中a", buffer, sizeof buffer);
    // The literal is split because "a" is a hex digit and would otherwise be read as part of the
    // escape before it.
    EXPECT_STREQ(buffer, "\xD6\xD0" "a");

    EXPECT_TRUE(QorUtil::isPhoneNum("13800138000"));
    // Empty text passes, so a caller that needs a number has to test for emptiness as well.
    EXPECT_TRUE(QorUtil::isPhoneNum(""));
    EXPECT_FALSE(QorUtil::isPhoneNum("138-0013"));
}

TEST(QorUtilTables, ModelNamesMatchTheirSourceLines) {
    // Rows "| ids | "name" | ids | "name" |"; ids are "X1,1", "X3,1 to 3,3" or "X5,1 and 5,2".
    std::istringstream lines(DataFile("model_names.md"));
    std::string line;
    int checked = 0;
    const std::regex range(R"(([A-Za-z]+)(\d+),(\d+) to (\d+),(\d+))");
    while (std::getline(lines, line)) {
        const std::vector<std::string> cells = Cells(line);
        // Skips headings, rules and prose: a data row has at least four cells and a quoted name in
        // one of the two name columns.
        if (cells.size() < 4 || (cells[1].rfind('"', 0) != 0 && cells[3].rfind('"', 0) != 0)) continue;
        for (size_t at : {size_t{0}, size_t{2}}) {
            const std::string ids = cells[at], name = Unquote(cells[at + 1]);
            if (ids.empty()) continue;
            std::smatch m;
            std::vector<std::string> machines;
            if (std::regex_match(ids, m, range)) {
                // "X3,1 to 3,3" is expanded to X3,1, X3,2 and X3,3. The number before the comma is
                // taken from the first id only.
                for (int k = std::stoi(m[3]); k <= std::stoi(m[5]); ++k)
                    machines.push_back(m[1].str() + m[2].str() + "," + std::to_string(k));
            } else {
                const std::string prefix = ids.substr(0, ids.find_first_of("0123456789"));
                std::string rest = ids;
                // Splits at comma plus space or at " and "; the comma inside an id has no space
                // after it and so never splits. "X5,1 and 5,2" gives "X5,1" and "5,2", and the
                // second then gets the prefix "X" back.
                for (size_t cut; (cut = rest.find(", ")) != std::string::npos || (cut = rest.find(" and ")) != std::string::npos;) {
                    machines.push_back(rest.substr(0, cut));
                    rest = rest.substr(cut + (rest[cut] == ',' ? 2 : 5));
                }
                machines.push_back(rest);
                for (std::string& id : machines)
                    if (std::isdigit(static_cast<unsigned char>(id[0]))) id = prefix + id;
            }
            for (const std::string& machine : machines) {
                EXPECT_EQ(QorUtil::ModelName(machine), name) << machine;
                ++checked;
            }
        }
    }
    // The fixed count catches a data file that is missing or no longer parses, where the loop
    // would compare nothing and still pass. It must change together with the table.
    EXPECT_EQ(checked, 92);
    EXPECT_EQ(QorUtil::ModelName("zEzo13,1"), "zEzo13,1");
    // An unknown name comes back as it is, except that the characters "|" and ";" are dropped.
    EXPECT_EQ(QorUtil::ModelName("zEzo|13;1"), "zEzo131");
    EXPECT_EQ(QorUtil::ModelName(""), "unknow");
}

TEST(QorUtilTables, ShortKeysMatchTheirSourceLines) {
    std::istringstream lines(DataFile("dpyd_keys.md"));
    std::string line;
    std::vector<std::pair<std::string, std::string>> left, right;
    while (std::getline(lines, line)) {
        const std::vector<std::string> cells = Cells(line);
        // The right-hand pair marks a data row; the left-hand pair may be blank and is then left
        // out.
        if (cells.size() < 4 || cells[2].empty() || cells[2][0] != '"') continue;
        if (!cells[0].empty()) left.emplace_back(Unquote(cells[0]), Unquote(cells[1]));
        right.emplace_back(Unquote(cells[2]), Unquote(cells[3]));
    }
    left.insert(left.end(), right.begin(), right.end());
    ASSERT_EQ(left.size(), 19u);
    auto source = ns::Dictionary::make();
    // Each key gets its own index as value, so two swapped short keys would show up below.
    for (size_t i = 0; i < left.size(); ++i) source->setObject(ns::Value(static_cast<int>(i)), left[i].first);
    source->setObject(ns::Value("dropped"), "Other");
    auto sparse = ns::Dictionary::make();
    sparse->setObject(ns::Value("x"), "Code2");
    const ns::ArrayRef out = QorUtil::DPYDTransform(ns::Array::make({ns::Value(source), ns::Value(sparse)}));
    ASSERT_EQ(out->count(), 2u);
    const ns::DictRef first = out->objectAtIndex(0).dictionary();
    // The key "Other" is not in the table and must disappear, which leaves 19 of the 20 entries.
    EXPECT_EQ(first->count(), 19u);
    for (size_t i = 0; i < left.size(); ++i) EXPECT_EQ(first->objectForKey(left[i].second).intValue(), int(i)) << left[i].first;
    // Keys absent from the input are not added: one entry goes in and one comes out.
    EXPECT_EQ(out->objectAtIndex(1).dictionary()->count(), 1u);
    EXPECT_EQ(out->objectAtIndex(1).dictionary()->objectForKey("C2").stringValue(), "x");
}

TEST(QorUtilTransform, ChineseNamesToLatin) {
    const struct {
        const char* name;
        bool marksKept;
        const char* latin;
    } names[] = {{"中国", false, "zhong guo"},     {"平安银行", false, "ping an yin xing"},
                 {"中国", true, "zhōng guó"},      {"ABC", false, "ABC"},
                 {"", false, ""}};
    // Syllables are separated by spaces, tone marks stay only when asked for, and Latin text
    // passes unchanged.
    for (const auto& n : names) EXPECT_EQ(QorUtil::transform(n.name, false, n.marksKept), n.latin) << n.name;
}

TEST_F(QorUtilFixture, FoldersFilesAndSkins) {
    const std::string documents = ns::searchPath(ns::Directory::Documents);
    EXPECT_EQ(QorUtil::GetUnZipPath(), documents);
    EXPECT_EQ(QorUtil::GetHomePath(), documents + "/home");
    EXPECT_EQ(QorUtil::GetSkinPath(), documents + "/home/skin");
    // This switch is shared by the whole class, so it is set back right after the check; the paths
    // below rely on the documents folder.
    QorUtil::SetUseDocumentPath(false);
    EXPECT_EQ(QorUtil::GetWebPath(), ns::Bundle::main().bundlePath() + "/home/webApp/app");
    QorUtil::SetUseDocumentPath(true);

    const std::string dir = QorUtil::GetHomePath() + "/a/b";
    EXPECT_TRUE(QorUtil::CreatePath(dir));
    // False also means that the folder was already there, so it cannot be read as "the folder is
    // missing".
    EXPECT_FALSE(QorUtil::CreatePath(dir));
    EXPECT_FALSE(QorUtil::CreatePath(""));
    EXPECT_TRUE(QorUtil::WriteFileAsGBK(dir + "/f.txt", "中文"));
    std::ifstream in(dir + "/f.txt", std::ios::binary);
    // Two characters become four GBK bytes, and the write adds a line end of its own.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "\xD6\xD0\xCE\xC4\n");
    EXPECT_FALSE(QorUtil::WriteFileAsGBK(dir + "/none/f.txt", "x"));
    EXPECT_FALSE(QorUtil::WriteFileAsGBK(dir + "/g.txt", ""));

    EXPECT_EQ(QorUtil::GetBindPhone(), "");
    std::ofstream(documents + "/controllercustomsetting_userdata.plist")
        << R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>bindphone</key><string>13800138000</string></dict></plist>)";
    // The earlier empty answer must not stick: the number is found once the file exists.
    EXPECT_EQ(QorUtil::GetBindPhone(), "13800138000");

    auto skin = std::make_shared<QorColorCfg>();
    skin->folderName = "black";
    QorUtil::SetSkinCfg({skin});
    EXPECT_EQ(QorUtil::GetSkinCfg(0), skin);
    EXPECT_EQ(QorUtil::GetSkinCfg(-1), nullptr);
    EXPECT_EQ(QorUtil::GetSkinCfg(1), nullptr);
    // The skin list outlives the test, so it is emptied for those that follow.
    QorUtil::SetSkinCfg({});
}

TEST_F(QorUtilFixture, SkinImagesComeFromTheCurrentSchemesFolderOnly) {
    auto black = std::make_shared<QorColorCfg>();
    black->folderName = "black";
    auto white = std::make_shared<QorColorCfg>();
    white->folderName = "white";
    QorUtil::SetSkinCfg({black, white});
    // The two icons differ only in width, 3 and 5, so the width tells which scheme's folder a
    // picture came from.
    for (auto [folder, width] : {std::pair{"black", 3}, {"white", 5}}) {
        const std::string dir = QorUtil::GetSkinPath() + "/" + folder + "/bar";
        ASSERT_TRUE(ns::FileManager::defaultManager().createDirectory(dir, true));
        ASSERT_TRUE(cg::Image(width, 2, std::vector<uint32_t>(size_t(width) * 2, 0xFF336699u)).savePNG(dir + "/icon.png"));
    }
    auto widthOf = [](const std::string& folder, const std::string& name) {
        const std::shared_ptr<const ui::Image> image = QorUtil::GetQorSkinImg2(folder, name);
        return image ? image->size().width : -1.0;
    };
    QorUtil::SetSkinScheme(0);
    EXPECT_EQ(widthOf("bar", "icon"), 3);
    QorUtil::SetSkinScheme(1);
    EXPECT_EQ(widthOf("bar", "icon"), 5);
    EXPECT_EQ(widthOf("bar", "missing"), -1);
    // Names that climb out of the scheme's folder are refused, even where the file exists.
    EXPECT_EQ(widthOf("../black/bar", "icon"), -1);
    EXPECT_EQ(widthOf("bar", "../../black/bar/icon"), -1);
    // A scheme without a skin entry has no pictures.
    QorUtil::SetSkinScheme(2);
    EXPECT_EQ(widthOf("bar", "icon"), -1);
    // Scheme and skin list are both shared state and are put back for later tests.
    QorUtil::SetSkinScheme(0);
    QorUtil::SetSkinCfg({});
}
