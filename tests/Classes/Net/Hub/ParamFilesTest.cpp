// The code-to-name file of the broker's patch folder and the bundle's indicator parameters.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "Classes/Model/ModelPaths.h"
#include "Classes/Net/Hub/ParamFiles.h"
#include "platform/foundation/Encoding.h"
#include "tests/Classes/Net/QuoteLink/NetTestSupport.h"

namespace nettest {
namespace {

// Runs a hub without a connection through its two parameter-file loaders and checks the rows they
// leave in its client info. The home directory points at the test's temporary folder, where
// code2name.ini is written as GB18030 bytes below the broker code VESK, while zbparam.xml comes
// from a bundle made inside the test. A load reads its file anew and stores the result in scxxs or
// zbxxs, so a test can write, load and look again with one hub. The last test calls the line
// parser directly and needs no hub.
class ParamFilesTest : public ns::test::PlatformFixture {
protected:
    void SetUp() override {
        PlatformFixture::SetUp();
        model::setHomeDirectory(tempDir());
        hub = EGetData::initWithComm(nullptr, nullptr);
        hub->clientinfos = std::make_shared<ClientInfo>();
        hub->clientinfos->caches = std::make_shared<localCache>();
        // The same code stands in the path that writeCode2Name builds; if the two differ, the
        // loader looks in another folder.
        hub->clientinfos->caches->m_qsjc = std::string("VESK");
    }
    void TearDown() override {
        // The setting is made through a free function and outlives the fixture, so it is cleared
        // here, or a later test would start with this test's folder.
        model::setHomeDirectory("");
        PlatformFixture::TearDown();
    }
    void writeCode2Name(const std::string& utf8) {
        const std::string folder = tempDir() + "/Library/Caches/dazoved/VESK/T0002/iPadpatch";
        ASSERT_TRUE(model::createDirectories(folder));
        // The stream is a temporary, so the file is flushed and closed when the statement ends,
        // before a load opens it.
        std::ofstream(folder + "/code2name.ini", std::ios::binary) << *ns::encode(utf8, ns::Encoding::GB18030);
    }
    // Looks the list up at each call, because a load can put a new list in place of the old one;
    // don't keep the reference across a load.
    const std::vector<std::shared_ptr<Scxxmx>>& rows() const { return *hub->clientinfos->scxxs->scmxs; }

    std::shared_ptr<EGetData> hub;
};

TEST_F(ParamFilesTest, CodeToNameRowsFromThePatchFolder_D16) {
    // No file: false, and an empty list in place of the old one.
    hub->clientinfos->scxxs = std::make_shared<ScxxInfo>();
    hub->clientinfos->scxxs->scmxs = makeList<Scxxmx>();
    // One stale row, so that the empty list afterwards proves that the failed load dropped it.
    hub->clientinfos->scxxs->scmxs->push_back(std::make_shared<Scxxmx>());
    EXPECT_FALSE(hub->loadScxxFromFile());
    EXPECT_TRUE(rows().empty());

    // A file holding nothing but blanks and line ends still counts as loaded, with no rows.
    writeCode2Name(" \t\r\n\n   \n");
    EXPECT_TRUE(hub->loadScxxFromFile());
    EXPECT_TRUE(rows().empty());

    const std::string longName(300, 'N');
    // Four lines with text give three rows: the single field X is too short for one. The input
    // also mixes both line endings, a blank line and spaces around the cu line.
    writeCode2Name("RB,螺纹钢,QS,any text,1,20261231\r\n\n  cu,沪铜,QS,,70000,0  \nIF," + longName +
                   ",CZ,,1,0\nX\n");
    EXPECT_TRUE(hub->loadScxxFromFile());
    ASSERT_EQ(rows().size(), 3u);
    EXPECT_EQ(*rows()[0]->hyjc, "RB");
    EXPECT_EQ(*rows()[0]->hyname, "螺纹钢");
    EXPECT_EQ(*rows()[0]->scjc, "QS");
    EXPECT_EQ(rows()[0]->hyDate, 1);
    EXPECT_EQ(rows()[0]->jgDate, 20261231u);
    EXPECT_EQ(rows()[0]->nflag, 0);
    // 70000 - 65536 = 4464.
    EXPECT_EQ(rows()[1]->hyDate, 4464);  // 70000 kept in 16 bits
    EXPECT_EQ(*rows()[2]->hyname, longName);  // a long line is one row
    // The row holds "cu" and is found as "CU", so the lookup ignores case. Comparing the pointers
    // shows that it hands out the stored row itself.
    EXPECT_EQ(hub->clientinfos->scxxs->getScmxfromShortString("CU"), rows()[1]);
}

TEST_F(ParamFilesTest, IndicatorParametersFromTheBundle) {
    // The first item leaves out param2 on purpose, to show what an absent attribute reads as.
    makeBundle({{"zbparam.xml",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ProfileOfSystem><Classification>"
                 "<ITEM name=\"MACD\" index=\"0\" param1=\"12\" param3=\"9\" max1=\"999\" min1=\"1\" max4=\"70000\"/>"
                 "<ITEM name=\"均线\" index=\"22\" param1=\"5\" param2=\"10\" param3=\"20\"/>"
                 "</Classification></ProfileOfSystem>"}});
    ASSERT_TRUE(hub->loadZbxxFromFile());
    const auto& list = *hub->clientinfos->zbxxs->zbmxs;
    ASSERT_EQ(list.size(), 2u);
    const Zbxxmx& macd = *list[0];
    EXPECT_EQ(*macd.zbName, "MACD");
    EXPECT_EQ(macd.nParam1, 12);
    // One param attribute fills both the current value and the default.
    EXPECT_EQ(macd.nDefault1, 12);
    EXPECT_EQ(macd.nParam2, 0);
    EXPECT_EQ(macd.nDefault2, 0);
    EXPECT_EQ(macd.nDefault3, 9);
    EXPECT_EQ(macd.nMax1, 999);
    EXPECT_EQ(macd.nMax4, 4464);
    EXPECT_EQ(macd.nMin1, 1);
    EXPECT_EQ(*list[1]->zbName, "均线");
    EXPECT_EQ(list[1]->nzbType, 22);

    // A document without indicators leaves the list as it was.
    makeBundle({{"zbparam.xml", "<ProfileOfSystem><Classification/></ProfileOfSystem>"}});
    // Unlike the code-to-name loader, which empties its list on failure, this one keeps the two
    // earlier rows.
    EXPECT_FALSE(hub->loadZbxxFromFile());
    EXPECT_EQ(hub->clientinfos->zbxxs->zbmxs->size(), 2u);
    makeBundle({});
    EXPECT_FALSE(hub->loadZbxxFromFile());
}

TEST_F(ParamFilesTest, ShippedFilesLoad) {
    std::ifstream zb(std::string(QOR_SOURCE_DIR) + "/resources/bundle/zbparam.xml");
    makeBundle({{"zbparam.xml", std::string(std::istreambuf_iterator<char>(zb), {})}});
    ASSERT_TRUE(hub->loadZbxxFromFile());
    // Each type from 0 to 22 needs a shipped row whose first parameter is positive and not above
    // its own maximum.
    for (int16_t type = 0; type <= 22; ++type) {
        SCOPED_TRACE(type);
        auto row = hub->clientinfos->zbxxs->getZbmxfromZbType(type);
        ASSERT_TRUE(row);
        EXPECT_GT(row->nParam1, 0);
        EXPECT_GE(row->nMax1, row->nParam1);
    }

    std::ifstream names(std::string(QOR_SOURCE_DIR) + "/resources/broker/code2name.txt");
    // The shipped text is taken as UTF-8 and re-encoded by the helper, so the loader meets it in
    // the encoding it expects on disk.
    writeCode2Name(std::string(std::istreambuf_iterator<char>(names), {}));
    ASSERT_TRUE(hub->loadScxxFromFile());
    std::vector<std::shared_ptr<Scxxmx>> group;
    EXPECT_TRUE(hub->clientinfos->scxxs->getScmxfromscjc("QS", group));
    EXPECT_EQ(group.size(), 3u);
    ASSERT_TRUE(hub->clientinfos->scxxs->getScmxfromShortString("rb"));
    EXPECT_EQ(*hub->clientinfos->scxxs->getScmxfromShortString("rb")->hyname, "螺纹钢");
}

TEST(CodeToNameLine, FieldsAsTheyStand) {
    auto row = quote::scxxRowFromLine("M,豆粕,QD");
    ASSERT_TRUE(row);
    EXPECT_EQ(*row->scjc, "QD");
    EXPECT_EQ(row->hyDate, 0);
    // Three fields are the least that makes a row; the numbers after them may be absent and read
    // as 0.
    EXPECT_FALSE(quote::scxxRowFromLine("M,豆粕"));
    // Blanks around a field inside the line are kept; the loader test above loses just those at
    // the ends of the line.
    EXPECT_EQ(*quote::scxxRowFromLine("A, B ,C")->hyname, " B ");
}

}  // namespace
}  // namespace nettest
