// The single-stock screen's driver: the requests it sends, how it takes answers, and the refresh
// chain on virtual time.
#include <gtest/gtest.h>

#include "Classes/Quote/Single/QuoteText.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/TimeZone.h"
#include "platform/sys/ClockVirtual.h"
#include "tests/Classes/Quote/Single/QuoteTestSupport.h"

using namespace quotetest;

namespace {

uint32_t u16(const std::vector<uint8_t>& b, size_t at) { return b[at] | (b[at + 1] << 8); }
uint32_t u32(const std::vector<uint8_t>& b, size_t at) { return u16(b, at) | (u16(b, at + 2) << 16); }

int32_t today() {
    const auto c = ns::TimeZone::local().components(ns::Date::now());
    return c.year * 10000 + c.month * 100 + c.day;
}

std::vector<Minute_Unit> minutes(int count) {
    std::vector<Minute_Unit> out;
    for (int i = 0; i < count; ++i) {
        Minute_Unit m;
        m.minute = static_cast<int16_t>(570 + i);
        m.now = 10 + 0.01f * (i % 7);
        m.average = 10;
        m.nowvol = 100 + i;
        out.push_back(m);
    }
    return out;
}

class HQViewTest : public charttest::ChartViewFixture {
protected:
    void SetUp() override {
        charttest::ChartViewFixture::SetUp();
        hub->refreshTime = 5;
        hub->sysYMD = today();
        hub->clientinfos->hqParams = std::make_shared<HqParamInfo>();
        view = HQView::make(cg::Rect(0, 0, 824, 624), hub);
        view->adjacentDelegate = main;
        window->addSubview(view);
        loop.runUntilIdle();
    }

    // Answers the info-mine probes waiting (no titles), so the next answer goes to the next request.
    void settle() {
        for (size_t i = 0; i < quotes->requests().size(); ++i) {
            const auto& r = quotes->requests()[i];
            if (r.reqNo != 4630 || r.answered) continue;
            auto d = failed(r.code, r.setcode, 1).dictionary();
            d->setObject(std::string("0"), "TITLENUM");
            quotes->answer(i, ns::Value(d));
        }
        loop.runUntilIdle();
    }

    // Opens a security and answers the open request with a snapshot of it.
    void open(const std::string& code, int setcode, std::vector<Minute_Unit> day = minutes(30)) {
        view->showDetail(code, setcode, false);
        SinHqInfo s = stock(setcode, code.c_str());
        s.hqdate = today();
        quotes->answerNext(combAnswer(code, setcode, HQView::kQuote | HQView::kMinute | HQView::kTicks, s,
                                      std::move(day), {tick(570, 10.2f, 5)}));
        loop.runUntilIdle();
        settle();
        quotes->takeNew();
    }

    std::shared_ptr<HQView> view;
    std::shared_ptr<FakeMain> main = std::make_shared<FakeMain>();
};

TEST_F(HQViewTest, OpeningAStockSendsOneCombinedRequestAndItsAnswerFeedsThePanels) {
    view->showDetail("600000", 1, false);
    auto sent = quotes->takeNew();
    ASSERT_EQ(sent.size(), 1u);
    const auto& r = sent[0];
    EXPECT_EQ(r.reqID, 0);
    EXPECT_EQ(r.reqNo, 4617);
    EXPECT_EQ(r.port, 3005);
    EXPECT_EQ(r.code, "600000");
    EXPECT_EQ(r.setcode, 1);
    EXPECT_EQ(r.action, "dealTheHQData:");
    ASSERT_EQ(r.body.size(), 34u);                   // with the price adjustment
    EXPECT_EQ(u16(r.body, 0), 4617u);
    EXPECT_EQ(u16(r.body, 2), 1u);
    EXPECT_EQ(std::string(r.body.begin() + 4, r.body.begin() + 10), "600000");
    EXPECT_EQ(u16(r.body, 10), 4u);                  // the chart's period: day
    EXPECT_EQ(u16(r.body, 12), 1u);
    EXPECT_EQ(u16(r.body, 14), 0u);
    EXPECT_EQ(u16(r.body, 16), 120u);
    EXPECT_EQ(u32(r.body, 18), 0x0Bu);               // quote + minutes + ticks
    EXPECT_EQ(u16(r.body, 22), 0xFFFFu);
    EXPECT_EQ(u16(r.body, 24), 20u);
    EXPECT_EQ(u32(r.body, 26), 0u);                  // no adjustment chosen
    EXPECT_FALSE(view->segmentedControl->isEnabled());

    SinHqInfo s = stock(1, "600000", "浦发银行");
    s.hqdate = today();
    quotes->answerNext(combAnswer("600000", 1, 0x0B, s, minutes(30), {tick(570, 10.2f, 5), tick(571, 10.21f, 7)}));
    loop.runUntilIdle();
    EXPECT_EQ(view->hq->dName->text(), "600000 浦发银行");
    EXPECT_EQ(view->zst->m_MinuteData.size(), 30u);
    EXPECT_EQ(view->tick->m_tickData.size(), 2u);
    EXPECT_EQ(view->gpname, "浦发银行");
    EXPECT_TRUE(view->segmentedControl->isEnabled());
    EXPECT_EQ(main->calls.back(), "dealTradeStockInfo:600000:1");

    // The info-mine probe follows every good open answer.
    sent = quotes->takeNew();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].reqNo, 4630);
    EXPECT_EQ(sent[0].reqID, 19);
    EXPECT_EQ(sent[0].target, 0);
    EXPECT_EQ(sent[0].body[0 + 2], 3);               // kind 3 after the request number
    settle();

    // The refresh step comes after the hub's interval: quote and ticks, never adjusted.
    loop.advance(4.9);
    EXPECT_TRUE(quotes->takeNew().empty());
    loop.advance(0.2);
    sent = quotes->takeNew();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].reqID, 0);
    EXPECT_EQ(sent[0].action, "dealTheRefreshData:");
    ASSERT_EQ(sent[0].body.size(), 26u);
    EXPECT_EQ(u32(sent[0].body, 18), 9u);
}

TEST_F(HQViewTest, RequestVariantAndRefreshCadenceByMarket) {
    struct Case {
        int setcode;
        const char* code;
        size_t bodySize;   // 34 with the adjustment, 26 plain
        double cadence;    // 0: the market has no trading-time entry, so the day counts as complete
    };
    const Case cases[] = {{0, "000001", 34, 5}, {1, "999999", 34, 5}, {-2, "HSI", 26, 0}, {31, "00700", 26, 5},
                          {47, "IF2601", 26, 1}, {29, "cu2602", 26, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        view->showDetail(c.code, c.setcode, false);
        auto sent = quotes->takeNew();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].body.size(), c.bodySize);
        SinHqInfo s = stock(c.setcode, c.code);
        s.hqdate = today();
        quotes->answerNext(combAnswer(c.code, c.setcode, 0x0B, s, minutes(10), {tick(570, 10, 1)}));
        loop.runUntilIdle();
        settle();
        quotes->takeNew();
        if (c.cadence == 0) {
            loop.advance(30);
            EXPECT_TRUE(quotes->takeNew().empty());
            quotes->clear();
            continue;
        }
        loop.advance(c.cadence - 0.05);
        EXPECT_TRUE(quotes->takeNew().empty());
        loop.advance(0.1);
        EXPECT_EQ(quotes->takeNew().size(), 1u);
        quotes->clear();
    }
}

TEST_F(HQViewTest, ALateAnswerForTheStockBeforeIsDroppedWithoutARefresh) {
    view->showDetail("600000", 1, false);
    view->showDetail("000001", 0, false);
    ASSERT_EQ(quotes->takeNew().size(), 2u);
    quotes->answer(0, combAnswer("600000", 1, 0x0B, stock(1, "600000", "浦发银行"), minutes(5)));
    loop.runUntilIdle();
    EXPECT_EQ(view->hq->dName->text(), "");
    EXPECT_TRUE(quotes->takeNew().empty());          // no probe
    loop.advance(30);
    EXPECT_TRUE(quotes->takeNew().empty());          // and no refresh chain for it
    quotes->answer(1, combAnswer("000001", 0, 0x0B, stock(0), minutes(5), {tick(570, 10, 1)}));
    loop.runUntilIdle();
    EXPECT_EQ(view->hq->dName->text(), "000001 平安银行");
}

TEST_F(HQViewTest, ReopeningTheShownStockSendsNothingUnlessAReloadIsAsked) {
    open("600000", 1);
    view->showDetail("600000", 1, false);
    EXPECT_TRUE(quotes->takeNew().empty());
    EXPECT_TRUE(view->segmentedControl->isEnabled());
    view->showDetail("600000", 1, true);
    EXPECT_EQ(quotes->takeNew().size(), 1u);
}

TEST_F(HQViewTest, TheRefreshStepWaitsForItsConditionsAndKeepsTheTimer) {
    struct Case {
        const char* why;
        std::function<void(EGetData&)> block, unblock;
    };
    const Case cases[] = {
        {"network down", [](EGetData& h) { h.setNetStat(0); }, [](EGetData& h) { h.setNetStat(1); }},
        {"yesterday's quotes", [](EGetData& h) { h.b_yesterday = 1; }, [](EGetData& h) { h.b_yesterday = 0; }},
        {"alert unanswered", [](EGetData& h) { h.setShowAlertFlag(true); }, [](EGetData& h) { h.setShowAlertFlag(false); }},
        {"automatic refresh off", [](EGetData& h) { h.clientinfos->hqParams->bautorefreshhq = false; },
         [](EGetData& h) { h.clientinfos->hqParams->bautorefreshhq = true; }},
    };
    open("600000", 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        c.block(*hub);
        loop.advance(5.1);
        EXPECT_TRUE(quotes->takeNew().empty());
        c.unblock(*hub);
        loop.advance(5.1);
        auto sent = quotes->takeNew();
        ASSERT_EQ(sent.size(), 1u);
        quotes->answerNext(failed("600000", 1, 0));   // a failed refresh re-arms silently
        loop.runUntilIdle();
    }
    // A full mainland day (240 minutes) asks for nothing more; the timer keeps running.
    view->zst->m_MinuteData = minutes(240);
    loop.advance(20);
    EXPECT_TRUE(quotes->takeNew().empty());
    view->zst->m_MinuteData.pop_back();
    loop.advance(5.1);
    EXPECT_EQ(quotes->takeNew().size(), 1u);
}

TEST_F(HQViewTest, RefreshAnswersUpdatePanelsAndChartsOnlyWhereTheyMay) {
    open("600000", 1);
    const auto refreshWith = [&](SinHqInfo s) {
        loop.advance(5.1);
        ASSERT_EQ(quotes->takeNew().size(), 1u);
        quotes->answerNext(combAnswer("600000", 1, 0x09, s, {}, {tick(572, s.nowP, 9)}));
        loop.runUntilIdle();
    };
    SinHqInfo s = stock(1, "600000", "浦发银行");
    s.hqdate = today();

    // No previous close: the snapshot is kept but no panel changes.
    s.closeP = 0.01f;
    s.nowP = 11;
    refreshWith(s);
    EXPECT_EQ(view->hq->dNow->text(), "10.20");
    EXPECT_FLOAT_EQ(view->currInfo->nowP, 11);

    // Server date other than today: panel and ticks change, the minute chart does not.
    s.closeP = 10;
    s.nowP = 10.5f;
    hub->sysYMD = today() - 1;
    const auto before = view->zst->m_MinuteData.size();
    refreshWith(s);
    EXPECT_EQ(view->hq->dNow->text(), "10.50");
    EXPECT_FLOAT_EQ(view->tick->m_tickData.back().nowPrice, 10.5f);
    EXPECT_EQ(view->zst->m_MinuteData.size(), before);

    // After the application ends, the next answer ends the chain.
    view->setEndFlag(true);
    refreshWith(s);
    loop.advance(30);
    EXPECT_TRUE(quotes->takeNew().empty());
}

TEST_F(HQViewTest, LiveMinuteMergeReadsTheServerClockWithItsSecondsBorrowed) {
    // 10:00:20 local; the server runs 30 seconds behind, so it is still in the 09:59 bar.
    const auto local = ns::TimeZone::local().components(ns::Date::now());
    clock->set(ns::Date::now().timeIntervalSince1970() + ((10 - local.hour) * 60 - local.minute) * 60.0 + 20 - local.second);
    hub->sysYMD = today();
    open("600000", 1);   // bars 09:30 to 09:59
    ASSERT_EQ(view->zst->m_MinuteData.size(), 30u);
    hub->secondDiff = -30;
    SinHqInfo s = stock(1, "600000", "浦发银行");
    s.hqdate = today();
    s.closeP = 10;
    const auto refreshAt = [&](float price) {
        s.nowP = price;
        loop.advance(5.1);
        ASSERT_EQ(quotes->takeNew().size(), 1u);
        quotes->answerNext(combAnswer("600000", 1, HQView::kQuote | HQView::kTicks, s, {}, {tick(599, price, 9)}));
        loop.runUntilIdle();
    };
    // Read field by field the server would be at second −5 of 10:00 and open a new bar.
    refreshAt(10.7f);
    ASSERT_EQ(view->zst->m_MinuteData.size(), 30u);
    EXPECT_FLOAT_EQ(view->zst->m_MinuteData.back().now, 10.7f);
    // In step with the server the next answer opens the 10:00 bar.
    hub->secondDiff = 0;
    refreshAt(10.8f);
    ASSERT_EQ(view->zst->m_MinuteData.size(), 31u);
    EXPECT_FLOAT_EQ(view->zst->m_MinuteData.back().now, 10.8f);
    EXPECT_TRUE(quotes->takeNew().empty());
}

TEST_F(HQViewTest, FailedFirstLoadReportsThroughTheHubAndStillArmsTheRefresh) {
    view->showDetail("600000", 1, false);
    quotes->answerNext(failed("600000", 1, -2));
    loop.runUntilIdle();
    EXPECT_EQ(view->hq->dName->text(), "");
    EXPECT_TRUE(view->segmentedControl->isEnabled());
    EXPECT_EQ(quotes->takeNew().size(), 1u);     // only the open request: no probe
    loop.advance(5.1);
    EXPECT_EQ(quotes->takeNew().size(), 1u);     // the refresh step
}

// The minute chart keeps the day it shows until an answer brings another: a reload whose answer
// never comes leaves it drawn. A chart with nothing to extend (another security's day, kept while
// that answer was out, or an answer without minutes) asks for the whole day at the next refresh.
TEST_F(HQViewTest, TheChartKeepsItsDayUntilAnAnswerReplacesIt) {
    open("600000", 1);
    view->showDetail("600000", 1, true);
    ASSERT_EQ(quotes->takeNew().size(), 1u);
    quotes->clear();   // its answer never comes
    EXPECT_EQ(view->zst->m_MinuteData.size(), 30u);
    usePangoMetrics();
    ui::test::snapshot(*view->zst, "minute_chart_kept_while_reloading");

    struct Case {
        const char* why;
        std::function<void()> leave;   // leaves the chart without a day of "600001"
    };
    const Case cases[] = {
        {"another security's day", [&] {
             view->showDetail("600001", 1, false);
             quotes->takeNew();
             quotes->clear();
             EXPECT_EQ(view->zst->m_MinuteData.size(), 30u) << "kept until the answer";
         }},
        {"an answer without minutes", [&] { open("600001", 1, {}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        view->showDetail("600000", 1, true);
        SinHqInfo first = stock(1, "600000");
        first.hqdate = today();
        quotes->answerNext(combAnswer("600000", 1, HQView::kQuote | HQView::kMinute | HQView::kTicks, first, minutes(30),
                                      {tick(570, 10.2f, 5)}));
        loop.runUntilIdle();
        settle();
        quotes->takeNew();
        c.leave();
        loop.advance(5.1);
        auto sent = quotes->takeNew();
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(sent[0].action, "dealTheRefreshData:");
        SinHqInfo s = stock(1, "600001", "浦发一号");
        s.hqdate = today();
        quotes->answerNext(combAnswer("600001", 1, HQView::kQuote | HQView::kTicks, s, {}, {tick(571, 10.2f, 5)}));
        loop.runUntilIdle();
        sent = quotes->takeNew();
        ASSERT_EQ(sent.size(), 1u) << "the whole day asked again";
        EXPECT_EQ(sent[0].action, "dealTheHQData:");
        EXPECT_EQ(u32(sent[0].body, 18) & HQView::kMinute, uint32_t(HQView::kMinute));
        quotes->answerNext(combAnswer("600001", 1, HQView::kQuote | HQView::kMinute, s, minutes(12)));
        loop.runUntilIdle();
        EXPECT_EQ(view->zst->m_MinuteData.size(), 12u);
        EXPECT_EQ(view->zst->currInfo->gpcode.value_or(""), "600001");
        settle();
        quotes->clear();
    }
}

// A fund form hands its fund code over with no market, and the quote server knows no such security:
// its answer carries no quote. The screen goes on with the security it shows: its chart stays
// drawn and its refreshes ask for it, not for the unknown code.
TEST_F(HQViewTest, ACodeTheServerDoesNotKnowLeavesTheSecurityShown) {
    open("600000", 1);
    view->showDetail("110022", -1, false);
    ASSERT_EQ(quotes->takeNew().size(), 1u);
    quotes->answerNext(failed("110022", -1, 1));   // a good exchange without a quote
    loop.runUntilIdle();
    EXPECT_EQ(view->zst->m_MinuteData.size(), 30u);
    EXPECT_EQ(view->hq->dName->text(), "600000 平安银行") << "the panel still shows it";
    EXPECT_EQ(view->gpcode.value_or(""), "600000");
    EXPECT_EQ(view->setcode, 1);
    loop.advance(5.1);
    auto sent = quotes->takeNew();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].code, "600000");
    EXPECT_EQ(sent[0].setcode, 1);
    EXPECT_EQ(sent[0].action, "dealTheRefreshData:");
}

TEST_F(HQViewTest, KLineRequestsAndOlderBarsAcceptedByMarket) {
    open("000001", 0);
    view->showFlag = 2;
    view->fxt->showAnalyse(days(120), *view->currInfo);
    view->fxt->theOffset = 200;
    view->changeFXTPara();
    auto sent = quotes->takeNew();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].reqID, 10);
    EXPECT_EQ(sent[0].body.size(), 34u);
    EXPECT_EQ(u32(sent[0].body, 18), 4u);
    EXPECT_EQ(u16(sent[0].body, 14), 0u);            // from the newest bar
    // A failed reload feeds nothing.
    quotes->answerNext(failed("000001", 0, -1));
    loop.runUntilIdle();
    EXPECT_EQ(view->fxt->m_AnalyseData.size(), 120u);

    // Older bars whose offset is not below the chart's are ignored on the mainland ...
    view->getMoreFXTData();
    sent = quotes->takeNew();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].action, "dealTheMoreData:");
    quotes->answerNext(combAnswer("000001", 0, HQView::kKLine, *view->currInfo, {}, {}, days(10), 200));
    loop.runUntilIdle();
    EXPECT_EQ(view->fxt->m_AnalyseData.size(), 120u);
    view->getMoreFXTData();
    quotes->answerNext(combAnswer("000001", 0, HQView::kKLine, *view->currInfo, {}, {}, days(10), 80));
    loop.runUntilIdle();
    EXPECT_EQ(view->fxt->m_AnalyseData.size(), 130u);
    EXPECT_EQ(view->fxt->theOffset, 80);

    // ... and taken for Hong Kong whatever the offset.
    quotes->takeNew();
    open("00700", 31);
    view->fxt->showAnalyse(days(120), *view->currInfo);
    view->fxt->theOffset = 50;
    view->getMoreFXTData();
    EXPECT_EQ(quotes->takeNew()[0].body.size(), 26u);
    quotes->answerNext(combAnswer("00700", 31, HQView::kKLine, *view->currInfo, {}, {}, days(10), 60));
    loop.runUntilIdle();
    EXPECT_EQ(view->fxt->m_AnalyseData.size(), 130u);
}

TEST_F(HQViewTest, ChartSwitchReloadsOnceAndIgnoresASecondReportWhilePending) {
    open("600000", 1);
    view->showSwitchInfo(1, 1);
    auto sent = quotes->takeNew();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(view->showFlag, 2);
    EXPECT_EQ(sent[0].reqID, 1);
    EXPECT_EQ(u32(sent[0].body, 18), 0x0Du);          // quote + K-line + ticks
    EXPECT_EQ(view->fxt->frame().origin.x, 0);
    EXPECT_LT(view->zst->frame().origin.x, 0);
    view->showSwitchInfo(2, 1);
    EXPECT_TRUE(quotes->takeNew().empty());
    EXPECT_EQ(view->showFlag, 2);
    quotes->answerNext(combAnswer("600000", 1, 0x0D, stock(1, "600000"), {}, {}, days(60), 300));
    loop.runUntilIdle();
    EXPECT_FALSE(view->switchFlag);
    EXPECT_EQ(view->fxt->m_AnalyseData.size(), 60u);
}

TEST_F(HQViewTest, TickFinanceSwitchAsksForTheNewPart) {
    open("600000", 1);
    ASSERT_EQ(view->tickSegmentedControl->alpha(), 1);
    view->showSwitchInfo(1, 2);
    auto sent = quotes->takeNew();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(u32(sent[0].body, 18), 0x20u);
    EXPECT_TRUE(view->financeShowFlag);
    EXPECT_FALSE(view->tickSegmentedControl->isEnabled());
    FinanceData f;
    f.J_zgb = 1500000;
    auto d = combAnswer("600000", 1, HQView::kFinance, *view->currInfo).dictionary();
    d->setObject(boxed(f), "CWSJ");
    quotes->answerNext(ns::Value(d));
    loop.runUntilIdle();
    EXPECT_TRUE(view->tickSegmentedControl->isEnabled());
    EXPECT_EQ(DataFinanceComponent::valueText(0, *view->financeView->m_financeData), "150亿股 ");
}

// The full-screen switch changes the full tick list's page to four columns; an open list reloads
// its last page with the new size, a closed one asks for nothing.
TEST_F(HQViewTest, FullScreenSwitchReloadsTheOpenTickListsLastPage) {
    open("600000", 1);
    view->SetFullScreenFlag(true);
    loop.runUntilIdle();
    EXPECT_TRUE(quotes->takeNew().empty());
    view->SetFullScreenFlag(false);
    view->showFullTick();
    loop.runUntilIdle();
    const int16_t rows = static_cast<int16_t>(view->tickdetail->pageTickNum);
    ASSERT_GT(rows, 0);
    // The id and the start and count words that end a 4608 body.
    auto lastPage = [&] {
        auto sent = quotes->takeNew();
        EXPECT_EQ(sent.size(), 1u);
        if (sent.empty()) return std::tuple<int, int, int>{};
        const auto& b = sent.back().body;
        EXPECT_EQ(sent.back().reqNo, 4608);
        return std::tuple<int, int, int>{sent.back().reqID, static_cast<int16_t>(u16(b, b.size() - 4)),
                                         static_cast<int16_t>(u16(b, b.size() - 2))};
    };
    EXPECT_EQ(lastPage(), (std::tuple<int, int, int>{DataFulltickComponent::LastPage, -1, 3 * rows}));
    auto d = ns::Dictionary::make({{"RESULTSTAT", "1"}});
    auto list = boxedList(std::vector<TickInfo>{tick(570, 10.2f, 5)});
    list->add(ns::Value(std::string("0")));
    list->add(ns::Value(std::string("1")));
    d->setObject(list, "TICK");
    quotes->answerNext(ns::Value(d));
    loop.runUntilIdle();
    ASSERT_TRUE(view->tickdetail->IsCanQueryOther());
    view->SetFullScreenFlag(true);
    loop.runUntilIdle();
    EXPECT_EQ(lastPage(), (std::tuple<int, int, int>{DataFulltickComponent::LastPage, -1, 4 * rows}));
}

TEST_F(HQViewTest, LayoutFramesForBothScreenTypes) {
    view->setFrame(cg::Rect(0, 64, 824, 624), 1);
    EXPECT_EQ(view->zst->frame(), cg::Rect(0, 0, 624, 583));
    EXPECT_EQ(view->fxt->frame().origin.x, -1024);
    EXPECT_EQ(view->hq->frame(), cg::Rect(624, 0, 200, 366));
    EXPECT_EQ(view->tick->frame(), cg::Rect(624, 366, 200, 200));
    EXPECT_EQ(view->financeView->frame(), cg::Rect(624, 40, 200, 530));
    EXPECT_EQ(view->tickdetail->frame(), cg::Rect(-1024, 0, 824, 623));
    EXPECT_EQ(view->textView->frame(), cg::Rect(824, 368, 824, 256));
    EXPECT_EQ(view->segmentedControl->frame(), cg::Rect(20, 585, 130, 36));
    EXPECT_EQ(view->tickSegmentedControl->frame(), cg::Rect(629, 585, 130, 36));
    EXPECT_EQ(view->preButton->frame(), cg::Rect(524, 585, 40, 39));
    EXPECT_DOUBLE_EQ(view->GetPaomaButtop(), 588);

    // Portrait: the charts take their height from the shorter screen side, the F10 panel below.
    main->paoma = false;
    view->paomaShowFLag = false;
    view->setFrame(cg::Rect(0, 64, 768, 880), 0);
    const double C = view->nscreenheight - 152;
    EXPECT_EQ(view->zst->frame(), cg::Rect(0, 0, 568, C));
    EXPECT_EQ(view->tick->frame(), cg::Rect(568, 366, 200, C - 383));
    EXPECT_EQ(view->f10->frame(), cg::Rect(0, C + 40, 768, 880 - C - 40));
    EXPECT_EQ(view->financeView->frame(), cg::Rect(568, 40, 200, C - 57));
    EXPECT_EQ(view->tickdetail->frame().size.height, C + 40);
    EXPECT_EQ(view->mineView->frame(), cg::Rect(768, 368, 768, 880 - 369));
    EXPECT_EQ(view->segmentedControl->frame().origin.x, 68);
    EXPECT_EQ(view->tickSegmentedControl->frame().origin.x, 588);

    // A half panel shrinks the charts to 366.
    view->showTextView();
    EXPECT_EQ(view->zst->frame().size.height, 366);
    view->showMineView();
    EXPECT_FALSE(view->textShowFlag);
    EXPECT_TRUE(view->mineInfoFlag);
    EXPECT_EQ(view->mineView->frame(), cg::Rect(0, 368, 768, 512));
}

TEST_F(HQViewTest, F10TitlesThenTextWithLoadingAndNoDataStates) {
    view->setFrame(cg::Rect(0, 0, 1024, 768), 0);   // the layout where the F10 panel shows
    view->f10ShowFlag = true;
    view->showDetail("600000", 1, false);
    auto sent = quotes->takeNew();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].reqNo, 4611);
    EXPECT_EQ(sent[1].reqID, 3);
    // No titles: "暂无数据".
    quotes->answer(1, ns::Value(ns::Dictionary::make()));
    loop.runUntilIdle();
    EXPECT_FALSE(view->f10->showFlag);
    EXPECT_EQ(hub->f10Txt_data, std::string("暂无数据"));

    // Another stock with titles: the first title's text is asked for at once.
    view->showDetail("000001", 0, false);
    sent = quotes->takeNew();
    ASSERT_EQ(sent.size(), 2u);
    F10Title_Unit t;
    t.sTitle = "公司概况";
    t.sFilePath = "000001.txt";
    t.nOffset = 100;
    t.nLength = 2000;
    hub->f10title_data = {t, t};
    quotes->answer(3, ns::Value(ns::Dictionary::make()));
    loop.runUntilIdle();
    sent = quotes->takeNew();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].reqNo, 4612);
    EXPECT_EQ(sent[0].reqID, 4);
    EXPECT_EQ(view->f10->textView->text(), "正在加载......");
    hub->f10Txt_data = std::string("平安银行股份有限公司");
    quotes->answer(quotes->requests().size() - 1, ns::Value(ns::Dictionary::make()));
    loop.runUntilIdle();
    EXPECT_EQ(view->f10->textView->text(), "平安银行股份有限公司");

    // A failed exchange for the next title shows "暂无数据", not the text before.
    ui::test::selectRow(*view->f10->myTableView, ui::IndexPath{0, 1});
    EXPECT_EQ(view->f10->textView->text(), "正在加载......");
    quotes->answer(quotes->requests().size() - 1, ns::Value(ns::Dictionary::make()));
    loop.runUntilIdle();
    EXPECT_EQ(view->f10->textView->text(), "暂无数据");
}

TEST_F(HQViewTest, NewsTextShowsLoadingThenNoDataWithoutAQuoteLink) {
    view->showInfoDetail("info/202601/a.txt");
    EXPECT_TRUE(view->textShowFlag);
    EXPECT_EQ(view->textView->title(), "财经资讯");
    EXPECT_EQ(view->textView->textView->text(), "正在加载......");
    loop.runUntil([&] { return view->textView->textView->text() != "正在加载......"; }, 1);
    EXPECT_EQ(view->textView->textView->text(), "暂无数据");
    EXPECT_TRUE(hub->m_bzxoverflag);

    view->fullTextView(std::nullopt);
    EXPECT_EQ(view->fullTitleView->text(), "请在右边菜单选择资讯主题");
    EXPECT_EQ(main->calls.back(), "dealFullTextNav:5");
    view->hideFullTextView();
    EXPECT_FALSE(view->fullTextFlag);
    EXPECT_EQ(main->calls.back(), "dealFullTextNav:0");
}

}  // namespace
