// Every indicator over the series that break naive arithmetic: no bar to speak of, flat prices,
// zero prices, no volume, a high below its low. No value may be NaN or infinite, and nothing may
// be read or written past the bars (the sanitizers watch).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "ChartFixture.h"

using namespace charttest;

namespace {

struct Series {
    std::string name;
    std::vector<Analyse_Unit> bars;
};

std::vector<Series> degenerateSeries() {
    std::vector<Series> all;
    all.push_back({"one bar", walk(1)});
    all.push_back({"two bars", walk(2)});
    all.push_back({"three bars", walk(3)});
    all.push_back({"flat", closesOnly(std::vector<float>(40, 10.0f))});
    all.push_back({"zero prices", closesOnly(std::vector<float>(40, 0.0f))});
    all.push_back({"no volume", walk(40)});
    for (auto& b : all.back().bars) b.volumn = 0;
    all.push_back({"high below low", walk(40)});
    for (auto& b : all.back().bars) std::swap(b.highp, b.lowp);
    all.push_back({"huge volume", walk(40)});
    for (auto& b : all.back().bars) b.volumn = 2000000000;
    all.push_back({"one flat bar", closesOnly({5})});
    return all;
}

// Parameter sets: none (no record), the defaults, the largest the settings allow, negatives.
const std::vector<std::array<int, 4>> kParamSets = {{0, 0, 0, 0}, {999, 999, 999, 999}, {-5, -1, -3, -2}, {1, 1, 1, 1}};

void expectFiniteRows(const Chart& chart, const std::string& what) {
    for (size_t i = 0; i < chart.m_ZbData.size(); ++i) {
        const zb_Unit& r = chart.m_ZbData[i];
        for (float v : {r.zb_1, r.zb_2, r.zb_3, r.zb_4})
            ASSERT_TRUE(std::isfinite(v)) << what << " row " << i;
    }
    ASSERT_TRUE(std::isfinite(chart.m_MaxZb)) << what;
    ASSERT_TRUE(std::isfinite(chart.m_MinZb)) << what;
    ASSERT_LE(chart.positionArray.size(), chart.m_AnalyseData.size()) << what;
}

}  // namespace

TEST(IndicatorsOnDegenerateSeries, StayFiniteAndWithinTheBars) {
    for (const Series& s : degenerateSeries()) {
        for (int index = 0; index < kZbIndicatorCount; ++index) {
            const auto& d = kZbIndicators[index].defaults;
            std::vector<std::array<int, 4>> sets = kParamSets;
            sets.push_back({d[0], d[1], d[2], d[3]});
            for (const auto& p : sets) {
                Chart chart(s.bars);
                if (p != std::array<int, 4>{0, 0, 0, 0}) chart.params(index, {p[0], p[1], p[2], p[3]});
                chart.m_LeftNum = 0;
                chart.m_DrawNum = 50;
                chart.run(index);
                const std::string what = s.name + " / " + std::string(kZbIndicators[index].title) + " / " +
                                         std::to_string(p[0]) + "," + std::to_string(p[1]);
                expectFiniteRows(chart, what);
                // Again with the window past the bars, and with rows left by another indicator.
                chart.m_LeftNum = static_cast<int>(s.bars.size());
                chart.run((index + 7) % kZbIndicatorCount);
                chart.run(index);
                expectFiniteRows(chart, what + " (window at the end)");
            }
        }
    }
}

TEST(IndicatorsOnDegenerateSeries, MoreBarsLoadedThanHeldReadsNothingPast) {
    // The owner never claims more bars than it holds; if it did, only the bars held are computed.
    for (int index = 0; index < kZbIndicatorCount; ++index) {
        Chart chart(walk(5));
        const auto& d = kZbIndicators[index].defaults;
        chart.params(index, {d[0], d[1], d[2], d[3]});
        chart.m_ReadNum = 30;
        chart.run(index);
        EXPECT_EQ(chart.m_ZbData.size(), 30u);
        expectFiniteRows(chart, std::string(kZbIndicators[index].title));
    }
}
