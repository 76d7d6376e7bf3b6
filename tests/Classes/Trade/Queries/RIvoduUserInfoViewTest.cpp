// The account query view through the touch path: page requests by kind and broker, the funds
// query's two steps, the margin titles, the cached lists paged without a request, the filter bars
// into the saved values, the Hong Kong 60-day limit, the IPO actions and the e-contract's risk
// alerts.
#include "Classes/Trade/Queries/RIvoduUserInfoView.h"

#include <gtest/gtest.h>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/ModelBase.h"
#include "platform/foundation/DateFormatter.h"
#include "tests/Classes/Trade/Queries/ListTouches.h"
#include "tests/Classes/Trade/TradeKit.h"

namespace {

using screentest::TradeLinkDouble;
using tradekit::answerShownAlert;

class RIvoduUserInfoViewTest : public tradekit::TradeFormFixture {
protected:
    void SetUp() override {
        TradeFormFixture::SetUp();
        usePangoMetrics();
    }
    // The host's show sequence for `group` and `kind`.
    void open(int32_t group, int32_t kind, bool run = true) {
        view = wire(RIvoduUserInfoView::initWithFram(cg::Rect(0, 0, 760, 500), group, hub));
        view->m_fullScreenFlag = true;
        view->cleanscreen();
        view->WTtag = group;
        view->setTag(kind);
        window->addSubview(view);
        view->onviewWillAppear(false);
        view->onviewDidAppear(false);
        if (run) loop.runUntilIdle();
    }
    // The host's next list on the same view, as its menu opens one after another.
    void reopen(int32_t group, int32_t kind) {
        view->cleanscreen();
        view->WTtag = group;
        view->setTag(kind);
        view->onviewWillAppear(false);
        view->onviewDidAppear(false);
        loop.runUntilIdle();
    }
    void answer(std::shared_ptr<ParseRecv> a) {
        trades->answerNext(std::move(a));
        loop.runUntilIdle();
    }
    static std::shared_ptr<ParseRecv> rows(int count, const std::string& total) {
        std::vector<std::vector<std::string>> cells;
        for (int i = 0; i < count; ++i) cells.push_back({"20250102", "600000", "浦发银行", std::to_string(i), total, "P" + std::to_string(i)});
        return TradeLinkDouble::table({142, 140, 141, 146, 1289, 1286}, cells);
    }
    void tapBar(int tag) {
        auto b = view->toolbarButton(tag);
        ASSERT_TRUE(b) << tag;
        ui::test::tap(*b);
        loop.runUntilIdle();
    }
    std::shared_ptr<RIvoduUserInfoView> view;
};

TEST_F(RIvoduUserInfoViewTest, MoneyFlowPagesByBroker) {
    for (int16_t broker : {1, 50}) {
        SCOPED_TRACE(broker);
        session.broker = broker;
        session.apply(*hub);
        const size_t before = trades->requests().size();
        open(2, 60);
        ASSERT_EQ(trades->requests().size(), before + 1);
        const auto refresh = trades->requests().back();
        const std::string base = broker == 50 ? "0" : "1";
        EXPECT_EQ(refresh.kind, 1064);
        EXPECT_EQ(refresh.field("F1287"), base);
        EXPECT_EQ(refresh.field("F1288"), "16");
        EXPECT_EQ(refresh.field("F1289"), "48000");
        EXPECT_EQ(refresh.field("F132"), broker == 50 ? "0" : "-1") << "the currency of the bar, or none";
        answer(rows(16, "40"));
        EXPECT_TRUE(host->called("showUserInfo1"));
        EXPECT_EQ(view->page.nmaxpage, 3);
        EXPECT_EQ(view->pageLabel->text(), "1/3页,40条");
        tapBar(PagedListView::kNextTag);
        const auto next = trades->requests().back();
        EXPECT_EQ(next.kind, 1062);
        EXPECT_EQ(next.field("F1287"), broker == 50 ? "16" : "17");
        EXPECT_EQ(next.field("F1289"), "40");
        EXPECT_EQ(next.field("F1286"), "P0");
        // A late answer of the refresh after the page turn is dropped.
        view->OnReceiveData(1064, rows(3, "3"));
        EXPECT_EQ(view->page.nmaxpage, 3);
        answer(rows(16, "40"));
        EXPECT_EQ(view->page.pageIndex, 1);
        EXPECT_EQ(view->pageLabel->text(), "2/3页,40条");
        view->removeFromSuperview();
    }
}

// The toolbar holds the page label, 上页, 下页 and 刷新 only: on the side panel's narrower list the
// label keeps the page count and the total.
TEST_F(RIvoduUserInfoViewTest, TheToolbarHasNoFirstOrLastPageButtons) {
    open(2, 60);
    view->m_fullScreenFlag = false;
    answer(rows(16, "40"));
    tapBar(PagedListView::kNextTag);
    answer(rows(16, "40"));
    ASSERT_EQ(view->page.pageIndex, 1);
    EXPECT_TRUE(view->toolbarButton(PagedListView::kPreviousTag));
    EXPECT_TRUE(view->toolbarButton(PagedListView::kNextTag));
    EXPECT_FALSE(view->toolbarButton(PagedListView::kFirstTag));
    EXPECT_FALSE(view->toolbarButton(PagedListView::kLastTag));
    EXPECT_EQ(view->pageLabel->text(), "2/3页,40条");
    EXPECT_EQ(view->pageLabel->frame().width(), view->toolbar->frame().width() - 210) << "two buttons before 刷新";
    std::printf("PNG %s\n", ui::test::snapshot(*view, "query-middle-page").c_str());
}

// Filling the trade area, the label starts clear of the news ticker's button while the shell shows
// it, and at the left edge when it does not.
TEST_F(RIvoduUserInfoViewTest, ThePageLabelMakesRoomForTheTickerButton) {
    for (bool ticker : {true, false}) {
        SCOPED_TRACE(ticker);
        quoteShell->paomaButtonVisible = ticker;
        open(2, 60);
        answer(rows(16, "40"));
        EXPECT_EQ(view->pageLabel->text(), ticker ? "           1/3页,40条" : "1/3页,40条");
        view->removeFromSuperview();
    }
    // A list that does not fill the trade area never asks.
    quoteShell->paomaButtonVisible = true;
    open(2, 60, false);
    view->m_fullScreenFlag = false;
    loop.runUntilIdle();
    answer(rows(16, "40"));
    EXPECT_EQ(view->pageLabel->text(), "1/3页,40条");
}

TEST_F(RIvoduUserInfoViewTest, PageCountsOfRefreshAnswers) {
    struct Case {
        int rows;
        std::string total;
        int pages;
    };
    const Case cases[] = {{16, "40", 3}, {16, "16", 1}, {16, "32", 2}, {0, "0", 0}, {7, "", 1}};
    for (const Case& c : cases) {
        open(2, 11);
        answer(rows(c.rows, c.total));
        EXPECT_EQ(view->page.nmaxpage, c.pages) << c.rows << "/" << c.total;
        view->removeFromSuperview();
    }
    // A page that never comes: the link's time-out leaves an empty list and no pages.
    open(2, 11);
    trades->timeOutNext();
    loop.runUntilIdle();
    answerShownAlert();
    EXPECT_EQ(view->page.nmaxpage, 0);
    EXPECT_EQ(view->rowCount(), 0);
    EXPECT_FALSE(view->m_bbusy);
}

TEST_F(RIvoduUserInfoViewTest, FundsAreTwoStepsAndDrawnAsTheSummary) {
    open(2, 10);
    ASSERT_EQ(trades->requests().size(), 1u);
    EXPECT_EQ(trades->requests()[0].kind, 6) << "positions first, unpaged";
    answer(TradeLinkDouble::table({140, 123, 205, 204}, {{"600000", "A123456789", "862.00", "10.00"}}));
    ASSERT_EQ(trades->requests().size(), 2u);
    const auto& funds = trades->requests()[1];
    EXPECT_EQ(funds.kind, 1014);
    EXPECT_EQ(funds.field("F1288"), "4");
    EXPECT_EQ(funds.field("F1289"), "0");
    answer(TradeLinkDouble::table({132, 300, 301, 302}, {{"0", "100000.00", "99000.00", "99000.00"}}));
    EXPECT_EQ(view->ds->titles, (std::vector<std::string>{"币种", "余额", "可用", "可取", "参考市值", "资产", "盈亏"}));
    EXPECT_EQ(view->rowCount(), 1);
    EXPECT_EQ(view->page.nmaxpage, 1);
    std::printf("PNG %s\n", ui::test::snapshot(*view, "query-funds").c_str());
    // Broker 16's margin account has no withdrawable column.
    session.broker = 16;
    session.apply(*hub);
    hub->clientinfos->m_bxyjyflag = true;
    open(2, 10);
    answer(TradeLinkDouble::table({140}, {}));
    answer(TradeLinkDouble::table({132, 300, 301}, {{"0", "1.00", "1.00"}}));
    EXPECT_EQ(view->ds->titles.size(), 6u);
}

TEST_F(RIvoduUserInfoViewTest, MarginInformationTitles) {
    hub->clientinfos->m_bxyjyflag = true;
    open(8162, 8161);
    answer(TradeLinkDouble::table({377, 1172, 140}, {{"C1", "150%", "600000"}}));
    ASSERT_GE(view->ds->titles.size(), 3u);
    EXPECT_EQ(view->ds->titles[0], "合同号");
    EXPECT_EQ(view->ds->titles[1], "维持担保比例");
    EXPECT_EQ(view->ds->titles[2], "列140");
}

TEST_F(RIvoduUserInfoViewTest, ShareholdersPageFromTheCacheWithoutARequest) {
    session.holders.clear();
    for (int i = 0; i < 20; ++i) session.holders.push_back({i % 2, (i % 2 ? "A" : "0") + std::to_string(100000000 + i)});
    session.apply(*hub);
    open(2, 2);
    EXPECT_TRUE(trades->requests().empty());
    EXPECT_TRUE(host->called("showUserInfo1"));
    EXPECT_EQ(view->ds->titles, (std::vector<std::string>{"股东代码", "股东姓名", "市场类别", "资金账号"}));
    EXPECT_EQ(view->rowCount(), 16);
    EXPECT_EQ(view->page.nmaxpage, 2);
    tapBar(PagedListView::kNextTag);
    EXPECT_TRUE(trades->requests().empty());
    EXPECT_EQ(view->rowCount(), 4);
    EXPECT_EQ(view->pageLabel->text(), "2/2页,20条");
    // 刷新 reloads the list from the server.
    tapBar(PagedListView::kRefreshTag);
    ASSERT_EQ(trades->requests().size(), 1u);
    EXPECT_EQ(trades->requests()[0].kind, 2);
}

TEST_F(RIvoduUserInfoViewTest, DatesCategoryAndCurrencyReachTheRequests) {
    open(2, 57, false);
    EXPECT_TRUE(view->startDate && view->endDate);
    EXPECT_EQ(view->grid->frame().origin.y, RIvoduUserInfoView::kBarHeight);
    loop.runUntilIdle();
    const int32_t today = model::intValue(model::localYmd(model::now()));
    ASSERT_EQ(trades->requests().size(), 1u);
    EXPECT_EQ(trades->requests()[0].field("F127"), std::to_string(today));
    EXPECT_EQ(trades->requests()[0].field("F126"), std::to_string(hub->saveDate->nStartDate));
    answer(rows(2, "2"));
    std::printf("PNG %s\n", ui::test::snapshot(*view, "query-history").c_str());
    // The end before the start: refused, nothing sent.
    ui::test::tap(*view->endDate);
    ASSERT_FALSE(pickers->asks.empty());
    EXPECT_EQ(pickers->asks.back().title, "截止日期设置");
    view->OnActionDateOk(0, view->sDate - 86400);
    EXPECT_EQ(answerShownAlert(), "时间设置错误");
    EXPECT_EQ(trades->requests().size(), 1u);

    // Category: 担保品标的 is 74 for broker 16 and 0 for the others.
    for (int16_t broker : {16, 1}) {
        session.broker = broker;
        session.apply(*hub);
        open(8162, 8122);
        EXPECT_EQ(hub->inputSave->nbdzqtype, 69);
        ui::test::tap(*view->yhselbut);
        tradekit::PickerRecorder::choose(*view, 2);
        tradekit::PickerRecorder::ok(*view, RIvoduUserInfoView::kCategoryPicker);
        loop.runUntilIdle();
        EXPECT_EQ(hub->inputSave->nbdzqtype, broker == 16 ? 74 : 0);
        EXPECT_EQ(view->yhselbut->currentTitle(), "担保品标的");
        view->removeFromSuperview();
    }
    // Currency: 所有币种 sends -1.
    session.broker = 50;
    session.apply(*hub);
    open(2, 60);
    answer(rows(1, "1"));
    ui::test::tap(*view->bzbut);
    tradekit::PickerRecorder::choose(*view, 3);
    tradekit::PickerRecorder::ok(*view, RIvoduUserInfoView::kCurrencyPicker);
    loop.runUntilIdle();
    EXPECT_EQ(trades->requests().back().field("F132"), "-1");
}

// The date row of a list shows its captions from its first drawing on, before any answer: the
// Hong Kong IPO applications' as the others'.
TEST_F(RIvoduUserInfoViewTest, TheDateRowShowsItsCaptionsOnItsFirstDrawing) {
    hub->clientinfos->m_bggflag = true;
    struct Case {
        int32_t group, kind;
    };
    for (const Case& c : {Case{4, 37}, Case{2, 57}}) {
        SCOPED_TRACE(c.kind);
        open(c.group, c.kind, false);
        app().updateViews();
        std::printf("PNG %s\n", ui::test::snapshot(*view, "query-date-row-" + std::to_string(c.kind)).c_str());
        for (const char* caption : {"开始日期", "截止日期"}) {
            auto found = ui::test::find(*view, ui::test::Query::byText(caption));
            ASSERT_EQ(found.size(), 1u) << caption;
        }
        view->removeFromSuperview();
        loop.runUntilIdle();
    }
}

TEST_F(RIvoduUserInfoViewTest, HongKongAccountsAskAtMostSixtyDays) {
    hub->clientinfos->m_bggflag = true;
    open(4, 57, false);
    loop.runUntilIdle();
    const size_t sent = trades->requests().size();
    const ns::Date march1 = view->eDate - 86400 * 80;
    view->sDate = march1;
    view->eDate = march1 + 86400 * 60;
    view->refreshpageWithDate();
    loop.runUntilIdle();
    EXPECT_EQ(trades->requests().size(), sent + 1) << "60 days";
    view->eDate = march1 + 86400 * 61;
    view->refreshpageWithDate();
    loop.runUntilIdle();
    EXPECT_EQ(answerShownAlert(), "允许查询间隔最大时间为60天");
    EXPECT_EQ(trades->requests().size(), sent + 1);
}

// The dates one account's list was given do not travel to another account's Hong Kong IPO list,
// which asks at most 60 days, and a list opened after midnight ends on the new day.
TEST_F(RIvoduUserInfoViewTest, DatesCarriedToAnotherAccountOrPastMidnightFitTheList) {
    auto& ci = *hub->clientinfos;
    const auto ymd = [](ns::Date d) { return model::localYmd(d.timeIntervalSince1970()); };
    const auto range = [&]() {
        const auto& r = trades->requests().back();
        return r.field("F126") + "-" + r.field("F127");
    };
    constexpr double kDay = 86400;
    ci.m_zjzh = std::string("88000001");
    ci.m_bggflag = false;
    open(2, 57);   // 历史成交
    answer(rows(2, "2"));
    ui::test::tap(*view->startDate);
    ASSERT_FALSE(pickers->asks.empty());
    const ns::Date today = ns::Date::now();
    view->OnActionDateOk(0, today - 90 * kDay);   // the picker's 确定 on a date 90 days back
    loop.runUntilIdle();
    EXPECT_EQ(range(), ymd(today - 90 * kDay) + "-" + ymd(today));
    answer(rows(2, "2"));

    // The Hong Kong account's IPO list opens on its own week, and is asked.
    ci.m_zjzh = std::string("88090001");
    ci.m_bggflag = true;
    const size_t sent = trades->requests().size();
    reopen(4, 37);
    EXPECT_EQ(answerShownAlert(), "");
    ASSERT_EQ(trades->requests().size(), sent + 1);
    EXPECT_EQ(range(), ymd(today - 7 * kDay) + "-" + ymd(today));
    EXPECT_EQ(view->startDate->currentTitle(), view->currentstartdate);
    answer(rows(1, "1"));

    // A night later the list ends on the new day.
    loop.advance(kDay);
    const ns::Date tomorrow = ns::Date::now();
    reopen(4, 37);
    EXPECT_EQ(range(), ymd(tomorrow - 7 * kDay) + "-" + ymd(tomorrow));
    EXPECT_EQ(view->endDate->currentTitle(), ns::DateFormatter("yyyy-MM-dd").string(tomorrow));
    answer(rows(1, "1"));
    std::printf("PNG %s\n", ui::test::snapshot(*view, "query-hk-ipo-dates-next-day").c_str());

    // A start picked too far back is refused and not kept: the list opened again asks its week.
    ui::test::tap(*view->startDate);
    view->OnActionDateOk(0, tomorrow - 80 * kDay);
    EXPECT_EQ(answerShownAlert(), "允许查询间隔最大时间为60天");
    reopen(4, 37);
    EXPECT_EQ(range(), ymd(tomorrow - 7 * kDay) + "-" + ymd(tomorrow));
    answer(rows(1, "1"));

    // Back on the first account: the dates of the account last shown are left behind too.
    ci.m_zjzh = std::string("88000001");
    ci.m_bggflag = false;
    reopen(2, 57);
    EXPECT_EQ(range(), ymd(tomorrow - 7 * kDay) + "-" + ymd(tomorrow));
}

// A list refused before its first answer does not stand under the titles of the list shown
// before it; one refused after its answer keeps its own.
TEST_F(RIvoduUserInfoViewTest, ARefusedQueryLeavesNoOtherListsTitles) {
    const auto titled = [&](const char* title) { return !ui::test::find(*view->grid, ui::test::Query::byText(title)).empty(); };
    open(2, 57);
    answer(rows(2, "2"));
    ASSERT_FALSE(view->ds->titles.empty());
    const std::string title = view->ds->titles.back();
    ASSERT_TRUE(titled(title.c_str()));
    // The person picks a start after the end: refused, the list keeps its own titles.
    ui::test::tap(*view->startDate);
    view->OnActionDateOk(0, view->eDate + 86400);
    EXPECT_EQ(answerShownAlert(), "时间设置错误");
    EXPECT_TRUE(titled(title.c_str()));

    // An end picked just after the start, which follows the day: an hour later the next dated list
    // of the account opens on a start after that end and is refused before any answer.
    ui::test::tap(*view->endDate);
    view->OnActionDateOk(0, view->sDate + 60);
    loop.runUntilIdle();
    answer(rows(2, "2"));
    EXPECT_EQ(answerShownAlert(), "");
    loop.advance(3600);
    reopen(2, 58);
    EXPECT_EQ(answerShownAlert(), "时间设置错误");
    app().updateViews();
    std::printf("PNG %s\n", ui::test::snapshot(*view, "query-refused-without-titles").c_str());
    EXPECT_FALSE(titled(title.c_str())) << "the titles of the list shown before";
}

TEST_F(RIvoduUserInfoViewTest, IpoCancelChecksAndArguments) {
    open(4, 38);
    // The cancel flag comes as a number the list shows in words (1 可撤单, 0 不可撤单).
    auto applied = [](const char* cancellable, const char* financing) {
        return TradeLinkDouble::table({140, 168, 239, 172, 234, 155, 1168, 1186, 212},
                                      {{"00700", cancellable, "可改单", "500", financing, "W1", "0", "0", "5.00"}});
    };
    answer(applied("0", "0"));
    tapBar(RIvoduUserInfoView::kCancelTag);
    EXPECT_EQ(answerShownAlert(), "该IPO不能撤单!");
    tapBar(PagedListView::kRefreshTag);
    answer(applied("1", "1"));
    // 申购方式 in words, as the application form names the two methods.
    EXPECT_EQ(view->cell(0, 4), "融资申购");
    tapBar(RIvoduUserInfoView::kCancelTag);
    EXPECT_EQ(answerShownAlert(), "融资申购不能撤单!");
    tapBar(PagedListView::kRefreshTag);
    answer(applied("1", "0"));
    EXPECT_EQ(view->cell(0, 4), "现金申购");
    tapBar(RIvoduUserInfoView::kCancelTag);
    auto box = ui::test::topAlert();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->message(), "您确定要取消此IPO申请吗?");
    ui::test::answer(*box, 0);
    loop.runUntilIdle();
    auto cancels = trades->requestsOf(132);
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(cancels[0].field("F146"), "W1");
    EXPECT_EQ(cancels[0].field("F234"), "C");
    EXPECT_EQ(cancels[0].field("F130"), "0");   // the method's number, not its words
    EXPECT_NE(cancels[0].text.find("C"), std::string::npos);
    answer(TradeLinkDouble::table({146}, {{"W1"}}));
    EXPECT_EQ(answerShownAlert(), "撤销IPO新股申购已提交!");
}

// A cancel whose answer was lost, or came spoiled, may have freed the application's money: the box
// says to look at the list before cancelling again, and the list and the funds line ask again.
TEST_F(RIvoduUserInfoViewTest, AnIpoCancelWhoseAnswerWasLostSaysWhereToLookAndAsksAgain) {
    for (const auto& lost : {tradekit::timedOut(), ParseRecv::localError("S", "-104", ParseRecv::kUnreadable)}) {
        SCOPED_TRACE(lost->psErrorData);
        open(4, 38);
        answer(TradeLinkDouble::table({140, 168, 239, 172, 234, 155, 1168, 1186, 212},
                                      {{"00700", "1", "可改单", "500", "0", "W1", "0", "0", "5.00"}}));
        tapBar(RIvoduUserInfoView::kCancelTag);
        ui::test::answer(*ui::test::topAlert(), 0);
        loop.runUntilIdle();
        ASSERT_EQ(trades->requestsOf(132).size(), 1u);
        const size_t sent = trades->requests().size();
        host->clear();
        answer(lost);
        EXPECT_EQ(answerShownAlert(), "您的申请处理失败,原因是:\n" + lost->psErrorData +
                                          "\r\r该请求可能已送达证券系统并被受理,请先查看IPO申请查询,确认后再决定是否重新发送.");
        EXPECT_TRUE(host->called("showrmbzc"));
        ASSERT_GT(trades->requests().size(), sent) << "the list asks again";
        EXPECT_NE(trades->requests().back().kind, 132) << "nothing is sent again";
        EXPECT_EQ(trades->requestsOf(132).size(), 1u);
        view->removeFromSuperview();
        trades.reset();
        trades = std::make_unique<TradeLinkDouble>(hub);
    }
}

TEST_F(RIvoduUserInfoViewTest, ContractSigningAsksForTheRiskAssessmentFirst) {
    for (int risk : {0, 3}) {
        hub->clientinfos->m_nriskflag = risk;
        open(3, 143);
        answer(TradeLinkDouble::table({391, 392}, {{"P001", "产品一"}}));
        host->clear();
        listtest::touchRow(*view, 0, 1);
        loop.runUntilIdle();
        EXPECT_EQ(answerShownAlert(), risk == 0 ? "您尚未进行投资人风险承受能力测评,请先完成测评后继续操作!" : "您的测评已过期,请重新测评!");
        EXPECT_TRUE(host->called("showCell:138"));
        view->removeFromSuperview();
    }
    hub->clientinfos->m_nriskflag = 1;
    open(3, 143);
    answer(TradeLinkDouble::table({391, 392}, {{"P001", "产品一"}}));
    listtest::touchRow(*view, 0, 1);
    loop.runUntilIdle();
    ASSERT_EQ(trades->requestsOf(143).size(), 1u);
    EXPECT_EQ(trades->requestsOf(143)[0].field("F140"), "P001");
}

TEST_F(RIvoduUserInfoViewTest, PositionsRowsSellOnDoubleTap) {
    open(2, 6);
    answer(TradeLinkDouble::table({140, 141, 200}, {{"600000", "浦发银行", "1000"}}));
    // A tap keeps the stock and looks it up on the quote server.
    listtest::touchRow(*view, 0, 1);
    loop.runUntilIdle();
    EXPECT_EQ(view->gpcode.value_or(""), "600000");
    ASSERT_EQ(quotes->requests().size(), 1u);
    EXPECT_EQ(quotes->requests()[0].reqNo, 4616);
    EXPECT_EQ(quotes->requests()[0].port, 10003);
    listtest::touchRow(*view, 0, 2);
    loop.runUntilIdle();
    EXPECT_TRUE(host->called("showSell:600000"));
}

}  // namespace
