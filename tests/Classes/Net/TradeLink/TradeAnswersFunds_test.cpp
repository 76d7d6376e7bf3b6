// Fund and wealth-product lists taken over from trade answers.
#include <gtest/gtest.h>

#include "Classes/Net/TradeLink/TradeAnswers.h"
#include "tests/Classes/Model/ModelTestSupport.h"
#include "tests/Classes/Net/TradeLink/TradeAnswersTestSupport.h"

namespace {

using answers::Table;
using namespace trade_answers;

// Runs the fund and wealth-product converters on small tables and checks the resulting containers.
// Both families share the JjInfo type, held as jjinfos and lcinfos, so the same rows can test both
// once the column ids are swapped. A container combines lists in answer order, maps by code or
// company, and counters. The tests pin down which of these survive an answer without rows; a
// failed answer must change nothing.
class TradeAnswersFunds : public modeltest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        client = std::make_unique<ClientInfo>();
    }
    std::unique_ptr<ClientInfo> client;
};

const std::vector<int> kFundCodeColumns{426, 402, 403, 147, 406, 419, 420, 425, 421, 422, 411};
// Matches the fund ids position by position, so that a CodeRows cell means the same under either
// set. Reordering one list or the cells requires the same change in the others.
const std::vector<int> kProductCodeColumns{393, 391, 392, 147, 396, 419, 420, 395, 421, 422, 397};

// The three rows differ in status: the first ends up in jjsgdminfo, the second in jjrgdminfo, and
// the third just in the full list.
answers::Rows CodeRows() {
    return {{"G1", "000001", "甲基金", "正常", "1.25", "1000", "5000", "0", "10", "1e6", "3"},
            {"G1", "000002", "乙基金", "认购", "1.00", "0", "0", "1", "0", "0", "0"},
            {"G2", "000003", "丙基金", "暂停", "0.98", "0", "0", "2", "0", "0", "0"}};
}

TEST_F(TradeAnswersFunds, CodesSplitByStatusWithCountersForBothFamilies) {
    struct Case {
        bool (*convert)(ClientInfo&, const ParseRecv*);
        const std::vector<int>& columns;
        // A pointer to member, so the container is looked up after the conversion has run, not
        // when the table of cases is built.
        std::shared_ptr<JjInfo> ClientInfo::*container;
    } cases[] = {{getJjdmInfo, kFundCodeColumns, &ClientInfo::jjinfos},
                 {getLcdmInfo, kProductCodeColumns, &ClientInfo::lcinfos}};
    for (const Case& c : cases) {
        ASSERT_TRUE(c.convert(*client, Table(c.columns, CodeRows()).get()));
        const JjInfo& jj = *((*client).*c.container);
        ASSERT_EQ(jj.jjdminfo->size(), 3u);
        EXPECT_EQ(jj.njjnum, 3);
        EXPECT_EQ(jj.nksgjjnum, 1);
        EXPECT_EQ(jj.nkrgjjnum, 1);
        EXPECT_EQ(jj.jjsgdminfo->at(0)->jjdm, "000001");
        EXPECT_EQ(jj.jjrgdminfo->at(0)->jjdm, "000002");
        const JjdmInfo& first = *jj.jjdmdict->at("000001");
        EXPECT_EQ(first.jjgsdm, "G1");
        EXPECT_EQ(first.jjmc, "甲基金");
        EXPECT_EQ(first.jjjyzt, "正常");
        EXPECT_FLOAT_EQ(first.jjjz, 1.25f);
        EXPECT_FLOAT_EQ(first.grzdsgje, 1000);
        EXPECT_FLOAT_EQ(first.frzdsgje, 5000);
        EXPECT_FLOAT_EQ(first.zdcyfe, 10);
        EXPECT_DOUBLE_EQ(first.zgshfe, 1e6);
        EXPECT_EQ(first.njjbs, 3);
    }
}

// The list keeps both rows, but the map holds one entry per code, so the second name overwrites
// the first.
TEST_F(TradeAnswersFunds, LaterRowOfTheSameCodeWinsTheMap) {
    ASSERT_TRUE(getJjdmInfo(*client, Table({402, 403}, {{"000001", "旧"}, {"000001", "新"}}).get()));
    EXPECT_EQ(client->jjinfos->jjdminfo->size(), 2u);
    EXPECT_EQ(client->jjinfos->jjdmdict->at("000001")->jjmc, "新");
}

TEST_F(TradeAnswersFunds, EmptyCodeAnswerKeepsTheCodeMapButTheSecondListDoesNot) {
    ASSERT_TRUE(getJjdmInfo(*client, Table(kFundCodeColumns, CodeRows()).get()));
    // This copy shares ownership, so it outlives the container's own pointer. It proves that the
    // old vector is emptied itself, not merely released: three entries before, none after.
    auto shared = client->jjinfos->jjdminfo;  // a screen still holding the old list
    ASSERT_TRUE(getJjdmInfo(*client, Table(kFundCodeColumns, {}).get()));
    const JjInfo& jj = *client->jjinfos;
    EXPECT_FALSE(jj.jjdminfo);
    EXPECT_FALSE(jj.jjsgdminfo);
    EXPECT_FALSE(jj.jjrgdminfo);
    EXPECT_EQ(jj.njjnum + jj.nksgjjnum + jj.nkrgjjnum, 0);
    EXPECT_TRUE(shared->empty());
    // The lists are gone, but a lookup by code still finds the entry from the earlier answer.
    EXPECT_EQ(jj.GetJjdmInfo(std::string("000002"))->jjmc, "乙基金");

    ASSERT_TRUE(getLcdqdmInfo(*client, Table(kProductCodeColumns, CodeRows()).get()));
    EXPECT_EQ(client->lcinfos->nlcdqnum, 3);
    EXPECT_EQ(client->lcinfos->lcdqdminfo->size(), 3u);  // no split by status
    EXPECT_EQ(client->lcinfos->lcdqdict->at("000003")->jjgsdm, "G2");
    ASSERT_TRUE(getLcdqdmInfo(*client, Table(kProductCodeColumns, {}).get()));
    // Here the map goes away with the list, unlike jjdmdict above, so readers must check it for
    // null after an answer without rows.
    EXPECT_FALSE(client->lcinfos->lcdqdict);
    EXPECT_EQ(client->lcinfos->nlcdqnum, 0);
}

// Two accounts of company G1 both stay in the list, while the map by company keeps the later one,
// J2. An answer without rows drops the list and leaves that map entry.
TEST_F(TradeAnswersFunds, AccountsByCompanyAndTheMapSurvivesAnEmptyAnswer) {
    ASSERT_TRUE(getJjZhInfo(*client, Table({426, 401, 417, 122, 454}, {{"G1", "华夏", "J1", "赵六", "ID"},
                                                                      {"G1", "华夏", "J2", "赵六", "ID"}}).get()));
    EXPECT_EQ(client->jjinfos->jjzhinfo->size(), 2u);
    EXPECT_EQ(client->jjinfos->jjzhdict->at("G1")->jjzh, "J2");
    EXPECT_EQ(client->jjinfos->jjzhdict->at("G1")->khmc, "赵六");
    ASSERT_TRUE(getJjZhInfo(*client, Table({426}, {}).get()));
    EXPECT_FALSE(client->jjinfos->jjzhinfo);
    EXPECT_EQ(client->jjinfos->jjzhdict->size(), 1u);

    ASSERT_TRUE(getLcZhInfo(*client, Table({393, 394, 390}, {{"L1", "理财", "P1"}}).get()));
    EXPECT_EQ(client->lcinfos->jjzhdict->at("L1")->jjgsmc, "理财");
    EXPECT_EQ(client->lcinfos->jjzhinfo->at(0)->jjzh, "P1");
}

TEST_F(TradeAnswersFunds, CompaniesAreFilteredByTheBrokerLists) {
    // L1 is put in both broker lists, and one answer goes to both converters. The fund side drops
    // L1 and keeps G1; the product side keeps L1 alone.
    client->tradeccf->lcgsdm = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"L1"});
    client->tradeccf->exceptlcgsdm = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"L1"});
    auto answer = Table({426, 401}, {{"G1", "华夏"}, {"L1", "理财"}});
    ASSERT_TRUE(getJjgsInfo(*client, answer.get()));
    ASSERT_TRUE(getLcgsInfo(*client, answer.get()));
    ASSERT_EQ(client->jjinfos->jjgsinfo->size(), 1u);
    // The description is joined from code and name with a space between them.
    EXPECT_EQ(client->jjinfos->jjgsinfo->at(0)->jjgsdesc, "G1 华夏");
    ASSERT_EQ(client->lcinfos->jjgsinfo->size(), 1u);
    EXPECT_EQ(client->lcinfos->jjgsinfo->at(0)->jjgsdm, "L1");
}

TEST_F(TradeAnswersFunds, FailedAnswersLeaveTheContainersAlone) {
    // Loads fund codes first, so that the closing checks would notice a converter that clears data
    // before it rejects the answer.
    ASSERT_TRUE(getJjdmInfo(*client, Table(kFundCodeColumns, CodeRows()).get()));
    // The function names decay to one common pointer type, so a converter with another signature
    // cannot join this list.
    for (auto* convert : {getJjgsInfo, getJjZhInfo, getJjdmInfo, getLcgsInfo, getLcZhInfo, getLcdmInfo, getLcdqdmInfo}) {
        EXPECT_FALSE(convert(*client, nullptr));
        EXPECT_FALSE(convert(*client, answers::Failed().get()));
        EXPECT_FALSE(convert(*client, answers::FromText("").get()));
    }
    EXPECT_EQ(client->jjinfos->njjnum, 3);
    EXPECT_EQ(client->jjinfos->jjdminfo->size(), 3u);
}

}  // namespace
