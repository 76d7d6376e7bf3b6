// The stock-code keyboard and the search pop-over: key geometry, what each key and shortcut row
// reports, the result list for the main screen's search answers, the futures exchanges (the
// local code table and requests 4619 and 4621), opening a row and the add buttons.

#include "Classes/Quote/Keyboard/KeyBoardController.h"

#include <gtest/gtest.h>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/FuturesInfo.h"
#include "Classes/Model/QsConfig.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "tests/support/ScreenFixture.h"

namespace {

// The main screen as the pop-over sees it: what the keys typed and which security it opened.
struct Host : qorKeyBoardControllerDelegate, DataVADDelegate {
    // One log for every callback, so a test can compare the whole order of events. Typed text is
    // "text/type", a deletion "del/type", a command key "key n" and an opened security "open
    // code/setcode".
    std::vector<std::string> keys;
    void ShowKeyValue(const std::string& key, uint8_t type) override {
        keys.push_back(key + "/" + std::to_string(type));
    }
    void DeleteWithKeyType(uint8_t type) override { keys.push_back("del/" + std::to_string(type)); }
    void DidSelectKey(int16_t key, qorKeyBoardView&) override { keys.push_back("key " + std::to_string(key)); }
    void DismissKeyboard() override { keys.push_back("dismiss"); }
    void showStockDetailWithKey(const std::string& code, int32_t setcode) override {
        keys.push_back("open " + code + "/" + std::to_string(setcode));
    }
};

// A watch list holding what it was given; refuses once it holds `limit` codes.
struct WatchList : OperVADDelegate {
    std::vector<std::pair<std::string, int32_t>> held;
    size_t limit = 100;
    bool addStock(const std::string& code, int32_t setcode) override {
        // Only the limit refuses a code; a duplicate would be stored twice. Tests also fill `held`
        // directly to make a security count as already watched.
        if (held.size() >= limit) return false;
        held.emplace_back(code, setcode);
        return true;
    }
    bool deleteStock(const std::string&, int32_t) override { return false; }
    bool stockIsIn(const std::string& code, int32_t setcode) override {
        // Code and setcode must both match, so the same code under another setcode does not count
        // as watched.
        return std::find(held.begin(), held.end(), std::make_pair(code, setcode)) != held.end();
    }
    // The getters return references, so they need members to refer to; `groups`, `rows` and `bak`
    // stay empty throughout.
    const VadGroups& getVadDic() const override { return groups; }
    const std::vector<SinHqInfo>& getVadInfoArray() const override { return rows; }
    int32_t getVadNum() const override { return static_cast<int32_t>(held.size()); }
    std::vector<uint8_t> getStockCodeData6(const std::vector<VadRecord>&, int32_t, int32_t) override { return {}; }
    void ResetBak() override {}
    const std::vector<VadRecord>& GetVadDataBak2() const override { return bak; }
    VadGroups groups;
    std::vector<SinHqInfo> rows;
    std::vector<VadRecord> bak;
};

StockInfo stock(const char* code, int32_t setcode, const char* name) {
    StockInfo s;
    s.gpcode = std::string(code);
    s.setcode = setcode;
    s.gpname = std::string(name);
    return s;
}

// A list answer ("Grid_ALL") of `n` futures contracts.
ns::Value contracts(int n, int32_t setcode = 47) {
    std::vector<SinHqInfo> rows;
    for (int i = 0; i < n; ++i) {
        SinHqInfo q;
        q.setcode = setcode;
        // Row i is coded IF followed by 2601 + i, so the last of 100 rows is IF2700 and the second
        // of two is IF2602.
        q.gpcode = "IF" + std::to_string(2601 + i);
        q.gpname = "合约" + std::to_string(i);
        rows.push_back(q);
    }
    return ns::Value(ns::Dictionary::make(
        {{"RESULTSTAT", "1"}, {"Grid_ALL", boxedList(std::move(rows))}, {"TOTALNUM", std::to_string(n)}}));
}

std::string cellText(KeyBoardController& c, int row) {
    auto cell = c.myTableView->cellForRow({0, row});
    // The table may hold no cell for the row; the controller is then asked to build one, so the
    // text can be read without scrolling.
    if (!cell) cell = c.cellForRow(*c.myTableView, {0, row});
    auto* label = dynamic_cast<ui::Label*>(cell->contentView()->viewWithTag(KeyBoardController::kLabelTag));
    return label ? label->text() : "";
}

ui::View* addButtonOf(KeyBoardController& c, int row) {
    // Unlike cellText, this does not build a missing cell: a button on a fresh cell would not be
    // the one on screen. Null means the table holds no cell for the row, so scroll there first.
    auto cell = c.myTableView->cellForRow({0, row});
    return cell ? cell->contentView()->viewWithTag(KeyBoardController::kButtonTag) : nullptr;
}

class KeyBoardControllerTest : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        broker(true, true, true);
    }
    void broker(bool ab, bool gg, bool qh) {
        auto& client = *hub->clientinfos;
        // A fresh configuration on each call keeps exactly one JyConfig in the list, so a later
        // call replaces the earlier flags instead of adding to them.
        client.qsconfigs = std::make_shared<QsConfig>();
        auto jy = std::make_shared<JyConfig>();
        jy->showAB = ab, jy->showGG = gg, jy->showQH = qh;
        client.qsconfigs->jyconfigs.push_back(jy);
    }
    void open() {
        // Call broker() first if the test needs other flags than SetUp gives. One host plays both
        // delegate roles, so keys and opened securities land in the same log. A second call
        // replaces the controller but does not take the earlier view out of the window.
        controller = KeyBoardController::make(hub);
        controller->theDelegate = host;
        controller->myDelegate = host;
        controller->vadDelegate = watch;
        window->addSubview(controller->view());
        loop.runUntilIdle();
    }
    void press(const char* name) {
        auto& kb = *controller->keyBoard;
        // Looks only at the page now showing (state 0 is the number page). A name missing from
        // that page makes at() throw, so a test cannot press a key the user could not see.
        ui::test::tap(*(kb.state == 0 ? kb.numberKeyBaordDic : kb.characterKeyBoardDic).at(name));
    }
    void answer(ns::Value v) {
        // Queuing the answer is not enough; the loop has to run before the controller's state is
        // read.
        quotes->answerNext(std::move(v));
        loop.runUntilIdle();
    }

    std::shared_ptr<Host> host = std::make_shared<Host>();
    std::shared_ptr<WatchList> watch = std::make_shared<WatchList>();
    std::shared_ptr<KeyBoardController> controller;
};

TEST_F(KeyBoardControllerTest, KeysSitOnTheirGridAndReportTheirPage) {
    open();
    auto& kb = *controller->keyBoard;
    EXPECT_EQ(kb.frame(), cg::Rect(230, 0, 320, 300));
    // Keys repeat at their size plus a gap of 5. On the number page "确定" is two columns right of
    // "1" and four rows down: x = 84 + 2 × 78 = 240, y = 5 + 4 × 58 = 237. On the letter page it
    // is four columns and five rows from "A": x = 6 + 4 × 62 = 254, y = 5 + 5 × 48 = 245.
    EXPECT_EQ((cg::Size{kb.numberKeyWidth, kb.numberKeyHeight}), (cg::Size{73, 53}));
    EXPECT_EQ((cg::Size{kb.characterKeyWidth, kb.characterKeyHeight}), (cg::Size{57, 43}));
    EXPECT_EQ(kb.numberKeyBaordDic.at("1")->frame(), cg::Rect(84, 5, 73, 53));
    EXPECT_EQ(kb.numberKeyBaordDic.at("确定")->frame(), cg::Rect(240, 237, 73, 53));
    EXPECT_EQ(kb.characterKeyBoardDic.at("A")->frame(), cg::Rect(6, 5, 57, 43));
    EXPECT_EQ(kb.characterKeyBoardDic.at("确定")->frame(), cg::Rect(254, 245, 57, 43));
    EXPECT_EQ(kb.myKeytable->frame(), cg::Rect(6, 5, 71, 290));
    EXPECT_EQ(kb.numberKeyBaordDic.size(), 15u);
    EXPECT_EQ(kb.characterKeyBoardDic.size(), 30u);

    // The number page, then the letter page through "字母", and back through "数字".
    for (const char* k : {"6", ".", "删", "确定", "退"}) press(k);
    // Both pages exist from the start; switching changes alpha and leaves the keys in their
    // dictionaries.
    EXPECT_EQ(kb.characterKeyBoardDic.at("A")->alpha(), 0);
    press("字母");
    EXPECT_EQ(kb.state, 1);
    EXPECT_EQ(kb.characterKeyBoardDic.at("A")->alpha(), 1);
    EXPECT_EQ(kb.numberKeyBaordDic.at("6")->alpha(), 0);
    EXPECT_EQ(kb.myKeytable->alpha(), 0);
    for (const char* k : {"Z", "删", "确定"}) press(k);
    press("数字");
    EXPECT_EQ(kb.state, 0);
    EXPECT_EQ(kb.myKeytable->alpha(), 1);
    press("0");
    // Eleven presses give nine entries, because the two page-switch keys report nothing to the
    // host. The delete key carries the page's type, 0 or 1, while "确定" is "key 0" on both pages.
    EXPECT_EQ(host->keys, (std::vector<std::string>{"6/0", "./0", "del/0", "key 0", "key 3", "Z/1", "del/1", "key 0",
                                                    "0/0"}));
}

TEST_F(KeyBoardControllerTest, ShortcutRowsFollowTheBrokerAndSendTheirCodes) {
    struct Case {
        bool ab, gg, qh;
        std::vector<std::string> rows;
    };
    // With only the futures flag set, the first eight rows go and the last five stay in the same
    // order; with no flag the list is empty.
    const Case cases[] = {
        {true, true, true,
         {"上证", "600", "601", "000", "002", "300", "HSI", "GEM", "IF300", "中金", "上期", "郑商", "大商"}},
        {false, false, true, {"IF300", "中金", "上期", "郑商", "大商"}},
        {false, false, false, {}},
    };
    for (const Case& c : cases) {
        hub->clientinfos->qsconfigs.reset();
        broker(c.ab, c.gg, c.qh);
        open();
        EXPECT_EQ(controller->keyBoard->menulist, c.rows);
        // The next open() makes a new controller, so this view is removed first to keep old
        // pop-overs from piling up in the window.
        controller->view()->removeFromSuperview();
    }
    broker(true, true, true);
    open();
    // Drops whatever the earlier rounds logged, so that only the row taps below are compared.
    host->keys.clear();
    auto& table = *controller->keyBoard->myKeytable;
    // Row 1, "600", is typed as text on the number page; the other rows tried here send command
    // numbers: "上证" 1, HSI 12, GEM 13 and IF300 4.
    for (int row : {0, 1, 6, 7, 8}) ui::test::selectRow(table, {0, row});
    EXPECT_EQ(host->keys, (std::vector<std::string>{"key 1", "600/0", "key 12", "key 13", "key 4"}));
    EXPECT_FALSE(table.indexPathForSelectedRow());  // the table reloads after each row
}

TEST_F(KeyBoardControllerTest, SearchAnswersListTheMatchesOrOneEmptyRow) {
    open();
    controller->showSeachResult(KeyBoardController::NoResult, {});
    ASSERT_EQ(controller->myTableView->numberOfRows(0), 1);
    EXPECT_EQ(cellText(*controller, 0), "无搜索结果");
    ASSERT_TRUE(addButtonOf(*controller, 0));
    // The empty row still has a button, hidden by alpha, so a test for null would not tell the two
    // cases apart.
    EXPECT_EQ(addButtonOf(*controller, 0)->alpha(), 0);
    ui::test::selectRow(*controller->myTableView, {0, 0});
    EXPECT_TRUE(host->keys.empty());  // the empty row opens nothing

    // Must come before the results are shown, since the buttons' visibility is checked straight
    // after that call.
    watch->held.emplace_back("600036", 1);
    controller->showSeachResult(KeyBoardController::Securities,
                                {stock("600000", 1, "浦发银行"), stock("600036", 1, "招商银行")});
    EXPECT_EQ(controller->selectedRow(), 0);  // so the confirm key opens the first match
    EXPECT_EQ(cellText(*controller, 0), "(600000)浦发银行");
    EXPECT_EQ(addButtonOf(*controller, 0)->alpha(), 1);
    EXPECT_EQ(addButtonOf(*controller, 1)->alpha(), 0);  // already watched
    ui::test::tap(*addButtonOf(*controller, 0));
    EXPECT_TRUE(watch->stockIsIn("600000", 1));
    // A successful add hides the button at once, without a new search.
    EXPECT_EQ(controller->btnArray[0]->alpha(), 0);
    ui::test::selectRow(*controller->myTableView, {0, 1});
    // A single entry: adding the first match told the host nothing, and a security already watched
    // can still be opened.
    EXPECT_EQ(host->keys, (std::vector<std::string>{"open 600036/1"}));

    // Closing the pop-over empties the list and tells the main screen.
    controller->viewDidDisappear(false);
    EXPECT_EQ(controller->myTableView->numberOfRows(0), 0);
    EXPECT_EQ(host->keys.back(), "dismiss");
}

TEST_F(KeyBoardControllerTest, FinancialFuturesComeFromTheServerAHundredRowsAtMost) {
    open();
    // Index 0 goes to the server, while 1 and 3 below are served from the local code table.
    controller->selectDomainFromQH(0);
    ASSERT_EQ(quotes->requests().size(), 1u);
    const auto& r = quotes->requests()[0];
    EXPECT_EQ(r.reqID, 28);
    EXPECT_EQ(r.reqNo, 4619);
    EXPECT_EQ(r.target, hub->btTatget);
    EXPECT_EQ(r.port, 3005);
    // The 47 asked for here is also the default setcode of contracts(), which is why the watch
    // list is later checked for IF2700 under 47.
    EXPECT_EQ(r.body, EGetData::getMultiMaskCurrStockDataReq(47, 0, 0, 100, 1, 1));
    EXPECT_EQ(r.action, "dealSearchData:");
    // A full answer: every row, the twenty-first and later too, has an add button of its own.
    answer(contracts(100));
    EXPECT_EQ(controller->showType, KeyBoardController::Securities);
    ASSERT_EQ(controller->myTableView->numberOfRows(0), 100);
    // Brings row 99 into view so that the table holds its cell; addButtonOf() would otherwise
    // return null.
    controller->myTableView->scrollToRow({0, 99}, ui::TableView::ScrollPosition::Bottom, false);
    loop.runUntilIdle();
    EXPECT_EQ(cellText(*controller, 99), "(IF2700)合约99");
    ui::View* last = addButtonOf(*controller, 99);
    ASSERT_TRUE(last);
    ui::test::tap(*last);
    EXPECT_TRUE(watch->stockIsIn("IF2700", 47));
    EXPECT_GE(controller->btnArray.size(), 100u);

    // Failures leave the list as it was.
    for (int status : {0, -1, -2}) {
        // Each round needs a request of its own, because failNext() uses up the waiting one.
        controller->selectDomainFromQH(0);
        quotes->failNext(status);
        loop.runUntilIdle();
        EXPECT_EQ(controller->myTableView->numberOfRows(0), 100) << status;
    }
}

TEST_F(KeyBoardControllerTest, ExchangeProductsComeFromTheLocalTableAndAskForTheirContracts) {
    auto table = std::make_shared<ScxxInfo>();
    table->scmxs = makeList<Scxxmx>();
    // The two QS rows are kept apart by a QZ row, so list and table positions differ: CU is third
    // in the table but second in the list. A row tap must therefore go through the filtered list.
    for (auto [scjc, hyjc, name] : {std::tuple{"QS", "AU", "黄金"}, std::tuple{"QZ", "SR", "白糖"},
                                    std::tuple{"QS", "CU", "沪铜"}, std::tuple{"QD", "M", "豆粕"}}) {
        auto row = std::make_shared<Scxxmx>();
        row->scjc = std::string(scjc), row->hyjc = std::string(hyjc), row->hyname = std::string(name);
        table->scmxs->push_back(row);
    }
    hub->clientinfos->scxxs = table;
    open();
    controller->selectDomainFromQH(1);  // "上期"
    // The local table is enough to list the products; a request goes out only once a product is
    // chosen.
    EXPECT_TRUE(quotes->requests().empty());
    EXPECT_EQ(controller->showType, KeyBoardController::Products);
    ASSERT_EQ(controller->myTableView->numberOfRows(0), 2);
    EXPECT_EQ(cellText(*controller, 0), "(AU)黄金");
    EXPECT_EQ(cellText(*controller, 1), "(CU)沪铜");
    // A product is not a security, so it offers no add button.
    EXPECT_EQ(addButtonOf(*controller, 0)->alpha(), 0);

    // While products are shown, a row tap asks for that product's contracts and opens nothing. The
    // same tap after the answer opens a contract, because showType has changed to Securities.
    ui::test::selectRow(*controller->myTableView, {0, 1});
    ASSERT_EQ(quotes->requests().size(), 1u);
    EXPECT_EQ(quotes->requests()[0].reqID, 26);
    EXPECT_EQ(quotes->requests()[0].reqNo, 4621);
    EXPECT_EQ(quotes->requests()[0].body, EGetData::getMultiHqSubDataReq(30, "CU", 0, 0, 30, 1));
    answer(contracts(2, 30));
    EXPECT_EQ(controller->showType, KeyBoardController::Securities);
    ui::test::selectRow(*controller->myTableView, {0, 1});
    EXPECT_EQ(host->keys, (std::vector<std::string>{"open IF2602/30"}));

    // Without a code table the exchange lists nothing.
    hub->clientinfos->scxxs.reset();
    // The table is looked up at each selection, so removing it after open() takes effect. The list
    // has no rows at all here, unlike NoResult, which shows one.
    controller->selectDomainFromQH(3);
    EXPECT_EQ(controller->myTableView->numberOfRows(0), 0);
}

TEST_F(KeyBoardControllerTest, DrawsThePopOverWithMatchesAndTheLetterPage) {
    // Switched on before open(), so that the views are built and laid out under these metrics.
    usePangoMetrics();
    open();
    // Gives the drawing both kinds of row, with and without a visible add button.
    watch->held.emplace_back("600036", 1);
    controller->showSeachResult(KeyBoardController::Securities,
                                {stock("600000", 1, "浦发银行"), stock("600036", 1, "招商银行"),
                                 stock("600519", 1, "贵州茅台"), stock("601318", 1, "中国平安")});
    loop.runUntilIdle();
    EXPECT_FALSE(ui::test::snapshot(*controller->view(), "search_popover_numbers").empty());
    // The second drawing pairs the letter page with the single empty row. For both, the test
    // itself checks only that the snapshot result is not empty.
    press("字母");
    controller->showSeachResult(KeyBoardController::NoResult, {});
    loop.runUntilIdle();
    EXPECT_FALSE(ui::test::snapshot(*controller->view(), "search_popover_letters").empty());
}

}  // namespace
