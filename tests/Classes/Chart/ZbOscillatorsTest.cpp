// KDJ, RSI, ROC, MTM, WR, CCI and PSY: the cases each formula names, with exact values.
#include <gtest/gtest.h>

#include "ChartFixture.h"
#include "IndicatorIds.h"

using namespace charttest;

TEST(OscillatorIndicators, KdjUsesTheBarsOwnRangeUntilTheWindowFills) {
    // Rows 0-7 of a nine-bar window: each bar's own range (0 where high equals low).
    auto bars = makeBars({{10, 12, 8, 11}, {10, 10, 10, 10}});
    for (int i = 2; i < 12; ++i) bars.push_back(bars[1]);
    Chart chart(bars);
    chart.params(kKDJ, {9, 2, 3}).run(kKDJ);
    const float rsv[] = {75, 0, 0, 0, 0, 0, 0, 0, 50, 50, 50, 50};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(chart.row(i).zb_4, rsv[i]) << i;
    // Row 0 starts K and D at the raw value; then halves (smoothing 2) and J = 2K − D.
    EXPECT_EQ(chart.row(0).zb_1, 75);
    EXPECT_EQ(chart.row(0).zb_2, 75);
    EXPECT_EQ(chart.row(0).zb_3, 75);
    EXPECT_EQ(chart.row(1).zb_1, 37.5f);
    EXPECT_EQ(chart.row(1).zb_2, 56.25f);
    EXPECT_EQ(chart.row(1).zb_3, 18.75f);

    // Full window from bar 8: close against the window's range.
    auto wide = bars;
    wide[9] = makeBars({{10, 10, 10, 11}})[0];  // window 1..9: low 10, high 10 (own high 10)
    wide[10] = makeBars({{10, 14, 10, 13}})[0];  // window 2..10: low 10, high 14
    Chart windowed(wide);
    windowed.params(kKDJ, {9, 2, 3}).run(kKDJ);
    EXPECT_EQ(windowed.row(9).zb_4, 50);
    EXPECT_EQ(windowed.row(10).zb_4, 75);
}

TEST(OscillatorIndicators, RsiCountsSmallFallsAsNegativeGains) {
    Chart chart(closesOnly({10.00f, 10.005f, 10.00f, 9.98f}));
    chart.params(kRSI, {1, 1, 1}).run(kRSI);
    // Bar 0 has neither gain nor loss: 0. A fall of 0.005 is a negative gain, so still all gain;
    // a fall of 0.02 is a loss.
    const float expected[] = {0, 100, 100, 0};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(chart.row(i).zb_1, expected[i]) << i;
        EXPECT_FLOAT_EQ(chart.row(i).zb_3, expected[i]) << i;
    }
}

TEST(OscillatorIndicators, RocAndMtmAgainstTheCloseP1BarsBack) {
    std::vector<float> closes;
    for (int i = 0; i < 14; ++i) closes.push_back(static_cast<float>(8 + i % 2));
    closes[12] = 10;
    Chart chart(closesOnly(closes));
    chart.params(kROC, {12, 2}).params(kMTM, {12, 2});
    chart.run(kROC);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(chart.row(i).zb_1, 0) << i;
    EXPECT_EQ(chart.row(12).zb_1, 25);
    EXPECT_EQ(chart.row(12).zb_2, 12.5f);
    EXPECT_EQ(chart.row(13).zb_1, 0);
    chart.run(kMTM);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(chart.row(i).zb_1, 0) << i;
    EXPECT_EQ(chart.row(12).zb_1, 2);
    EXPECT_EQ(chart.row(12).zb_2, 1);
}

TEST(OscillatorIndicators, WrOnTheHighLowRangeWithTheFlatGuard) {
    Chart chart(makeBars({{6, 10, 6, 7}, {8, 8, 8, 8}, {8, 8, 8, 8}}));
    chart.params(kWR, {2, 1}).run(kWR);
    EXPECT_EQ(chart.row(0).zb_1, 75);  // own range before the window
    EXPECT_EQ(chart.row(0).zb_2, 75);
    EXPECT_EQ(chart.row(1).zb_1, 50);  // window 0-1: 10 to 6
    EXPECT_EQ(chart.row(1).zb_2, 0);   // the one-bar window is flat: no quotient, 0
    EXPECT_EQ(chart.row(2).zb_1, 0);   // a flat P1 window: both 0
    EXPECT_EQ(chart.row(2).zb_2, 0);
}

TEST(OscillatorIndicators, CciFlatStretchIsZero) {
    Chart chart(closesOnly(std::vector<float>(20, 5.5f)));
    chart.params(kCCI, {14}).run(kCCI);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(chart.row(i).zb_1, 0) << i;
}

TEST(OscillatorIndicators, PsyDividesTheCountByTheWindow) {
    Chart chart(closesOnly({10, 11, 12, 13, 13, 13}));
    chart.params(kPSY, {12, 2}).run(kPSY);  // clamped to 5 bars
    const float psy[] = {0, 20, 40, 60, 60, 60};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(chart.row(i).zb_1, psy[i]) << i;
    EXPECT_FLOAT_EQ(chart.row(3).zb_2, 50);

    std::vector<float> closes = {10, 11, 12, 13};
    closes.resize(20, 13);
    Chart twelve(closesOnly(closes));
    twelve.params(kPSY, {12, 6}).run(kPSY);
    EXPECT_EQ(twelve.row(3).zb_1, 25);  // three rises out of twelve
    EXPECT_EQ(twelve.row(12).zb_1, 25);
    EXPECT_FLOAT_EQ(twelve.row(13).zb_1, 2 / 12.0f * 100);  // bar 1 has left the window
    EXPECT_EQ(twelve.row(15).zb_1, 0);
}
