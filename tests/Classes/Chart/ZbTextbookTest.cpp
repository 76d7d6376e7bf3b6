// Where an indicator's formula is the textbook one, the chart agrees with an independent double
// precision implementation from the first full window on, within what single precision and the
// six-decimal steps allow. RSI (weight 2/(P+1), dead band), KDJ (one smoothing length, start at the
// first raw value), DMI, ASI, SAR, OBV, CR's averages and the early rows are the product's own
// forms and are not compared here. CCI's tolerance is the widest: its six-decimal typical price,
// divided by a small mean deviation times 0.015, moves the quotient in the third decimal.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ChartFixture.h"
#include "ZbTextbook.h"
#include "IndicatorIds.h"

using namespace charttest;

namespace {

struct Agreement {
    int index;
    std::array<int, 4> params;
    int line;   // 1..4
    int first;  // first bar compared
    double absTolerance, relTolerance;
};

float chartLine(const zb_Unit& row, int line) {
    switch (line) {
        case 1: return row.zb_1;
        case 2: return row.zb_2;
        case 3: return row.zb_3;
        default: return row.zb_4;
    }
}

const textbook::Line& bookLine(const textbook::Lines& lines, int line) {
    switch (line) {
        case 1: return lines.l1;
        case 2: return lines.l2;
        case 3: return lines.l3;
        default: return lines.l4;
    }
}

void expectAgreement(const std::vector<Analyse_Unit>& bars, const Agreement& a) {
    Chart chart(bars);
    chart.params(a.index, {a.params[0], a.params[1], a.params[2], a.params[3]});
    chart.m_LeftNum = static_cast<int>(bars.size());  // the window shows no early BOLL row
    chart.run(a.index);
    const textbook::Lines lines = textbook::compute(a.index, bars, a.params);
    const textbook::Line& book = bookLine(lines, a.line);
    const std::string what = std::string(kZbIndicators[a.index].title) + " line " + std::to_string(a.line);
    for (size_t i = a.first; i < bars.size(); ++i) {
        ASSERT_FALSE(std::isnan(book[i])) << what << " at " << i;
        const double diff = std::fabs(chartLine(chart.row(static_cast<int>(i)), a.line) - book[i]);
        ASSERT_LE(diff, a.absTolerance + a.relTolerance * std::fabs(book[i]))
            << what << " at " << i << ": chart " << chartLine(chart.row(static_cast<int>(i)), a.line) << ", book "
            << book[i];
    }
    EXPECT_GT(bars.size(), static_cast<size_t>(a.first)) << what;
}

}  // namespace

TEST(IndicatorsAgreeWithTheTextbook, FromTheFirstFullWindow) {
    const Agreement cases[] = {
        {kBIAS, {12, 26, 9, 0}, 1, 11, 1e-4, 1e-5},  {kBIAS, {12, 26, 9, 0}, 2, 25, 1e-4, 1e-5},
        {kBIAS, {12, 26, 9, 0}, 3, 8, 1e-4, 1e-5},   {kROC, {12, 6, 0, 0}, 1, 12, 1e-4, 1e-5},
        {kROC, {12, 6, 0, 0}, 2, 17, 1e-4, 1e-5},    {kMTM, {12, 6, 0, 0}, 1, 12, 1e-5, 1e-5},
        {kMTM, {12, 6, 0, 0}, 2, 17, 1e-5, 1e-5},    {kCCI, {14, 0, 0, 0}, 1, 13, 5e-3, 1e-4},
        {kCCI, {5, 0, 0, 0}, 1, 4, 5e-3, 1e-4},      {kWR, {10, 6, 0, 0}, 1, 9, 1e-4, 1e-5},
        {kWR, {10, 6, 0, 0}, 2, 9, 1e-4, 1e-5},      {kBOLL, {20, 0, 0, 0}, 1, 19, 1e-5, 1e-6},
        {kBOLL, {20, 0, 0, 0}, 2, 19, 1e-5, 1e-6},   {kBOLL, {20, 0, 0, 0}, 3, 19, 1e-5, 1e-6},
        {kMACD, {12, 26, 9, 0}, 1, 25, 1e-5, 1e-5},  {kMACD, {12, 26, 9, 0}, 2, 33, 1e-5, 1e-5},
        {kMACD, {5, 35, 5, 0}, 1, 34, 1e-5, 1e-5},   {kTRIX, {12, 9, 0, 0}, 1, 1, 1e-4, 1e-4},
        {kTRIX, {5, 3, 0, 0}, 1, 1, 1e-4, 1e-4},
    };
    for (uint32_t seed : {7u, 12345u}) {
        const auto bars = walk(400, seed);
        for (const Agreement& a : cases) expectAgreement(bars, a);
    }
}
