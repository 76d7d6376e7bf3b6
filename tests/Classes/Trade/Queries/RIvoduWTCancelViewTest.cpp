// The cancel list through the touch path: its query and pages, the order-time sort, the toolbar,
// the confirmation of one order, runs over the page (one request at a time), the outcome texts by
// broker, the password gate, the stale and the bad answers, and the plan texts.
#include "Classes/Trade/Queries/RIvoduWTCancelView.h"

#include <gtest/gtest.h>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/Tables/Tradeccf.h"
#include "Classes/Trade/Queries/CancelTables.h"
#include "tests/Classes/Trade/Queries/ListTouches.h"
#include "tests/Classes/Trade/TradeKit.h"

namespace {

using screentest::TradeLinkDouble;
using tradekit::answerShownAlert;

// Stock order rows: code, name, direction, price, quantity, order number, time, shareholder, then
// the hidden market, buy or sell flag and account type.
struct Order {
    // Tests fill these in brace order, so time comes before number, unlike in the answer's
    // columns. A `bs` of "0" is a buy; any other value is written as a sell.
    std::string code, name, bs, time, number;
};
// Each row repeats `total` in its last column, 1289. Left empty, the list counts the rows it got:
// 3 rows read "1/1页,3条". The cells must stay in step with the field numbers passed to table().
std::shared_ptr<ParseRecv> orders(const std::vector<Order>& rows, const std::string& total = "") {
    std::vector<std::vector<std::string>> cells;
    for (const Order& o : rows)
        cells.push_back({o.code, o.name, o.bs == "0" ? "买入" : "卖出", "10.00", "100", o.number, o.time, "A123456789",
                         "1", o.bs, "2", total});
    return TradeLinkDouble::table({140, 141, 131, 145, 144, 146, 143, 123, 100, 130, 125, 1289}, cells);
}

// Drives one list against a recorded trade link and host: a test opens the list, answers the
// waiting request with a made-up table, touches the grid or the toolbar, then reads the requests
// sent and the alert on top. The helpers that act run the loop until idle, so the outcome can be
// checked at once.
class RIvoduWTCancelViewTest : public tradekit::TradeFormFixture {
protected:
    void SetUp() override {
        TradeFormFixture::SetUp();
        usePangoMetrics();
    }
    // The host's show sequence for list kind `wttag`.
    void open(int32_t wttag, bool today = false) {
        list = wire(RIvoduWTCancelView::initWithFram(cg::Rect(0, 0, 700, 500), wttag, hub));
        list->cleanscreen();
        // Set after cleanscreen() and before the view appears, because it decides the kind of the
        // first request: 7 + 1004 without it, 12 + 1004 with it.
        list->m_bdrwtcx = today;
        window->addSubview(list);
        list->onviewWillAppear(false);
        list->onviewDidAppear(false);
        loop.runUntilIdle();
    }
    void answerList(std::shared_ptr<ParseRecv> answer) {
        trades->answerNext(std::move(answer));
        loop.runUntilIdle();
    }
    // A touch on the grid's row with the given tap count.
    void touchRow(int32_t row, int taps) {
        listtest::touchRow(*list, row, taps);
        loop.runUntilIdle();
    }
    void tapBar(int tag) {
        auto b = list->toolbarButton(tag);
        // An ASSERT in a helper leaves only the helper, not the test, so a missing button is
        // reported here and the test goes on.
        ASSERT_TRUE(b) << "button " << tag;
        ui::test::tap(*b);
        loop.runUntilIdle();
    }
    // The 操作 menu and its choice.
    void operate(int index) {
        // The tests use index 2 for the buys, 3 for the sells and 4 for all orders. The menu is an
        // alert, so it is found as the topmost one after the tap.
        tapBar(RIvoduWTCancelView::kOperationTag);
        auto menu = ui::test::topAlert();
        ASSERT_TRUE(menu && menu->visible());
        ui::test::answer(*menu, index);
        loop.runUntilIdle();
    }
    std::string name(int32_t row) { return list->cell(row, list->m_nnameindex); }
    std::shared_ptr<RIvoduWTCancelView> list;
};

TEST_F(RIvoduWTCancelViewTest, ListsTheOrdersLatestFirstAndRevealsItself) {
    open(0);
    ASSERT_EQ(trades->requests().size(), 1u);
    const auto& r = trades->requests()[0];
    EXPECT_EQ(r.kind, 7 + 1004);
    EXPECT_EQ(r.field("FuncID"), "506");
    // The first page starts at row 1 and asks for 16 rows. No total is known yet, so 48000 goes
    // out in its place; later pages send the total from the answer.
    EXPECT_EQ(r.field("F1287"), "1");
    EXPECT_EQ(r.field("F1288"), "16");
    EXPECT_EQ(r.field("F1289"), "48000");
    EXPECT_EQ(r.window, list->windindex);
    EXPECT_FALSE(host->called("showWtCancel1"));
    answerList(orders({{"600000", "浦发银行", "0", "09:30:05", "1"},
                       {"000001", "平安银行", "1", "14:02:11", "2"},
                       {"600036", "招商银行", "0", "10:15:00", "3"}}));
    EXPECT_TRUE(host->called("showWtCancel1"));
    EXPECT_EQ(name(0), "平安银行");
    EXPECT_EQ(name(1), "招商银行");
    EXPECT_EQ(name(2), "浦发银行");
    // answerRow() leads from a shown row back to the row of the answer: the top row, 14:02:11, was
    // the second one received, index 1.
    EXPECT_EQ(list->answerRow(0), 1);
    EXPECT_EQ(list->page.nmaxpage, 1);
    EXPECT_EQ(list->pageLabel->text(), "1/1页,3条");
    EXPECT_TRUE(list->toolbarButton(RIvoduWTCancelView::kOperationTag));
    EXPECT_TRUE(list->toolbarButton(PagedListView::kRefreshTag));
    EXPECT_FALSE(list->toolbarButton(PagedListView::kNextTag));
    std::printf("PNG %s\n", ui::test::snapshot(*list, "cancel-list").c_str());
}

TEST_F(RIvoduWTCancelViewTest, TodaysOrdersHaveNoOperationMenuAndPagesTurn) {
    open(0, true);
    EXPECT_EQ(trades->requests()[0].kind, 12 + 1004);
    std::vector<Order> page;
    for (int i = 0; i < 16; ++i) page.push_back({"600000", "浦发银行", "0", "09:30:" + std::to_string(10 + i), std::to_string(i)});
    answerList(orders(page, "40"));
    // A total of 40 at 16 rows a page gives 2.5, rounded up to 3 pages.
    EXPECT_EQ(list->page.nmaxpage, 3);
    EXPECT_FALSE(list->toolbarButton(RIvoduWTCancelView::kOperationTag));
    tapBar(PagedListView::kNextTag);
    ASSERT_EQ(trades->requests().size(), 2u);
    // Turning the page uses the offset 1002 where opening used 1004, so the kind tells a page's
    // answer from a refresh's. Page two starts at row 16 + 1 = 17.
    EXPECT_EQ(trades->requests()[1].kind, 12 + 1002);
    EXPECT_EQ(trades->requests()[1].field("F1287"), "17");
    EXPECT_EQ(trades->requests()[1].field("F1289"), "40");
    // While the page is out the toolbar does nothing.
    tapBar(PagedListView::kRefreshTag);
    EXPECT_EQ(trades->requests().size(), 2u);
    // A late refresh answer is not this page's: dropped, the list stays.
    list->OnReceiveData(12 + 1004, orders({{"000001", "平安银行", "1", "09:00:00", "99"}}));
    loop.runUntilIdle();
    EXPECT_EQ(list->rowCount(), 16);
    // The dropped answer must not end the wait: the page's own answer is still due, and a cleared
    // flag would let the toolbar send another request beside it.
    EXPECT_TRUE(list->m_bbusy);
}

TEST_F(RIvoduWTCancelViewTest, DoubleTapConfirmsAndCancelsOneOrderOnce) {
    open(0);
    answerList(orders({{"600000", "浦发银行", "0", "09:30:05", "300001"}}));
    touchRow(0, 2);
    auto box = ui::test::topAlert();
    ASSERT_TRUE(box && box->visible());
    EXPECT_EQ(box->tag(), 11);
    EXPECT_EQ(box->message(),
              "请确认以下信息:\r\r操作类别: 证券撤单\r买卖方向: 买入\r证券代码: 600000\r证券名称: 浦发银行\r合同编号: 300001\r\r\r\r\r\r\r\r\r");
    // A second double tap while the cancel is pending opens nothing more.
    touchRow(0, 2);
    // The same box must still be on top; a second one would allow two cancels of one order.
    EXPECT_EQ(ui::test::topAlert(), box);
    ui::test::answer(*box, 0);
    loop.runUntilIdle();
    auto cancels = trades->requestsOf(8);
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels[0].field("FuncID"), "200");
    EXPECT_EQ(cancels[0].field("F146"), "300001");
    EXPECT_EQ(cancels[0].field("F140"), "600000");
    EXPECT_NE(cancels[0].text.find("F125=2&"), std::string::npos) << "the hidden account type, not the first visible column";
    EXPECT_EQ(cancels[0].field("F130"), "0");
    trades->answerNext(TradeLinkDouble::table({146}, {{"300001"}}));
    loop.runUntilIdle();
    EXPECT_EQ(answerShownAlert(), "撤单已提交!");
    EXPECT_TRUE(host->called("showrmbzc"));
    EXPECT_TRUE(host->called("refreshTradeFunc"));
    EXPECT_EQ(trades->requestsOf(7 + 1004).size(), 2u) << "the list refreshes";
}

// Broker 104's futures confirmation shows the name without the blanks its answers pad it with;
// every other broker's shows the name as the list holds it.
TEST_F(RIvoduWTCancelViewTest, OnlyBroker104TrimsTheNameInTheConfirmation) {
    // The name is sent with a blank on each side. Broker 1 therefore shows two blanks after the
    // colon and one before the \r, broker 104 one and none. The \r in the expected text is what
    // catches a blank left at the end.
    struct Case {
        int16_t broker;
        const char* shown;
    } cases[] = {{104, "名称: 浦发银行\r"}, {1, "名称:  浦发银行 \r"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.broker);
        session.broker = c.broker;
        session.apply(*hub);
        open(0);
        answerList(orders({{"600000", " 浦发银行 ", "0", "09:30:05", "300001"}}));
        touchRow(0, 2);
        auto box = ui::test::topAlert();
        ASSERT_TRUE(box && box->visible());
        EXPECT_NE(box->message().find(c.shown), std::string::npos) << box->message();
        // Button 1 closes the box without a cancel, and the list then leaves the window, so the
        // next broker starts without this round's box and grid.
        ui::test::answer(*box, 1);
        loop.runUntilIdle();
        list->removeFromSuperview();
    }
}

// The box names one order: a refresh that lands under it (the grid refilled, its first row
// highlighted again) does not change which order is cancelled, and an order that has left the
// list is not replaced by another.
TEST_F(RIvoduWTCancelViewTest, TheOrderTheBoxNamesIsTheOneCancelled) {
    open(0);
    answerList(orders({{"600000", "浦发银行", "0", "14:00:00", "W1"},
                       {"000001", "平安银行", "1", "13:00:00", "W2"},
                       {"600036", "招商银行", "0", "10:00:00", "W3"}}));
    // 刷新, and a double tap on W3 before the refreshed list has come. The host's funds line is
    // asked again with the list: the orders it shows hold money.
    EXPECT_FALSE(host->called("showrmbzc"));
    tapBar(PagedListView::kRefreshTag);
    EXPECT_TRUE(host->called("showrmbzc"));
    touchRow(2, 2);
    auto box = ui::test::topAlert();
    ASSERT_TRUE(box && box->visible());
    ASSERT_NE(box->message().find("合同编号: W3"), std::string::npos);
    // W3 was tapped in row 2. This answer puts W4 on top and moves W3 to row 3, so a cancel by row
    // number would hit W2 and one by highlight W4; the order has to be found again by what the box
    // named.
    answerList(orders({{"600000", "浦发银行", "0", "14:30:00", "W4"},
                       {"600000", "浦发银行", "0", "14:00:00", "W1"},
                       {"000001", "平安银行", "1", "13:00:00", "W2"},
                       {"600036", "招商银行", "0", "10:00:00", "W3"}}));
    ASSERT_EQ(list->rowCount(), 4);
    ui::test::answer(*box, 0);
    loop.runUntilIdle();
    auto cancels = trades->requestsOf(8);
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels[0].field("F146"), "W3");
    EXPECT_EQ(cancels[0].field("F140"), "600036");
    trades->answerNext(TradeLinkDouble::table({146}, {{"W3"}}));
    loop.runUntilIdle();
    EXPECT_EQ(answerShownAlert(), "撤单已提交!");

    // The automatic refresh after that cancel lands under the next box, without the order it names.
    ASSERT_EQ(list->cell(1, list->m_wtbhindex), "W1");
    touchRow(1, 2);
    box = ui::test::topAlert();
    ASSERT_TRUE(box && box->visible());
    ASSERT_NE(box->message().find("合同编号: W1"), std::string::npos);
    // W1 was in row 1, which now holds W2. The confirmed order is gone, so the count of kind 8
    // stays at the one earlier cancel, and the busy flag must drop or the toolbar would stay dead.
    answerList(orders({{"600000", "浦发银行", "0", "14:30:00", "W4"}, {"000001", "平安银行", "1", "13:00:00", "W2"}}));
    ui::test::answer(*box, 0);
    loop.runUntilIdle();
    EXPECT_EQ(trades->requestsOf(8).size(), 1u) << "no other order is cancelled in its place";
    EXPECT_EQ(answerShownAlert(), "请高亮选择要撤的单!");
    EXPECT_FALSE(list->m_bbusy);
}

// A refused cancel still opens with the words for a submitted request and adds the broker's
// reason. Unlike a success it asks for no new list: the one list request counted is the opening's.
TEST_F(RIvoduWTCancelViewTest, AnOrderThatJustFilledIsRefusedAndTheListStays) {
    open(0);
    answerList(orders({{"600000", "浦发银行", "0", "09:30:05", "300001"}}));
    touchRow(0, 2);
    ui::test::answer(0);
    loop.runUntilIdle();
    trades->answerNext(tradekit::refused("-64", "委托已成交,不能撤单"));
    loop.runUntilIdle();
    EXPECT_EQ(answerShownAlert(), "撤单已提交!\r\r证券系统返回的原因:\r委托已成交,不能撤单");
    EXPECT_EQ(list->rowCount(), 1);
    EXPECT_EQ(trades->requestsOf(7 + 1004).size(), 1u) << "no refresh after a refusal";
    EXPECT_EQ(list->m_ncdflag, RIvoduWTCancelView::None);
}

// A run uses kind 55 where a single cancel uses kind 8. The rows are buy, sell, buy: order 1 goes
// out, its answer starts the search for the next buy, which skips order 2 and sends order 3, and
// the answer to that ends the run with one alert.
TEST_F(RIvoduWTCancelViewTest, CancellingTheBuysSendsOneRequestAtATime) {
    open(0);
    answerList(orders({{"600000", "浦发银行", "0", "10:00:03", "1"},
                       {"000001", "平安银行", "1", "10:00:02", "2"},
                       {"600036", "招商银行", "0", "10:00:01", "3"}}));
    operate(2);   // 撤买
    auto runs = trades->requestsOf(55);
    ASSERT_EQ(runs.size(), 1u) << "the next goes only after the answer";
    EXPECT_EQ(runs[0].field("F146"), "1");
    trades->answerNext(TradeLinkDouble::table({146}, {{"1"}}));
    loop.runUntilIdle();
    runs = trades->requestsOf(55);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[1].field("F146"), "3") << "row 2, the sell passed over";
    trades->answerNext(TradeLinkDouble::table({146}, {{"3"}}));
    loop.runUntilIdle();
    EXPECT_EQ(answerShownAlert(), "撤单已提交!");
    EXPECT_EQ(trades->requestsOf(55).size(), 2u);
}

// With one buy in the list the search for sells ends before a first request, yet the user must get
// a text and the busy flag must be down again.
TEST_F(RIvoduWTCancelViewTest, CancellingSellsWithoutAnySaysSoAndSendsNothing) {
    open(0);
    answerList(orders({{"600000", "浦发银行", "0", "10:00:03", "1"}}));
    operate(3);   // 撤卖
    EXPECT_EQ(answerShownAlert(), "未找到对应类型的委托单!");
    EXPECT_TRUE(trades->requestsOf(55).empty());
    EXPECT_FALSE(list->m_bbusy);
}

TEST_F(RIvoduWTCancelViewTest, RunOutcomesByBroker) {
    struct Case {
        int16_t broker;
        std::vector<const char*> refusals;   // per answer, nullptr for a success
        std::string text;
    };
    // Broker 16 words a mixed run and a fully refused one differently and gives the last reason,
    // 理由二. For broker 40 one refusal between two successes is enough for the failure text, so the
    // reason has to outlive the later success.
    const Case cases[] = {
        {16, {nullptr, "理由一", "理由二"}, "您的申请已提交,部分申请处理失败,原因是:\r理由二"},
        {16, {"理由一", "理由一", "理由二"}, "您的申请处理失败,原因是:\r理由二"},
        {1, {nullptr, nullptr, nullptr}, "撤单已提交!"},
        {51, {nullptr, nullptr, nullptr}, std::string("撤单已提交!") + canceltable::kAuctionTip},
        {40, {nullptr, "理由一", nullptr}, "撤单失败!\r\r证券系统返回的原因:\r理由一"},
    };
    for (const Case& c : cases) {
        session.broker = c.broker;
        session.apply(*hub);
        open(0);
        answerList(orders({{"600000", "a", "0", "10:00:03", "1"}, {"000001", "b", "1", "10:00:02", "2"},
                           {"600036", "c", "0", "10:00:01", "3"}}));
        operate(4);   // 全撤
        // A refusal does not stop the run, so three orders need three answers. The refresh that
        // follows a success is answered further down, or it would still be waiting when the next
        // case answers its list.
        for (const char* refusal : c.refusals) {
            trades->answerNext(refusal ? tradekit::refused("-1", refusal) : TradeLinkDouble::table({146}, {{"x"}}));
            loop.runUntilIdle();
        }
        EXPECT_EQ(answerShownAlert(), c.text) << c.broker;
        // The link keeps the requests of earlier cases, so the count grows by three each time: 3
        // after the first case, 15 after the fifth.
        EXPECT_EQ(trades->requestsOf(55).size(), 3u * size_t(&c - cases + 1));
        // A run with a success refreshes its list.
        if (std::count(c.refusals.begin(), c.refusals.end(), nullptr) > 0) answerList(orders({}));
        list->removeFromSuperview();
    }
}

TEST_F(RIvoduWTCancelViewTest, FundCancelOfAnEmptyListAndThePasswordGate) {
    open(1);
    answerList(TradeLinkDouble::table({402, 403, 146}, {}));
    // Nothing to cancel: the menu is not even offered.
    EXPECT_FALSE(list->toolbarButton(RIvoduWTCancelView::kOperationTag));
    // Without a menu the run is started by hand: the state says what to cancel and DoWtCancel()
    // carries it out. With no rows it ends at once.
    list->m_ncdflag = RIvoduWTCancelView::All;
    list->DoWtCancel();
    EXPECT_EQ(answerShownAlert(), "撤单完成,共撤了0笔");

    // From here on a confirmed cancel opens the password pop-up instead of sending. Dismissing it
    // ends the cancel, so the order has to be tapped and confirmed again, and only that second
    // cancel may go out.
    hub->clientinfos->m_bhkjymmzt = true;
    open(0);
    answerList(orders({{"600000", "浦发银行", "0", "10:00:03", "1"}}));
    touchRow(0, 2);
    ui::test::answer(0);
    loop.runUntilIdle();
    EXPECT_TRUE(popups->called("popMmWindow:0"));
    EXPECT_TRUE(trades->requestsOf(8).empty()) << "nothing before the password";
    list->cancelkhxyBtnClick(0);
    EXPECT_EQ(list->m_ncdflag, RIvoduWTCancelView::None) << "a dismissed password pop-up ends the cancel";
    touchRow(0, 2);
    ui::test::answer(0);
    loop.runUntilIdle();
    list->donekhxyBtnClick(0);
    loop.runUntilIdle();
    EXPECT_EQ(trades->requestsOf(8).size(), 1u);
}

// A cancel the link dropped before writing it never left: its box is the time-out text alone, not
// "撤单已提交!", and nothing is asked again.
TEST_F(RIvoduWTCancelViewTest, ACancelThatNeverLeftSaysOnlyThatTheLinkFailed) {
    open(0);
    answerList(orders({{"600000", "浦发银行", "0", "09:30:05", "300001"}}));
    touchRow(0, 2);
    ui::test::answer(0);
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(8).size(), 1u);
    const size_t before = trades->requests().size();
    host->clear();
    auto queued = tradekit::timedOut();
    // An ordinary time-out leaves open whether the request arrived, and its text tells the user to
    // check the day's orders first. This flag rules that out, so the advice must not appear.
    queued->bneversent = true;
    trades->answerNext(queued);
    loop.runUntilIdle();
    EXPECT_EQ(answerShownAlert(), "接收应答超时或网络已断开");
    EXPECT_EQ(trades->requests().size(), before);
    EXPECT_FALSE(host->called("showrmbzc"));
}

// Short rows must not stop the list or a cancel: one row has only a code, the other nothing, and
// columns 130 and 125 are missing altogether, yet the double tap, the box and the request have to
// work.
TEST_F(RIvoduWTCancelViewTest, ABadAnswerLeavesAnEmptyListWithoutACrash) {
    open(0);
    // Fewer cells than columns, and a total far beyond the rows.
    auto cut = TradeLinkDouble::table({140, 141, 131, 146, 143}, {{"600000"}, {}});
    answerList(cut);
    EXPECT_TRUE(host->called("showWtCancel1"));
    touchRow(0, 2);
    ui::test::answer(0);
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(8).size(), 1u);
    trades->timeOutNext();
    loop.runUntilIdle();
    EXPECT_EQ(answerShownAlert(), "撤单已提交!\r\r证券系统返回的原因:\r接收应答超时或网络已断开\r\r该请求可能已送达证券系统并被受理,请先查看当日委托,确认后再决定是否重新发送.");
    // A time-out of the list: no rows, no pages.
    list->refreshpage();
    loop.runUntilIdle();
    trades->timeOutNext();
    loop.runUntilIdle();
    answerShownAlert();
    EXPECT_EQ(list->page.nmaxpage, 0);
    EXPECT_EQ(list->pageLabel->text(), "");
}

// These are bare kinds; the list adds an offset when it asks, such as 7 + 1004 on opening. One tag
// can give several: tag 1 is 87 in Today and 84 in FundPlans. Tag 4 with Plain must give 0 and an
// empty title, not null, as EXPECT_STREQ tells the two apart.
TEST_F(RIvoduWTCancelViewTest, ListKindsAndTitleWords) {
    using canceltable::Mode;
    struct Case {
        int32_t wttag;
        Mode mode;
        int32_t kind;
        const char* title;
    };
    const Case cases[] = {
        {0, Mode::Plain, 7, "证券"},    {0, Mode::Today, 12, "证券"},        {5, Mode::Today, 12, "港股"},
        {8, Mode::Today, 7, "港股"},    {10, Mode::Plain, 8191, "担保品"},   {1, Mode::Today, 87, "基金"},
        {1, Mode::FundPlans, 84, "基金"}, {6, Mode::ProductPlans, 85, "产品"}, {11, Mode::Plain, 153, "预约取款"},
        {4, Mode::Plain, 0, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(canceltable::listKind(c.wttag, c.mode).requestKind, c.kind) << c.wttag;
        EXPECT_STREQ(canceltable::listKind(c.wttag, c.mode).title, c.title) << c.wttag;
    }
    EXPECT_EQ(canceltable::titleWord2(5, "200002"), "B股");
    EXPECT_EQ(canceltable::titleWord2(8, "00700"), "港股");
    EXPECT_EQ(canceltable::titleWord2(10, "600000"), "");
}

TEST(CancelTablesTest, PlanTexts) {
    using namespace canceltable;
    // The first argument is the cycle, the second the day in it: 0 takes a day of the month, 3 a
    // day of the week, so 9 is out of range there and gives an empty text.
    EXPECT_EQ(sendDay(0, 15), "15号");
    EXPECT_EQ(sendDay(3, 3), "星期三");
    EXPECT_EQ(sendDay(1, 3), "");
    EXPECT_EQ(sendDay(3, 9), "");
    EXPECT_EQ(cycleText(7), "");
    EXPECT_EQ(conditionText(-1), "");
    // The second argument chooses what ends the plan: 1 a number of times, 2 an amount, 0 a span
    // of dates. With false as the first argument the dates are given even for 1, under other
    // labels. A start of four digits instead of eight drops the whole text, the good end date with
    // it.
    EXPECT_EQ(expiryText(true, 1, "12", "", "", 1), "到期次数: 12次\r");
    EXPECT_EQ(expiryText(true, 2, "5000", "", "", 1), "到期金额: 5000元\r");
    EXPECT_EQ(expiryText(true, 0, "", "20240101", "20251231", 1), "开始日期: 2024年01月01日\r结束日期: 2025年12月31日\r");
    EXPECT_EQ(expiryText(false, 1, "", "20240101", "20251231", 71), "下一扣款日: 2024年01月01日\r协议期限: 2025年12月31日\r");
    EXPECT_EQ(expiryText(true, 0, "", "2024", "20251231", 1), "") << "a short date is not cut";
    EXPECT_EQ(planSuccess(76, ""), "撤销定时定额已提交");
    EXPECT_EQ(planSuccess(76, "88"), "撤销智能定投已提交,委托编号为: 88");
    EXPECT_EQ(planSuccess(18, "88"), "新版定时定额撤销请求已提交");
    EXPECT_EQ(planRunOutcome({1, false, false}, 3, 2, 1, "余额不足"),
              "撤单请求发送完成,总撤单次数3,成功次数2,失败次数1\r证券系统返回的原因:\r余额不足");
    EXPECT_EQ(planRunOutcome({1, false, false}, 3, 3, 0, ""), "撤单请求发送完成,总撤单次数3,成功次数3");
    EXPECT_EQ(planTitle(36, true), "新版定时定投撤销");
    EXPECT_EQ(singleFailure({40, false, false}, 154, "x", "-1", "9"), "");
    // With the third flag off, kind 54 gives the type, code and message of the error; with it on,
    // the common text and the reason. The second flag, used in the last check, names the futures
    // system as the source.
    EXPECT_EQ(singleFailure({1, false, false}, 54, "x", "S", "9"), "错误种类:S 错误代码:9 错误信息:x");
    EXPECT_EQ(singleFailure({1, false, true}, 54, "x", "S", "9"), "撤单已提交!\r\r证券系统返回的原因:\rx");
    EXPECT_EQ(fundRunOutcome({1, false, true}, 1, "只是原因"), "只是原因");
    EXPECT_EQ(stockRunOutcome({1, true, false}, 2, 1, "r"), "撤单已提交!\r\r期货系统返回的原因:\rr");
}

TEST_F(RIvoduWTCancelViewTest, PlanConfirmationAndEditHandOver) {
    hub->clientinfos->tradeccf->m_bjjzndtex = false;
    list = wire(RIvoduWTCancelView::initWithFram(cg::Rect(0, 0, 700, 500), 1, hub));
    list->cleanscreen();
    // open() has no way to set this flag, which must go in after cleanscreen() and before the view
    // appears: it makes the first request ask for kind 84, the fund plans.
    list->m_bjjzndtcx = true;
    window->addSubview(list);
    list->onviewWillAppear(false);
    list->onviewDidAppear(false);
    loop.runUntilIdle();
    EXPECT_EQ(trades->requests()[0].kind, 84 + 1004);
    // Field 405 is empty and 303 holds 500, so the box and the request both fall back to 303.
    // Cycle 0 with day 15 reads as 每月 and 15号, and condition 1 with the value 12 as 12次.
    answerList(TradeLinkDouble::table({402, 403, 426, 417, 146, 1228, 405, 303, 449, 234, 169, 142, 1227, 126, 127, 485},
                                      {{"000001", "华夏成长", "01", "F001", "77", "0", "", "500", "15", "1", "LS9", "20240105",
                                        "12", "20240101", "20251231", "王"}}));
    touchRow(0, 2);
    auto box = ui::test::topAlert();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->message(),
              "请确认以下信息:\r\r操作类别: 撤销智能定投\r合同号: 77\r基金代码: 000001\r基金名称: 华夏成长\r基金账号: F001\r扣款周期: 每月\r"
              "周期发送日: 15号\r每期投资金额: 500元\r期满条件: 申请次数\r到期次数: 12次\r\r\r\r\r\r\r\r\r");
    ui::test::answer(*box, 0);
    loop.runUntilIdle();
    auto plan = trades->requestsOf(93);
    ASSERT_EQ(plan.size(), 1u);
    EXPECT_EQ(plan[0].field("FuncID"), "2132");
    EXPECT_EQ(plan[0].field("F1227"), "12") << "the expiry value, not the confirmation's text";
    EXPECT_EQ(plan[0].field("F1228"), "0");
    EXPECT_EQ(plan[0].field("F405"), "500") << "the amount of field 303 when the amount per period is empty";
    trades->answerNext(TradeLinkDouble::table({146}, {{""}}));
    loop.runUntilIdle();
    EXPECT_EQ(answerShownAlert(), "撤销智能定投已提交");
}

}  // namespace
