/*
 * Builds price bars and runs the indicator calculation over them without any view. A test makes
 * bars from explicit rows, closes or a seeded walk, hands them to Chart, adds settings with
 * params() and calls run(), which leaves its lines in m_ZbData and its range in m_MaxZb and
 * m_MinZb. These persist between runs on the same Chart, so a test can plant values and see
 * whether a run touched them.
 */
#pragma once
// Bars and a chart with settings records for the indicator tests.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "Classes/Chart/DataFxtCalc.h"

namespace charttest {

struct Ohlcv {
    float o, h, l, c;
    int32_t v = 1000;
};

inline std::vector<Analyse_Unit> makeBars(std::initializer_list<Ohlcv> rows) {
    std::vector<Analyse_Unit> bars;
    for (const Ohlcv& r : rows) {
        Analyse_Unit& b = bars.emplace_back();
        b.openp = r.o;
        b.highp = r.h;
        b.lowp = r.l;
        b.closep = r.c;
        b.volumn = r.v;
    }
    return bars;
}

// Bars whose open, high, low and close all equal the close.
inline std::vector<Analyse_Unit> closesOnly(const std::vector<float>& closes, int32_t volume = 1000) {
    std::vector<Analyse_Unit> bars(closes.size());
    for (size_t i = 0; i < closes.size(); ++i) {
        bars[i].openp = bars[i].highp = bars[i].lowp = bars[i].closep = closes[i];
        bars[i].volumn = volume;
    }
    return bars;
}

// A deterministic random walk of prices around 10 with two decimals, as quotes come.
inline std::vector<Analyse_Unit> walk(int count, uint32_t seed = 7) {
    std::vector<Analyse_Unit> bars(count);
    uint32_t state = seed;
    // Each call advances the shared state, so the order of the next() calls is part of the result;
    // a longer walk with the same seed starts with the same bars.
    const auto next = [&state](int range) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<uint32_t>(range));
    };
    // Prices are whole cents until the division below: 1000 is 10.00, and next(21) - 10 opens a
    // bar at most 0.10 from the last close.
    int close = 1000;
    for (int i = 0; i < count; ++i) {
        const int open = close + next(21) - 10;
        close = std::max(100, open + next(41) - 20);
        const int high = std::max(open, close) + next(15);
        const int low = std::max(50, std::min(open, close) - next(15));
        bars[i].openp = open / 100.0f;
        bars[i].closep = close / 100.0f;
        bars[i].highp = high / 100.0f;
        bars[i].lowp = low / 100.0f;
        bars[i].volumn = 10000 + next(90000);
        bars[i].amount = bars[i].volumn * bars[i].closep;
    }
    return bars;
}

// A chart over the bars, showing every bar, with parameters for one indicator (none: no record).
struct Chart : DataFxtCalc {
    explicit Chart(std::vector<Analyse_Unit> bars, int index = 0) {
        m_AnalyseData = std::move(bars);
        // The calculation goes by m_ReadNum, so a test that swaps m_AnalyseData later must set it
        // again.
        m_ReadNum = static_cast<int>(m_AnalyseData.size());
        m_LeftNum = 0;
        m_DrawNum = m_ReadNum;
        zbIndex = index;
        zbxxs = std::make_shared<ZbxxInfo>();
        zbxxs->zbmxs = std::make_shared<std::vector<std::shared_ptr<Zbxxmx>>>();
    }
    Chart& params(int index, std::initializer_list<int> p) {
        auto record = std::make_shared<Zbxxmx>();
        record->nzbType = static_cast<int16_t>(index);
        // There are four slots, so p may hold at most four values; slots not given keep the
        // record's defaults.
        int16_t* values[] = {&record->nParam1, &record->nParam2, &record->nParam3, &record->nParam4};
        int k = 0;
        for (int v : p) *values[k++] = static_cast<int16_t>(v);
        zbxxs->zbmxs->push_back(record);
        return *this;
    }
    Chart& run(int index) {
        zbIndex = index;
        calZB();
        return *this;
    }
    const zb_Unit& row(int i) const { return m_ZbData.at(i); }
};

}  // namespace charttest
