#pragma once
// What the chart views share: the guarded path steps (a point with a NaN coordinate is skipped, so
// a missing value ends a line instead of drawing to nowhere), the colours of the session's colour
// set as drawing colours, the price and value formats, and the two small host protocols.

#include <memory>
#include <string>

#include "Classes/Model/Tables/ColorConfig.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Tools/tradeSlideDelegate.h"
#include "platform/graphics/Context.h"

// Moves the current point; 0 (and nothing) when x or y is NaN, else 1.
int ChartMoveToPoint(cg::Context& ctx, double x, double y);
// Adds a line to the point unless x or y is NaN.
void ChartAddLineToPoint(cg::Context& ctx, double x, double y);

namespace chart {

// One stroked segment as its own path, the way the painters draw their line pieces.
void strokeSegment(cg::Context& ctx, double x0, double y0, double x1, double y1);

// One entry of the hub's colour set; all zero (transparent) without a session state.
cg::Color color(const std::weak_ptr<EGetData>& hub, _COLORREF tagEMBCLRCFG::*entry);
// HQ_ZBCOLOR[k], k 0..5.
cg::Color lineColor(const std::weak_ptr<EGetData>& hub, int k);

// "%.2f" for 2 decimals, "%.3f" for 3, "%.1f" for 1, "%.0f" for 0 and "%.3f" for anything else.
const char* priceFormat(int decimals);
// snprintf into a string.
std::string format(const char* fmt, double value);
std::string formatInt(const char* fmt, long long value);

}  // namespace chart

// The stock-detail toggle of the main screen.
class gpDetailDelegate {
public:
    virtual ~gpDetailDelegate() = default;
    virtual void showGpDetail() = 0;
};
