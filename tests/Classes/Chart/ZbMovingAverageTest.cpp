// MACD, BIAS, DMA, TRIX, DPO and BOLL: the cases each formula names, with exact values.
#include <gtest/gtest.h>

#include "ChartFixture.h"
#include "IndicatorIds.h"

using namespace charttest;

TEST(MovingAverageIndicators, MacdSignalStartsAtTheFirstFullLongAverage) {
    Chart chart(walk(60));
    chart.params(kMACD, {12, 26, 9}).run(kMACD);
    for (int i = 0; i <= 24; ++i) {
        EXPECT_EQ(chart.row(i).zb_2, chart.row(i).zb_1) << i;
        EXPECT_EQ(chart.row(i).zb_3, 0) << i;
    }
    // From bar 25 the signal is the average of DIF from bar 25: partial means (as text), the mean of
    // nine at bar 33, then weight 2/10.
    EXPECT_EQ(chart.row(25).zb_2, zbText(chart.row(25).zb_1));
    float sum = 0;
    for (int i = 25; i <= 33; ++i) sum += chart.row(i).zb_1;
    EXPECT_EQ(chart.row(33).zb_2, zbText(sum / 9));
    EXPECT_EQ(chart.row(34).zb_2, 0.2f * chart.row(34).zb_1 + 0.8f * chart.row(33).zb_2);
    EXPECT_EQ(chart.row(40).zb_3, (chart.row(40).zb_1 - chart.row(40).zb_2) * 2);
}

TEST(MovingAverageIndicators, MacdWithoutEnoughBarsForTheSignal) {
    Chart chart(walk(30));
    chart.params(kMACD, {12, 26, 9}).run(kMACD);  // five values after bar 25: no signal line
    for (int i = 0; i < 30; ++i) EXPECT_EQ(chart.row(i).zb_3, 0) << i;

    // Five bars: the long average shrinks to four bars (the short one to three).
    Chart five(closesOnly({1, 2, 3, 4, 5}));
    five.params(kMACD, {3, 26, 9}).run(kMACD);
    const float dif[] = {0, 0, 0, 0.5f, 0.5f};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(five.row(i).zb_1, dif[i]) << i;
}

TEST(MovingAverageIndicators, BiasAgainstRunningAndFullAverages) {
    Chart chart(closesOnly({2, 6, 2, 6}));
    chart.params(kBIAS, {2, 3, 1}).run(kBIAS);
    const float expected[4][3] = {{0, 0, 0}, {50, 50, 0}, {-50, -40, 0}, {50, 28.571428f, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(chart.row(i).zb_1, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(chart.row(i).zb_2, expected[i][1]) << i;
        EXPECT_EQ(chart.row(i).zb_3, expected[i][2]) << i;
    }
}

TEST(MovingAverageIndicators, DmaDifferenceOfAveragesAndItsAverage) {
    Chart chart(closesOnly({1, 3, 5, 7, 9}));
    chart.params(kDMA, {1, 2, 2}).run(kDMA);
    const float dif[] = {0, 1, 1, 1, 1}, ama[] = {0, 0.5f, 1, 1, 1};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(chart.row(i).zb_1, dif[i]) << i;
        EXPECT_EQ(chart.row(i).zb_2, ama[i]) << i;
    }
}

TEST(MovingAverageIndicators, TrixOfAFlatSeriesIsZero) {
    Chart chart(closesOnly(std::vector<float>(40, 10.37f)));
    chart.params(kTRIX, {12, 9}).run(kTRIX);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(chart.row(i).zb_1, 0) << i;
        EXPECT_EQ(chart.row(i).zb_2, 0) << i;
    }
    // A rise after the flat stretch shows as a positive rate of change.
    auto bars = closesOnly(std::vector<float>(40, 10.37f));
    bars.push_back(bars.back());
    bars.back().closep = 11;
    Chart rising(bars);
    rising.params(kTRIX, {12, 9}).run(kTRIX);
    EXPECT_GT(rising.row(40).zb_1, 0);
}

TEST(MovingAverageIndicators, DpoAgainstTheAverageHalfAWindowBack) {
    const auto bars = walk(40);
    Chart chart(bars);
    chart.params(kDPO, {20, 6}).run(kDPO);
    ZbSeries M(40);
    for (int i = 0; i < 40; ++i) M[i] = zbText(bars[i].closep);
    const ZbSeries C = M;
    chart.myCalcZb.SMA(M, 40, 20);
    EXPECT_EQ(chart.row(5).zb_1, zbText(C[5] - M[5]));    // within the first 11 bars: its own average
    EXPECT_EQ(chart.row(30).zb_1, zbText(C[30] - M[19]));  // shift 20/2 + 1 = 11
}

TEST(MovingAverageIndicators, BollEarlyBarsRestOnTheClose) {
    const auto bars = closesOnly({1, 3, 1, 3, 1, 3});
    Chart chart(bars);
    chart.params(kBOLL, {4});
    chart.m_LeftNum = 20;  // window beyond row 18: no row shows the bar's range
    chart.m_DrawNum = 0;
    chart.run(kBOLL);
    // Bar 1: running mean 2, deviation = the close 3.
    EXPECT_EQ(chart.row(1).zb_1, 2);
    EXPECT_EQ(chart.row(1).zb_2, 8);
    EXPECT_EQ(chart.row(1).zb_3, -4);
    // Bar 4: mean of 3, 1, 3, 1 = 2, population deviation 1.
    EXPECT_EQ(chart.row(4).zb_1, 2);
    EXPECT_EQ(chart.row(4).zb_2, 4);
    EXPECT_EQ(chart.row(4).zb_3, 0);
}
