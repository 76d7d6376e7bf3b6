// Query grids and holdings summaries built from trade answers.
#include <gtest/gtest.h>

#include "Classes/Net/TradeLink/TradeAnswers.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "tests/Classes/Model/ModelTestSupport.h"
#include "tests/Classes/Net/TradeLink/TradeAnswersTestSupport.h"

namespace {

using answers::Table;
using namespace trade_answers;

// Checks how trade answers become grid rows for display and running totals per currency. Grid
// tests pass an answer through getCXInfo, which fills list and reports the row count and success
// through reference arguments. Summary tests instead read the records that the converters leave in
// the client. Those records outlive a call, so several tests run a second answer to show whether
// the old totals are cleared or kept. Application is reset around each test because failures are
// also judged by their alerts.
class TradeAnswersQuery : public modeltest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        ui::Application::install(nullptr);
        client = std::make_unique<ClientInfo>();
    }
    void TearDown() override {
        ui::Application::install(nullptr);
        ModelTest::TearDown();
    }
    // sucflag works in both directions: on entry it asks for the filter, on return it reports
    // success. It is therefore set anew for each call, or the success of one query would filter
    // the next.
    std::string Grid(const std::shared_ptr<ParseRecv>& answer, int32_t index, bool filter = false) {
        sucflag = filter;
        return getCXInfo(*client, answer.get(), list, index, rownum, sucflag, "测试证券");
    }
    // A cell can also hold something other than text, such as the row colour at the end. at() and
    // std::get throw on a wrong index or type, so a mistake fails the test.
    std::string text(size_t row, size_t cell) const { return std::get<std::string>(list.at(row).at(cell)); }

    std::unique_ptr<ClientInfo> client;
    std::vector<GridItems> list;
    // Starts at a value that no test expects, so a count that was never written is noticed.
    int32_t rownum = 99;
    bool sucflag = false;
};

TEST_F(TradeAnswersQuery, CodedColumnsBecomeWordsAndWidenTheirColumns) {
    auto answer = Table({140, 132, 239, 168, 246, 1289, 1286, 9000},
                        {{"600000", "1", "1", "1", "1", "", "P2", "2"},
                         {"00700", "美元", "1", "0", "2", "", "", "2"},
                         {"600001", "7", "0", "5", "9", "", "", "0"}});
    answer->coldict.at(246)->m_bvisible = true;  // hidden by default in grids
    // Field 9000 is recognised as a currency by this title alone, which is why its "2" becomes a
    // currency name.
    answer->coldict.at(9000)->m_sFieldName = "币种";
    const int32_t before = answer->coldict.at(132)->maxwidth;
    // The returned text is the cell of field 1286, taken although that column is hidden.
    EXPECT_EQ(Grid(answer, 7), "P2");
    EXPECT_TRUE(sucflag);
    EXPECT_EQ(rownum, 3);  // no total given: the rows of the answer
    ASSERT_EQ(list.size(), 3u);
    // Columns 1289 and 1286 are hidden, so each row shows six cells and the row colour.
    EXPECT_EQ(text(0, 0), "600000");
    EXPECT_EQ(text(0, 1), "美元");
    // Rows 0 and 1 both hold "1" in field 239 but read differently, so this word does not follow
    // from that cell alone.
    EXPECT_EQ(text(0, 2), "不可改单");
    EXPECT_EQ(text(0, 3), "可撤单");
    EXPECT_EQ(text(0, 4), "(主)");
    EXPECT_EQ(text(0, 5), "港币");  // a currency column known by its title
    EXPECT_EQ(text(1, 1), "美元");
    EXPECT_EQ(text(1, 2), "可改单");
    EXPECT_EQ(text(1, 3), "不可撤单");
    EXPECT_EQ(text(1, 4), "(其他)");
    // An unknown currency code stays in the grid as it came, unlike in GetBzStr. Unknown codes in
    // fields 168 and 246 leave the cell empty.
    EXPECT_EQ(text(2, 1), "7");
    EXPECT_EQ(text(2, 3), "");
    EXPECT_EQ(text(2, 4), "");
    EXPECT_GE(answer->coldict.at(132)->maxwidth, before);
    EXPECT_GT(answer->coldict.at(246)->maxwidth, 0);
}

TEST_F(TradeAnswersQuery, TotalRowCountFromTheAnswerAndTheTwinWithoutFallback) {
    // Seven rows with field 1289 empty: Grid then counts the rows of the answer.
    answers::Rows rows(7, {"x", ""});
    auto answer = Table({140, 1289}, rows);
    Grid(answer, 7);
    EXPECT_EQ(rownum, 7);
    std::vector<GridItems> other;
    bool ok = false;
    // Starts at 5 to show that this overload writes 0 when the total is missing, instead of
    // counting the rows.
    int32_t count = 5;
    getCXInfo(*client, answer.get(), nullptr, other, 7, count, ok, "测试证券");
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(ok);
    EXPECT_TRUE(other.empty());  // only positions have a second grid

    answers::Rows given{{"x", "120"}};
    Grid(Table({140, 1289}, given), 7);
    // A total in field 1289 wins over the number of rows, here 120 against one row, since an
    // answer may hold just one page.
    EXPECT_EQ(rownum, 120);
}

TEST_F(TradeAnswersQuery, FailureGivesMinusTwoAndTheAlertWhenAsked) {
    // One row is in place beforehand to show that a failed query leaves the list as it was.
    list.resize(1);
    EXPECT_EQ(Grid(answers::Failed("2001", "查询失败"), 7), "");
    EXPECT_EQ(rownum, -2);
    EXPECT_FALSE(sucflag);
    EXPECT_EQ(list.size(), 1u);
    ASSERT_EQ(ui::Application::shared().alerts().size(), 1u);
    EXPECT_EQ(ui::Application::shared().alerts()[0]->message(), "错误信息:2001,查询失败");
    EXPECT_EQ(ui::Application::shared().alerts()[0]->title(), "测试证券");

    auto quiet = answers::Failed();
    // With btipflag off the failure raises no alert, so the count stays at one.
    quiet->btipflag = false;
    Grid(quiet, 7);
    EXPECT_EQ(ui::Application::shared().alerts().size(), 1u);
    EXPECT_EQ(Grid(nullptr, 7), "");
    // A missing answer gives 0 rows, not the -2 that marks a reported failure.
    EXPECT_EQ(rownum, 0);
}

TEST_F(TradeAnswersQuery, FilteredOrdersLowerTheRowCount) {
    // The filter drops the row with 168 = "0" and takes it off the total as well: 3 - 1 = 2.
    // Without the filter the total of 3 stands.
    auto answer = Table({140, 168, 130, 1289}, {{"600000", "1", "买", "3"}, {"600001", "0", "卖", ""}, {"600002", "1", "买", ""}});
    Grid(answer, 27, true);
    EXPECT_EQ(rownum, 2);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(text(1, 0), "600002");
    list.clear();
    Grid(answer, 27, false);
    EXPECT_EQ(rownum, 3);
    EXPECT_EQ(list.size(), 3u);
}

TEST_F(TradeAnswersQuery, FundsPagesKeepTheirSummaryRecord) {
    // Put into the holdings summary beforehand; the funds page carries this 500 into its own
    // record next to the 100 from field 300.
    client->strawzjgf.zsz[0] = 500;
    auto answer = Table({132, 300, 301, 161}, {{"0", "100", "80", "5"}, {"7", "1", "1", "1"}});
    Grid(answer, 10);
    // Both rows are shown, but the one with currency 7 gets no entry in the record.
    EXPECT_EQ(list.size(), 2u);
    EXPECT_TRUE(client->stzjgf.bvalueflag[0]);
    EXPECT_DOUBLE_EQ(client->stzjgf.zsz[0], 500);
    EXPECT_DOUBLE_EQ(client->stzjgf.ye[0], 100);
    EXPECT_FALSE(client->stzjgf.bvalueflag[1]);
}

// The rows of both holdings tests are laid out in this order, so a column inserted here shifts
// each of their cells.
const std::vector<int> kHoldingColumns{121, 123, 125, 132, 204, 205, 213, 5505, 327, 630, 632};

TEST_F(TradeAnswersQuery, PositionsSummaryByCurrencyAndAccount) {
    client->m_zjzh = "Z1";
    client->m_bxyjyflag = false;
    client->m_bggflag = false;
    // Registers holder B1 with its market type. Its row leaves the currency field empty, so the
    // type puts its value 20 under currency 2.
    auto gd = std::make_shared<GdmxInfo>();
    gd->gddm = "B1";
    gd->wttype = 2;  // Shenzhen B: Hong Kong dollars
    client->gdinfos->gddms = makeList<GdmxInfo>();
    client->gdinfos->gddms->push_back(gd);
    // Rows with account Z1, a dash or an empty cell count; the Z2 row is left out with its 999.
    // Currency 0 gets 100 + 50 = 150 in value and 10 + 5 = 15 in fdyk, while zzc becomes 100 - 50
    // = 50.
    auto answer = Table(kHoldingColumns, {{"Z1", "A1", "0", "", "10", "100", "0", "90", "", "", ""},
                                          {"－", "A1", "0", "", "5", "50", "10", "40", "", "", ""},
                                          {"", "B1", "0", "", "1", "20", "0", "0", "", "", ""},
                                          {"Z2", "A1", "0", "", "99", "999", "0", "0", "", "", ""}});
    GetGfcxInfo(*client, answer.get());
    const st_zjgfinfo& r = client->strawzjgf;
    EXPECT_DOUBLE_EQ(r.zsz[0], 150);
    EXPECT_DOUBLE_EQ(r.fdyk[0], 15);
    EXPECT_DOUBLE_EQ(r.zrzsz[0], 130);
    EXPECT_DOUBLE_EQ(r.zzc[0], 50);  // field 213 = 10 subtracts
    EXPECT_DOUBLE_EQ(r.zsz[2], 20);

    // A successful answer without rows resets the summary, so positions that were sold do not stay
    // in the totals.
    GetGfcxInfo(*client, Table(kHoldingColumns, {}).get());
    EXPECT_EQ(client->strawzjgf, st_zjgfinfo{});
}

TEST_F(TradeAnswersQuery, HongKongCurrencyOutsideTheRecordIsSkipped) {  // D2
    client->m_zjzh = "Z1";
    client->m_bggflag = true;
    // Broker 16 takes the currency from field 132 and broker 7 from field 125, as the differing
    // cells of its row show. For broker 53 the total is 100 - 30 + 5 = 75, from fields 205, 630
    // and 632.
    struct Case {
        int16_t broker;
        std::vector<std::string> row;
        size_t currency;
        double zsz, zzc;
    } cases[] = {
        {16, {"", "", "0", "1", "0", "100", "0", "0", "", "", ""}, 1, 100, 100},
        {7, {"", "", "2", "1", "0", "100", "0", "0", "", "", ""}, 2, 100, 100},
        {53, {"", "", "0", "0", "7", "100", "0", "0", "3", "30", "5"}, 0, 100, 75},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.broker);
        client->m_nQsbs = c.broker;
        GetGfcxInfo(*client, Table(kHoldingColumns, {c.row}).get());
        EXPECT_DOUBLE_EQ(client->strawzjgf.zsz[c.currency], c.zsz);
        EXPECT_DOUBLE_EQ(client->strawzjgf.zzc[c.currency], c.zzc);
    }
    EXPECT_DOUBLE_EQ(client->strawzjgf.fdyk[0], 3);  // broker 53 takes field 327
    // Just above, below and far outside the indexes 0 to 2. Such a row must not be written to the
    // arrays; the record ends up empty although the previous call had filled it.
    for (const char* currency : {"3", "-1", "70000"}) {
        client->m_nQsbs = 16;
        GetGfcxInfo(*client, Table(kHoldingColumns, {{"", "", "0", currency, "1", "100", "0", "0", "", "", ""}}).get());
        EXPECT_EQ(client->strawzjgf, st_zjgfinfo{}) << currency;
    }
}

TEST_F(TradeAnswersQuery, ShareSummariesAddIntoCurrencyZero) {
    client->m_zjzh = "Z1";
    // The Z9 row belongs to another account and is left out; the dash counts as the own one. That
    // gives 100 + 10 = 110 and 2 + 1 = 3.
    auto answer = Table({121, 204, 205}, {{"Z1", "2", "100"}, {"－", "1", "10"}, {"Z9", "50", "500"}});
    GetFecxInfo2(*client, answer.get());
    GetLcFecxInfo2(*client, answer.get());
    EXPECT_DOUBLE_EQ(client->strawzjgfjj.jjzzc[0], 110);
    EXPECT_DOUBLE_EQ(client->strawzjgfjj.jjzsz[0], 110);
    EXPECT_DOUBLE_EQ(client->strawzjgfjj.jjfdyk[0], 3);
    EXPECT_DOUBLE_EQ(client->strawzjgflc.lczzc[0], 110);
    EXPECT_DOUBLE_EQ(client->strawzjgflc.lcfdyk[0], 3);
    // Unlike the holdings summary, these totals survive an answer without rows, and a failed one
    // too.
    GetFecxInfo2(*client, Table({121}, {}).get());
    EXPECT_DOUBLE_EQ(client->strawzjgfjj.jjzzc[0], 110);
    GetFecxInfo2(*client, answers::Failed().get());
    EXPECT_DOUBLE_EQ(client->strawzjgfjj.jjzzc[0], 110);
}

}  // namespace
