// Shipped configuration files: the attribute readers, the broker file, the session table and the
// security classes, including the files shipped in resources/.
#include <algorithm>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/QsConfig.h"
#include "Classes/Model/Tables/XmlAttr.h"
#include "ModelTestSupport.h"

namespace {

using modeltest::ModelTest;

// Checks how configuration text becomes model objects, first with attributes from an inline
// document, then through a fixture whose tests put a file into a temporary folder before a reader
// looks for it. QsConfig reads while it is constructed, so the broker file has to be in place
// before the object is built. The session table and the security classes have separate load calls,
// and their result is asserted before their rows are used. Shipped resources are compared with
// exact values, while short hand-written files cover broken, empty and partly bad input.
TEST(XmlAttributeReaders, TextIntegerAndFlag) {
    auto doc = ns::XMLDocument::parse(
        "<r><n a=\" 255\" b=\"12ab\" c=\"ab\" d=\"\" e=\"-7\" f=\"99999999999\"><child z=\"1\"/></n>"
        "<f v1=\"YES\" v2=\"yes\" v3=\"Yes\" v4=\"1\" v5=\"true\" v6=\"Y\" v7=\"0\" v8=\"01\" v9=\"\"/></r>");
    ASSERT_TRUE(doc);
    auto n = doc->nodesForXPath("/r/n").front();
    EXPECT_EQ(GetAttributeStringValue(n, "a"), " 255");
    // Integers follow the leading-number rule: the blank before 255 is skipped, "12ab" stops after
    // 12, and a text without leading digits, such as "ab" or an empty one, gives 0.
    EXPECT_EQ(GetAttrbuteIntValue(n, "a"), 255);
    EXPECT_EQ(GetAttrbuteIntValue(n, "b"), 12);
    EXPECT_EQ(GetAttrbuteIntValue(n, "c"), 0);
    EXPECT_EQ(GetAttrbuteIntValue(n, "d"), 0);
    EXPECT_EQ(GetAttrbuteIntValue(n, "e"), -7);
    // 99999999999 does not fit in 32 bits, so the result is held at the upper limit instead of
    // wrapping.
    EXPECT_EQ(GetAttrbuteIntValue(n, "f"), INT32_MAX);
    EXPECT_EQ(GetAttributeStringValue(n, "z"), "");  // only the node's own attributes
    EXPECT_EQ(GetAttributeStringValue(n, "missing"), "");
    // Run as an XPath query, this text would reach the child's z="1"; the empty result shows that
    // it is not evaluated as one.
    EXPECT_EQ(GetAttributeStringValue(n, "a | //child/@z"), "");  // not a name: nothing
    auto f = doc->nodesForXPath("/r/f").front();
    // In the order v1 to v9: the three spellings of yes and "1" are on; "true", "Y", "0", "01" and
    // the empty text are off.
    const bool expected[] = {true, true, true, true, false, false, false, false, false};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(GetAttrbuteBoolValue(f, "v" + std::to_string(i + 1)), expected[i]) << i + 1;
    EXPECT_FALSE(GetAttrbuteBoolValue(f, "missing"));
    EXPECT_FALSE(ns::XMLDocument::parse("<r><unclosed></r>"));
}

class ConfigFilesTest : public ModelTest {};

// DECISIONS B12: the broker file layout of the shipped sample broker.
TEST_F(ConfigFilesTest, ShippedBrokerFile) {
    ship("resources/broker/rIvodu.xml", "rIvodu.xml");
    QsConfig config;
    ASSERT_EQ(config.jyconfigs.size(), 1u);
    const auto& b = *config.jyconfigs.front();
    EXPECT_EQ(*b.qsjc, "VESK");
    EXPECT_EQ(*b.qsname, "Vesk证券");
    EXPECT_EQ(b.qsid, 88);
    EXPECT_EQ(*b.fversion + "." + *b.assversion, "3.14");
    EXPECT_EQ(b.versionParams->versionID, 44);
    EXPECT_EQ(b.versionParams->riskUpdate, 1);
    EXPECT_TRUE(b.bfindbesthqSite);
    EXPECT_FALSE(b.bfindbestSite);
    // With each flag at 0 or 1, a sum of 3 means that all three are on.
    EXPECT_EQ(b.showAB + b.showGG + b.showQH, 3);
    EXPECT_TRUE(b.hqParams->bautocheckfast);
    EXPECT_EQ(b.hqParams->nhqrefreshspan, 10);
    EXPECT_EQ(b.jyParams->nlockscreenspan, 30);
    EXPECT_EQ(b.network->njobtimeout, 25);
    ASSERT_EQ(b.hqsite->size(), 2u);
    // Asserted rather than expected, because the checks below index the third trade site.
    ASSERT_EQ(b.tradesite->size(), 3u);
    for (const auto& site : *b.hqsite) {
        EXPECT_EQ(*site->ip, "127.0.0.1");
        EXPECT_TRUE(site->bfindbest);
        // With three trade sites the weight has to stay below 3, so removing a trade site from the
        // file also means adjusting the weights of the quote sites.
        EXPECT_LT(site->weight, static_cast<int32_t>(b.tradesite->size()));  // quote weight = trade index
    }
    EXPECT_EQ((*b.tradesite)[2]->hosttype, 2);
    EXPECT_EQ((*b.tradesite)[0]->nport, 27111);
    EXPECT_EQ(b.loginmode->size(), 4u);
    EXPECT_EQ(b.loginmode->front()->zhlx, 8);
    EXPECT_EQ(*b.yybs->back()->yybname, "Vesk香港营业部");
    EXPECT_EQ(b.secure->size(), 2u);
    ASSERT_TRUE(b.vyybs);
    EXPECT_EQ(b.vyybs->headlen, 4);
    const auto& range = *b.vyybs->yybrange->front();
    EXPECT_EQ(range.ids, 1);
    EXPECT_EQ(range.nRealNum, 2);
    // The row has two real ranges. Index 1 gives 8802 to 8803, and an index past the filled ones,
    // 5 here, gives 0.
    EXPECT_EQ(range.GetStartRange(1), 8802);
    EXPECT_EQ(range.GetEndRange(1), 8803);
    EXPECT_EQ(range.GetEndRange(5), 0);
    EXPECT_EQ(*b.zxLinks->mainlink->url, "http://127.0.0.1:27180/veskzx/");
    EXPECT_EQ(b.loginsets->authtype, 3);
    // Letters and digits: a password the change form can give is one the login can take.
    EXPECT_EQ(b.loginsets->pwdtype, 3);
    EXPECT_EQ(b.pmisc->coloryzm, 1);
}

// The first patch leaves its two outer elements open, so it does not parse and the bundle's id 88
// stays. The second is well formed and gives 89. A new QsConfig is built after each write, since
// an existing one would still hold what it read earlier.
TEST_F(ConfigFilesTest, PatchedBrokerFileReplacesTheBundleCopyOnlyWhenItParses) {
    ship("resources/broker/rIvodu.xml", "rIvodu.xml");
    const std::string patch = home + "/Library/Caches/dazoved/VESK/T0002/iPadpatch/rIvodu.xml";
    modeltest::writeFile(patch, "<ProfileOfSystem><Classification><ITEM Qsjc=\"VESK\" QsId=\"89\"/>");
    EXPECT_EQ(QsConfig().jyconfigs.front()->qsid, 88);
    modeltest::writeFile(patch,
                         "<ProfileOfSystem><Classification><ITEM Qsjc=\"VESK\" QsId=\"89\"><TradeSites>"
                         "<Site Ip=\"\" Port=\"1\"/><Site Ip=\"127.0.0.1\" Port=\"70000\"/>"
                         "<Site Ip=\"127.0.0.1\" Port=\"27111\"/></TradeSites></ITEM>"
                         "</Classification></ProfileOfSystem>");
    QsConfig patched;
    EXPECT_EQ(patched.jyconfigs.front()->qsid, 89);
    // Of three sites, the one with an empty address and the one with port 70000, above the 16-bit
    // limit of 65535, are gone; port 27111 stays.
    EXPECT_EQ(patched.jyconfigs.front()->tradesite->size(), 1u);  // sites without a valid address dropped
}

// A missing file and a file with an empty Classification end the same way, so front() on the list
// needs an empty() check first.
TEST_F(ConfigFilesTest, NoBrokerFileGivesAnEmptyList) {
    EXPECT_TRUE(QsConfig().jyconfigs.empty());
    modeltest::writeFile(bundle + "/rIvodu.xml", "<ProfileOfSystem><Classification/></ProfileOfSystem>");
    EXPECT_TRUE(QsConfig().jyconfigs.empty());
}

// DECISIONS B13: one session file format for both readers.
TEST_F(ConfigFilesTest, ShippedSessionTable) {
    ship("resources/broker/timecfg.ini", "timecfg.ini");
    timecfgInfo table;
    ASSERT_TRUE(table.loadTimeCfgFromFile());
    ASSERT_TRUE(table.timecfgs);
    std::map<int32_t, std::shared_ptr<Timecfgmx>> byMarket;
    // A market that has several rows keeps only its last one here.
    for (const auto& row : *table.timecfgs) byMarket[row->theSetcode] = row;
    for (int32_t market : {27, 31, 48, 49, 71, 47, 28, 29, 30, 60}) ASSERT_TRUE(byMarket.count(market)) << market;
    // Times are minutes after midnight: 570 is 9:30, 720 is 12:00, 780 is 13:00 and 960 is 16:00.
    // The unused slots of the eight repeat the last close. The sessions last 150 and 180 minutes,
    // which gives the 330 checked next.
    EXPECT_EQ(*byMarket[31]->timeArray, (std::vector<std::string>{"570", "720", "780", "960", "960", "960", "960", "960"}));
    EXPECT_EQ(byMarket[31]->allMinNum, 330);
    EXPECT_EQ(byMarket[47]->secNum, 2);
    EXPECT_EQ(*byMarket[30]->timeArray, (std::vector<std::string>{"540", "615", "630", "690", "810", "900", "900", "900"}));
    EXPECT_EQ(byMarket[30]->GetSameIndex("RB2605"), 0);
    // A session takes a start and an end, so the eight slots hold four sessions at most.
    for (const auto& row : *table.timecfgs) EXPECT_EQ(row->secNum * 2 <= 8, true);
}

// Four lines fail, each for its own reason: no market head, an empty product field, a time with a
// letter in it, and two sessions announced with the last end time absent. The comment and the
// blank line are not counted as failures. The first line also shows that a CRLF ending is
// accepted.
TEST_F(ConfigFilesTest, BadSessionLinesAreSkipped) {
    modeltest::writeFile(bundle + "/timecfg.ini",
                         "KH#31,?,930,1200,2,330,1300,1600\r\n"
                         "garbage\n"
                         "KH#27,,930,1200,2,330\n"
                         "KH#27,?,9x0,1200,2,330\n"
                         "KH#27,?,930,1200,2,330,1300\n"
                         "; comment\n\n"
                         "CZ#47,IF?,915,1130,2,270,1300,1515\n");
    timecfgInfo table;
    // Capturing has to start before the load, because the report is written while the file is
    // read.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(table.loadTimeCfgFromFile());
    // One report for the file: how many lines were skipped and the first of them.
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("timecfg.ini: session line ignored 4 times, the first \"garbage\""), std::string::npos) << log;
    ASSERT_EQ(table.timecfgs->size(), 2u);
    // "IF?" matches IF2603 on the two characters before the question mark, hence 2.
    EXPECT_EQ(table.timecfgs->back()->GetSameIndex("IF2603"), 2);
}

// DECISIONS B14: the class file read from the broker's patch folder.
TEST_F(ConfigFilesTest, ShippedSecurityClassesAgreeWithTheCodeRules) {
    const std::string patch = home + "/Library/Caches/dazoved/VESK/T0002/iPadpatch/";
    modeltest::fs::create_directories(patch);
    modeltest::fs::copy_file(modeltest::sourceFile("resources/broker/scinfo2.ini"), patch + "scinfo2.ini");
    ClientInfo withTable;
    ASSERT_TRUE(withTable.scinfos->loadScInfos("VESK"));
    EXPECT_TRUE(withTable.scinfos->m_bHasSCStruc);
    // No table is loaded into this one, so it answers from the rules in the code. Both clients
    // must agree on every listed code, or results would depend on whether the class file is
    // present.
    ClientInfo fixedRules;
    for (const char* code : {"600000", "601318", "688001", "900901", "510050", "000001", "300750", "200002", "430001"}) {
        EXPECT_EQ(withTable.GetDomainFromCode(code, -1), fixedRules.GetDomainFromCode(code, -1)) << code;
        EXPECT_EQ(withTable.GetScNoVESK_FromCode(code, -1), fixedRules.GetScNoVESK_FromCode(code, -1)) << code;
    }
    EXPECT_EQ(withTable.GetScStructInfo("204001", 1)->ngzbz, 3);
    EXPECT_EQ(withTable.GetScStructInfo("600000", 1)->nxsflag, 2);
    // A failed load reports false but leaves the flag as the earlier successful load set it.
    EXPECT_FALSE(withTable.scinfos->loadScInfos("NONE"));
    EXPECT_TRUE(withTable.scinfos->m_bHasSCStruc);
}

}  // namespace
