// The indicator pass of the K-line chart beside a textbook double-precision implementation of the
// same formulas, for each of the 21 indicators over 120, 1,200 and 12,000 bars. The chart's pass
// runs on every repaint; the goal is to stay within 1.5 times the textbook and to grow linearly.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>

#include "Classes/Chart/ZbSeries.h"
#include "bench/PairedRatio.h"
#include "tests/Classes/Chart/ChartFixture.h"
#include "tests/Classes/Chart/ZbTextbook.h"

namespace {

// Both sides allocate their series afresh on every pass. Keep freed memory in the process, so that
// neither pays for returning pages to the system and faulting them back in (costly on virtual
// machines, and not what a chart on a device sees between repaints).
const bool kKeepHeap = [] {
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    return true;
}();

std::array<int, 4> defaults(int index) {
    const auto& d = kZbIndicators[index].defaults;
    return {d[0], d[1], d[2], d[3]};
}

// The indicator's default parameters and a window of the last 50 bars, as the chart shows them.
void prepare(charttest::Chart& chart, int index) {
    const auto p = defaults(index);
    chart.params(index, {p[0], p[1], p[2], p[3]});
    chart.m_DrawNum = 50;
    chart.m_LeftNum = chart.m_ReadNum - 50;
    chart.m_MaxPrice = 20;
    chart.m_MinPrice = 5;
}

void BM_ChartIndicator(benchmark::State& state) {
    const int index = static_cast<int>(state.range(0));
    charttest::Chart chart(charttest::walk(static_cast<int>(state.range(1))));
    prepare(chart, index);
    for (auto _ : state) {
        chart.run(index);
        benchmark::DoNotOptimize(chart.m_ZbData.data());
    }
    state.SetLabel(std::string(kZbIndicators[index].title));
    state.SetItemsProcessed(state.iterations() * state.range(1));
}

void BM_TextbookIndicator(benchmark::State& state) {
    const int index = static_cast<int>(state.range(0));
    const auto bars = charttest::walk(static_cast<int>(state.range(1)));
    const auto p = defaults(index);
    for (auto _ : state) {
        textbook::Lines lines = textbook::compute(index, bars, p);
        benchmark::DoNotOptimize(lines.l1.data());
    }
    state.SetLabel(std::string(kZbIndicators[index].title));
    state.SetItemsProcessed(state.iterations() * state.range(1));
}

void indicatorArgs(benchmark::internal::Benchmark* b) {
    for (int index = 0; index < kZbIndicatorCount; ++index)
        for (int bars : {120, 1200, 12000}) b->Args({index, bars});
}

BENCHMARK(BM_ChartIndicator)->Apply(indicatorArgs);
BENCHMARK(BM_TextbookIndicator)->Apply(indicatorArgs);

// The row's figure: every indicator once over 1,000 bars, the chart's pass against the textbook's,
// in interleaved pairs (time_x: the chart's time over the textbook's).
void BM_AllIndicatorsPaired(benchmark::State& state) {
    constexpr int kBars = 1000;
    const auto bars = charttest::walk(kBars);
    charttest::Chart chart(bars);
    for (int index = 0; index < kZbIndicatorCount; ++index) prepare(chart, index);
    const auto ours = [&] {
        for (int index = 0; index < kZbIndicatorCount; ++index) {
            chart.run(index);
            benchmark::DoNotOptimize(chart.m_ZbData.data());
        }
    };
    const auto anchor = [&] {
        for (int index = 0; index < kZbIndicatorCount; ++index) {
            textbook::Lines lines = textbook::compute(index, bars, defaults(index));
            benchmark::DoNotOptimize(lines.l1.data());
        }
    };
    bench_ratio::RunPairs(state, ours, anchor);
}
BENCHMARK(BM_AllIndicatorsPaired)->Iterations(1)->Unit(benchmark::kMillisecond);

// The six-decimal round trip: the chart's integer rounding against the text it stands for.
std::vector<float> sampleValues() {
    std::vector<float> v;
    for (int i = 0; i < 4096; ++i) v.push_back(static_cast<float>(i) * 0.0137f - 20.0f);
    return v;
}

void BM_ZbText(benchmark::State& state) {
    const auto values = sampleValues();
    for (auto _ : state)
        for (float x : values) benchmark::DoNotOptimize(zbText(x));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_ZbText);

void BM_TextRoundTrip(benchmark::State& state) {
    const auto values = sampleValues();
    char text[64];
    for (auto _ : state)
        for (float x : values) {
            std::snprintf(text, sizeof text, "%f", static_cast<double>(x));
            benchmark::DoNotOptimize(std::strtof(text, nullptr));
        }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(values.size()));
}
BENCHMARK(BM_TextRoundTrip);

}  // namespace
