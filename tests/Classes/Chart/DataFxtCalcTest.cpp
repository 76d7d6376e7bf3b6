// The calculation pass: parameters, rows, and the search for the indicator pane's range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ChartFixture.h"
#include "IndicatorIds.h"

using namespace charttest;

namespace {

// The range the rows [from, to) and the seed row give over the first `lines` fields.
std::pair<float, float> rowsRange(const Chart& chart, int seed, int from, int to, int lines) {
    // The seed row gives only its zb_1 as the starting value for both ends.
    float high = chart.row(seed).zb_1, low = high;
    for (int k = from; k < to; ++k)
        for (float v : {chart.row(k).zb_1, chart.row(k).zb_2, chart.row(k).zb_3, chart.row(k).zb_4}) {
            if (lines-- <= 0) break;
            high = std::max(high, v);
            low = std::min(low, v);
        }
    return {high, low};
}

// Widens the range row by row, passing rowsRange a single row each time so that every row gets the
// full count of `lines`. The seed row counts with all its lines too, not just zb_1.
std::pair<float, float> fieldsRange(const Chart& chart, int seed, int from, int to, int lines) {
    std::pair<float, float> r = rowsRange(chart, seed, seed, seed + 1, lines);
    for (int k = from; k < to; ++k) {
        const auto [h, l] = rowsRange(chart, k, k, k + 1, lines);
        r.first = std::max(r.first, h);
        r.second = std::min(r.second, l);
    }
    return r;
}

}  // namespace

TEST(CalZB, NothingHappensWithoutBars) {
    Chart chart(walk(10));
    // The ten bars stay in place; the count alone must stop the calculation. The planted rows and
    // maximum show that neither the rows are resized nor the range reset.
    chart.m_ReadNum = 0;
    chart.m_ZbData.assign(3, zb_Unit{.zb_1 = 5});
    chart.m_MaxZb = 1;
    chart.run(kDMA);
    EXPECT_EQ(chart.m_ZbData.size(), 3u);
    EXPECT_EQ(chart.row(0).zb_1, 5);
    EXPECT_EQ(chart.m_MaxZb, 1);
}

// A period of 100 on 60 bars must act like 59, the bar count less one, so both charts have to
// agree exactly in every row.
TEST(CalZB, ParametersAreClampedBelowTheBarCount) {
    Chart clamped(walk(60)), explicit59(walk(60));
    clamped.params(kMACD, {12, 100, 9}).run(kMACD);
    explicit59.params(kMACD, {12, 59, 9}).run(kMACD);
    for (int i = 0; i < 60; ++i) {
        EXPECT_EQ(clamped.row(i).zb_1, explicit59.row(i).zb_1) << i;
        EXPECT_EQ(clamped.row(i).zb_2, explicit59.row(i).zb_2) << i;
    }
    // One bar: every parameter becomes 0, and MACD without a long average writes nothing.
    Chart one(walk(1));
    one.params(kMACD, {12, 26, 9});
    // The planted 5 and 7 survive only if the run leaves both the row and the range alone.
    one.m_ZbData.assign(1, zb_Unit{.zb_1 = 5});
    one.m_MaxZb = 7;
    one.run(kMACD);
    EXPECT_EQ(one.row(0).zb_1, 5);
    EXPECT_EQ(one.m_MaxZb, 7);
}

// With no record at all the parameters are 0, and what that means depends on the indicator: MACD
// keeps the planted 5, while DMA overwrites it with 0. The second check needs the 5 still there
// from the first run.
TEST(CalZB, MissingSettingsRecordReadsAsZero) {
    Chart chart(walk(30));
    chart.m_ZbData.assign(30, zb_Unit{.zb_1 = 5});
    chart.run(kMACD);  // P2 0: stops before any row
    EXPECT_EQ(chart.row(29).zb_1, 5);
    chart.run(kDMA);  // averages of length 0 leave the closes: DIF 0
    EXPECT_EQ(chart.row(29).zb_1, 0);
}

// A run writes only the fields its indicator uses, so older values remain in the others until the
// rows are rebuilt. The 45-bar walk begins with the same 40 bars, so the 0 in row 39 comes from
// the rebuild and not from other prices.
TEST(CalZB, RowsPersistAcrossIndicatorsAndGrowWithTheBars) {
    Chart chart(walk(40));
    chart.params(kMACD, {12, 26, 9}).params(kDMA, {10, 20, 5});
    chart.run(kMACD);
    const float histogram = chart.row(39).zb_3;
    EXPECT_NE(histogram, 0);
    chart.run(kDMA);
    EXPECT_EQ(chart.row(39).zb_3, histogram);  // DMA writes two lines only
    chart.m_AnalyseData = walk(45);
    chart.m_ReadNum = 45;
    chart.run(kDMA);  // fewer rows than bars: rebuilt fresh
    EXPECT_EQ(chart.m_ZbData.size(), 45u);
    EXPECT_EQ(chart.row(39).zb_3, 0);
    chart.zbIndex = 21;  // outside the list: rows rebuilt only
    chart.calZB();
    EXPECT_EQ(chart.m_ZbData.size(), 45u);
}

TEST(CalZB, CommonRangeCoversTheWindowAndTheBarBefore) {
    Chart chart(walk(80));
    chart.params(kDMA, {5, 12, 4});
    // The seed is the row before the window, or row 0 when there is none. Left 60 with 50 bars is
    // cut at row 80, giving rows 59 to 79; a window of 0 bars at 10 leaves row 9 alone.
    struct {
        int left, draw, seed;
    } windows[] = {{0, 30, 0}, {1, 30, 0}, {20, 30, 19}, {60, 50, 59}, {10, 0, 9}};
    for (const auto& w : windows) {
        chart.m_LeftNum = w.left;
        chart.m_DrawNum = w.draw;
        chart.run(kDMA);
        // DMA writes two lines, so only zb_1 and zb_2 may count; older values in the other fields
        // must not widen the range.
        const auto [high, low] = fieldsRange(chart, w.seed, w.left, std::min(w.left + w.draw, 80), 2);
        EXPECT_EQ(chart.m_MaxZb, high) << w.left;
        EXPECT_EQ(chart.m_MinZb, low) << w.left;
    }
    chart.m_MaxZb = 123;
    chart.m_LeftNum = 81;  // beyond the rows: the rows are written, the range kept
    chart.run(kDMA);
    EXPECT_EQ(chart.m_MaxZb, 123);
}

TEST(CalZB, MacdPaneIsSymmetricWithRoundedBounds) {
    struct {
        float m, bound;
    } cases[] = {
        {3.7f, 4},       {0.5f, 1},     {12.0f, 13},    {0.3f, 0.5f},  {0.25f, 0.5f},   {0.2f, 0.3f},
        {0.1f, 0.3f},    {0.07f, 0.1f}, {0.05f, 0.1f},  {0.03f, 0.05f}, {0.025f, 0.05f}, {0.01f, 0.01f},
        {0.0001f, 0.001f}, {0.002f, 0.003f}, {0.001f, 0.003f}, {0, 0.001f},
        // 0.0025 as a float lies just below the double 0.0025: it takes the band below.
        {0.0025f, 0.003f}, {0.0026f, 0.0026f},
    };
    // A value on a band's edge goes up to the next bound: 0.5 gives 1, 12 gives 13 and 0.1 gives
    // 0.3. Between the small bands and 0.025 a value can be its own bound, as 0.01 and 0.0026
    // show.
    for (const auto& c : cases) EXPECT_EQ(zbMacdBound(c.m), c.bound) << c.m;

    Chart chart(walk(60));
    chart.params(kMACD, {12, 26, 9});
    chart.m_DrawNum = 0;  // symmetric even without a window
    chart.run(kMACD);
    EXPECT_EQ(chart.m_MaxZb, -chart.m_MinZb);
    // With no bars drawn only row 0 counts, so the bound comes from the larger size of its zb_1
    // and zb_3.
    EXPECT_EQ(chart.m_MaxZb, zbMacdBound(std::max(std::fabs(chart.row(0).zb_1), std::fabs(chart.row(0).zb_3))));
}

TEST(CalZB, KdjRangeLeavesOutTheFirstSevenRows) {
    Chart chart(walk(80));
    chart.params(kKDJ, {9, 3, 3});
    // A window starting before row 7 is moved there and keeps its length: left 3 with 50 bars
    // covers rows 7 to 56, not 7 to 52. Later windows use the row before them as usual, and left 9
    // with 100 bars ends at row 80.
    struct {
        int left, draw, seed, from, to;
    } windows[] = {{3, 50, 7, 8, 57}, {0, 20, 7, 8, 27}, {20, 30, 19, 20, 50}, {9, 100, 8, 9, 80}};
    for (const auto& w : windows) {
        chart.m_LeftNum = w.left;
        chart.m_DrawNum = w.draw;
        chart.run(kKDJ);
        const auto [high, low] = fieldsRange(chart, w.seed, w.from, w.to, 3);
        EXPECT_EQ(chart.m_MaxZb, high) << w.left;
        EXPECT_EQ(chart.m_MinZb, low) << w.left;
    }
    Chart few(walk(6));  // no row 7: the range is kept
    few.params(kKDJ, {9, 3, 3});
    few.m_MaxZb = 42;
    few.run(kKDJ);
    EXPECT_EQ(few.m_MaxZb, 42);
}

TEST(CalZB, BollRangeStartsFromPricesAndShowsEarlyBarsRange) {
    const auto bars = walk(50);
    Chart chart(bars);
    chart.params(kBOLL, {20});
    chart.m_LeftNum = 5;
    chart.m_DrawNum = 45;
    // These prices lie far outside the bands, so they alone must decide the range in the first
    // run.
    chart.m_MaxPrice = 100;
    chart.m_MinPrice = -100;
    chart.run(kBOLL);
    for (int k = 5; k <= 18; ++k) {
        EXPECT_EQ(chart.row(k).zb_2, bars[k].highp) << k;
        EXPECT_EQ(chart.row(k).zb_3, bars[k].lowp) << k;
    }
    // Outside the window the early bands stay at the average plus and minus twice the close.
    EXPECT_EQ(chart.row(3).zb_2, chart.row(3).zb_1 + 2 * zbText(bars[3].closep));
    // Row 19 is the first with twenty closes behind it, so it has real bands instead of the bar's
    // high and low.
    EXPECT_NE(chart.row(19).zb_2, bars[19].highp);
    EXPECT_EQ(chart.m_MaxZb, 100);
    EXPECT_EQ(chart.m_MinZb, -100);
    chart.m_MaxPrice = 1;
    chart.m_MinPrice = 0.5f;
    chart.run(kBOLL);
    // The seed is row 5 itself. Row 4 lies outside the window, and its lower band, twice the close
    // below the average, would pull the minimum far under the prices.
    const auto [high, low] = fieldsRange(chart, 5, 5, 50, 3);
    EXPECT_EQ(chart.m_MaxZb, std::max(high, 1.0f));
    EXPECT_EQ(chart.m_MinZb, std::min(low, 0.5f));
}

TEST(CalZB, SarRangeIncludesThePricePane) {
    Chart chart(walk(40));
    chart.params(kSAR, {4, 2, 2, 20});
    chart.m_LeftNum = 10;
    chart.m_DrawNum = 20;
    chart.m_MaxPrice = 50;
    chart.m_MinPrice = 0.25f;
    chart.run(kSAR);
    EXPECT_EQ(chart.m_MaxZb, 50);
    EXPECT_EQ(chart.m_MinZb, 0.25f);
    // A maximum below and a minimum above all prices cannot widen the range, so what remains is
    // that of zb_1 over rows 9 to 29.
    chart.m_MaxPrice = 0;
    chart.m_MinPrice = 99;
    chart.run(kSAR);
    const auto [high, low] = fieldsRange(chart, 9, 10, 30, 1);
    EXPECT_EQ(chart.m_MaxZb, high);
    EXPECT_EQ(chart.m_MinZb, low);
}
