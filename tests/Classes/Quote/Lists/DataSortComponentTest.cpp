/*
 * Exercises a ranking panel and its chooser view against a fake quote link. A test opens the
 * panel, triggers a request by a default, a header tap, a page turn or a wheel, decodes the
 * request body into six words and feeds back an answer built by page(). Answers take effect once
 * the loop has run, so runUntilIdle() stands between an answer and the checks on it. Recording
 * delegates take the place of the shell, the caption and the picker. The broker flags and the
 * MarketSort.xml bundle are in place before a panel is made.
 */
#include "Classes/Quote/Lists/DataSortComponent.h"

#include <gtest/gtest.h>

#include <fstream>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/QsConfig.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "platform/foundation/Environment.h"
#include "tests/support/ScreenFixture.h"

namespace {

// Keeps the latest caption, which follows the chosen market.
struct SortCaptions : buttonNameModifyDelegate {
    std::string name;
    void setName(const std::string& n) override { name = n; }
    void setPage(const std::string&) override {}
};

// Besides recording calls it steers the panel: screenType influences the page size, and shownCode
// decides whether a selected row survives a reload.
struct SortShell : DataVADDelegate {
    std::vector<std::string> calls;
    int32_t screenType = 0;
    std::string shownCode;
    int32_t GetMainScreenType() const override { return screenType; }
    // Compares the code alone; the market number is ignored.
    bool checkStockInHQView(const std::string& code, int32_t) const override { return code == shownCode; }
    void switchbkhq(const std::string& code, int32_t setcode) override {
        calls.push_back("switchbkhq " + code + "/" + std::to_string(setcode));
    }
    void showStockDetail(const std::string& code, int32_t setcode) override {
        calls.push_back("show " + code + "/" + std::to_string(setcode));
    }
};

// The shell's picker pop-over: records what the panel asks it to show.
struct SortPickerHost : actionDelegate {
    std::string title;
    std::vector<int32_t> rows;
    int32_t components = 0, tag = 0;
    void popupActionSheet(double, double, std::shared_ptr<actionDelegate1>, std::shared_ptr<ui::View>,
                          const std::string&, int32_t, int32_t, int32_t, ns::Date, int32_t) override {}
    // The one picker call that is recorded. selrow holds the preselected row of each wheel.
    void popupActionSheetEx(double, double, std::shared_ptr<actionDelegate1>, std::shared_ptr<ui::View>,
                            const std::string& t, const std::vector<int32_t>& selrow, int32_t selComponent, int32_t g,
                            int32_t, ns::Date, int32_t) override {
        title = t, rows = selrow, components = selComponent, tag = g;
    }
    void dismissActionSheet(bool) override {}
    void reloadActionWithIndex(int32_t) override {}
    void reloadActionWithIndexAndSelectOne(int32_t, int32_t) override {}
    void reladAllAction() override {}
    void openurl(const std::string&, const std::string&) override {}
};

// Prices fall by 0.1 per row from 10.5, so rows 0 to 4 are above the close of 10 and rows from 6
// on are below it. With that close, the change times 10 is the percentage.
SinHqInfo row(int i) {
    SinHqInfo q;
    q.setcode = 0;
    q.gpcode = std::to_string(600000 + i);
    q.gpname = "排名" + std::to_string(i);
    q.closeP = 10;
    q.nowP = 10.5f - 0.1f * static_cast<float>(i);
    q.zad = q.nowP - q.closeP;
    q.zaf = q.zad * 10;
    q.dataPre = 2;
    return q;
}

// Builds a successful answer. total is independent of the rows sent, so an answer can claim a long
// list and carry a short page; first shifts the codes, as in page(13, 20, 13), which starts at
// 600013.
ns::Value page(int rows, int total, int first = 0) {
    std::vector<SinHqInfo> list;
    for (int i = 0; i < rows; ++i) list.push_back(row(first + i));
    return ns::Value(ns::Dictionary::make(
        {{"RESULTSTAT", "1"}, {"Grid_ALL", boxedList(std::move(list))}, {"TOTALNUM", std::to_string(total)}}));
}

// The six sortWords of a ranking request: 4604, domain, column, start, count, order.
std::vector<int16_t> sortWords(const std::vector<uint8_t>& body) {
    // Words are little-endian: bytes FC 11 give 0x11FC = 4604. Testing i + 1 against the size
    // leaves out an odd last byte and avoids the unsigned wrap that size() - 1 would cause on an
    // empty body.
    std::vector<int16_t> out;
    for (size_t i = 0; i + 1 < body.size(); i += 2)
        out.push_back(static_cast<int16_t>(body[i] | body[i + 1] << 8));
    return out;
}

// Tags of the toolbar's items, left to right.
std::vector<int> toolTags(const DataSortComponent& panel) {
    std::vector<int> out;
    for (const auto& item : panel.toolbar->items()) out.push_back(item->tag);
    return out;
}

// The shipped MarketSort.xml in the test's bundle.
std::string shippedMarketSort() {
    // Read from the source tree, so the lookups are checked against the real names. A file that
    // cannot be opened yields an empty string here, and the failure shows up later in the lookups.
    std::ifstream in(std::string(QOR_SOURCE_DIR) + "/resources/bundle/MarketSort.xml");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class DataSortComponentTest : public screentest::ScreenFixture {
protected:
    // Sets which market groups the broker offers, creating the configuration objects on first use.
    // Call it before open(), since the starting domain is checked right after the panel is made.
    void broker(bool ab, bool gg, bool qh) {
        auto& client = *hub->clientinfos;
        if (!client.qsconfigs) client.qsconfigs = std::make_shared<QsConfig>();
        if (client.qsconfigs->jyconfigs.empty()) client.qsconfigs->jyconfigs.push_back(std::make_shared<JyConfig>());
        client.qsconfigs->jyconfigs[0]->showAB = ab;
        client.qsconfigs->jyconfigs[0]->showGG = gg;
        client.qsconfigs->jyconfigs[0]->showQH = qh;
    }
    // May be called repeatedly in one test; panel then refers to the newest one. The default width
    // of 330 leaves room for the four header titles that the taps aim at.
    void open(double w = 330, double h = 700) {
        panel = DataSortComponent::make(cg::Rect(0, 0, w, h), hub);
        panel->myDelegate = shell;
        panel->nameDelegate = captions;
        panel->myActionDelegate = picker;
        window->addSubview(panel);
        loop.runUntilIdle();
    }
    std::vector<int16_t> lastRequest() const {
        // The expectation reports a missing request, and the empty result then fails the caller's
        // comparison, where back() on an empty vector would be undefined.
        EXPECT_FALSE(quotes->requests().empty());
        return quotes->requests().empty() ? std::vector<int16_t>{} : sortWords(quotes->requests().back().body);
    }
    void SetUp() override {
        ScreenFixture::SetUp();
        // The bundle has to exist before a panel or chooser looks up its market names.
        makeBundle({{"MarketSort.xml", shippedMarketSort()}});
        broker(true, true, true);
    }

    std::shared_ptr<DataSortComponent> panel;
    std::shared_ptr<SortShell> shell = std::make_shared<SortShell>();
    std::shared_ptr<SortCaptions> captions = std::make_shared<SortCaptions>();
    std::shared_ptr<SortPickerHost> picker = std::make_shared<SortPickerHost>();
};

// A page has 19 rows on the 1366-wide screen unless the shell reports type 1; that type and the
// 1024-wide screen give 13.
TEST_F(DataSortComponentTest, RequestCarriesThePageSizeOfTheScreenAndShell) {
    struct Case {
        double screenWidth;
        int32_t shellType;
        int16_t rows;
    };
    const Case cases[] = {{1366, 0, 19}, {1366, 2, 19}, {1366, 1, 13}, {1024, 0, 13}};
    for (const Case& c : cases) {
        // The sum is distinct for each case (1366, 1368, 1367, 1024), so it tells which one
        // failed.
        SCOPED_TRACE(c.screenWidth + c.shellType);
        ns::Environment::current().screenWidth = c.screenWidth;
        ns::Environment::current().screenHeight = c.screenWidth == 1366 ? 1024 : 768;
        // Drops the requests of the previous case, so that index 0 below is the one just sent.
        quotes->clear();
        shell->screenType = c.shellType;
        open();
        panel->getSortData(true);
        ASSERT_EQ(quotes->requests().size(), 1u);
        const auto& r = quotes->requests()[0];
        EXPECT_EQ(r.reqID, 6);
        EXPECT_EQ(r.reqNo, 4604);
        EXPECT_EQ(r.port, 3005);
        EXPECT_EQ(r.target, 0);
        EXPECT_EQ(r.action, "dealTheData:");
        // Domain 6, column 14, from row 0, one page of rows, order 1 for descending; 2 would be
        // ascending.
        EXPECT_EQ(sortWords(r.body), (std::vector<int16_t>{4604, 6, 14, 0, c.rows, 1}));
        EXPECT_EQ(captions->name, "沪深A股");
        EXPECT_TRUE(panel->progressInd->isAnimating());
    }
}

// The flags are tried in order: ab gives domain 6, otherwise gg gives 31 even with qh set, and qh
// alone gives 47 with a shorter market list.
TEST_F(DataSortComponentTest, StartingDomainFollowsTheBroker) {
    struct Case {
        bool ab, gg, qh;
        int16_t domain;
        size_t markets;
    };
    for (const Case& c : {Case{true, false, false, 6, 10}, Case{false, true, true, 31, 10}, Case{false, false, true, 47, 5}}) {
        broker(c.ab, c.gg, c.qh);
        open();
        EXPECT_EQ(panel->gridInfo.grid_domain, c.domain);
        EXPECT_EQ(panel->marketArray.size(), c.markets);
    }
    // A Hong Kong domain goes to the hub's Hong Kong target.
    quotes->clear();
    // The domain is set directly, so the target has to be worked out from it when the request is
    // sent, not when the panel is made.
    panel->gridInfo.grid_domain = 31;
    panel->getSortData(false);
    EXPECT_EQ(quotes->requests()[0].target, hub->getTargetFromMaketID(31));
}

TEST_F(DataSortComponentTest, PageCountsAndTheCurrentPageFollowTheAnswer) {
    struct Case {
        int32_t total, wantnum;
        int16_t pages;
    };
    // Division rounds up: 26 rows fill two pages of 13 and the 27th needs a third. No rows means
    // no pages, and a page size of 0 gives one page without dividing.
    for (const Case& c : {Case{26, 13, 2}, Case{27, 13, 3}, Case{0, 13, 0}, Case{13, 13, 1}, Case{5, 0, 1}})
        EXPECT_EQ(DataSortComponent::pageCount(c.total, c.wantnum), c.pages) << c.total << "/" << c.wantnum;

    open();
    panel->getSortData(false);
    quotes->answerNext(page(13, 40));
    loop.runUntilIdle();
    // Three pages hold 39 rows, so 40 need a fourth.
    EXPECT_EQ(panel->nmaxpage, 4);
    panel->nextpage();
    panel->nextpage();
    panel->nextpage();
    EXPECT_EQ(panel->pageIndex, 3);
    // Page index 3 times 13 rows gives start row 39.
    EXPECT_EQ(lastRequest()[3], 39);
    // The list shrank meanwhile: the page moves to the new last one.
    quotes->answer(quotes->requests().size() - 1, page(13, 20, 13));
    loop.runUntilIdle();
    EXPECT_EQ(panel->nmaxpage, 2);
    EXPECT_EQ(panel->pageIndex, 1);
    EXPECT_EQ(panel->m_sortData.size(), 13u);
    EXPECT_EQ(panel->myTableView->numberOfRows(0), 13);
}

// Follows one panel through a chain of defaults and user sorts. The steps build on each other, so
// their order matters.
TEST_F(DataSortComponentTest, ForcedSortsHoldUntilTheUserPicksOne) {
    open();
    // The Hong Kong default: column 0 descending, no arrow, the chooser's order on "不排序".
    panel->getDefaultSortData2(true, true, false);
    EXPECT_EQ(lastRequest(), (std::vector<int16_t>{4604, 31, 0, 0, 13, 1}));
    EXPECT_EQ(captions->name, "香港主板");
    EXPECT_EQ(panel->sortLabel->superview(), nullptr);
    panel->showSetView();
    EXPECT_EQ(picker->title, "市场选择");
    // One row per wheel: market, column, order. Domain 31 sits at row 11 of the market wheel.
    EXPECT_EQ(picker->rows, (std::vector<int32_t>{11, 0, 0}));
    EXPECT_EQ(picker->components, 3);

    // The user sorts the main board by price: later Hong Kong defaults keep it.
    panel->headerTap({150, 20});
    EXPECT_EQ(lastRequest(), (std::vector<int16_t>{4604, 31, 6, 0, 13, 1}));
    // Leaves for the ordinary default and returns to Hong Kong. What counts is the request after
    // both calls, which still carries price column 6.
    panel->getDefaultSortData(false);
    panel->getDefaultSortData2(false, true, false);
    EXPECT_EQ(lastRequest(), (std::vector<int16_t>{4604, 31, 6, 0, 13, 1}));

    // Futures main contracts: order 0, column unchanged; then back to A shares with the
    // ordinary sort restored.
    panel->headerTap({290, 20});
    // The first tap on this title chose column 14 descending; the second turns it to ascending,
    // order 2.
    panel->headerTap({290, 20});   // ascending on the main board
    panel->getDefaultSortData2(false, false, true);
    EXPECT_EQ(lastRequest(), (std::vector<int16_t>{4604, 60, 14, 0, 13, 0}));
    panel->getDefaultSortData(false);
    // Order 1 shows that neither the ascending order of the main board nor the 0 of the futures
    // carries over to the A shares.
    EXPECT_EQ(lastRequest(), (std::vector<int16_t>{4604, 6, 14, 0, 13, 1}));

    panel->getDefaultSortData3();
    EXPECT_EQ(lastRequest(), (std::vector<int16_t>{4604, 9, 14, 0, 13, 1}));
    EXPECT_EQ(captions->name, "沪深基金");
}

// The cases share one panel, so each starts from the column and order the one before left; the
// panel opens on column 14 descending. The tap ranges do not coincide with the label frames: x =
// 200 lies inside the label that spans 195 to 245 and still chooses nothing, while y = 59 counts
// although the labels are 40 high.
TEST_F(DataSortComponentTest, HeaderTapsChooseTheColumnAndToggleTheOrder) {
    open();
    struct Case {
        double x, y;
        int16_t column;   // -1: no request
        int16_t order;
    };
    const Case cases[] = {
        {290, 20, 14, 2},   // the current column turns ascending ...
        {290, 20, 14, 1},   // ... and back
        {150, 20, 6, 1},    // another column starts descending
        {230, 59, 12, 1},
        {50, 10, 0, 1},
        {120, 20, -1, 0},   // the borders between titles choose nothing
        {200, 20, -1, 0},
        {1, 20, -1, 0},
        {290, 60, -1, 0},
        {330, 20, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        // Needed for the -1 cases, where an empty list is the proof that the tap was ignored.
        quotes->clear();
        panel->headerTap({c.x, c.y});
        if (c.column < 0) {
            EXPECT_TRUE(quotes->requests().empty());
            continue;
        }
        ASSERT_EQ(quotes->requests().size(), 1u);
        const auto w = sortWords(quotes->requests()[0].body);
        EXPECT_EQ(w[2], c.column);
        EXPECT_EQ(w[5], c.order);
    }
    // The arrow sits beside the price title, which gives it room; the other titles are whole.
    panel->headerTap({150, 20});
    panel->headerTap({150, 20});
    EXPECT_EQ(panel->sortLabel->text(), "↑");
    // The price title starts at 125 and shrinks from 70 to 60, so the arrow fits at 185.
    EXPECT_EQ(panel->sortLabel->frame().origin.x, 185);
    EXPECT_EQ(panel->priceLabel->frame(), cg::Rect(125, 0, 60, 40));
    panel->headerTap({230, 20});
    EXPECT_EQ(panel->sortLabel->text(), "↓");
    // 195 + 50 = 245: here the arrow stands just past the title, which keeps its full width.
    EXPECT_EQ(panel->sortLabel->frame().origin.x, 245);
    EXPECT_EQ(panel->priceLabel->frame(), cg::Rect(125, 0, 70, 40));
    EXPECT_EQ(panel->zafLabel->frame(), cg::Rect(195, 0, 50, 40));
}

// Tag 31 shows up when a later page exists and tag 21 when an earlier one does; 20 and 51 close
// the bar in each case. The page label appears with more than one page.
TEST_F(DataSortComponentTest, ToolbarOffersThePagesThatExist) {
    open();
    struct Case {
        int total, pageTurns;
        std::vector<int> tags;
        std::string label;
    };
    const Case cases[] = {
        {10, 0, {7, 7, 7, 7, 7, 7, 7, 19, 7, 20, 51}, ""},
        {39, 0, {7, 7, 7, 7, 7, 7, 7, 19, 31, 19, 20, 51}, "1/3"},
        {39, 2, {7, 7, 7, 7, 7, 7, 21, 19, 19, 7, 20, 51}, "3/3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The panel is shared by the cases. Start row and page index are separate fields, so both
        // go back to the first page.
        panel->gridInfo.startxh = 0;
        panel->pageIndex = 0;
        for (int i = 0; i < c.pageTurns; ++i) panel->nextpage();
        panel->getSortData(false);
        // Page turns send requests of their own, so the answer goes to the last one, sent by
        // getSortData().
        quotes->answer(quotes->requests().size() - 1, page(13, c.total));
        loop.runUntilIdle();
        EXPECT_EQ(toolTags(*panel), c.tags);
        std::string label;
        for (const auto& item : panel->toolbar->items())
            if (auto l = std::dynamic_pointer_cast<ui::Label>(item->customView())) label = l->text();
        EXPECT_EQ(label, c.label);
    }
    // Tapping previous on page 3 asks for page 2 with a page curl.
    quotes->clear();
    panel->barClick(DataSortComponent::PreviousButton);
    // From index 2 back to index 1, whose first row is 13.
    EXPECT_EQ(lastRequest()[3], 13);
    EXPECT_EQ(panel->pageIndex, 1);
    panel->barClick(DataSortComponent::RefreshButton);
    EXPECT_EQ(quotes->requests().size(), 2u);
}

// The strip blocks scrolling while it is open, so each outcome of a pull has to close it again: a
// refusal, and a request whose answer fails.
TEST_F(DataSortComponentTest, PullsTurnPagesAndAFailedPageClosesTheStrip) {
    open(330, 500);
    panel->getSortData(false);
    // Thirty rows make three pages, so a next page exists for the upward pull.
    quotes->answerNext(page(13, 30));
    loop.runUntilIdle();
    quotes->clear();

    // Pulled down on the first page: refused, no request, the strip closes after 0.1 s.
    ui::test::drag(*panel->myTableView, {100, 100}, {100, 200});
    // Checked before the loop advances, while the strip is still open.
    EXPECT_EQ(panel->statusLabel->text(), "已是第一页");
    EXPECT_FALSE(panel->myTableView->scrollEnabled);
    EXPECT_TRUE(quotes->requests().empty());
    loop.advance(0.2);
    EXPECT_EQ(panel->statusLabel->text(), "");
    EXPECT_TRUE(panel->myTableView->scrollEnabled);
    EXPECT_EQ(panel->refreshView->alpha(), 0);

    // Pulled up: the next page is asked for while the strip says so.
    ui::test::drag(*panel->myTableView, {100, 300}, {100, 100});
    EXPECT_EQ(panel->statusLabel->text(), "正在刷新");
    // The page index moves as soon as the request goes out, before its answer is known.
    EXPECT_EQ(lastRequest()[3], 13);
    EXPECT_EQ(panel->pageIndex, 1);

    // Its answer fails: the strip still closes and the list can be pulled again.
    quotes->failNext(-1);
    loop.runUntilIdle();
    EXPECT_EQ(panel->statusLabel->text(), "");
    EXPECT_TRUE(panel->myTableView->scrollEnabled);
    EXPECT_FALSE(panel->isShoudRefresh);
    EXPECT_EQ(panel->m_sortData.size(), 13u);   // the old page stays
}

TEST_F(DataSortComponentTest, ChooserWheelsChangeDomainColumnAndOrder) {
    open();
    ui::PickerView wheels;
    panel->showSetView();
    // Opening state on the wheels: first market, row 3 for column 14, row 2 for descending.
    EXPECT_EQ(picker->rows, (std::vector<int32_t>{0, 3, 2}));
    // Row 19 is the last one the market wheel names; a row beyond the end gives an empty title
    // instead of an out-of-range read.
    EXPECT_EQ(panel->titleForRow(wheels, 19, 0), "上期所");
    EXPECT_EQ(panel->titleForRow(wheels, 20, 0), "");
    EXPECT_EQ(panel->titleForRow(wheels, 20, 1), "");
    quotes->clear();
    panel->didSelectRow(wheels, 4, 0);   // 创业板
    panel->didSelectRow(wheels, 1, 1);   // 现价
    panel->didSelectRow(wheels, 1, 2);   // 升序
    panel->didSelectRow(wheels, 1, 1);   // the same column again: nothing
    // Each real change sends its own request, so three picks give three and the repeated pick adds
    // none.
    ASSERT_EQ(quotes->requests().size(), 3u);
    EXPECT_EQ(lastRequest(), (std::vector<int16_t>{4604, 14, 6, 0, 13, 2}));
    // OK repeats the request although nothing has changed.
    panel->OnActionOk(1);
    EXPECT_EQ(quotes->requests().size(), 4u);
    // The setting view's OK takes its domain and column, descending from the first row.
    window->addSubview(panel->sortSettingView);   // where the shell shows it
    loop.runUntilIdle();
    // The segment and the row name together decide the domain: 深市 with A股 is 深圳A股, domain 2.
    ui::test::selectSegment(*panel->sortSettingView->marketSegment, 1);   // 深市
    ui::test::selectRow(*panel->sortSettingView->myTableView, {1, 2});    // A股
    ui::test::tap(*ui::test::findOne(*panel->sortSettingView, ui::test::Query::byText("确定")));
    // Column 14 and order 1 replace the column 6 and order 2 that the wheels had set.
    EXPECT_EQ(lastRequest(), (std::vector<int16_t>{4604, 2, 14, 0, 13, 1}));
    EXPECT_FALSE(panel->setViewShowFlag);
}

// The selection is kept across a reload only if the shell still shows the selected security.
TEST_F(DataSortComponentTest, RowTapOpensTheSecurityAndSelectionSurvivesOnlyWhileShown) {
    open();
    panel->getSortData(false);
    quotes->answerNext(page(5, 5));
    loop.runUntilIdle();
    ui::test::selectRow(*panel->myTableView, {0, 2});
    // The order counts: the quote view is switched before the detail is shown.
    EXPECT_EQ(shell->calls, (std::vector<std::string>{"switchbkhq 600002/0", "show 600002/0"}));
    EXPECT_EQ(panel->selectIndex, 2);

    shell->shownCode = "600002";
    panel->getSortData(false);
    quotes->answerNext(page(5, 5));
    loop.runUntilIdle();
    EXPECT_EQ(panel->selectIndex, 2);
    // 600001 is in the list too, at row 1, but the selection is dropped rather than moved there.
    shell->shownCode = "600001";
    panel->getSortData(false);
    quotes->answerNext(page(5, 5));
    loop.runUntilIdle();
    EXPECT_EQ(panel->selectIndex, -1);

    panel->searchTheSelect("600004", 0);
    EXPECT_EQ(panel->selectIndex, 4);
    // Code and market number both have to match; the test rows have market 0, so 1 finds nothing
    // and clears the selection.
    panel->searchTheSelect("600004", 1);
    EXPECT_EQ(panel->selectIndex, -1);
}

// The table follows the rows received, not the page size or the claimed total.
TEST_F(DataSortComponentTest, ShortOrMissingListsGiveShortOrEmptyPages) {
    open();
    panel->getSortData(false);
    quotes->answerNext(page(3, 500));   // fewer rows than a page of a long list
    loop.runUntilIdle();
    EXPECT_EQ(panel->myTableView->numberOfRows(0), 3);
    // 38 pages hold 494 rows, so 500 need 39.
    EXPECT_EQ(panel->nmaxpage, 39);
    panel->getSortData(false);
    // A successful answer without list or total empties the panel, unlike a failed request, which
    // leaves the old page standing.
    quotes->answerNext(ns::Value(ns::Dictionary::make({{"RESULTSTAT", "1"}})));
    loop.runUntilIdle();
    EXPECT_TRUE(panel->m_sortData.empty());
    EXPECT_EQ(panel->nmaxpage, 0);
    EXPECT_EQ(panel->pageIndex, 0);
}

TEST_F(DataSortComponentTest, DrawsAPageOfTheRanking) {
    usePangoMetrics();
    open(330, 640);
    panel->getSortData(false);
    quotes->answerNext(page(13, 39));
    loop.runUntilIdle();
    // The tap sends a second request, which needs its own answer before the snapshot.
    panel->headerTap({150, 20});
    quotes->answerNext(page(13, 39));
    loop.runUntilIdle();
    ui::test::selectRow(*panel->myTableView, {0, 1});
    loop.runUntilIdle();
    EXPECT_FALSE(ui::test::snapshot(*panel, "ranking_panel").empty());
}

// ---- the chooser view ----

class SortSettingViewTest : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        makeBundle({{"MarketSort.xml", shippedMarketSort()}});
    }
    // The markets, segments and sort columns are the ranking panel's own lists; a test varies just
    // the path of the name file.
    std::shared_ptr<SortSettingView> make(const std::string& file = {}) {
        return SortSettingView::make(cg::Rect(0, 0, 324, 450), SortSettingView::rankingMarkets(),
                                     SortSettingView::rankingSegments(), SortSettingView::rankingSortColumns(), hub,
                                     file);
    }
};

// A domain is found by name: the segment and the row text are combined and looked up in the file.
// Section 1 holds the markets and section 2 the sort types.
TEST_F(SortSettingViewTest, NamesMapToDomainsThroughTheShippedFile) {
    auto view = make();
    window->addSubview(view);
    loop.runUntilIdle();
    // Preselected at creation: domain 3 (深圳B股) in the second segment, sort type 15 (振幅).
    EXPECT_EQ(view->nSelecedIndex, 1);
    EXPECT_EQ(view->nMarketRow, 3);
    EXPECT_EQ(view->nSortTypeRow, 5);
    struct Case {
        int segment, row;
        int32_t domain;
    };
    const Case cases[] = {
        {1, 2, 2},    // 深市 A股 → 深圳A股
        {2, 2, 0},    // 沪市 A股 → 上海A股
        {0, 3, 7},    // 沪深 B股
        {1, 0, 6},    // 所有 → 沪深A股 in every segment
        {2, 0, 6},
        {0, 6, -1},   // 沪深债券 is not in the file
        {1, 1, 14},
    };
    for (const Case& c : cases) {
        // Has to precede the lookup, because the same row means another market in another segment.
        view->segmentAction(c.segment);
        EXPECT_EQ(view->getMarketOrSortTypeWithSection(1, c.row), c.domain) << c.segment << "/" << c.row;
    }
    EXPECT_EQ(view->getMarketOrSortTypeWithSection(2, 3), 10);
    // A section that is neither markets nor sort types gives -1, like an unknown name.
    EXPECT_EQ(view->getMarketOrSortTypeWithSection(0, 0), -1);

    // A row tap sets the result; the fourth segment changes nothing.
    view->segmentAction(1);
    ui::test::selectRow(*view->myTableView, {1, 2});
    EXPECT_EQ(view->gridInfo.grid_domain, 2);
    // The sort type was not touched, so it is still the preselected 15.
    EXPECT_EQ(view->gridInfo.coltype, 15);
    view->segmentAction(3);
    EXPECT_EQ(view->nSelecedIndex, 1);
    EXPECT_EQ(view->gridInfo.grid_domain, 2);
    view->segmentAction(2);
    // Row 2 stays selected when the segment changes, and the domain is worked out anew: 深圳A股 (2)
    // becomes 上海A股 (0).
    EXPECT_EQ(view->gridInfo.grid_domain, 0);

    usePangoMetrics();
    EXPECT_FALSE(ui::test::snapshot(*view, "ranking_chooser").empty());

    // The reverse lookup: from domain 0 and sort type 6 back to a segment, a market row and a sort
    // row.
    view->setTableWithDomain(0, 6);   // 上海A股 → the third segment
    EXPECT_EQ(view->nSelecedIndex, 2);
    EXPECT_EQ(view->marketSegment->selectedSegmentIndex(), 2);
    EXPECT_EQ(view->nMarketRow, 2);
    EXPECT_EQ(view->nSortTypeRow, 1);
}

// The preselection falls back to the first rows, and lookups give -1 in both sections; with the
// file, market row 0 would give 6.
TEST_F(SortSettingViewTest, AMissingFileLeavesEveryNameUnknown) {
    auto view = make("/nonexistent/MarketSort.xml");
    EXPECT_EQ(view->nMarketRow, 0);
    EXPECT_EQ(view->nSortTypeRow, 0);
    EXPECT_EQ(view->getMarketOrSortTypeWithSection(1, 0), -1);
    EXPECT_EQ(view->getMarketOrSortTypeWithSection(2, 0), -1);
}

}  // namespace
