/*
 * Provides path steps that ignore NaN coordinates, colour lookups through the hub and number
 * formatting for the chart views.
 */
#include "Classes/Chart/Views/ChartDrawing.h"

#include <cmath>
#include <cstdio>

#include "Classes/Tools/ScreenSession.h"

int ChartMoveToPoint(cg::Context& ctx, double x, double y) {
    if (std::isnan(x) || std::isnan(y)) return 0;
    ctx.moveTo(x, y);
    return 1;
}

void ChartAddLineToPoint(cg::Context& ctx, double x, double y) {
    if (std::isnan(x) || std::isnan(y)) return;
    ctx.addLineTo(x, y);
}

namespace chart {

// Uses the stroke colour and line width already set on ctx.
void strokeSegment(cg::Context& ctx, double x0, double y0, double x1, double y1) {
    ctx.beginPath();
    ctx.moveTo(x0, y0);
    ctx.addLineTo(x1, y1);
    ctx.strokePath();
}

cg::Color color(const std::weak_ptr<EGetData>& hub, _COLORREF tagEMBCLRCFG::*entry) {
    return screen::color(hub, entry).cgColor();
}

cg::Color lineColor(const std::weak_ptr<EGetData>& hub, int k) {
    // Keeps the index inside the six entries read here; any other k draws transparent.
    if (k < 0 || k > 5) return cg::Color::clear();
    return EGetData::GetUIColor(screen::colorSet(hub).HQ_ZBCOLOR[k]).cgColor();
}

const char* priceFormat(int decimals) {
    switch (decimals) {
    case 0: return "%.0f";
    case 1: return "%.1f";
    case 2: return "%.2f";
    default: return "%.3f";
    }
}

// fmt must take exactly one double. Text beyond 95 characters is cut off.
std::string format(const char* fmt, double value) {
    char buf[96];
    std::snprintf(buf, sizeof buf, fmt, value);
    return buf;
}

// The value is passed as long long, so fmt needs a matching conversion such as %lld.
std::string formatInt(const char* fmt, long long value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, value);
    return buf;
}

}  // namespace chart
