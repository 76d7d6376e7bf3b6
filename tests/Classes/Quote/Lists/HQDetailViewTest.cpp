/*
 * Runs the quote list panel against doubles for the watch list, the captions and the host screen,
 * with the quote link's requests recorded in `quotes`. open() builds the panel and chooses a list
 * through dealTheGridInfo; a test then loads it, pages, sorts or taps, hands back answers and runs
 * the loop. Rows and captions are read after the loop is idle, because answers take effect there.
 * Market lists and the watch list page differently: the first by a start row in gridInfo, the
 * second by a page number kept in the shared client info.
 */
#include "Classes/Quote/Lists/HQDetailView.h"

#include <gtest/gtest.h>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/QsConfig.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "tests/support/ScreenFixture.h"

namespace {

using Entries = std::vector<std::string>;

// The watch-list service with any number of target groups.
struct WatchListDouble : OperVADDelegate {
    VadGroups groups;
    std::vector<SinHqInfo> entries;
    std::vector<VadRecord> requested;
    bool addStock(const std::string&, int32_t) override { return false; }
    bool deleteStock(const std::string&, int32_t) override { return false; }
    bool stockIsIn(const std::string&, int32_t) override { return false; }
    const VadGroups& getVadDic() const override { return groups; }
    const std::vector<SinHqInfo>& getVadInfoArray() const override { return entries; }
    int32_t getVadNum() const override { return static_cast<int32_t>(entries.size()); }
    // Joins the records into one block with no separators, so a request's code count is its byte
    // length over the record size: 7 for the records add() makes.
    std::vector<uint8_t> getStockCodeData6(const std::vector<VadRecord>& records, int32_t n, int32_t start) override {
        std::vector<uint8_t> out;
        // The base class's count bounds the loop, so start + i has to stay inside `records`.
        for (int32_t i = 0; i < getStockCodeData5(records, n, start); ++i) {
            out.insert(out.end(), records[static_cast<size_t>(start + i)].begin(), records[static_cast<size_t>(start + i)].end());
            // Appended across calls until ResetBak, so a page that spans several groups leaves its
            // codes here in display order.
            requested.push_back(records[static_cast<size_t>(start + i)]);
        }
        return out;
    }
    void ResetBak() override { requested.clear(); }
    const std::vector<VadRecord>& GetVadDataBak2() const override { return requested; }

    // `count` mainland codes 600000, 600001, ... under target `target`.
    void add(uint8_t target, int count, int first) {
        // `first` keeps codes distinct between groups: add(1, 3, 10) gives 600010 to 600012,
        // following on from add(0, 10, 0).
        for (int i = 0; i < count; ++i) {
            const std::string code = std::to_string(600000 + first + i);
            // One market character and six digits, 7 bytes in all; '1' agrees with setcode 1
            // below.
            VadRecord r{'1'};
            r.insert(r.end(), code.begin(), code.end());
            groups[target].push_back(r);
            SinHqInfo e;
            e.setcode = 1;
            e.gpcode = code;
            // The flat list follows the order of the add() calls, and getVadNum counts it over all
            // groups.
            entries.push_back(e);
        }
    }
};

struct DetailCaptions : buttonNameModifyDelegate {
    std::string name, page;
    void setName(const std::string& n) override { name = n; }
    void setPage(const std::string& p) override { page = p; }
};

// Logs the two calls that hand over a stock, as "info" or "open", so a test can tell which one the
// panel chose and that there was no other.
struct Host : DataVADDelegate {
    std::vector<std::string> calls;
    void showStockDetail(const std::string&, int32_t) override {}
    bool checkStockInHQView(const std::string&, int32_t) const override { return true; }
    void chechStockAfterDelete(const std::string&, int32_t) override {}
    bool IsVadFunc() override { return false; }
    void setStockInfo(const std::string& code, int32_t setcode, const std::string&) override {
        calls.push_back("info " + code + "/" + std::to_string(setcode));
    }
    void showStockDetailWithReload(const std::string& code, int32_t setcode) override {
        calls.push_back("open " + code + "/" + std::to_string(setcode));
    }
};

// Codes run from 600000 as in WatchListDouble::add, so quoteRow(i) matches the code numbered i
// there. The price follows zaf as a percentage of the close of 10: zaf 5 gives 10.5.
SinHqInfo quoteRow(int i, float zaf = 0) {
    SinHqInfo q;
    q.setcode = 1;
    q.gpcode = std::to_string(600000 + i);
    q.gpname = "股" + std::to_string(i);
    q.closeP = 10;
    q.nowP = 10 + zaf / 10;
    q.zaf = zaf;
    q.dataPre = 2;
    return q;
}

// `total` is independent of `rows`, so a single page can announce a longer list; `first` shifts
// the codes for later pages.
ns::Value listAnswer(int rows, int total, int first = 0) {
    std::vector<SinHqInfo> list;
    for (int i = 0; i < rows; ++i) list.push_back(quoteRow(first + i));
    return ns::Value(ns::Dictionary::make(
        {{"RESULTSTAT", "1"}, {"Grid_ALL", boxedList(std::move(list))}, {"TOTALNUM", std::to_string(total)}}));
}

// Answers one watch-list request. The quotes may be fewer than the codes asked for, or none.
ns::Value detailVadAnswer(std::vector<SinHqInfo> quotes) {
    return ns::Value(ns::Dictionary::make({{"RESULTSTAT", "1"}, {"VAD", boxedList(std::move(quotes))}}));
}

class HQDetailViewTest : public screentest::ScreenFixture {
protected:
    // Prepares the broker settings before the panel is made, and attaches the delegates before the
    // list is chosen. Opening leaves no request behind, so the tests can count from their own
    // getTheData call.
    void open(int32_t domain, int height = 798) {
        // A broker with A shares and Hong Kong, without futures.
        auto& client = *hub->clientinfos;
        // Fills in only what the client info lacks, then sets the three flags on the first entry
        // in either case.
        if (!client.qsconfigs) client.qsconfigs = std::make_shared<QsConfig>();
        if (client.qsconfigs->jyconfigs.empty()) client.qsconfigs->jyconfigs.push_back(std::make_shared<JyConfig>());
        client.qsconfigs->jyconfigs[0]->showAB = 1;
        client.qsconfigs->jyconfigs[0]->showGG = 1;
        client.qsconfigs->jyconfigs[0]->showQH = 0;
        panel = HQDetailView::make(cg::Rect(0, 0, 1024, height), hub);
        panel->nameDelegate = captions;
        panel->vadDelegate = watch;
        panel->myDelegate = host;
        window->addSubview(panel);
        panel->setFrame(cg::Rect(0, 0, 1024, height));
        GridInfo g;
        g.grid_domain = domain;
        g.coltype = 14;
        g.sorttype = 1;
        panel->dealTheGridInfo(g);
        loop.runUntilIdle();
    }
    std::vector<std::string> gridCodes() const {
        std::vector<std::string> out;
        for (const auto& q : panel->ds->data) out.push_back(q->gpcode.value_or(""));
        return out;
    }
    size_t requestsOf(int16_t reqNo) const {
        size_t n = 0;
        for (const auto& r : quotes->requests()) n += r.reqNo == reqNo;
        return n;
    }

    std::shared_ptr<HQDetailView> panel;
    std::shared_ptr<DetailCaptions> captions = std::make_shared<DetailCaptions>();
    std::shared_ptr<WatchListDouble> watch = std::make_shared<WatchListDouble>();
    std::shared_ptr<Host> host = std::make_shared<Host>();
};

TEST(HQDetailViewRows, RowsPerPageFollowTheHeight) {
    // 18 less in height costs one row here. 798 is open()'s default height, hence the page size of
    // 20 in the market list test.
    EXPECT_EQ(HQDetailView::rowsFor(455), 11);
    EXPECT_EQ(HQDetailView::rowsFor(437), 10);
    EXPECT_EQ(HQDetailView::rowsFor(798), 20);
}

TEST_F(HQDetailViewTest, MarketListPagesWithAnEmptyLastPageOnExactMultiples) {
    open(6);
    panel->getTheData();
    ASSERT_EQ(quotes->requests().size(), 1u);
    const auto& list = quotes->requests()[0];
    EXPECT_EQ(list.reqID, 6);
    EXPECT_EQ(list.reqNo, 4604);
    // Domain 6, column 14 and sort type 1 come from open(); 0 is the start row and 20 the rows of
    // one page.
    EXPECT_EQ(list.body, EGetData::getMultiCurrStockDataReqEx(6, 14, 0, 20, 1));
    quotes->answerNext(listAnswer(20, 40));
    loop.runUntilIdle();
    EXPECT_EQ(captions->name, "沪深A股");
    // 40 rows fill two pages of 20 exactly, yet three are shown: 40 / 20 + 1. The third page
    // starts at row 40 and is empty.
    EXPECT_EQ(captions->page, "第1页 共3页");
    EXPECT_EQ(panel->grid->cellAt(0, 0)->textLabel->text(), "股0");
    // Row 0's stock is loaded: quote, minutes and bars, tagged with the stock.
    ASSERT_EQ(quotes->requests().size(), 2u);
    EXPECT_EQ(quotes->requests()[1].reqNo, 4617);
    EXPECT_EQ(quotes->requests()[1].code, "600000");
    EXPECT_EQ(panel->gpcode, "600000");

    panel->pageDown();
    quotes->answerNext(ns::Value());   // the chart's load, not needed here
    panel->pageDown();
    // The start moved by 20 twice although no list answer came in between, so market paging does
    // not wait for the rows.
    EXPECT_EQ(panel->gridInfo.startxh, 40);
    EXPECT_EQ(captions->page, "第3页 共3页");
    panel->pageDown();   // no fourth page
    EXPECT_EQ(panel->gridInfo.startxh, 40);
    EXPECT_EQ(panel->layer().animations().size(), 0u);   // the curl is a transition of the panel
}

TEST_F(HQDetailViewTest, SortColumnsToggleAndResetThePage) {
    open(6);
    panel->gridInfo.startxh = 20;
    panel->GridView(*panel->grid, 12);   // 总股本
    // Column 12 stands for sort type 37. That differs from the 14 set by open(), so the direction
    // starts at 1 and the list returns to row 0.
    EXPECT_EQ(panel->gridInfo.coltype, 37);
    EXPECT_EQ(panel->gridInfo.sorttype, 1);
    EXPECT_EQ(panel->gridInfo.startxh, 0);
    EXPECT_EQ(panel->sortLabel->text(), "↓");
    EXPECT_EQ(panel->sortLabel->superview(), panel->grid->vTopRight.get());
    // Moved off the first page again, to show that reversing the direction keeps the start row.
    panel->gridInfo.startxh = 20;
    panel->GridView(*panel->grid, 13);   // 流通股本 sorts by the same type
    // Columns 12 and 13 share type 37, so this counts as a second tap on the same sort: only the
    // direction and the arrow change.
    EXPECT_EQ(panel->gridInfo.coltype, 37);
    EXPECT_EQ(panel->gridInfo.sorttype, 2);
    EXPECT_EQ(panel->gridInfo.startxh, 20);
    EXPECT_EQ(panel->sortLabel->text(), "↑");
    panel->GridView(*panel->grid, -1);   // the name column
    EXPECT_EQ(panel->gridInfo.coltype, 0);
    EXPECT_EQ(panel->gridInfo.sorttype, 1);
    EXPECT_EQ(panel->gridInfo.startxh, 0);
    // The name column has its own header view, so the arrow has to change parent as well as text.
    EXPECT_EQ(panel->sortLabel->superview(), panel->grid->vTopLeft.get());
}

TEST_F(HQDetailViewTest, WatchListPageSpanningThreeGroupsAsksForFourteenCodes) {
    watch->add(0, 10, 0);
    watch->add(1, 3, 10);
    watch->add(3, 15, 13);   // 28 codes: two pages
    // Zero-based: 0 is shown as page 1. It lives in the shared client info, so it is set before
    // the panel opens.
    hub->clientinfos->nzxgpage1 = 0;
    open(100);
    // Replaces the column type 14 from open() with 0, the type the name column gives, before the
    // first request goes out.
    panel->gridInfo.coltype = 0;
    panel->getTheData();
    // One request for each group the page touches: 10 codes from group 0, 3 from group 1 and the
    // first 1 of group 3 make 14.
    ASSERT_EQ(quotes->requests().size(), 3u);
    int codes = 0;
    for (const auto& r : quotes->requests()) {
        EXPECT_EQ(r.reqNo, 4618);
        codes += static_cast<int>(r.entries.size() / 7);
    }
    EXPECT_EQ(codes, 14);
    EXPECT_EQ((std::vector<int>{quotes->requests()[0].target, quotes->requests()[1].target, quotes->requests()[2].target}),
              (std::vector<int>{0, 1, 3}));
    // The page fills once, when the batch's last answer is in.
    quotes->answerNext(detailVadAnswer({quoteRow(0, 1)}));
    // An answer without quotes still counts towards the batch; otherwise the page would wait for
    // ever.
    quotes->answerNext(detailVadAnswer({}));
    loop.runUntilIdle();
    EXPECT_EQ(panel->grid->cellAt(0, 0), nullptr);
    quotes->answerNext(detailVadAnswer({quoteRow(13, 2)}));
    loop.runUntilIdle();
    EXPECT_TRUE(panel->isFinished);
    // Two quotes came back but 14 rows stand, so the rows follow the codes asked for. The quote
    // for 600013 lands in row 13, its place in that order.
    EXPECT_EQ(panel->ds->data.size(), 14u);
    EXPECT_FLOAT_EQ(panel->ds->data[13]->zaf, 2);
    // 28 codes at 14 a page give exactly two pages; the watch list has no empty last page, unlike
    // the market list.
    EXPECT_EQ(captions->page, "第1页 共2页");

    // Drops what is recorded so far, so the counts below cover paging alone.
    quotes->clear();
    panel->pageUp();   // no page before the first
    EXPECT_TRUE(quotes->requests().empty());
    panel->pageDown();
    EXPECT_EQ(hub->clientinfos->nzxgpage1, 1);
    EXPECT_EQ(captions->page, "第2页 共2页");
    panel->pageDown();   // a batch is out: nothing moves
    EXPECT_EQ(hub->clientinfos->nzxgpage1, 1);
    EXPECT_EQ(quotes->requests().size(), 1u);   // page 2 lies in the third group alone
    // Page 2 holds codes 14 to 27, and group 3 covers 13 to 27, so one request carries all 14.
    EXPECT_EQ(quotes->requests()[0].entries.size() / 7, 14u);
}

TEST_F(HQDetailViewTest, LateAnswersOfAnotherListOrStockAreDropped) {
    watch->add(0, 3, 0);
    open(100);
    panel->getTheData();
    ASSERT_EQ(quotes->requests().size(), 1u);
    // The user picks a market before the watch list answers.
    ui::test::selectRow(*panel->myTableView, {0, 1});
    loop.runUntilIdle();
    EXPECT_EQ(panel->gridInfo.grid_domain, 6);
    EXPECT_EQ(panel->titleArray.size(), 16u);   // 自选股, ten A-share and five Hong Kong markets
    // Request 0 belongs to the watch list. The grid has moved to domain 6, so its quotes must not
    // show up as rows.
    quotes->answer(0, detailVadAnswer({quoteRow(0, 5)}));
    loop.runUntilIdle();
    EXPECT_TRUE(panel->ds->data.empty());
    // Request 1 is the market list's own, and it is still accepted after the stale answer.
    quotes->answer(1, listAnswer(5, 5));
    loop.runUntilIdle();
    EXPECT_EQ(gridCodes(), (Entries{"600000", "600001", "600002", "600003", "600004"}));

    // The chart's answer for a stock the user has left changes nothing.
    ui::test::tapAt({82 + 41, 38 + 38 + 19});   // quoteRow 1
    EXPECT_EQ(panel->gpcode, "600001");
    // The tap reports through setStockInfo alone. The automatic load of row 0 told the host
    // nothing, or there would be two entries.
    EXPECT_EQ(host->calls, Entries{"info 600001/1"});
    SinHqInfo left = quoteRow(0);
    // A successful answer with a valid quote; just the code it was sent for, 600000, disagrees
    // with the current 600001.
    auto stale = ns::Dictionary::make({{"RESULTSTAT", "1"}, {"GGHQ", boxed(left)}, {"sendzqdm", "600000"},
                                       {"sendsetcode", "1"}});
    panel->dealTheHQData(ns::Value(stale));
    EXPECT_FALSE(panel->currInfo);
}

}  // namespace

namespace {

TEST_F(HQDetailViewTest, DrawsAMarketListPage) {
    usePangoMetrics();
    // A height of 613 gives 15 rows a page, which the loop below fills completely.
    open(6, 613);
    ui::test::selectRow(*panel->myTableView, {0, 1});   // 沪深A股
    loop.runUntilIdle();
    std::vector<SinHqInfo> rows;
    for (int i = 0; i < 15; ++i) {
        // zaf runs from 7 down to -7, so the picture has rising, unchanged (row 7) and falling
        // rows.
        SinHqInfo q = quoteRow(i, static_cast<float>(7 - i));
        q.zad = q.nowP - q.closeP;
        q.volume = 52000.0f * (i + 1);
        q.amount = 3.1e7f * (i + 1);
        q.openP = 10.05f;
        q.maxP = 10.8f;
        q.minP = 9.4f;
        // Consistent with the prices above: (10.8 - 9.4) / 10 is 14 percent.
        q.zef = 14;
        q.J_zgb = 180000;
        q.ActiveCapital = 95000;
        q.liangbi = 0.9f + 0.05f * i;
        q.exchange = 1.2f;
        rows.push_back(q);
    }
    quotes->answerNext(ns::Value(ns::Dictionary::make(
        {{"RESULTSTAT", "1"}, {"Grid_ALL", boxedList(std::move(rows))}, {"TOTALNUM", "3650"}})));
    loop.runUntilIdle();
    // 3650 rows at 15 a page are 243 full pages and a part of one, so 244.
    EXPECT_EQ(captions->page, "第1页 共244页");
    // Checks that a picture was produced, not what it looks like.
    EXPECT_FALSE(ui::test::snapshot(*panel, "quote_detail_panel").empty());
}

}  // namespace
