/*
 * Paints the K-line chart's three panes from the bars, rows and scales that DataFxtComponent has
 * prepared: candles with price averages, volume bars with their averages, and the chosen
 * indicator. drawRect fetches the current context and paint runs the three painters in turn under
 * one Hold, which turns the weak link to the component into a strong one. The component must have
 * placed its window and computed its scales beforehand, as the painters only read them. The
 * painters share one window and one slot spacing, so the panes line up.
 */
#include "Classes/Chart/Views/DataFxtDrawView.h"

#include <array>
#include <cmath>
#include <limits>

#include "Classes/Chart/Views/ChartDrawing.h"
#include "Classes/Chart/Views/DataFxtComponent.h"
#include "platform/uikit/Graphics.h"

namespace {

constexpr float kAlways = std::numeric_limits<float>::lowest();
// As minBelow this lets the test pass for ordinary values, so only the other bound decides: the
// 400 line of index 10 needs just a pane top above 450. kAlways does the same for maxAbove.
constexpr float kNever = std::numeric_limits<float>::max();

// A dashed reference line of an indicator: drawn at `value` when the pane's top is above
// `maxAbove` and its bottom below `minBelow`.
struct ZbReference {
    int index;
    float value, maxAbove, minBelow;
};
// Both bounds are compared strictly: index 6 gets its three lines for a pane from -8 to 8, but
// none from -8 to 7.
constexpr ZbReference kZbReferences[] = {
    {6, -6.5f, 7, -7}, {6, 0, 7, -7}, {6, 6.5f, 7, -7},
    {7, 100, 110, 90},
    {10, 400, 450, kNever}, {10, 40, kAlways, 40},
    {11, 400, 450, kNever}, {11, 40, kAlways, 40},
    {12, 400, 450, kNever}, {12, 40, kAlways, 40},
    {13, 0, 0, 0},
    {15, 0, 0, 0}, {15, 100, 100, kNever}, {15, -100, kAlways, -100},
    {16, 75, 75, 75}, {16, 25, 25, 25},
    {17, 0, 0, 0},
};

// Lines of each indicator (zb_1 .. zb_k); SAR draws none.
constexpr std::array<int, 21> kZbLines = {2, 3, 3, 3, 2, 2, 2, 2, 3, 4, 2, 2, 2, 2, 2, 1, 2, 2, 3, 2, 0};
// No entry of kZbLines exceeds the four fields here, which keeps the loop in drawZb in bounds. The
// position also picks the line colour.
constexpr float zb_Unit::*kZbFields[4] = {&zb_Unit::zb_1, &zb_Unit::zb_2, &zb_Unit::zb_3, &zb_Unit::zb_4};

double bottomOf(const cg::Rect& r) { return r.origin.y + r.size.height; }

}  // namespace

// Holds the chart for the length of one painter (a painter called on its own, or the whole pass).
struct DataFxtDrawView::Hold {
    DataFxtDrawView& view;
    // Marks the Hold that did the locking. Nested ones find parent_ set and leave it alone, so the
    // reference lasts until the outermost Hold ends. If the component is gone parent_ stays empty,
    // which is why painters test it right after.
    bool took = false;
    explicit Hold(DataFxtDrawView& v) : view(v) {
        if (!view.parent_) {
            view.parent_ = view.m_pparent.lock();
            took = true;
        }
    }
    ~Hold() {
        if (took) view.parent_.reset();
    }
};

DataFxtDrawView::DataFxtDrawView(const cg::Rect& frame) : ui::View(frame) {
    setOpaque(false);
    setBackgroundColor(ui::Color::clear());
    setUserInteractionEnabled(false);
}

bool DataFxtDrawView::IsDotLine(int market) {
    switch (market) {
    case 33: case 34: case 38: case 56: case 57: case 58: return true;
    default: return false;
    }
}

void DataFxtDrawView::drawRect(const cg::Rect&) {
    if (cg::Context* ctx = ui::currentContext()) paint(*ctx);
}

void DataFxtDrawView::paint(cg::Context& ctx) {
    if (!dataFlag) return;
    Hold hold(*this);
    if (!parent_) return;
    drawKLine(ctx);
    drawVol(ctx);
    drawZb(ctx);
}

// Section 0 or below returns a height above the volume pane's bottom; a positive section returns a
// finished y in the price pane. With a unit height of 20 and a top volume of 1000, a volume of 500
// gives 20. With a lowest price of 10 and 50 points per price unit, 11 lies 50 above the pane's
// bottom.
float DataFxtDrawView::getYPos(float value, int section) const {
    auto p = parent_ ? parent_ : m_pparent.lock();
    if (std::isnan(value) || !p) return std::numeric_limits<float>::quiet_NaN();
    if (section <= 0)
        return p->m_MaxVol == 0 ? 0 : value / static_cast<float>(p->m_MaxVol) * p->m_fPerUnitHeight * 2;
    return static_cast<float>(p->kLineRect.origin.y + p->kLineRect.size.height) - (value - p->m_MinPrice) * p->m_PricePerUnit;
}

// Returns a height above the pane's bottom, which callers subtract from it. Mode 2 maps the
// minimum to 0 and the maximum to two unit heights; mode 1 puts zero at one unit height, whatever
// the minimum is. For a unit height of 20 and a pane from -2 to 6, the value 2 gives 20 in mode 2
// and 30 in mode 1. An equal minimum and maximum get a fixed height, avoiding a division by zero.
float DataFxtDrawView::getZBYPos(float value, int mode) const {
    auto p = parent_ ? parent_ : m_pparent.lock();
    if (std::isnan(value) || !p) return std::numeric_limits<float>::quiet_NaN();
    const float h = p->m_fPerUnitHeight, range = p->m_MaxZb - p->m_MinZb;
    if (mode == 2) return range == 0 ? h * 2 : h * 2 * (value - p->m_MinZb) / range;
    if (mode == 1) return range == 0 ? 3 * h : h + h * 2 * value / range;
    return 0;
}

// Keeps a y between the title strip and 2 above the bottom; NaN fails both tests and comes back
// unchanged. parent_ is used unchecked, so a Hold must be active.
float DataFxtDrawView::clampZb(float y) const {
    const float top = static_cast<float>(parent_->zbRect.origin.y) + parent_->titleHeight;
    const float low = static_cast<float>(bottomOf(parent_->zbRect)) - 2;
    if (y < top) return top;
    if (y > low) return low;
    return y;
}

void DataFxtDrawView::drawKLine(cg::Context& ctx) {
    Hold hold(*this);
    if (!parent_) return;
    const DataFxtComponent& P = *parent_;
    const auto& bars = P.m_AnalyseData;
    const cg::Rect& rect = P.kLineRect;
    const float half = P.m_dWidth * 0.5f;
    const cg::Color up = chart::color(eGetData, &tagEMBCLRCFG::HQ_KPCOLOR);
    const cg::Color down = chart::color(eGetData, &tagEMBCLRCFG::HQ_KNCOLOR2);
    const cg::Color level = chart::color(eGetData, &tagEMBCLRCFG::HQ_LEVELCOLOR);
    const bool dots = P.currInfo && IsDotLine(P.currInfo->setcode);
    ctx.setLineWidth(1);
    const auto xOf = [&](int i) { return static_cast<float>(rect.origin.x) + P.m_dWidth * 0.5f + P.dPer * static_cast<float>(i); };
    for (int i = 0; i < P.m_DrawNum; ++i) {
        const int idx = P.m_LeftNum + i;
        if (idx < 0 || idx >= static_cast<int>(bars.size())) continue;
        const Analyse_Unit& b = bars[idx];
        const float x = xOf(i);
        const float yc = getYPos(b.closep, 1);
        if (dots) {
            if (std::isnan(yc)) continue;
            ctx.setStrokeColor(up);
            ctx.setFillColor(up);
            ctx.beginPath();
            ctx.addRect(cg::Rect(x - 2, yc - 2, 4, 4));
            ctx.drawPath(cg::PathDrawingMode::FillStroke);
            continue;
        }
        const float yo = getYPos(b.openp, 1), yh = getYPos(b.highp, 1), yl = getYPos(b.lowp, 1);
        if (std::isnan(yc) || std::isnan(yo) || std::isnan(yh) || std::isnan(yl)) continue;
        ctx.beginPath();
        if (b.closep > b.openp) {
            ctx.setStrokeColor(up);
            ctx.setFillColor(cg::Color::clear());
            // y grows downward, so the close is the top edge of a rising body. The wick is drawn
            // as two pieces outside the body to keep it hollow, and min and max reduce a piece to
            // nothing if the high or low falls within the body.
            ctx.addRect(cg::Rect(x - half, yc, P.m_dWidth, std::fabs(yc - yo)));
            ctx.moveTo(x, yc);
            ctx.addLineTo(x, std::min(yh, yc));
            ctx.moveTo(x, yo);
            ctx.addLineTo(x, std::max(yl, yo));
            ctx.strokePath();
        } else if (b.closep < b.openp) {
            ctx.setStrokeColor(down);
            ctx.setFillColor(down);
            const cg::Rect body(x - half, std::min(yc, yo), P.m_dWidth, std::fabs(yc - yo));
            ctx.moveTo(x, yl);
            ctx.addLineTo(x, yh);
            ctx.strokePath();
            ctx.fillRect(body);
        } else {
            ctx.setStrokeColor(level);
            ctx.moveTo(x - half, yc);
            ctx.addLineTo(x + half, yc);
            ctx.moveTo(x, yl);
            ctx.addLineTo(x, yh);
            ctx.strokePath();
        }
    }
    float Analyse_Unit::*fields[3] = {&Analyse_Unit::maFive, &Analyse_Unit::maTen, &Analyse_Unit::maTwn};
    for (int k = 0; k < 3; ++k) {
        const int period = P.maParam(k);
        if (period < 1) continue;   // no average without a period
        ctx.setStrokeColor(chart::lineColor(eGetData, k));
        bool started = false;
        float px = 0, py = 0;
        for (int i = 0; i < P.m_DrawNum; ++i) {
            const int idx = P.m_LeftNum + i;
            // The same index test as in calIt, so a line starts only where its averages were
            // counted in the price range. A period of 5 starts at bar 5.
            if (idx < period || idx >= static_cast<int>(bars.size())) continue;
            const float x = xOf(i), y = getYPos(bars[idx].*fields[k], 1);
            if (std::isnan(x) || std::isnan(y)) break;
            if (started) {
                chart::strokeSegment(ctx, px, py, x, y);
            }
            started = true;
            px = x;
            py = y;
        }
    }
}

void DataFxtDrawView::drawVol(cg::Context& ctx) {
    Hold hold(*this);
    if (!parent_) return;
    const DataFxtComponent& P = *parent_;
    const auto& bars = P.m_AnalyseData;
    const cg::Rect& rect = P.volRect;
    const float bottom = static_cast<float>(bottomOf(rect));
    const float half = P.m_dWidth * 0.5f;
    const cg::Color up = chart::color(eGetData, &tagEMBCLRCFG::HQ_KPCOLOR);
    const cg::Color down = chart::color(eGetData, &tagEMBCLRCFG::HQ_KNCOLOR2);
    ctx.setLineWidth(1);
    const auto xOf = [&](int i) { return static_cast<float>(rect.origin.x) + half + P.dPer * static_cast<float>(i); };
    for (int i = 0; i < P.m_DrawNum; ++i) {
        const int idx = P.m_LeftNum + i;
        if (idx < 0 || idx >= static_cast<int>(bars.size())) continue;
        const Analyse_Unit& b = bars[idx];
        if (b.volumn <= 0) continue;
        float h = getYPos(static_cast<float>(b.volumn), 0);
        if (!(h > 0)) continue;
        // The rectangle below is h - 1 high, so a tiny bar is raised first: 0.4 becomes 1.4 and
        // still shows 0.4.
        if (h <= 1) h += 1;
        bool rising;
        // With open equal to close, the previous close decides, and a tie there counts as falling.
        // The very first bar has no predecessor and is not drawn in that case.
        if (b.closep > b.openp) rising = true;
        else if (b.closep < b.openp) rising = false;
        else if (idx == 0) continue;
        else rising = b.closep > bars[idx - 1].closep;
        const cg::Rect r(xOf(i) - half, bottom - h - 1, P.m_dWidth, h - 1);
        if (rising) {
            ctx.setStrokeColor(up);
            ctx.setFillColor(cg::Color::clear());
            ctx.strokeRect(r);
        } else {
            ctx.setStrokeColor(down);
            ctx.setFillColor(down);
            ctx.strokeRect(r);
            ctx.fillRect(r);
        }
    }
    // The loop below indexes rows without checks, so it may run only if rows exist for the whole
    // window.
    if (P.m_ZbData.size() < static_cast<size_t>(std::max(0, P.m_LeftNum + P.m_DrawNum)) || P.m_LeftNum < 0) return;
    const float top = static_cast<float>(rect.origin.y) + P.titleHeight;
    float zb_Unit::*fields[2] = {&zb_Unit::vol_Five, &zb_Unit::vol_Ten};
    for (int k = 0; k < 2; ++k) {
        ctx.setStrokeColor(chart::lineColor(eGetData, k));
        float px = 0, py = 0;
        for (int i = 0; i < P.m_DrawNum; ++i) {
            const float v = P.m_ZbData[P.m_LeftNum + i].*fields[k];
            float y = bottom - getYPos(v, 0);
            if (std::isnan(y)) break;
            y = std::min(std::max(y, top), bottom - 1);
            const float x = xOf(i);
            if (i > 0) {
                // A value under 1 is skipped without moving the stored point, so the next segment
                // bridges the gap from the last point kept.
                if (v < 1.0f) continue;
                chart::strokeSegment(ctx, px, py, x, y);
            }
            px = x;
            py = y;
        }
    }
}

void DataFxtDrawView::drawBARLine(cg::Context& ctx) {
    Hold hold(*this);
    if (!parent_) return;
    const DataFxtComponent& P = *parent_;
    const auto& bars = P.m_AnalyseData;
    const float B = static_cast<float>(bottomOf(P.zbRect));
    const float half = P.m_dWidth * 0.5f;
    ctx.setLineWidth(1);
    for (int i = 0; i < P.m_DrawNum; ++i) {
        const int idx = P.m_LeftNum + i;
        if (idx < 0 || idx >= static_cast<int>(bars.size())) continue;
        const Analyse_Unit& b = bars[idx];
        // Prices are placed on the indicator's own range, not the price pane's, and held inside
        // the indicator pane.
        const auto yOf = [&](float v) { const float y = B - getZBYPos(v, 2); return std::isnan(y) ? y : clampZb(y); };
        const float yc = yOf(b.closep), yo = yOf(b.openp), yh = yOf(b.highp), yl = yOf(b.lowp);
        if (std::isnan(yc) || std::isnan(yo) || std::isnan(yh) || std::isnan(yl)) continue;
        const cg::Color c = b.closep > b.openp   ? chart::color(eGetData, &tagEMBCLRCFG::HQ_KPCOLOR)
                            : b.closep < b.openp ? chart::color(eGetData, &tagEMBCLRCFG::HQ_KNCOLOR2)
                                                 : chart::color(eGetData, &tagEMBCLRCFG::HQ_LEVELCOLOR);
        ctx.setStrokeColor(c);
        ctx.setFillColor(c);
        const float x = static_cast<float>(P.zbRect.origin.x) + half + P.dPer * static_cast<float>(i);
        ctx.beginPath();
        ctx.moveTo(x, yc);
        ctx.addLineTo(x + half, yc);
        ctx.moveTo(x, yh);
        ctx.addLineTo(x, yl);
        ctx.moveTo(x, yo);
        ctx.addLineTo(x - half, yo);
        ctx.strokePath();
    }
}

// Reads the rows unchecked: drawZb has already verified that they cover the window and that
// parent_ is held. From the second point on, a NaN ends the line.
void DataFxtDrawView::drawZbLine(cg::Context& ctx, float zb_Unit::*field, int colour, int mode) {
    const DataFxtComponent& P = *parent_;
    const float B = static_cast<float>(bottomOf(P.zbRect));
    ctx.setStrokeColor(chart::lineColor(eGetData, colour));
    const auto xOf = [&](int i) { return static_cast<float>(P.zbRect.origin.x) + P.m_dWidth * 0.5f + P.dPer * static_cast<float>(i); };
    float px = xOf(0), py = B - getZBYPos(P.m_ZbData[P.m_LeftNum].*field, mode);
    if (!std::isnan(py)) py = clampZb(py);
    for (int i = 1; i < P.m_DrawNum; ++i) {
        const float x = xOf(i), y = B - getZBYPos(P.m_ZbData[P.m_LeftNum + i].*field, mode);
        if (std::isnan(x) || std::isnan(y)) return;
        const float cy = clampZb(y);
        ctx.beginPath();
        ChartMoveToPoint(ctx, px, py);
        ChartAddLineToPoint(ctx, x, cy);
        ctx.strokePath();
        px = x;
        py = cy;
    }
}

// Leaves the dash pattern set in the context; the caller must clear it or later lines come out
// dashed. Mode 2 fits because no reference belongs to index 0, the only one scaled by mode 1.
void DataFxtDrawView::drawReference(cg::Context& ctx, float value) {
    const DataFxtComponent& P = *parent_;
    const float y = clampZb(static_cast<float>(bottomOf(P.zbRect)) - getZBYPos(value, 2));
    ctx.setStrokeColor(chart::lineColor(eGetData, 0));
    const double dash[1] = {2};
    ctx.setLineDash(0, dash, 1);
    chart::strokeSegment(ctx, P.zbRect.origin.x, y, P.zbRect.origin.x + P.zbRect.size.width, y);
}

void DataFxtDrawView::drawZb(cg::Context& ctx) {
    Hold hold(*this);
    if (!parent_) return;
    const DataFxtComponent& P = *parent_;
    const int index = P.zbIndex;
    if (P.m_ZbData.empty() || P.m_LeftNum < 0 || P.m_DrawNum < 1 || index < 0 || index > 20 ||
        P.m_ZbData.size() < static_cast<size_t>(P.m_LeftNum + P.m_DrawNum))
        return;
    ctx.setLineWidth(1);
    const auto references = [&] {
        bool any = false;
        for (const ZbReference& r : kZbReferences)
            if (r.index == index && P.m_MaxZb > r.maxAbove && P.m_MinZb < r.minBelow) {
                drawReference(ctx, r.value);
                any = true;
            }
        if (any) ctx.setLineDash(0, nullptr, 0);
    };
    // For index 6 the reference lines go on last, over the curves; the others lie beneath.
    if (index != 6) references();
    const int mode = index == 0 ? 1 : 2;
    for (int k = 0; k < kZbLines[index]; ++k) drawZbLine(ctx, kZbFields[k], k, mode);
    if (index == 6) references();
    const float B = static_cast<float>(bottomOf(P.zbRect));
    const auto xOf = [&](int i) { return static_cast<float>(P.zbRect.origin.x) + P.m_dWidth * 0.5f + P.dPer * static_cast<float>(i); };
    if (index == 0) {
        for (int i = 0; i < P.m_DrawNum; ++i) {
            const float v = P.m_ZbData[P.m_LeftNum + i].zb_3;
            const float x = xOf(i), y = B - getZBYPos(v, 1);
            if (std::isnan(x) || std::isnan(y)) break;
            ctx.setStrokeColor(v > 0 ? chart::color(eGetData, &tagEMBCLRCFG::HQ_KPCOLOR)
                                     : chart::color(eGetData, &tagEMBCLRCFG::HQ_KNCOLOR2));
            // Sticks start one unit height above the bottom, where mode 1 puts zero. With a unit
            // height of 20 and a pane from -2 to 6, a value of -1 reaches 5 below that base and 2
            // reaches 10 above it.
            chart::strokeSegment(ctx, x, B - P.m_fPerUnitHeight, x, clampZb(y));
        }
    } else if (index == 20) {
        drawBARLine(ctx);
        const cg::Color first = chart::lineColor(eGetData, 0);
        ctx.setStrokeColor(first);
        ctx.setFillColor(first);
        ctx.setLineWidth(1);
        for (int i = 4; i < P.m_DrawNum; ++i) {
            const int idx = P.m_LeftNum + i;
            const float x = xOf(i), y = B - getZBYPos(P.m_ZbData[idx].zb_1, 2);
            if (std::isnan(x) || std::isnan(y)) return;
            if (idx < static_cast<int>(P.positionArray.size())) {
                // 1 turns the dots green and 0 red. Another value, or an index past the array's
                // end, keeps the colour of the dot before, as the context holds its colours
                // between draws.
                const auto trend = static_cast<int16_t>(P.positionArray[idx]);
                if (trend == 1) {
                    ctx.setStrokeColor({0, 1, 0, 1});
                    ctx.setFillColor({0, 1, 0, 1});
                } else if (trend == 0) {
                    ctx.setStrokeColor({1, 0, 0, 1});
                    ctx.setFillColor({1, 0, 0, 1});
                }
            }
            const float cy = clampZb(y);
            ctx.beginPath();
            ctx.addEllipseInRect(cg::Rect(x - 2, cy - 2, 4, 4));
            ctx.drawPath(cg::PathDrawingMode::FillStroke);
        }
    }
}
