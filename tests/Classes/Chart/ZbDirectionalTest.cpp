// DMI, ASI and SAR: the cases each formula names, with exact values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ChartFixture.h"
#include "IndicatorIds.h"

using namespace charttest;

TEST(DirectionalIndicators, DmiBarZeroTakesItsCloseAsThePreviousBar) {
    Chart chart(makeBars({{10, 12, 8, 11}, {11, 13, 10, 12}}));
    chart.params(kDMI, {1, 1}).run(kDMI);
    // Range max(4, 1, 3) = 4; up move 12 − 11 = 1 against down move 11 − 8 = 3: only down counts.
    EXPECT_EQ(chart.row(0).zb_1, 0);
    EXPECT_EQ(chart.row(0).zb_2, 75);
    EXPECT_EQ(chart.row(0).zb_3, 100);
    // Bar 1: range max(3, 2, 1) = 3; up 13 − 12 = 1, down 8 − 10 < 0.
    EXPECT_EQ(chart.row(1).zb_1, 1.0f * 100 / 3);
    EXPECT_EQ(chart.row(1).zb_2, 0);
}

TEST(DirectionalIndicators, DmiSmoothsMovementsOnlyFromFifteenBars) {
    // An inside bar (no movement either way) at 10: unsmoothed, both lines are 0 there.
    auto bars = walk(15);
    bars[10] = bars[9];
    bars[10].highp = bars[9].highp - 0.01f;
    bars[10].lowp = bars[9].lowp + 0.01f;
    std::vector<Analyse_Unit> fourteen(bars.begin(), bars.begin() + 14);
    Chart raw(fourteen), smoothed(bars);
    raw.params(kDMI, {5, 3}).run(kDMI);
    smoothed.params(kDMI, {5, 3}).run(kDMI);
    EXPECT_EQ(raw.row(10).zb_1, 0);
    EXPECT_EQ(raw.row(10).zb_2, 0);
    EXPECT_GT(smoothed.row(10).zb_1 + smoothed.row(10).zb_2, 0);
    EXPECT_FALSE(std::isnan(raw.row(10).zb_3));  // neither movement counts: DX has no quotient
}

TEST(DirectionalIndicators, AsiAccumulatesTheSwingIndex) {
    Chart chart(makeBars({{10, 11, 9, 10}, {10, 12, 10, 11.5f}, {10, 12, 10, 11.5f}}));
    chart.params(kASI, {1}).run(kASI);
    // Bar 1: a = 2, b = 0, c = 3, d = 0 → R = c = 3; X = 1.5 + 0.75 + 0 = 2.25;
    // SI = 2.25 · 50 / 3 · 2 / 1 = 75.
    EXPECT_EQ(chart.row(0).zb_1, 0);
    EXPECT_EQ(chart.row(1).zb_1, 75);
    EXPECT_EQ(chart.row(1).zb_2, 75);

    // A bar identical to its predecessor, both opening at their close, adds nothing.
    Chart same(makeBars({{10, 11, 9, 10}, {10, 11, 9, 10}, {10, 11, 9, 10}}));
    same.params(kASI, {6}).run(kASI);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(same.row(i).zb_1, 0) << i;
}

TEST(DirectionalIndicators, SarStartsRisingFromTheLowOfTheStartWindow) {
    auto bars = makeBars({{10, 10, 9, 10},
                          {9.5f, 9.5f, 9.2f, 9.4f},
                          {9.5f, 9.8f, 9.3f, 9.5f},
                          {9.6f, 9.9f, 9.4f, 9.8f},
                          {9.8f, 10, 9.5f, 9.9f}});
    // Then a steady rise: each bar a new high, lows far above the stop. (With fewer than 21 bars the
    // limit 20 would be clamped below the bar count too.)
    for (int i = 0; i < 20; ++i) {
        const float h = 11 + i;
        bars.push_back(makeBars({{h - 1, h, h - 0.5f, h}})[0]);
    }
    Chart chart(bars);
    chart.params(kSAR, {4, 2, 2, 20}).run(kSAR);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(chart.row(i).zb_1, 10) << i;  // the start window's high
    // Bar 4 makes no new high over bar 0's high: the stop rises from the window's low 9 with 0.02.
    EXPECT_EQ(chart.row(4).zb_1, 9.02f);
    // Each new high adds 0.02 to the factor, up to 0.2.
    float ps = zbText(chart.row(4).zb_1);
    for (int i = 5; i < 25; ++i) {
        const float ep = bars[i].highp;
        const float af = (chart.row(i).zb_1 - ps) / (ep - ps);
        EXPECT_NEAR(af, std::min(0.02f * (i - 3), 0.2f), 1e-4) << i;
        ps = zbText(chart.row(i).zb_1);
    }
    ASSERT_EQ(chart.positionArray.size(), bars.size());
    for (int32_t p : chart.positionArray) EXPECT_EQ(p, 0);
}

TEST(DirectionalIndicators, SarTurnsWhenALowBreaksTheStop) {
    auto bars = makeBars({{10, 11, 9, 10}, {10, 12, 10, 11}, {11, 13, 11, 12}, {12, 14, 12, 13}});
    bars.push_back(makeBars({{13, 13.5f, 8, 8.5f}})[0]);  // falls through the stop
    bars.push_back(makeBars({{8.5f, 9, 7, 7.5f}})[0]);
    Chart chart(bars);
    chart.params(kSAR, {2, 2, 2, 20}).run(kSAR);
    const std::vector<int32_t> expected = {0, 0, 0, 0, 1, 1};
    EXPECT_EQ(chart.positionArray, expected);
    // The turn to falling starts from the extreme point 14: max(max(13.5, 14), 14 + 0.02 · (8 − 14)).
    EXPECT_EQ(chart.row(4).zb_1, 14);
    // Within a rising trend the stop stays at or below the current and previous lows.
    for (int i = 2; i < 4; ++i) EXPECT_LE(chart.row(i).zb_1, std::min(bars[i].lowp, bars[i - 1].lowp)) << i;
}

TEST(DirectionalIndicators, SarWithoutStartWindowKeepsOneEntryPerBar) {
    Chart chart(walk(10));  // no settings record: every parameter 0
    chart.run(kSAR);
    EXPECT_EQ(chart.positionArray.size(), 10u);
    EXPECT_EQ(chart.row(0).zb_1, zbText(chart.m_AnalyseData[0].closep));
}
