// The main screen as the single-stock screen's host: the quote panel changes the watch list
// through the main screen's watch-list panel, and the F10 screen and the related-news pop-up open
// over the main screen for the security shown and close through their own buttons.

#include <gtest/gtest.h>

#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "Classes/Quote/Info/F10ViewController.h"
#include "Classes/Quote/Info/RelativeInfoViewController.h"
#include "MainScreenTestSupport.h"

namespace {

using mainscreentest::MainScreenFixture;

// Drives the quote panel and the screens opened from it by taps, with the test standing in for the
// quote server. Requests are told apart by number: 4617 opens a security, 4618 refreshes the watch
// list, 4611 is what the F10 screen asks for. The answering helpers serve only requests already
// waiting, so each is used after the action that sends its request. Checks on what was asked rely
// on takeNew(), which has to be called before the action to drop earlier requests.
class QuoteScreenHostTest : public MainScreenFixture {
protected:
    // Opens a security on the single-stock screen and answers its open request with a quote.
    void show(const char* code, int32_t setcode, const char* name) {
        main->showStockDetail(code, setcode);
        SinHqInfo s;
        s.gpcode = code;
        s.gpname = name;
        s.setcode = setcode;
        s.closeP = 10;
        s.nowP = 10.2f;
        for (size_t i = 0; i < quotes->requests().size(); ++i) {
            const auto& r = quotes->requests()[i];
            // Every open request still waiting gets this answer, not just the newest one.
            if (r.reqNo != 4617 || r.answered) continue;
            quotes->answer(i, ns::Value(ns::Dictionary::make({{"RESULTSTAT", std::string("1")},
                                                              {"FLAG", std::string("1")},
                                                              {"GGHQ", boxed(s)},
                                                              {"sendzqdm", std::string(code)},
                                                              {"sendsetcode", std::to_string(setcode)}})));
        }
        loop.runUntilIdle();
    }
    // Answers the K-line chart's open request waiting with `count` daily bars ending at 10.2.
    void answerKLine(const char* code, int32_t setcode, int count) {
        SinHqInfo s;
        s.gpcode = code;
        s.setcode = setcode;
        s.closeP = 10;
        s.nowP = 10.2f;
        std::vector<Analyse_Unit> bars(count);
        for (int i = 0; i < count; ++i) {
            auto& b = bars[i];
            b.date = 20240102 + i;
            // The closes climb evenly from 9.5 to 10.2, the nowP of the quote above: with 60 bars
            // the step is 0.7 / 59, about 0.012. The division by count - 1 means count must be at
            // least 2.
            b.closep = 9.5f + 0.7f * static_cast<float>(i) / static_cast<float>(count - 1);
            b.openp = b.closep - 0.05f;
            b.highp = b.closep + 0.1f;
            // The low lies under the open and the high over the close, so each bar's range holds
            // both: the first has open 9.45, close 9.5, high 9.6 and low 9.35.
            b.lowp = b.openp - 0.1f;
            b.volumn = 1000 + i;
        }
        for (size_t i = 0; i < quotes->requests().size(); ++i) {
            const auto& r = quotes->requests()[i];
            if (r.reqNo != 4617 || r.answered) continue;
            // Unlike show(), the flag here combines the quote and K-line bits, because the answer
            // carries the bars as well as the quote.
            quotes->answer(i, ns::Value(ns::Dictionary::make({{"RESULTSTAT", std::string("1")},
                                                              {"FLAG", std::to_string(HQView::kQuote | HQView::kKLine)},
                                                              {"GGHQ", boxed(s)},
                                                              {"FXT", boxedList(std::move(bars))},
                                                              {"FXTOFFSET", std::string("0")},
                                                              {"sendzqdm", std::string(code)},
                                                              {"sendsetcode", std::to_string(setcode)}})));
        }
        loop.runUntilIdle();
    }
    // Answers the watch list's quote requests waiting, as failed, so its next refresh may start.
    void settleWatchList() {
        for (size_t i = 0; i < quotes->requests().size(); ++i)
            if (quotes->requests()[i].reqNo == 4618 && !quotes->requests()[i].answered)
                quotes->answer(i, ns::Value(ns::Dictionary::make({{"RESULTSTAT", std::string("-1")}})));
        loop.runUntilIdle();
    }
    // The news button shows on the broker that has the related-news pages.
    void buildWithNews() {
        // Set before build(), so the screen is built with this broker already in place.
        hub->clientinfos->m_nQsbs = 16;
        build();
    }
    // Whether a watch-list quote request (4618) went out since the last look and named `code`.
    bool watchListAskedFor(const std::string& code) {
        bool asked = false;
        // The payload is searched as plain text for the code, with the market left unchecked. The
        // look uses the requests up: a second call sees only what was sent after this one.
        for (const auto& r : quotes->takeNew())
            if (r.reqNo == 4618) asked |= std::string(r.entries.begin(), r.entries.end()).find(code) != std::string::npos;
        return asked;
    }
};

TEST_F(QuoteScreenHostTest, TheQuotePanelAddsAndRemovesTheShownSecurityThroughTheWatchList) {
    build();
    auto& vad = *main->vadView;
    vad.stockArray.removeallStocks();
    // One other security stays in the list, so the removal further down can be seen to take out
    // the shown one alone.
    vad.stockArray.addStockCode("000001", 0);
    show("600000", 1, "浦发银行");
    auto& hq = *main->hqView->hq;
    ASSERT_EQ(hq.addBtn->alpha(), 1);
    // Settling comes before takeNew() because its answers and loop run may send requests of their
    // own; these must be dropped too, or the check after the tap could count them.
    settleWatchList();
    quotes->takeNew();

    ui::test::tap(*hq.addBtn);
    // Mind the argument order: stockInArray takes the market first, stockIsIn the code first.
    EXPECT_TRUE(vad.stockArray.stockInArray(1, "600000"));
    EXPECT_TRUE(vad.stockIsIn("600000", 1));
    EXPECT_EQ(hq.deleteBtn->alpha(), 1);
    EXPECT_EQ(hq.addBtn->alpha(), 0);
    EXPECT_TRUE(watchListAskedFor("600000"));

    ui::test::tap(*hq.deleteBtn);
    EXPECT_FALSE(vad.stockIsIn("600000", 1));
    EXPECT_TRUE(vad.stockIsIn("000001", 0));
    EXPECT_EQ(hq.addBtn->alpha(), 1);

    // The watch list removing the security shown turns the panel's button back to adding.
    ui::test::tap(*hq.addBtn);
    ASSERT_EQ(hq.deleteBtn->alpha(), 1);
    // The removal is made on the list directly, not through the panel's button, and the main
    // screen is then told of it by hand.
    ASSERT_TRUE(vad.deleteStock("600000", 1));
    main->chechStockAfterDelete("600000", 1);
    EXPECT_EQ(hq.addBtn->alpha(), 1);
}

TEST_F(QuoteScreenHostTest, TheKLineButtonsOpenTheirPickersAndADoubleTapOnAChartTogglesTheFullQuoteScreen) {
    usePangoMetrics();
    build();
    show("600000", 1, "浦发银行");
    auto& hq = *main->hqView;
    // A double tap on the minute chart switches to the full quote screen, and back.
    ASSERT_FALSE(main->IsGpDetail());
    ui::test::doubleTap(*hq.zst);
    loop.runUntilIdle();
    EXPECT_TRUE(main->IsGpDetail());
    ui::test::doubleTap(*hq.zst);
    loop.runUntilIdle();
    EXPECT_FALSE(main->IsGpDetail());

    // To the K-line chart through its switch.
    ui::test::tap(*hq.segmentedControl);
    loop.advance(1);
    // The chart has to be showing before answerKLine is called, which finds nothing to answer if
    // the chart's request has not gone out.
    ASSERT_EQ(hq.showFlag, 2);
    answerKLine("600000", 1, 60);
    ASSERT_EQ(hq.fxt->m_AnalyseData.size(), 60u);

    struct Case {
        // A pointer to member lets the table name the buttons without a chart; each is looked up
        // on hq.fxt inside the loop.
        std::shared_ptr<ui::Button> DataFxtComponent::*button;
        const char* title;
    };
    for (const Case c : {Case{&DataFxtComponent::periodButton, "周期选择"}, Case{&DataFxtComponent::zbButton, "指标选择"},
                         Case{&DataFxtComponent::fqButton, "复权选择"}}) {
        SCOPED_TRACE(c.title);
        ui::test::tap(*((*hq.fxt).*c.button));
        loop.runUntilIdle();
        ASSERT_TRUE(main->actionPopover->isPopoverVisible());
        EXPECT_EQ(main->actionController->titleLabel->text(), c.title);
        if (std::string(c.title) == "周期选择") ui::test::snapshot(*main->view(), "kline_period_picker");
        // Each picker is closed before the next opens; otherwise the visibility check of the next
        // case could pass on the picker left over.
        ui::test::tapOutsidePopover();
        loop.runUntilIdle();
        EXPECT_FALSE(main->actionPopover->isPopoverVisible());
    }

    // A double tap on the K-line's price area also switches to the full quote screen.
    const cg::Rect price = hq.fxt->kLineRect;
    // The touch is sent by hand with a tap count of 2 in both phases, so that it lands in the
    // middle of the price area rather than just anywhere on the chart. The point is converted from
    // the chart's own coordinates first. The full quote screen was left off above, so this one
    // toggle must turn it on.
    ui::test::touch(ui::TouchPhase::Began, {hq.fxt->convertPointToView(cg::Point{price.midX(), price.midY()}, nullptr)}, 2);
    ui::test::touch(ui::TouchPhase::Ended, {hq.fxt->convertPointToView(cg::Point{price.midX(), price.midY()}, nullptr)}, 2);
    loop.runUntilIdle();
    EXPECT_TRUE(main->IsGpDetail());
}

TEST_F(QuoteScreenHostTest, F10AndRelatedNewsOpenOverTheMainScreenAndCloseThroughTheirButtons) {
    buildWithNews();
    // Nothing shown yet: the F10 button opens nothing.
    main->hqView->gpcode.reset();
    ui::test::tap(*main->F10Btn);
    EXPECT_FALSE(main->presentedViewController());

    show("600000", 1, "浦发银行");
    // Drops what show() sent, so the 4611 found below can only come from opening F10.
    quotes->takeNew();
    ui::test::tap(*main->F10Btn);
    loop.runUntilIdle();
    // The cast gives null both when nothing is presented and when another screen is, so the
    // assertion covers the two cases.
    auto f10 = std::dynamic_pointer_cast<F10ViewController>(main->presentedViewController());
    ASSERT_TRUE(f10);
    EXPECT_EQ(f10->gpcode, "600000");
    EXPECT_EQ(f10->setcode, 1);
    EXPECT_EQ(f10->aView->title(), "基本资料-浦发银行");
    EXPECT_EQ(f10->modalPresentationStyle, ui::ModalPresentationStyle::Custom);
    bool askedTitles = false;
    for (const auto& r : quotes->takeNew()) askedTitles |= r.reqNo == 4611;
    EXPECT_TRUE(askedTitles);
    ui::test::tap(*f10->aView->navigationItem().rightBarButtonItem->customView());
    loop.runUntilIdle();
    EXPECT_FALSE(main->presentedViewController());

    ui::test::tap(*main->InfoBtn);
    loop.runUntilIdle();
    auto news = std::dynamic_pointer_cast<RelativeInfoViewController>(main->presentedViewController());
    ASSERT_TRUE(news);
    EXPECT_EQ(news->gpcode, "600000");
    EXPECT_EQ(news->aView->title(), "相关资讯-浦发银行");
    // The delegate is held weakly and typed as the interface, hence the lock and the cast before
    // the two addresses are compared.
    EXPECT_EQ(news->webView->delegate.lock().get(), static_cast<ui::WebViewDelegate*>(news.get()));
    ui::test::tap(*news->aView->navigationItem().rightBarButtonItem->customView());
    loop.runUntilIdle();
    EXPECT_FALSE(main->presentedViewController());
}

TEST_F(QuoteScreenHostTest, BeforeSystemSevenTheModalScreensArePlacedByOrientation) {
    // The version is set before anything is built or presented; F10 then comes up as a form sheet
    // instead of the custom style expected in the test above.
    useSystemVersion("6.1");
    buildWithNews();
    show("600000", 1, "浦发银行");
    const double W = main->nscreenwidth(), H = main->nscreenheight(), T = main->topBarHeight();
    ui::test::tap(*main->F10Btn);
    loop.runUntilIdle();
    auto f10 = main->presentedViewController();
    ASSERT_TRUE(f10);
    EXPECT_EQ(f10->modalPresentationStyle, ui::ModalPresentationStyle::FormSheet);
    ASSERT_TRUE(f10->view()->superview());
    // The width comes from the screen's height and the height from its width: with W 1024 and H
    // 768 the sheet would be 768 wide and 1024 - 324 = 700 high, placed just under the top bar.
    EXPECT_EQ(f10->view()->superview()->frame(), cg::Rect(128, T, H, W - 324));
    // F10 has to be gone before the news button is tapped, since the main screen's presented
    // controller is read again below.
    main->f10returnViewController();
    loop.runUntilIdle();

    ui::test::tap(*main->InfoBtn);
    loop.runUntilIdle();
    auto news = std::dynamic_pointer_cast<RelativeInfoViewController>(main->presentedViewController());
    ASSERT_TRUE(news);
    ASSERT_TRUE(news->view()->superview());
    EXPECT_EQ(news->view()->superview()->frame(), cg::Rect(150, 84, 740, 620));
    // The page gets the sheet's full width of 740 and its height of 620 less the bar's; with T at
    // 44 that would be 576.
    EXPECT_EQ(news->webView->frame(), cg::Rect(0, news->m_ntopoffset, 740, 620 - T));
}

}  // namespace
