// OBV, CR, BRAR, VR and EMV: the cases each formula names, with exact values.
#include <gtest/gtest.h>

#include <limits>

#include "ChartFixture.h"
#include "IndicatorIds.h"

using namespace charttest;

TEST(VolumeIndicators, ObvIgnoresMovesWithinACentAndSaturates) {
    Chart chart(makeBars({{10, 10, 10, 10.00f, 100},
                          {10, 10, 10, 10.005f, 200},
                          {10, 10, 10, 10.025f, 300},
                          {10, 10, 10, 10.005f, 400}}));
    chart.params(kOBV, {2}).run(kOBV);
    const float obv[] = {0, 0, 300, -100}, maobv[] = {0, 0, 150, 100};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(chart.row(i).zb_1, obv[i]) << i;
        EXPECT_EQ(chart.row(i).zb_2, maobv[i]) << i;
    }

    Chart big(makeBars({{1, 1, 1, 1, 5}, {2, 2, 2, 2, 1250000000}, {3, 3, 3, 3, 1250000000}}));
    big.params(kOBV, {1}).run(kOBV);
    EXPECT_EQ(big.row(1).zb_1, 1250000000.0f);
    EXPECT_EQ(big.row(2).zb_1, static_cast<float>(std::numeric_limits<int32_t>::max()));
}

TEST(VolumeIndicators, CrMovesItsAveragesFiveAndNineBarsLater) {
    const auto bars = walk(30);
    Chart chart(bars);
    chart.params(kCR, {5, 10, 20, 40}).run(kCR);
    // Row 5 shows the first average of CR, which belongs to bar 0 (one value so far).
    EXPECT_EQ(chart.row(5).zb_2, zbText(chart.row(0).zb_1));
    // The rows the shifts leave show the buffer's earlier content: the previous bar's high + low.
    const float hl0 = zbText(bars[0].highp + bars[0].lowp);
    EXPECT_EQ(chart.row(0).zb_2, hl0);
    EXPECT_EQ(chart.row(0).zb_3, hl0);
    EXPECT_EQ(chart.row(4).zb_2, zbText(bars[3].highp + bars[3].lowp));
    EXPECT_EQ(chart.row(6).zb_3, chart.row(6).zb_2);  // rows 5-8 of MA2: the first shift's values

    // CR itself: upward over downward reach from the previous middle.
    Chart small(makeBars({{0, 12, 8, 10}, {0, 13, 9, 11}, {0, 11, 7, 9}}));
    small.params(kCR, {2, 1, 1}).run(kCR);
    // mids: 10, 10, 11; up 2, 3, 0; down 2, 1, 4.
    EXPECT_EQ(small.row(0).zb_1, 100);
    EXPECT_EQ(small.row(1).zb_1, 5.0f / 3 * 100);
    EXPECT_EQ(small.row(2).zb_1, 3.0f / 5 * 100);
}

TEST(VolumeIndicators, BrarGuardsItsDivisors) {
    Chart chart(makeBars({{10, 11, 9, 10}, {10.5f, 12, 10.5f, 11.5f}, {12, 13, 12, 12.5f}}));
    chart.params(kBRAR, {2}).run(kBRAR);
    // Bar 0 is its own predecessor: BR = 1/1, AR = 1/1.
    EXPECT_EQ(chart.row(0).zb_1, 100);
    EXPECT_EQ(chart.row(0).zb_2, 100);
    EXPECT_EQ(chart.row(1).zb_1, 300);  // up 1 + 2 over down 1 + 0
    EXPECT_EQ(chart.row(1).zb_2, 250);  // high over open 1 + 1.5, open over low 1 + 0
    // Window 1-2: neither low went below the previous close, nor below the open: both 0.
    EXPECT_EQ(chart.row(2).zb_1, 0);
    EXPECT_EQ(chart.row(2).zb_2, 0);
    Chart rising(makeBars({{10, 10, 10, 10}, {11, 11, 11, 11}, {12, 12, 12, 12}}));
    rising.params(kBRAR, {1}).run(kBRAR);
    EXPECT_EQ(rising.row(2).zb_1, 0);
    EXPECT_EQ(rising.row(2).zb_2, 0);
}

TEST(VolumeIndicators, VrWeighsFlatVolumeHalf) {
    Chart chart(makeBars({{0, 0, 0, 10, 100}, {0, 0, 0, 9, 50}, {0, 0, 0, 8, 70}, {0, 0, 0, 8, 40},
                          {0, 0, 0, 9, 20}}));
    chart.params(kVR, {2, 2}).run(kVR);
    EXPECT_EQ(chart.row(0).zb_1, 100);             // bar 0 is flat
    EXPECT_EQ(chart.row(2).zb_1, 0);               // both bars of the window fell
    EXPECT_EQ(chart.row(3).zb_1, 40.0f * 100 / 180);  // down 70, flat 40
    EXPECT_EQ(chart.row(4).zb_1, 80.0f * 100 / 40);   // up 20, flat 40
    EXPECT_EQ(chart.row(3).zb_2, zbText(zbText(40.0f * 100 / 180) / 2));

    Chart silent(makeBars({{0, 0, 0, 10, 0}, {0, 0, 0, 10, 0}}));
    silent.params(kVR, {1, 1}).run(kVR);
    EXPECT_EQ(silent.row(0).zb_1, 0);  // no volume at all: no quotient
}

TEST(VolumeIndicators, EmvWithoutVolumeOrRangeStaysZero) {
    Chart chart(makeBars({{10, 11, 9, 10, 0}, {10, 12, 10, 11, 0}, {10, 10, 10, 10, 500}}));
    chart.params(kEMV, {1, 1}).run(kEMV);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(chart.row(i).zb_1, 0) << i;
        EXPECT_EQ(chart.row(i).zb_2, 0) << i;
    }
    // Volume at its average, the middle up 2 on 22, the range at its average.
    Chart moving(makeBars({{10, 11, 9, 10, 100}, {10, 12, 10, 11, 100}}));
    moving.params(kEMV, {1, 1}).run(kEMV);
    EXPECT_FLOAT_EQ(moving.row(1).zb_1, 200.0f / 22);
}
