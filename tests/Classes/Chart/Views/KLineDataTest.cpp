// The K-line chart's data window: pages, window and bar geometry, the live merge per period and
// market, the averages and the pane scales, and answers that hold nothing sensible.
#include <climits>
#include <cmath>

#include "tests/Classes/Chart/Views/ChartViewFixture.h"

namespace {

using charttest::ChartViewFixture;

class KLineDataTest : public ChartViewFixture {};

// Follows the window through its three sources: a fresh page, an older page put in front, and a
// chart wide enough to reach the largest bar slot.
TEST_F(KLineDataTest, FreshPagesSetTheWindowAndOlderPagesKeepTheBarsOnScreen) {
    auto c = chart();
    const float drawWidth = c->drawWidth;
    // 58 of the 800 points are not drawn on. The slot widths below are fractions of this value, so
    // the test stops if it is wrong.
    ASSERT_FLOAT_EQ(drawWidth, 800 - 58);

    c->showAnalyse(days(30), quote(1, "600000"));
    EXPECT_EQ(c->m_ReadNum, 30);
    EXPECT_EQ(c->m_DrawNum, 30);
    EXPECT_EQ(c->m_LeftNum, 0);
    EXPECT_EQ(c->cursor, 29);
    EXPECT_FLOAT_EQ(c->dPer, drawWidth / 30);

    // A count of 0 marks the next answer as a fresh page, which sets the window anew.
    c->m_ReadNum = 0;
    c->showAnalyse(days(10), quote(1, "600000"));
    EXPECT_FLOAT_EQ(c->dPer, drawWidth / 20);   // fewer than 20 bars keep the slot of 20

    c->m_ReadNum = 0;
    const auto page = days(120);
    c->showAnalyse(page, quote(1, "600000"));
    // Of 120 bars the last 50 are shown, so the window starts at 70 and the cursor is on the
    // newest, 119.
    EXPECT_EQ(c->m_LeftNum, 70);
    EXPECT_EQ(c->m_DrawNum, 50);
    EXPECT_EQ(c->cursor, 119);
    const int firstShownDate = c->m_AnalyseData[70].date;
    // The older page goes in front, so each loaded bar moves up by 120: the window's first bar
    // goes from 70 to 190 and must still have the same date.
    c->updateKLine(days(120, 99));
    EXPECT_EQ(c->m_ReadNum, 240);
    EXPECT_EQ(c->m_LeftNum, 190);
    EXPECT_EQ(c->m_AnalyseData[190].date, firstShownDate);
    // Indicator rows run parallel to the bars, so after the shift they may be absent or complete
    // but not left at the old count.
    EXPECT_TRUE(c->m_ZbData.empty() || c->m_ZbData.size() == 240u);

    auto wide = chart(2000, 600);
    wide->showAnalyse(days(10), quote(1, "600000"));
    // (2000 - 58) / 20 would be 97.1, but a slot stops at 54, of which 55% is the body and 45% the
    // gap.
    EXPECT_FLOAT_EQ(wide->dPer, 54);
    EXPECT_FLOAT_EQ(wide->m_dWidth, 29.7f);
    EXPECT_FLOAT_EQ(wide->m_dDistance, 24.3f);
}

// The count stays at 60 while the bars are gone, so code that draws or scales must look at the
// bars themselves and not rely on m_ReadNum.
TEST_F(KLineDataTest, AReplacementPageWithoutBarsKeepsTheCountAndScalesFallToZero) {
    auto c = chart();
    c->showAnalyse(days(60), quote(1, "600000"));
    c->showAnalyse({}, quote(1, "600000"));   // m_ReadNum was not reset: a replacement page
    EXPECT_EQ(c->m_ReadNum, 60);
    EXPECT_TRUE(c->m_AnalyseData.empty());
    EXPECT_EQ(c->m_MaxPrice, 0);
    EXPECT_EQ(c->m_MaxVol, 0);
    EXPECT_EQ(c->m_PricePerUnit, 0);
    loop.runUntilIdle();   // a paint over the mismatch reads nothing past the bars
}

TEST_F(KLineDataTest, MovingAndVolumeAveragesAndPadding) {
    auto c = chart();
    // maFive holds the average of the first parameter whatever its length, here 20. The record has
    // to be set before showAnalyse, which reads it.
    record(22, {20, 10, 5, 0});
    auto bars = days(12);
    c->showAnalyse(bars, quote(1, "600000"));
    // Period 20 on 12 bars is cut to 11.
    for (int i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(c->m_AnalyseData[i].maFive, 0.00001f) << i;
    float sum = 0;
    for (int i = 0; i <= 10; ++i) sum += bars[i].closep;
    EXPECT_FLOAT_EQ(c->m_AnalyseData[10].maFive, sum / 11);

    c->calVol();
    double ten = 0;
    for (int i = 0; i < 10; ++i) ten += bars[i].volumn;
    EXPECT_NEAR(c->m_ZbData[9].vol_Ten, ten / 10, 0.01);
    // Before ten bars exist, the volume average is the bar's own volume.
    EXPECT_FLOAT_EQ(c->m_ZbData[8].vol_Ten, static_cast<float>(bars[8].volumn));

    // Lowest low 10.00 and highest high 10.50 with no average counted: pad 0.0015.
    record(22, {50, 50, 50, 0});
    std::vector<Analyse_Unit> flat(3);
    for (auto& b : flat) b.openp = b.closep = b.lowp = 10.0f, b.highp = 10.2f, b.volumn = 1000;
    flat[1].highp = 10.5f;
    c->m_ReadNum = 0;
    c->showAnalyse(flat, quote(1, "600000"));
    // 10.5 × 1.0015 is 10.51575 and 10 × 0.9985 is 9.985. The highest bar is the second, hence
    // index 1, and the volume of 1000 scales to 1010.
    EXPECT_FLOAT_EQ(c->m_MaxPrice, 10.51575f);
    EXPECT_FLOAT_EQ(c->m_MinPrice, 9.985f);
    EXPECT_EQ(c->m_MaxIndex, 1);
    EXPECT_EQ(c->m_MaxVol, 1010);
}

// One market's quote totals and the amount and volume the day bar must hold after the merge.
struct DayMerge {
    const char* what;
    int setcode;
    bool index;
    float amount, volume;
    int volInstock;
    float wantAmount;
    int wantVolumn;
};

// The units differ by market: a mainland stock's 1234 hands become 123400 shares, a Hong Kong
// stock's 123456 is divided by 100 and cut to 1234, and the Hong Kong index has its amount divided
// by a million and its volume by ten thousand.
TEST_F(KLineDataTest, DayBarsTakeTheQuoteInTheMarketsUnits) {
    const DayMerge cases[] = {
        {"mainland stock: volume in hands", 1, false, 5e6f, 1234, 0, 5e6f, 123400},
        {"mainland index", 1, true, 5e6f, 1234, 0, 5e6f, 1234},
        {"Hong Kong index 27", 27, true, 5e9f, 1e6f, 0, 5000, 100},
        {"Hong Kong stock", 31, false, 5e6f, 123456, 0, 5e6f, 1234},
        {"futures: open interest replaces the amount", 47, false, 5e6f, 321, 88000, 88000, 321},
        {"other market", 60, false, 5e6f, 321, 0, 5e6f, 321},
    };
    for (const DayMerge& m : cases) {
        auto c = chart();
        auto bars = days(5);
        // The last bar gets the quote's date, as only then is the quote merged into it.
        bars.back().date = 20240315;
        c->showAnalyse(bars, quote(m.setcode, "X", 10, m.index));
        SinHqInfo q = quote(m.setcode, "X", 10, m.index);
        q.maxP = 12;
        q.minP = 0.005f;   // no trade price: kept
        q.nowP = 11;
        q.amount = m.amount;
        q.volume = m.volume;
        q.volInstock = m.volInstock;
        EXPECT_TRUE(c->refreshAnalyse(q, 20240315, 10, 0));
        const Analyse_Unit& last = c->m_AnalyseData.back();
        EXPECT_FLOAT_EQ(last.amount, m.wantAmount) << m.what;
        EXPECT_EQ(last.volumn, m.wantVolumn) << m.what;
        EXPECT_FLOAT_EQ(last.highp, 12) << m.what;
        EXPECT_FLOAT_EQ(last.lowp, bars.back().lowp) << m.what;
        EXPECT_FLOAT_EQ(last.closep, 11) << m.what;
        c->removeFromSuperview();
    }
}

// A week bar already contains earlier days, so a quote adds only what was traded since the
// previous one. The unmerged quote still moves the reference from 1000 to 1500; otherwise the last
// one would add 700 hands instead of 200.
TEST_F(KLineDataTest, WeekBarsAddDifferencesEvenAfterAQuoteThatWasNotMerged) {
    auto c = chart();
    c->periodIndex = 5;
    auto bars = days(5);
    bars.back().date = 20240315;
    bars.back().volumn = 100000;
    SinHqInfo q = quote(1, "600000");
    q.volume = 1000;
    q.amount = 1e6f;
    c->showAnalyse(bars, q);
    q.volume = 1500;   // a quote on another day: only the reference totals move
    c->refreshAnalyse(q, 20240314, 10, 0);
    EXPECT_EQ(c->m_AnalyseData.back().volumn, 100000);
    q.volume = 1700;
    q.nowP = 10.5f;
    c->refreshAnalyse(q, 20240315, 10, 0);
    EXPECT_EQ(c->m_AnalyseData.back().volumn, 100000 + 200 * 100);
}

TEST_F(KLineDataTest, FiveMinuteBarsUpdateThenAppendStampedByTheirPlaceInTheDay) {
    auto c = chart();
    c->periodIndex = 0;
    std::vector<Analyse_Unit> bars = days(3);
    bars[0].date = 20240314;
    bars[1].date = bars[2].date = 20240315;
    // Bar times are minutes since midnight at the bar's end: 575 is 9:35.
    bars[1].time = 575;   // today's first bar, 9:30-9:35
    bars[1].volumn = 60000;
    bars[2].time = 580;
    bars[2].volumn = 0;
    c->showAnalyse({bars[0], bars[1]}, quote(1, "600000"));
    SinHqInfo q = quote(1, "600000");
    q.nowP = 10.3f;
    q.volume = 1000;
    q.amount = 1e6f;
    // Minute 9:34 lies before the bar's end at 575, so it updates that bar; 9:35 below already
    // opens the one ending at 580.
    c->refreshAnalyse(q, 20240315, 9, 34);   // still the 9:35 bar
    ASSERT_EQ(c->m_AnalyseData.size(), 2u);
    EXPECT_EQ(c->m_AnalyseData.back().volumn, 1000 * 100);   // the day total: no earlier bar today
    EXPECT_FLOAT_EQ(c->m_AnalyseData.back().closep, 10.3f);

    // Gives the finished bar a known volume, which is subtracted from the day total for the next
    // bar.
    c->m_AnalyseData.back().volumn = 60000;
    c->refreshAnalyse(q, 20240315, 9, 35);
    ASSERT_EQ(c->m_AnalyseData.size(), 3u);
    const Analyse_Unit& added = c->m_AnalyseData.back();
    EXPECT_EQ(added.time, 580);
    EXPECT_EQ(added.date, 20240315);
    EXPECT_FLOAT_EQ(added.openp, 10.3f);
    EXPECT_FLOAT_EQ(added.lowp, 10.3f);
    EXPECT_EQ(added.volumn, 40000);   // 1,000 × 100 − 60,000
    EXPECT_EQ(c->m_ReadNum, 3);
    EXPECT_EQ(c->cursor, 2);

    // After the morning's last bar the next one belongs to the afternoon, not to 11:35.
    auto d = chart();
    d->periodIndex = 0;
    // Twenty-four bars from 575 in steps of 5 end at 690, which is 11:30. A quote at 13:01 then
    // belongs to the bar ending at 785, 13:05.
    std::vector<Analyse_Unit> morning(24);
    for (int i = 0; i < 24; ++i) {
        morning[i] = bars[1];
        morning[i].time = 575 + 5 * i;
    }
    d->showAnalyse(morning, quote(1, "600000"));
    d->refreshAnalyse(q, 20240315, 13, 1);
    ASSERT_EQ(d->m_AnalyseData.size(), 25u);
    EXPECT_EQ(d->m_AnalyseData.back().time, 785);
}

TEST_F(KLineDataTest, QuotesThatCannotBeMergedChangeNoBar) {
    auto c = chart();
    // Without the day's first bar the volume already traded is unknown, so the share of a new bar
    // cannot be worked out and no bar is added. The call still returns true.
    c->periodIndex = 1;   // fifteen minutes; today's first bar (585) is not loaded
    auto bars = days(3);
    bars.back().date = 20240315;
    bars.back().time = 600;
    c->showAnalyse(bars, quote(1, "600000"));
    SinHqInfo q = quote(1, "600000");
    q.nowP = 99;
    EXPECT_TRUE(c->refreshAnalyse(q, 20240315, 10, 10));
    EXPECT_EQ(c->m_AnalyseData.size(), 3u);
    EXPECT_FLOAT_EQ(c->m_AnalyseData.back().closep, bars.back().closep);

    c->periodIndex = 4;
    c->fqFlag = 2;   // backward adjustment: nothing, not even a recomputation
    // A planted value that no real scale has: any recomputation would replace it.
    c->m_MaxPrice = -1;
    EXPECT_TRUE(c->refreshAnalyse(q, 20240315, 10, 10));
    EXPECT_EQ(c->m_MaxPrice, -1);
}

TEST_F(KLineDataTest, AnswersWithoutSenseDrawWhatIsValid) {
    struct Case {
        const char* what;
        std::vector<Analyse_Unit> bars;
    };
    std::vector<Analyse_Unit> zero(1), negative = days(40), huge = days(50), unsorted = days(60), many = days(3000);
    zero[0].date = 20240102;
    // Prices below zero with a close of 0 test the scales where percentages and paddings change
    // sign.
    for (auto& b : negative) b.openp = -b.openp, b.closep = 0, b.lowp = -5;
    // Adding two such volumes, or padding the largest, no longer fits an int.
    for (auto& b : huge) b.volumn = INT_MAX;
    std::swap(unsorted[3], unsorted[40]);
    unsorted[10] = unsorted[11];
    const Case cases[] = {
        {"no bar", {}}, {"one bar of zeros", zero}, {"zero and negative prices", negative},
        {"volumes at the integer limit", huge}, {"unsorted and repeated dates", unsorted}, {"3,000 bars", many},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        auto c = chart();
        c->showAnalyse(k.bars, quote(1, "600000"));
        loop.runUntilIdle();   // the drawing pass: averages, indicator, axis, caption, painters
        // The unit divides by a price range, which is zero for the single bar of zeros.
        EXPECT_TRUE(std::isfinite(c->m_PricePerUnit));
        EXPECT_TRUE(std::isfinite(c->m_MaxPrice) && std::isfinite(c->m_MinPrice));
        // A padded maximum that overflowed would show up as a negative number.
        EXPECT_GE(c->m_MaxVol, 0);
        for (const auto& b : c->m_AnalyseData) EXPECT_TRUE(std::isfinite(b.maFive) && std::isfinite(b.maTwn));
        SinHqInfo q = quote(1, "600000");
        // 3e9 is already above the largest int, 2147483647, before the mainland conversion from
        // hands multiplies it by 100.
        q.volume = 3e9f;
        q.nowP = 1;
        // The date is that of the lone zero bar, so there the quote has a matching bar to merge
        // into.
        c->refreshAnalyse(q, 20240102, 10, 0);
        loop.runUntilIdle();
        c->removeFromSuperview();
    }
}

}  // namespace
