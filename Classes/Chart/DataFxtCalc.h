#pragma once
// DataFxtCalc: the indicator half of the K-line chart.
//
// The K-line component keeps its bars, its indicator rows and its window here and calls calZB on
// every repaint, after older bars were prepended and after new indicator parameters were saved.
// calZB computes indicator zbIndex (0 MACD ... 20 SAR) over all loaded bars into m_ZbData and sets
// the indicator pane's range m_MaxZb/m_MinZb from the rows of the window. It runs on the chart's
// thread and keeps nothing of its own between runs: the rows persist (a field the current
// indicator does not write keeps the previous indicator's value) and are emptied by the owner
// when the bar list is replaced.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "Classes/Chart/CalcZb.h"
#include "Classes/Model/QuoteModels.h"
#include "Classes/Model/Tables/ZbxxInfo.h"

// How the pane range of an indicator is searched.
enum class ZbRange : uint8_t { Common, Macd, Kdj, Boll, Sar };

// One indicator of the list: its title in the indicator list, the parameters the settings view
// offers by default, how many of zb_1..zb_4 the range looks at, and its range form.
struct ZbIndicator {
    std::string_view title;
    std::array<int16_t, 4> defaults;
    uint8_t lines;
    ZbRange range;
};

inline constexpr int kZbIndicatorCount = 21;
extern const std::array<ZbIndicator, kZbIndicatorCount> kZbIndicators;

// The MACD pane is symmetric about zero: the bound for the largest absolute value m in the window.
float zbMacdBound(float m);

class DataFxtCalc {
public:
    virtual ~DataFxtCalc() = default;

    // Computes indicator zbIndex and the pane range. Nothing when m_ReadNum is 0.
    void calZB();

    std::vector<Analyse_Unit> m_AnalyseData;  // the bars, oldest first
    std::vector<zb_Unit> m_ZbData;            // one indicator row per bar
    std::vector<int32_t> positionArray;       // SAR only: 0 rising, 1 falling, one per bar
    int m_ReadNum = 0;                        // bars loaded (never more than m_AnalyseData holds)
    int zbIndex = 0;
    int m_LeftNum = 0, m_DrawNum = 0;         // the window: first bar and bar count
    float m_MaxPrice = 0, m_MinPrice = 0;     // the price pane's range (BOLL and SAR widen from it)
    float m_MaxZb = 0, m_MinZb = 0;           // the indicator pane's range
    CalcZb myCalcZb;
    // The indicator settings records; the owner points this at the client state's list.
    std::shared_ptr<ZbxxInfo> zbxxs;

protected:
    // The settings record of an indicator, or null (then every parameter reads as 0).
    virtual std::shared_ptr<Zbxxmx> zbSettings(int16_t type) const;

private:
    int rowCount() const;  // as the 16-bit count the range search works with
    // The common form; false when the window starts beyond the rows (the range is kept).
    bool searchCommonRange(int lines);
    void searchKdjRange();
    void searchBollRange();
    void searchSarRange();
    void applyMacdBound();
};
