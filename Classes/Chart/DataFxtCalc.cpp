/*
 * Runs the indicator formula chosen by zbIndex over the loaded bars, then finds the value range of
 * its pane. calZB sets the series length, makes room for the rows, limits the parameters and calls
 * the formula; the range form in kZbIndicators then picks the search. The searches read the rows
 * just written together with m_LeftNum and m_DrawNum, and those for BOLL and SAR also need
 * m_MaxPrice and m_MinPrice set beforehand. When the formula returns false, the previous range
 * stays.
 */
#include "Classes/Chart/DataFxtCalc.h"

#include <algorithm>
#include <cmath>

#include "Classes/Chart/ZbFormula.h"

// An entry's position is the zbIndex that selects it. The line count may not exceed 4, the number
// of fields in kLineFields.
const std::array<ZbIndicator, kZbIndicatorCount> kZbIndicators = {{
    {"MACD(平滑异同平均)", {12, 26, 9, 0}, 3, ZbRange::Macd},
    {"KDJ(随机指标)", {9, 3, 3, 0}, 3, ZbRange::Kdj},
    {"RSI(相对强弱指标)", {6, 12, 24, 0}, 3, ZbRange::Common},
    {"BIAS(乖离率)", {12, 26, 9, 0}, 3, ZbRange::Common},
    {"DMA(趋向指标)", {10, 50, 10, 0}, 2, ZbRange::Common},
    {"OBV(累积能量线)", {12, 26, 9, 0}, 2, ZbRange::Common},
    {"ROC(变动率指标)", {12, 6, 0, 0}, 2, ZbRange::Common},
    {"MTM(动量线)", {12, 6, 0, 0}, 2, ZbRange::Common},
    {"CR(带状能量线)", {26, 10, 20, 40}, 3, ZbRange::Common},
    {"DMI(趋向指标)", {14, 6, 0, 0}, 4, ZbRange::Common},
    {"BRAR(情绪指标)", {26, 0, 0, 0}, 2, ZbRange::Common},
    {"VR(成交量变动率)", {26, 6, 0, 0}, 2, ZbRange::Common},
    {"TRIX(三重指数平均线)", {12, 9, 0, 0}, 2, ZbRange::Common},
    {"EMV(简易波动指标)", {14, 9, 0, 0}, 2, ZbRange::Common},
    {"WR(威廉指标)", {10, 6, 0, 0}, 2, ZbRange::Common},
    {"CCI(商品路径指标)", {14, 0, 0, 0}, 1, ZbRange::Common},
    {"PSY(心理线)", {26, 6, 0, 0}, 2, ZbRange::Common},
    {"DPO(区间震荡线)", {20, 6, 0, 0}, 2, ZbRange::Common},
    {"BOLL(布林线)", {20, 0, 0, 0}, 3, ZbRange::Boll},
    {"ASI(振动升降指标)", {6, 0, 0, 0}, 2, ZbRange::Common},
    {"SAR(抛物线指标)", {4, 2, 2, 20}, 1, ZbRange::Sar},
}};

namespace {

// Must keep the order of kZbIndicators, because one index selects from both: a formula out of
// place would be paired with another indicator's line count and range search.
constexpr std::array<ZbFormula, kZbIndicatorCount> kZbFormulas = {
    zbMACD, zbKDJ, zbRSI, zbBIAS, zbDMA, zbOBV, zbROC, zbMTM, zbCR, zbDMI, zbBRAR,
    zbVR,   zbTRIX, zbEMV, zbWR,  zbCCI, zbPSY, zbDPO, zbBOLL, zbASI, zbSAR,
};

// Member pointers let the range code walk a row's fields by number.
constexpr float zb_Unit::*kLineFields[4] = {&zb_Unit::zb_1, &zb_Unit::zb_2, &zb_Unit::zb_3, &zb_Unit::zb_4};

// The largest and smallest of a row's first `lines` fields, compared in field order.
void rowExtremes(const zb_Unit& row, int lines, float& high, float& low) {
    high = low = row.zb_1;
    for (int k = 1; k < lines; ++k) {
        const float v = row.*kLineFields[k];
        if (v > high) high = v;
        if (v < low) low = v;
    }
}

// The range must already hold a seed, as this can only extend it.
void widen(const zb_Unit& row, int lines, float& maxZb, float& minZb) {
    float high, low;
    rowExtremes(row, lines, high, low);
    if (high > maxZb) maxZb = high;
    if (low < minZb) minZb = low;
}

}  // namespace

// Rounds m up to a step so that the axis does not follow every small change: 2.3 gives 3, exactly
// 3 gives 4, 0.3 gives 0.5 and 0.07 gives 0.1. From 0.0025 up to 0.025 m is its own bound.
float zbMacdBound(float m) {
    if (m >= 0.5f) return static_cast<float>(std::floor(static_cast<double>(m)) + 1.0);
    if (m >= 0.25f) return 0.5f;
    const double md = m;
    if (md >= 0.1) return 0.3f;
    if (md >= 0.05) return 0.1f;
    if (md >= 0.025) return 0.05f;
    if (md >= 0.0025) return m;
    if (md >= 0.001) return 0.003f;
    return 0.001f;
}

std::shared_ptr<Zbxxmx> DataFxtCalc::zbSettings(int16_t type) const {
    return zbxxs ? zbxxs->getZbmxfromZbType(type) : nullptr;
}

void DataFxtCalc::calZB() {
    if (m_ReadNum <= 0) return;
    const auto D = static_cast<int16_t>(m_ReadNum);
    myCalcZb.setM_nDataNum(D);
    const auto n = static_cast<int16_t>(std::min<size_t>(static_cast<size_t>(m_ReadNum), m_AnalyseData.size()));
    // With too few rows the whole list is zeroed, not just extended, so no old row remains at an
    // index that may now belong to another bar. A list that is long enough keeps its contents.
    if (m_ZbData.size() < static_cast<size_t>(m_ReadNum)) m_ZbData.assign(static_cast<size_t>(m_ReadNum), zb_Unit{});

    const std::shared_ptr<Zbxxmx> record = zbSettings(static_cast<int16_t>(zbIndex));
    // A parameter is held to n - 1, so 26 becomes 9 with 10 bars. There is no lower limit.
    const auto clamp = [n](int16_t p) { return static_cast<int16_t>(p < n - 1 ? p : n - 1); };
    const int16_t P1 = clamp(record ? record->nParam1 : 0), P2 = clamp(record ? record->nParam2 : 0),
                  P3 = clamp(record ? record->nParam3 : 0), P4 = clamp(record ? record->nParam4 : 0);

    // More bars than the chart's 16-bit counts hold, or no bars at all, leave everything as it was.
    if (zbIndex < 0 || zbIndex >= kZbIndicatorCount || n < 1) return;
    ZbPass pass{myCalcZb, m_AnalyseData, m_ZbData, positionArray, n, P1, P2, P3, P4};
    if (!kZbFormulas[zbIndex](pass)) return;

    const ZbIndicator& indicator = kZbIndicators[zbIndex];
    switch (indicator.range) {
        case ZbRange::Kdj: searchKdjRange(); break;
        case ZbRange::Boll: searchBollRange(); break;
        case ZbRange::Sar: searchSarRange(); break;
        case ZbRange::Macd:
            // The bound is applied only after a successful search; otherwise it would work on a
            // range left from an earlier run.
            if (searchCommonRange(indicator.lines)) applyMacdBound();
            break;
        case ZbRange::Common: searchCommonRange(indicator.lines); break;
    }
}

int DataFxtCalc::rowCount() const { return static_cast<int16_t>(m_ZbData.size()); }

bool DataFxtCalc::searchCommonRange(int lines) {
    const int R = rowCount();
    if (m_LeftNum > R || R < 1) return false;
    // The row just before the window counts towards the range: m_LeftNum = 5 seeds from row 4 and
    // scans from row 5. It also keeps the seed valid when m_LeftNum equals R.
    const int seed = m_LeftNum <= 1 ? 0 : m_LeftNum - 1;
    rowExtremes(m_ZbData[seed], lines, m_MaxZb, m_MinZb);
    if (m_DrawNum >= 1)
        for (int k = std::max(m_LeftNum, 0); k < m_LeftNum + m_DrawNum && k < R; ++k)
            widen(m_ZbData[k], lines, m_MaxZb, m_MinZb);
    return true;
}

void DataFxtCalc::applyMacdBound() {
    const float m = std::max(std::fabs(m_MaxZb), std::fabs(m_MinZb));
    // A range of -0.3 to 0.4 has m = 0.4 and a bound of 0.5, so it becomes -0.5 to 0.5.
    const float bound = zbMacdBound(m);
    m_MaxZb = std::max(bound, m_MaxZb);
    m_MinZb = std::min(-bound, m_MinZb);
}

void DataFxtCalc::searchKdjRange() {
    const int R = rowCount();
    if (m_LeftNum > R) return;
    // Rows 0..6 never enter the range. With fewer than eight rows there is no seed and the range
    // is kept.
    const int seed = m_LeftNum > 8 ? m_LeftNum - 1 : 7;
    if (seed >= R) return;
    rowExtremes(m_ZbData[seed], 3, m_MaxZb, m_MinZb);
    // The row count is taken from row 7 at the earliest: m_LeftNum = 0 with 50 drawn scans rows
    // 8..56, m_LeftNum = 20 scans rows 20..69.
    const int end = std::max(m_LeftNum, 7) + m_DrawNum;
    for (int k = std::max(m_LeftNum, 8); k < end && k < R; ++k) widen(m_ZbData[k], 3, m_MaxZb, m_MinZb);
}

void DataFxtCalc::searchBollRange() {
    const int R = rowCount();
    if (m_LeftNum > R) return;
    // Starting from the price range keeps it inside the pane even where the bands are narrower.
    m_MaxZb = m_MaxPrice;
    m_MinZb = m_MinPrice;
    if (m_DrawNum < 1) return;
    for (int k = std::max(m_LeftNum, 0); k < m_LeftNum + m_DrawNum && k < R; ++k) {
        zb_Unit& row = m_ZbData[k];
        // The early rows, whose bands rest on the close alone, show the bar's own range.
        if (k <= 18 && k < static_cast<int>(m_AnalyseData.size())) {
            // This changes the stored row, not just the range, and must come before widen so that
            // the range covers the new values. Of rows 0..18, those outside the window keep what
            // the formula wrote.
            row.zb_2 = m_AnalyseData[k].highp;
            row.zb_3 = m_AnalyseData[k].lowp;
        }
        widen(row, 3, m_MaxZb, m_MinZb);
    }
}

void DataFxtCalc::searchSarRange() {
    const int R = rowCount();
    if (m_LeftNum > R || R < 1) return;
    const int seed = m_LeftNum <= 1 ? 0 : m_LeftNum - 1;
    m_MaxZb = m_MinZb = m_ZbData[seed].zb_1;
    if (m_DrawNum < 1) return;
    for (int k = std::max(m_LeftNum, 0); k < m_LeftNum + m_DrawNum && k < R; ++k) {
        const float v = m_ZbData[k].zb_1;
        // The price range enters only with a row of the window; without one, the range stays at
        // the seed value.
        m_MaxZb = std::max({m_MaxZb, v, m_MaxPrice});
        m_MinZb = std::min({m_MinZb, v, m_MinPrice});
    }
}
