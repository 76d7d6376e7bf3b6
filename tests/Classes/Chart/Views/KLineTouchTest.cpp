// The K-line chart through the touch path on virtual time: pans, zoom, the cross-hair, taps and
// double taps, the choice buttons, the settings panel and the history pop-over.
#include "Classes/Chart/Views/CrossView.h"
#include "Classes/Chart/Views/DataFxtDrawView.h"
#include "Classes/Chart/Views/DataZbSettingView.h"
#include "Classes/Chart/Views/ShowHisZstViewController.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "platform/testkit/UiHarness.h"
#include "tests/Classes/Chart/Views/ChartViewFixture.h"

namespace {

using charttest::ChartViewFixture;
using ui::TouchPhase;

// Counts what the chart asks of its delegate. One instance serves the whole test and is never
// reset, so after a second loaded() the counts continue from the earlier ones.
struct Host : DataFXTDelegate {
    int reloads = 0, more = 0, toMinutes = 0;
    void changeFXTPara() override { ++reloads; }
    void getMoreFXTData() override { ++more; }
    // Announces that turnToZst is implemented; the double tap on the right edge is expected to
    // reach it.
    bool respondsToTurnToZst() const override { return true; }
    void turnToZst() override { ++toMinutes; }
};

// Stands in for the picker service: it notes each request and shows nothing. The tests then play
// the user by calling didSelectRow and OnActionOk on the chart themselves.
struct Pickers : actionDelegate {
    struct Ask {
        std::string title;
        int32_t selrow, tag, arrow;
    };
    std::vector<Ask> asks;
    void popupActionSheet(double, double, std::shared_ptr<actionDelegate1>, std::shared_ptr<ui::View>,
                          const std::string& title, int32_t selrow, int32_t tag, int32_t, ns::Date,
                          int32_t arrow) override {
        asks.push_back({title, selrow, tag, arrow});
    }
    void popupActionSheetEx(double, double, std::shared_ptr<actionDelegate1>, std::shared_ptr<ui::View>,
                            const std::string&, const std::vector<int32_t>&, int32_t, int32_t, int32_t, ns::Date,
                            int32_t) override {}
    void dismissActionSheet(bool) override {}
    void reloadActionWithIndex(int32_t) override {}
    void reloadActionWithIndexAndSelectOne(int32_t, int32_t) override {}
    void reladAllAction() override {}
    void openurl(const std::string&, const std::string&) override {}
};

// Drives a loaded chart with touches on a virtual clock and checks its window (m_LeftNum,
// m_DrawNum), its cursor and the calls recorded by host and pickers. A test calls loaded() first;
// it stores the chart in c, connects both recorders and lets the loop settle, so the layout is
// ready before the first touch.
class KLineTouchTest : public ChartViewFixture {
protected:
    // Replaces c, so a test may call it again for a fresh chart. With settings false the chart is
    // built here and not by the fixture, and therefore has to be sized and put into the window by
    // hand.
    std::shared_ptr<DataFxtComponent> loaded(int bars = 120, bool settings = true) {
        c = settings ? chart() : DataFxtComponent::make(cg::Rect(0, 0, 800, 600), hub, 20, 17, 30, 14, 14, false);
        if (!settings) {
            c->setFrame(cg::Rect(0, 0, 800, 600));
            window->addSubview(c);
        }
        // Both delegates are connected before the bars arrive, so nothing the load triggers can be
        // missed.
        c->myDelegate = host;
        c->myActionDelegate = pickers;
        c->showAnalyse(days(bars), quote(1, "600000"));
        loop.runUntilIdle();
        return c;
    }
    // Centre of the k-th visible column. That column shows bar m_LeftNum + k, so column 5 of a
    // window starting at 70 is bar 75.
    double colX(int k) const { return c->dPer * k + c->dPer / 2; }
    // One finger, one move: a distance of n columns shifts the window by n bars, to older ones
    // when moving right.
    void pan(double fromX, double toX, double y = 200) {
        ui::test::touch(TouchPhase::Began, {{fromX, y}});
        ui::test::touch(TouchPhase::Moved, {{toX, y}});
        ui::test::touch(TouchPhase::Ended, {{toX, y}});
    }
    // The first finger rests at x = 300 and only the second moves, so the arguments are the
    // distances between the fingers. A shrinking distance shows more bars, a growing one fewer.
    void pinch(double from, double to) {
        ui::test::touch(TouchPhase::Began, {{300, 200}, {300 + from, 200}});
        ui::test::touch(TouchPhase::Moved, {{300, 200}, {300 + to, 200}});
        ui::test::touch(TouchPhase::Ended, {{300, 200}, {300 + to, 200}});
    }
    std::shared_ptr<DataFxtComponent> c;
    std::shared_ptr<Host> host = std::make_shared<Host>();
    std::shared_ptr<Pickers> pickers = std::make_shared<Pickers>();
};

TEST_F(KLineTouchTest, PanningStopsAtTheNewestBarsAndAsksForOlderOnesOncePerGesture) {
    loaded();
    // 120 bars are loaded and 50 are shown, so the newest window starts at 120 − 50 = 70.
    ASSERT_EQ(c->m_LeftNum, 70);
    pan(colX(0), colX(49));   // older bars come in from the left
    // 49 columns to the right give 70 − 49 = 21, which still leaves older bars in hand, so none
    // are requested.
    EXPECT_EQ(c->m_LeftNum, 21);
    EXPECT_EQ(host->more, 0);

    ui::test::touch(TouchPhase::Began, {{colX(0), 200}});
    // From 21 another 49 columns would lead to −28.
    ui::test::touch(TouchPhase::Moved, {{colX(49), 200}});   // before index 1: ask once
    // These moves would be valid again on their own, but the gesture that asked for more neither
    // scrolls nor asks a second time.
    ui::test::touch(TouchPhase::Moved, {{colX(10), 200}});
    ui::test::touch(TouchPhase::Moved, {{colX(45), 200}});
    ui::test::touch(TouchPhase::Ended, {{colX(45), 200}});
    EXPECT_EQ(host->more, 1);
    EXPECT_EQ(c->m_LeftNum, 21);   // frozen for the rest of the pan

    // The first pan takes 21 back to 70; the second would reach 119 and is held at the end.
    pan(colX(49), colX(0));
    pan(colX(49), colX(0));
    EXPECT_EQ(c->m_LeftNum, 70);   // not past m_ReadNum − m_DrawNum
    EXPECT_EQ(c->cursor, 119);

    // Straying 70 points from the start, then coming back at the same column: back to the start.
    ui::test::touch(TouchPhase::Began, {{colX(10), 200}});
    ui::test::touch(TouchPhase::Moved, {{colX(17), 200}});
    EXPECT_EQ(c->m_LeftNum, 63);
    // 75 points below the start is past the limit of 70, and the window keeps its 63 for the
    // moment. The reset shows only on the next move, at the original height.
    ui::test::touch(TouchPhase::Moved, {{colX(17), 275}});
    EXPECT_EQ(c->m_LeftNum, 63);
    ui::test::touch(TouchPhase::Moved, {{colX(17), 200}});
    EXPECT_EQ(c->m_LeftNum, 70);
    ui::test::touch(TouchPhase::Ended, {{colX(17), 200}});

    // The window starting at 80 steps like any other start.
    loaded(200);
    pan(colX(10), colX(30));
    ASSERT_EQ(c->m_LeftNum, 130);
    pan(colX(0), colX(49));
    ASSERT_EQ(c->m_LeftNum, 81);
    pan(colX(0), colX(1));
    ASSERT_EQ(c->m_LeftNum, 80);
    pan(colX(0), colX(3));
    EXPECT_EQ(c->m_LeftNum, 77);
}

TEST_F(KLineTouchTest, ZoomStepsByTwentyBarsAndAsksForOlderBarsOnceNearTheOldest) {
    loaded();
    ui::test::touch(TouchPhase::Began, {{400, 590}});   // a touch in the date strip notes the window
    ui::test::touch(TouchPhase::Ended, {{400, 590}});
    ui::test::touch(TouchPhase::Began, {{300, 200}, {500, 200}});
    ui::test::touch(TouchPhase::Moved, {{300, 200}, {400, 200}});
    // While the fingers are down only the view is scaled; the number of bars changes on release,
    // when the transform returns to identity.
    EXPECT_EQ(c->drawView->transform(), cg::AffineTransform::makeScale(0.8, 0.8));   // the preview
    ui::test::touch(TouchPhase::Ended, {{300, 200}, {400, 200}});
    EXPECT_EQ(c->drawView->transform(), cg::AffineTransform());
    // The step is 20 bars whatever the pinch ratio: 50 becomes 70, and the window keeps the newest
    // bar by starting at 120 − 70 = 50.
    EXPECT_EQ(c->m_DrawNum, 70);
    EXPECT_EQ(c->m_LeftNum, 50);
    EXPECT_EQ(host->more, 0);
    pinch(200, 100);
    EXPECT_EQ(c->m_DrawNum, 90);
    // 90 bars start at 30, still above the limit of 20. The next step starts at 10 and makes the
    // request.
    EXPECT_EQ(host->more, 0);
    pinch(200, 100);
    EXPECT_EQ(c->m_DrawNum, 110);
    EXPECT_EQ(host->more, 1);   // the provisional first index reached 20 or less
    pinch(200, 100);
    EXPECT_EQ(c->m_DrawNum, 120);   // 130 wanted, 120 loaded
    EXPECT_EQ(host->more, 1);   // once per fresh load

    pinch(100, 110);   // less than 20 points: the caption goes back to the newest bar
    EXPECT_EQ(c->m_DrawNum, 120);
    EXPECT_EQ(c->cursor, 119);

    // A new load arms the request for older bars again and brings back the standard window.
    loaded();
    // The count is written directly, so calData has to bring the derived values into line before
    // the pinch.
    c->m_DrawNum = 30;
    c->calData();
    pinch(100, 200);
    EXPECT_EQ(c->m_DrawNum, 20);   // not 10
    // More bars than are loaded: the result is held to the 120 that exist.
    c->m_DrawNum = 150;
    pinch(200, 100);
    EXPECT_EQ(c->m_DrawNum, 120);
    loaded(200);
    // With 200 bars loaded the step from 150 would give 170, but the count stops at 160 and the
    // window starts at 200 − 160 = 40.
    c->m_DrawNum = 150;
    pinch(200, 100);
    EXPECT_EQ(c->m_DrawNum, 160);
    EXPECT_EQ(c->m_LeftNum, 40);   // the newest bars
}

TEST_F(KLineTouchTest, TapsShowMoveAndHideTheCrossHair) {
    loaded();
    ui::test::tapAt(cg::Point{colX(5), 150});
    ASSERT_TRUE(c->fxtCross->showFlag);
    EXPECT_EQ(c->cursor, 75);
    // The line snaps to the middle of the candle, which is not the touched point: the tap was at
    // half of dPer, the candle's middle is at half of m_dWidth. The height snaps to the close and
    // ignores the tap's y.
    EXPECT_FLOAT_EQ(c->fxtCross->xPos, c->m_dWidth / 2 + c->dPer * 5);
    EXPECT_FLOAT_EQ(c->fxtCross->yPos, c->getYPos(c->m_AnalyseData[75].closep, 1));
    EXPECT_EQ(c->lDate->text(), std::to_string(c->m_AnalyseData[75].date));
    // While the cross-hair shows, a drag moves it and not the window: column 9 gives bar 79 only
    // if the window still starts at 70.
    ui::test::drag(*c, cg::Point{colX(5), 150}, cg::Point{colX(9), 300}, 2);
    EXPECT_EQ(c->cursor, 79);
    EXPECT_FLOAT_EQ(c->fxtCross->yPos, c->getYPos(c->m_AnalyseData[79].closep, 1));
    EXPECT_TRUE(c->fxtCross->showFlag);
    // The next tap hides the cross-hair wherever it lands; the caption returns to the newest bar
    // and the date label fades out.
    ui::test::tapAt(cg::Point{colX(20), 150});
    EXPECT_FALSE(c->fxtCross->showFlag);
    EXPECT_EQ(c->cursor, 119);
    EXPECT_EQ(c->lDate->alpha(), 0);

    auto empty = chart();
    ui::test::tapAt(cg::Point{100, 150});
    EXPECT_FALSE(empty->fxtCross->showFlag);   // no bars: no cross-hair
}

TEST_F(KLineTouchTest, IndicatorPaneTapsCycleAndDoubleTapsOpenTheSettings) {
    loaded();
    c->zbIndex = 20;
    // Taken from the layout and not fixed, so the point stays inside the indicator pane. It is
    // used again for the second chart below.
    const cg::Point pane{300, c->zbRect.origin.y + 40};
    ui::test::tapAt(pane);
    // A single tap takes effect only after about 0.3 seconds, leaving time for a second one:
    // nothing yet at 0.29, switched at 0.31.
    loop.advance(0.29);
    EXPECT_EQ(c->zbIndex, 20);
    loop.advance(0.02);
    EXPECT_EQ(c->zbIndex, 0);   // SAR → MACD

    // The last argument is the tap count. A double tap arrives as a full touch with count 1
    // followed by one with count 2, and the first has already scheduled a switch.
    ui::test::touch(TouchPhase::Began, {pane}, 1);
    ui::test::touch(TouchPhase::Ended, {pane}, 1);
    ui::test::touch(TouchPhase::Began, {pane}, 2);
    ui::test::touch(TouchPhase::Ended, {pane}, 2);
    // Far beyond the waiting time, so a switch still pending would have shown by now.
    loop.advance(1);
    EXPECT_EQ(c->zbIndex, 0);   // the scheduled switch was cancelled
    EXPECT_FALSE(c->dataZbView->isHide);
    EXPECT_EQ(c->dataZbView->titleLabel->text(), "MACD参数调整");
    c->dataZbView->closeClick();

    // The same gesture near the top of the price pane opens the averages' settings, type 22. The
    // panel is closed after each check so that it cannot catch the next touch.
    ui::test::touch(TouchPhase::Began, {{300, 25}}, 2);
    ui::test::touch(TouchPhase::Ended, {{300, 25}}, 2);
    EXPECT_EQ(c->dataZbView->m_nZbType, 22);
    EXPECT_EQ(c->dataZbView->titleLabel->text(), "均线参数调整");
    c->dataZbView->closeClick();

    // Close to the right edge a double tap asks the host for the minute chart and opens no panel.
    ui::test::touch(TouchPhase::Began, {{770, 200}}, 2);
    ui::test::touch(TouchPhase::Ended, {{770, 200}}, 2);
    EXPECT_EQ(host->toMinutes, 1);

    loaded(120, false);   // without settings a double tap is two taps
    c->zbIndex = 3;
    ui::test::touch(TouchPhase::Began, {pane}, 1);
    ui::test::touch(TouchPhase::Ended, {pane}, 1);
    ui::test::touch(TouchPhase::Began, {pane}, 2);
    ui::test::touch(TouchPhase::Ended, {pane}, 2);
    loop.advance(1);
    // Two steps, 3 to 4 to 5: each of the two taps counts.
    EXPECT_EQ(c->zbIndex, 5);
}

TEST_F(KLineTouchTest, ChoiceButtonsAskThePickerServiceAndOnlyChangesReload) {
    loaded();
    ui::test::tap(*c->periodButton);
    ASSERT_EQ(pickers->asks.size(), 1u);
    EXPECT_EQ(pickers->asks[0].title, "周期选择");
    EXPECT_EQ(pickers->asks[0].tag, 2);
    // The sheet opens on the row already in use, which is why confirming it without a choice below
    // reloads nothing.
    EXPECT_EQ(pickers->asks[0].selrow, 4);
    EXPECT_EQ(pickers->asks[0].arrow, 2);
    c->OnActionOk(2);   // Done without scrolling
    EXPECT_EQ(host->reloads, 0);
    ui::PickerView picker;
    // The tag tells the chart which list a picker shows: 1 for indicators, 2 for periods, 3 for
    // price adjustment.
    picker.setTag(2);
    EXPECT_EQ(c->numberOfRows(picker, 0), 7);
    EXPECT_EQ(c->titleForRow(picker, 5, 0), "周线");
    // Selecting a row only notes it; the change and the reload follow with OnActionOk.
    c->didSelectRow(picker, 0, 0);
    c->OnActionOk(2);
    EXPECT_EQ(host->reloads, 1);
    EXPECT_EQ(c->periodIndex, 0);
    // The old bars belong to the former period, so they are dropped at once and the chart stays
    // empty until new ones arrive.
    EXPECT_EQ(c->m_ReadNum, 0);

    ui::test::tap(*c->fqButton);
    EXPECT_EQ(pickers->asks.back().title, "复权选择");
    EXPECT_EQ(pickers->asks.back().arrow, 1);
    picker.setTag(3);
    c->didSelectRow(picker, 1, 0);
    c->OnActionOk(3);
    EXPECT_EQ(host->reloads, 2);
    EXPECT_EQ(ui::test::topAlert(), nullptr);   // forward adjustment: no warning
    // Backward adjustment reloads like the forward one but also raises an alert, which has to be
    // answered before the next button can be tapped.
    c->didSelectRow(picker, 2, 0);
    c->OnActionOk(3);
    EXPECT_EQ(host->reloads, 3);
    ASSERT_NE(ui::test::topAlert(), nullptr);
    EXPECT_EQ(ui::test::topAlert()->message(), DataFxtComponent::kBackwardAlert);
    EXPECT_EQ(c->fqButton->currentTitle(), "后复权");
    ui::test::answer(0);

    ui::test::tap(*c->zbButton);
    EXPECT_EQ(pickers->asks.back().title, "指标选择");
    picker.setTag(1);
    // 21 rows, indices 0 to 20, the same range through which the pane taps cycle.
    EXPECT_EQ(c->numberOfRows(picker, 0), 21);
    c->didSelectRow(picker, 9, 0);
    c->OnActionOk(1);
    EXPECT_EQ(c->zbIndex, 9);
    c->OnActionOk(7);   // unknown tag
    // Still 3: neither the new indicator, computed from bars already present, nor the unknown tag
    // causes a reload.
    EXPECT_EQ(host->reloads, 3);
}

TEST_F(KLineTouchTest, SettingsPanelDefaultsStepperAndChecksOnApply) {
    loaded();
    auto& panel = *c->dataZbView;
    c->openSettings(0);
    loop.runUntilIdle();
    ui::test::tap(*panel.defaultBtn);
    // All four fields are compared, including the fourth, which MACD does not use and which must
    // be 0.
    EXPECT_EQ(panel.zbText[0]->text() + "," + panel.zbText[1]->text() + "," + panel.zbText[2]->text() + "," +
                  panel.zbText[3]->text(),
              "12,26,9,0");
    panel.showZbLabelName(20);
    ui::test::tap(*panel.defaultBtn);
    EXPECT_EQ(panel.zbText[3]->text(), "20");
    EXPECT_EQ(panel.zbText[1]->text(), "2");

    c->openSettings(0);
    // The stepper stops at its limits: 80 does not go up and 2 does not go down.
    panel.zbText[0]->setText("80");
    ui::test::tap(*panel.zbSpin[0]->upButton);
    EXPECT_EQ(panel.zbText[0]->text(), "80");
    panel.zbText[0]->setText("2");
    ui::test::tap(*panel.zbSpin[0]->downButton);
    EXPECT_EQ(panel.zbText[0]->text(), "2");

    panel.showZbLabelName(15);
    EXPECT_EQ(panel.zbLabel[0]->text(), "天数");
    EXPECT_TRUE(panel.zbSpin[1]->isHidden());
    // A caption can be set on a row whose stepper is hidden, so text and visibility are checked
    // separately.
    panel.showZbLabelName(8);
    EXPECT_EQ(panel.zbLabel[3]->text(), "移动平均(日)");
    EXPECT_TRUE(panel.zbSpin[3]->isHidden());
    // An index beyond the list still gives a usable panel, with the CR title and the fourth row
    // visible.
    panel.showZbLabelName(30);
    EXPECT_EQ(panel.titleLabel->text(), "CR参数调整");
    EXPECT_FALSE(panel.zbSpin[3]->isHidden());

    // Apply refuses an empty or out-of-range row, naming the first one.
    record(0, {12, 26, 9, 0}, 99, 1);
    c->openSettings(0);
    // Two rows are invalid at once, one empty and one 0. The message must name only the first,
    // which also receives the focus.
    panel.zbText[1]->setText("");
    panel.zbText[2]->setText("0");
    ui::test::tap(*panel.OKBtn);
    ASSERT_NE(ui::test::topAlert(), nullptr);
    EXPECT_EQ(ui::test::topAlert()->message(), "MACD参数调整中\r\"慢线移动平均(日)\"参数\r输入非法!");
    ui::test::answer(0);
    EXPECT_TRUE(panel.zbText[1]->isFirstResponder());
    EXPECT_FALSE(panel.isHide);
    // A refused apply writes nothing: the record keeps 26 and the panel stays open for correction.
    EXPECT_EQ(hub->clientinfos->zbxxs->getZbmxfromZbType(0)->nParam2, 26);

    // Hidden rows still pass their values; the record takes them and the indicator is recomputed.
    panel.zbText[1]->setText("30");
    panel.zbText[2]->setText("7");
    ui::test::tap(*panel.OKBtn);
    EXPECT_TRUE(panel.isHide);
    const auto r = hub->clientinfos->zbxxs->getZbmxfromZbType(0);
    EXPECT_EQ(r->nParam2, 30);
    EXPECT_EQ(r->nParam3, 7);
    EXPECT_EQ(r->nParam4, 0);
}

TEST_F(KLineTouchTest, HistoryPopoverAsksForTheDayAndSwipesStopAtTheEnds) {
    auto none = chart();
    none->hisClickAction();   // no bar: nothing to show
    EXPECT_TRUE(quotes->requests().empty());

    loaded(5);
    // The request uses the date under the cursor, so the cursor is set explicitly to the last of
    // the five bars.
    c->cursor = 4;
    ui::test::tap(*c->hisDetailButton);
    loop.runUntilIdle();
    ASSERT_EQ(quotes->requests().size(), 1u);
    // A reference into the list of requests, read here before the later swipes add more to it.
    const auto& r = quotes->requests()[0];
    EXPECT_EQ(r.reqID, 11);
    EXPECT_EQ(r.reqNo, 4613);
    EXPECT_EQ(r.port, 3005);
    // The expected body is built by the same function with the code, the market and the date of
    // bar 4, so the check is about the arguments and not the format.
    EXPECT_EQ(r.body, EGetData::getHisMinuteDataReq("600000", 1, c->m_AnalyseData[4].date));
    std::vector<Minute_Unit> day(3);
    for (auto& p : day) p.now = p.average = 10, p.minute = 571;
    // The answer supplies the status, the previous close and the three minute points; all three
    // must reach the pop-over's view.
    quotes->answerNext({{"RESULTSTAT", ns::Value(1)}, {"pclose", ns::Value("10.00")},
                        {"ZST", ns::Value(boxedList(std::move(day)))}});
    loop.runUntilIdle();
    EXPECT_EQ(c->showHisZst->aViewController->title(), "测试(600000) " + std::to_string(c->m_AnalyseData[4].date));
    EXPECT_EQ(c->showHisZst->hisZstView->m_MinuteData.size(), 3u);

    // Direction 2 goes to newer days and 1 to older ones. At the last bar the step is refused.
    c->dealTheDirection(2);   // already the last bar
    EXPECT_EQ(c->cursor, 4);
    // Five steps back from 4 pass 3 and 2 and stop at 1, where the remaining two have no effect.
    for (int i = 0; i < 5; ++i) c->dealTheDirection(1);
    EXPECT_EQ(c->cursor, 1);   // never back to the first bar
    // The opening request plus three real steps; refused steps send nothing. Only the first
    // request was answered, so stepping does not wait for replies.
    EXPECT_EQ(quotes->requests().size(), 4u);
    EXPECT_EQ(quotes->requests().back().body, EGetData::getHisMinuteDataReq("600000", 1, c->m_AnalyseData[1].date));
}

}  // namespace
