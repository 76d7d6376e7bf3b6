// The minute chart: the live merge per market, repairs and scales, value and axis texts, the time
// axes of the six market layouts, what it draws and how it answers touches.
#include <climits>
#include <cmath>

#include "Classes/Chart/Views/CrossView.h"
#include "Classes/Chart/Views/DataZstComponent.h"
#include "Classes/Tools/ScreenSession.h"
#include "platform/testkit/UiHarness.h"
#include "tests/Classes/Chart/Views/ChartViewFixture.h"

namespace {

using charttest::ChartViewFixture;

// Keeps the reported directions in order, so a test sees both which way a swipe went and how often
// it was reported: 1 for a finger moving right, 2 for one moving left.
struct SlideRecorder : tradeSlideDelegate {
    std::vector<int> directions;
    void dealTheDirection(int d) override { directions.push_back(d); }
};

class MinuteChartTest : public ChartViewFixture {
protected:
    std::shared_ptr<DataZstComponent> minuteChart(double width = 600, double height = 400) {
        // The chart goes into the window because touches and the drawing loop reach views through
        // it.
        auto c = DataZstComponent::make(cg::Rect(0, 0, width, height), hub);
        window->addSubview(c);
        return c;
    }
    // Minutes count from midnight, so the default 571 is 09:31, the first minute after the
    // opening. Price and average are equal and each point trades 100, which keeps the expected
    // sums easy to follow.
    static std::vector<Minute_Unit> points(int count, int first = 571, float price = 10) {
        std::vector<Minute_Unit> out(count);
        for (int i = 0; i < count; ++i) {
            out[i].minute = static_cast<int16_t>(first + i);
            out[i].now = out[i].average = price;
            out[i].nowvol = 100;
        }
        return out;
    }
};

TEST_F(MinuteChartTest, QuotesUpdateAppendOrAreRefusedByHowFarAheadTheyAre) {
    auto c = minuteChart();
    SinHqInfo q = quote(1, "600000");
    q.nowP = 10.2f;
    q.volume = 1000;
    q.amount = 1e6f;
    EXPECT_TRUE(c->refreshMinute(q, 9, 35));   // an empty day: nothing
    EXPECT_TRUE(c->m_MinuteData.empty());

    c->showMinute(points(5), quote(1, "600000"));
    // A time's slot is its distance from 09:30 plus one: 09:34 gives 574 − 570 + 1 = 5. A slot
    // equal to the number of points updates the last one, the next slot appends.
    EXPECT_TRUE(c->refreshMinute(q, 9, 34));   // slot 5 = count: the last point
    ASSERT_EQ(c->m_MinuteData.size(), 5u);
    EXPECT_EQ(c->m_MinuteData.back().minute, 575);
    EXPECT_FLOAT_EQ(c->m_MinuteData.back().now, 10.2f);
    // The quote carries the day's total volume, so the last point gets what the four points before
    // it leave: 1000 − 4 × 100 = 600.
    EXPECT_EQ(c->m_MinuteData.back().nowvol, 1000 - 400);
    // Volume counts in hundreds of shares, hence the factor 100: 1000000 / 100000 = 10 per share.
    EXPECT_FLOAT_EQ(c->m_MinuteData.back().average, 1e6f / (1000 * 100));
    EXPECT_TRUE(c->refreshMinute(q, 9, 35));   // slot 6: a new point
    ASSERT_EQ(c->m_MinuteData.size(), 6u);
    EXPECT_EQ(c->m_MinuteData.back().minute, 575);   // the slot's minute − 1
    // 09:38 is slot 9 against six points. Appending it would leave a hole in the day, so the call
    // returns false and the data stays as it was.
    EXPECT_FALSE(c->refreshMinute(q, 9, 38));   // two slots ahead on the mainland
    EXPECT_EQ(c->m_MinuteData.size(), 6u);

    // A delayed Hong Kong quote 16 slots ahead is the next slot once 15 are taken off.
    auto hk = minuteChart();
    hk->showMinute(points(10), quote(31, "00700", 320));
    SinHqInfo h = quote(31, "00700", 320);
    h.nowP = 321;
    h.volume = 5000;
    h.amount = 1.6e6f;
    // 595 − 570 + 1 = 26, less the 15 minutes of delay, is 11: the slot right after the ten points
    // held.
    EXPECT_TRUE(hk->refreshMinute(h, 9, 55));   // slot 26 = 10 + 16
    EXPECT_EQ(hk->m_MinuteData.size(), 11u);
    hub->clientinfos->m_brealggflag = true;
    EXPECT_FALSE(hk->refreshMinute(h, 9, 57));

    // An index whose second line has no value repeats the previous average.
    auto idx = minuteChart();
    idx->showMinute(points(3, 571, 3000), quote(1, "999999", 3000, true));
    SinHqInfo iq = quote(1, "999999", 3000, true);
    iq.nowP = 3001;
    iq.amount = 1e9f;
    // 09:33 is slot 4 against three points, so the quote becomes row 3 and row 2 is the previous
    // point its average is taken from.
    idx->refreshMinute(iq, 9, 33);
    EXPECT_FLOAT_EQ(idx->m_MinuteData.back().average, idx->m_MinuteData[2].average);
}

TEST_F(MinuteChartTest, FlatDaysGetTheMinimumRangeAndMissingValuesAreRepaired) {
    struct Case {
        const char* what;
        int setcode;
        bool index;
        int decimals;
        float close, half;
    };
    // A day without movement has a range of zero, which would leave nothing to scale by, so the
    // range is widened around the close. The half-width follows the market and, on the mainland,
    // the decimals: 0.02 with two, 0.002 with three, and 2 for an index. Hong Kong keeps 0.02
    // despite three decimals.
    const Case cases[] = {
        {"mainland stock", 1, false, 2, 10, 0.02f},
        {"mainland stock with three decimals", 1, false, 3, 2.456f, 0.002f},
        {"index", 1, true, 2, 3000, 2},
        {"Hong Kong stock", 31, false, 3, 320, 0.02f},
    };
    for (const Case& k : cases) {
        auto c = minuteChart();
        SinHqInfo q = quote(k.setcode, "X", k.close, k.index);
        q.dataPre = k.decimals;
        // The quote's high and low also enter the range, so they are set to the close to keep the
        // day flat.
        q.maxP = q.minP = k.close;
        c->showMinute(points(30, 571, k.close), q);
        EXPECT_NEAR(c->m_dMaxPrice, k.close + k.half, 1e-4 * k.close) << k.what;
        EXPECT_NEAR(c->m_dMinPrice, k.close - k.half, 1e-4 * k.close) << k.what;
        c->removeFromSuperview();
    }
    auto c = minuteChart();
    auto day = points(4);
    // The first point has no predecessor to repeat, so it falls back on the close of 10; later
    // gaps copy the point before them.
    day[0].now = 0;       // drawn at the previous close
    day[2].now = 0;       // repeats the previous point
    day[3].average = 50;  // far from the close: the previous average
    day[1].nowvol = 1000;
    SinHqInfo q = quote(1, "600000");
    q.minP = 0;   // no trade yet: says nothing about the range
    c->showMinute(day, q);
    EXPECT_FLOAT_EQ(c->m_MinuteData[0].now, 10);
    EXPECT_FLOAT_EQ(c->m_MinuteData[2].now, c->m_MinuteData[1].now);
    EXPECT_FLOAT_EQ(c->m_MinuteData[3].average, c->m_MinuteData[2].average);
    // With the low of 0 ignored, the day is flat at 10 and gets the minimum range: 10 − 0.02 =
    // 9.98. Taken at its word, the 0 would squeeze the price line against the top.
    EXPECT_NEAR(c->m_dMinPrice, 9.98, 1e-4);
    // The volume scale leaves a tenth of headroom over the largest bar: 1000 × 1.1 = 1100.
    EXPECT_EQ(c->m_dMaxVol, 1100);

    auto idx = minuteChart();
    auto ip = points(3, 571, 3000);
    ip[1].nowvol = 50000;
    idx->showMinute(ip, quote(1, "999999", 3000, true));
    // The same headroom applies to an index, 50000 × 1.1 = 55000, but its scale is then divided by
    // 100.
    EXPECT_EQ(idx->m_dMaxVol, 55000 / 100);
}

TEST_F(MinuteChartTest, ValueLabelsByMarketClass) {
    struct Case {
        const char* what;
        int setcode;
        const char* code;
        bool index;
        int nowvol;
        const char* volTitle;
        const char* lVol;
        const char* ccl;   // null: hidden
    };
    // The same kind of number is written differently by market: a mainland stock's 123456 becomes
    // whole ten-thousands, a futures index keeps one decimal, Hong Kong's 12345 stays in full, and
    // a mainland index is multiplied by 100, so 2000 reads 200000.
    const Case cases[] = {
        {"mainland stock", 1, "600000", false, 123456, "成交量 ", "12万", nullptr},
        {"mainland index", 1, "999999", true, 2000, "成交额 ", "200000", nullptr},
        {"delayed Hong Kong stock", 31, "00700", false, 12345, "成交量 ", "12345", "延迟至少15分钟"},
        {"futures", 47, "IF2606", false, 5000, "成交量 ", "5000", "持仓量 "},
        {"futures index", 47, "IF300", true, 500000, "成交量 ", "50.0万", nullptr},
    };
    for (const Case& k : cases) {
        auto c = minuteChart();
        auto day = points(3, 571, 10);
        day[2].nowvol = k.nowvol;
        day[2].activeCapital = 234567;
        c->showMinute(day, quote(k.setcode, k.code, 10, k.index));
        // A missing title view counts as an empty text, so the row fails with its name instead of
        // ending the run on a null pointer.
        EXPECT_EQ(c->viewWithTag(1) ? static_cast<ui::Label*>(c->viewWithTag(1))->text() : "", k.volTitle) << k.what;
        EXPECT_EQ(c->lVol->text(), k.lVol) << k.what;
        if (k.ccl) {
            EXPECT_EQ(c->CCLLabel->text(), k.ccl) << k.what;
            EXPECT_EQ(c->CCLLabel->alpha(), 1) << k.what;
        } else {
            // Hidden means alpha 0; the label's text is not looked at, as it may hold anything
            // while it can't be seen.
            EXPECT_EQ(c->CCLLabel->alpha(), 0) << k.what;
        }
        c->removeFromSuperview();
    }
    auto c = minuteChart();
    c->showMinute(points(3), quote(47, "IF2606"));
    c->m_MinuteData[2].activeCapital = 234567;
    // calIt is called by hand because the field was changed behind the chart's back. The last
    // point's minute, 571 + 2 = 573, is the 09:33 in the time label.
    c->calIt();
    EXPECT_EQ(c->CCLValue->text(), "23万");
    EXPECT_EQ(c->lTime->text(), "09:33");
}

TEST_F(MinuteChartTest, TimeAxesOfTheMarketLayouts) {
    struct Case {
        const char* what;
        int setcode;
        const char* code;
        double width;
        std::vector<std::string> texts;   // tags 100..107
    };
    // Unused labels must be empty, so the rows list eight texts. On a narrow chart some inner
    // labels are blanked in place rather than moved up, which is why gaps appear between the
    // remaining times.
    const Case cases[] = {
        {"mainland", 1, "600000", 600, {"09:30", "10:30", "13:00", "14:00", "15:00", "", "", ""}},
        {"Hong Kong", 31, "00700", 600, {"09:30", "10:30", "11:30", "13:00", "14:00", "15:00", "", ""}},
        {"Hong Kong, narrow", 31, "00700", 340, {"09:30", "", "11:30", "", "14:00", "15:00", "", ""}},
        {"index futures (47)", 47, "IF2606", 600, {"09:45", "10:30", "13:00", "14:00", "15:00", "", "", ""}},
        {"commodity day sessions", 30, "AU2606", 600, {"09:00", "10:00", "10:30", "13:30", "14:30", "", "", ""}},
        {"commodity day sessions, narrow", 29, "M2609", 300, {"09:00", "", "10:30", "13:30", "14:30", "", "", ""}},
    };
    for (const Case& k : cases) {
        auto c = minuteChart(k.width, 400);
        c->showMinute(points(10), quote(k.setcode, k.code));
        std::vector<std::string> texts;
        for (int i = 0; i < 8; ++i) texts.push_back(c->timeLabels[i]->text());
        EXPECT_EQ(texts, k.texts) << k.what;
        c->removeFromSuperview();
    }
    // The night-session layouts, with a table of their own.
    auto night = std::make_shared<Timecfgmx>();
    night->theSetcode = 28;
    night->pzdm = "CU";
    night->secNum = 4;
    night->allMinNum = 555;
    night->timeArray = std::make_shared<std::vector<std::string>>(
        std::vector<std::string>{"1260", "1560", "540", "615", "630", "690", "810", "900"});
    hub->clientinfos->timecfginfos->timecfgs->push_back(night);
    auto c = minuteChart();
    c->showMinute(points(10, 1261), quote(28, "CU2607"));
    std::vector<std::string> texts;
    for (int i = 0; i < 8; ++i) texts.push_back(c->timeLabels[i]->text());
    EXPECT_EQ(texts, (std::vector<std::string>{"21:00", "23:00", "00:00", "01:30", "09:00", "10:00", "13:30", "14:30"}));
}

TEST_F(MinuteChartTest, DrawingScalesAndWhatIsLeftOut) {
    auto c = minuteChart();
    auto day = points(5);
    for (auto& p : day) p.nowvol = 0;
    c->showMinute(day, quote(47, "IF300", 3600, true));
    // Drawing happens in the loop, so it has to run before there is a recording to read.
    loop.runUntilIdle();
    const cg::Recording* r = ui::test::recordingOf(*c);
    ASSERT_NE(r, nullptr);
    int averages = 0, prices = 0, interest = 0;
    const cg::Color junxian = screen::color(hub, &tagEMBCLRCFG::HQ_JUNXIANCOLOR).cgColor();
    // The strokes carry no names, so they are told apart by colour and width. The limit y < 300
    // keeps strokes of the average's colour in the lower part of the view out of the count.
    for (const auto* s : r->strokes()) {
        if (s->color == screen::color(hub, &tagEMBCLRCFG::HQ_NOWLINECOLOR).cgColor() && s->width == 2) ++prices;
        if (s->color == junxian && s->width == 1 && s->path.points()[0].y < 300) ++averages;
        if (s->color == screen::color(hub, &tagEMBCLRCFG::HQ_CCLCOLOR).cgColor()) ++interest;
    }
    // Five points are joined by four segments, each stroked on its own.
    EXPECT_EQ(prices, 4);
    EXPECT_EQ(averages, 0);   // "IF300" has no average line
    EXPECT_EQ(interest, 0);   // an index never shows open interest
    // Equal top and bottom: the price at the previous close line; no volume: bars at the bottom.
    c->m_dMaxPrice = c->m_dMinPrice = 10;
    EXPECT_FLOAT_EQ(c->getYFromValue(10, 1), c->titleHeight + 2 * c->perSecHeight);
    c->m_dMaxVol = 0;
    EXPECT_FLOAT_EQ(c->getYFromValue(0, 0), 2 * c->titleHeight + 6 * c->perSecHeight - 1);
    c->m_dMaxCCL = c->m_dMinCCL = 5;
    EXPECT_FLOAT_EQ(c->getCCLYFromValue(5), 2 * c->titleHeight + 6 * c->perSecHeight - 1);
}

TEST_F(MinuteChartTest, DaysWithoutSenseDrawWhatIsValid) {
    // Each field is pushed to where arithmetic breaks: negative and zero prices, minutes running
    // backwards, and volumes at the largest 32-bit value, where adding two of them or a tenth of
    // headroom no longer fits in 32 bits.
    auto extreme = points(300);
    for (int i = 0; i < 300; ++i) {
        extreme[i].now = i % 3 ? -5.0f : 0.0f;
        extreme[i].average = -1;
        extreme[i].nowvol = INT32_MAX;
        extreme[i].activeCapital = UINT32_MAX;
        extreme[i].minute = static_cast<int16_t>(900 - i);
    }
    const std::vector<Minute_Unit> cases[] = {{}, points(1), points(5000), extreme};
    for (const auto& day : cases) {
        for (int setcode : {1, 47}) {
            auto c = minuteChart();
            // Only the extreme day has 300 points, so its size marks it out for a previous close
            // of 0, which leaves the repairs no sound price to fall back on.
            SinHqInfo q = quote(setcode, setcode == 1 ? "600000" : "IF2606", day.size() == 300 ? 0 : 10);
            c->showMinute(day, q);
            loop.runUntilIdle();
            EXPECT_TRUE(std::isfinite(c->m_dMaxPrice) && std::isfinite(c->m_dMinPrice)) << day.size();
            EXPECT_GE(c->m_dMaxVol, 0);
            // 3e9 is above the largest 32-bit signed integer, 2147483647, so this total can't be
            // held in one. The refresh also runs on the empty day, and its result is left open:
            // what counts is that the chart can be drawn afterwards.
            q.volume = 3e9f;
            c->refreshMinute(q, 15, 0);
            loop.runUntilIdle();
            c->removeFromSuperview();
        }
    }
}

TEST_F(MinuteChartTest, TapsShowTheCrossHairAndSwipesReportOnce) {
    auto c = minuteChart();
    auto slides = std::make_shared<SlideRecorder>();
    c->myslideDelegate = slides;
    c->showMinute(points(240), quote(1, "600000"));
    loop.runUntilIdle();
    ui::test::tapAt(cg::Point{2, 100});   // at x ≤ 3: no cross-hair
    EXPECT_FALSE(c->zstCross->showFlag);
    ui::test::tapAt(cg::Point{600 - 55, 100});
    EXPECT_FALSE(c->zstCross->showFlag);
    ui::test::tapAt(cg::Point{100, 100});
    EXPECT_TRUE(c->zstCross->showFlag);
    // The drawing spans x 3 to 545, a width of 542. At x 100 that is 97 × 240 / 542 = 42.95, cut
    // to point 42, so the label shows minute 613, or 10:13.
    EXPECT_EQ(c->lTime->text(), DataZstComponent::getTimeFromMinute(571 + static_cast<int>(97 * 240 / 542.0)));
    // While the cross-hair is shown a drag moves it and is not taken for a swipe, so no direction
    // is recorded here. It has to be hidden again before the swipes below.
    ui::test::drag(*c, cg::Point{100, 100}, cg::Point{590, 100});   // held inside [3, W − 55]
    EXPECT_EQ(c->zstCross->xPos, 545);
    ui::test::tapAt(cg::Point{100, 100});
    EXPECT_FALSE(c->zstCross->showFlag);

    ui::test::drag(*c, cg::Point{10, 100}, cg::Point{211, 100}, 1);
    ui::test::drag(*c, cg::Point{211, 100}, cg::Point{500, 100}, 1);   // the day has not been answered
    EXPECT_EQ(slides->directions, std::vector<int>{1});
    // Clearing slideFlag stands for the owner's answer to the first swipe; until then the chart
    // stays silent, as the second drag showed.
    c->slideFlag = false;
    ui::test::touch(ui::TouchPhase::Began, {{400, 100}});
    ui::test::touch(ui::TouchPhase::Moved, {{190, 100}});
    // The move to 190 has already reported direction 2. Going on to 50 with the finger still down
    // must add nothing, or one long swipe would skip several days.
    ui::test::touch(ui::TouchPhase::Moved, {{50, 100}});   // a second swipe in the same touch
    ui::test::touch(ui::TouchPhase::Ended, {{50, 100}});
    EXPECT_EQ(slides->directions, (std::vector<int>{1, 2}));
}

}  // namespace
