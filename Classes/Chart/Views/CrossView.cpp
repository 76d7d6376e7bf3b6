/*
 * Shows a cross-hair above the chart through three transparent strips, so that only narrow areas
 * around the lines need painting. layoutSubviews places the strips around xPos and yPos, and each
 * strip then calls the owner's paint, which issues all the lines. The position, flags and panel
 * rectangles must therefore be set before layout, and a change to them needs a new layout pass to
 * appear.
 */
#include "Classes/Chart/Views/CrossView.h"

#include <algorithm>
#include <cmath>

#include "Classes/Chart/Views/ChartDrawing.h"
#include "platform/uikit/Graphics.h"

namespace {

// A strip of the cross-hair: its bounds are the owner's coordinates of the part it shows, so it
// paints the owner's lines as they are and its clip keeps the part.
class CrossStrip : public ui::View {
public:
    explicit CrossStrip(const CrossView& owner) : ui::View(cg::Rect()), owner_(owner) {
        setOpaque(false);
        setBackgroundColor(ui::Color::clear());
        setUserInteractionEnabled(false);
        setClipsToBounds(true);
    }
    std::string className() const override { return "CrossStrip"; }
    void drawRect(const cg::Rect&) override {
        if (cg::Context* ctx = ui::currentContext()) owner_.paint(*ctx);
    }
    // Shows the part `r` of the owner (whole points), drawing again where the lines moved.
    void show(const cg::Rect& r) {
        if (r.isEmpty()) {
            setHidden(true);
            return;
        }
        setHidden(false);
        if (frame() != r) setFrame(r);
        // Set after the frame so that the origin is that of r: the owner's point (100, 40) has the
        // same coordinates inside the strip.
        setBounds(r);
        // Needed even if the frame is unchanged, since the lines can move within the same strip.
        setNeedsDisplay();
    }

private:
    // A plain reference, so a strip must not outlive the CrossView that made it.
    const CrossView& owner_;
};

// Pixels either side of a line's centre that its 0.8-point stroke and antialiasing may touch.
constexpr double kReach = 2;

}  // namespace

CrossView::CrossView(const cg::Rect& frame, float rowHeight, std::weak_ptr<EGetData> hub)
    : ui::View(frame), perRowHeight(rowHeight), viewWidth(static_cast<float>(frame.size.width)),
      eGetData(std::move(hub)) {
    setOpaque(false);
    setBackgroundColor(ui::Color::clear());
    setUserInteractionEnabled(false);
    for (auto& s : strips_) {
        s = ui::make<CrossStrip>(*this);
        s->setHidden(true);
        addSubview(s);
    }
}

void CrossView::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    // paint takes the right end of the horizontal line from viewWidth, so it has to follow the
    // frame.
    viewWidth = static_cast<float>(frame.size.width);
    setNeedsLayout();
}

void CrossView::layoutSubviews() {
    const cg::Rect all(0, 0, bounds().width(), bounds().height());
    // The shift of 2 must match the one in paint, or the strip would miss the vertical line.
    const double x = typeFlag == 1 ? xPos : xPos + 2.0, y = yPos;
    // Nothing shows without lines, nor where the place is unknown.
    if (!showFlag || (typeFlag != 1 && typeFlag != 2) || !std::isfinite(x) || !std::isfinite(y)) {
        for (auto& s : strips_) static_cast<CrossStrip&>(*s).show(cg::Rect());
        return;
    }
    // x = 100.4 gives a column from 98 to 103, in whole points.
    const double left = std::floor(x) - kReach, right = std::floor(x) + 1 + kReach;
    const double top = std::floor(y) - kReach, bottom = std::floor(y) + 1 + kReach;
    // Near an edge x1 can fall below x0; the width then becomes 0 and the strip is hidden.
    const auto part = [&](double x0, double y0, double x1, double y1) {
        return cg::Rect(x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)).intersection(all);
    };
    // The column takes the full height and the other two strips stop at its sides, so the crossing
    // is not painted twice.
    static_cast<CrossStrip&>(*strips_[0]).show(part(left, all.minY(), right, all.maxY()));
    static_cast<CrossStrip&>(*strips_[1]).show(part(all.minX(), top, left, bottom));
    static_cast<CrossStrip&>(*strips_[2]).show(part(right, top, all.maxX(), bottom));
}

void CrossView::paint(cg::Context& ctx) const {
    if (!showFlag || (typeFlag != 1 && typeFlag != 2)) return;
    ctx.setStrokeColor(chart::color(eGetData, &tagEMBCLRCFG::HQ_CROSSCOLOR));
    ctx.setLineWidth(0.8);
    ctx.beginPath();
    const double T = titleHeight;
    if (typeFlag == 1) {
        // The panels are laid out in rows here. With T = 20 and H = 30 the vertical line runs from
        // 20 to 140 and from 160 to 220, leaving out the title band between them.
        const double H = perRowHeight;
        ctx.moveTo(xPos, T);
        ctx.addLineTo(xPos, T + 4 * H);
        ctx.moveTo(xPos, 2 * T + 4 * H);
        ctx.addLineTo(xPos, 2 * T + 6 * H);
        // The horizontal line appears only while yPos lies within the upper panel.
        if (yPos >= T && yPos <= T + 4 * H) {
            ctx.moveTo(topRect.origin.x + 3, yPos);
            ctx.addLineTo(topRect.origin.x + viewWidth - rightblank, yPos);
        }
    } else {
        // The panels come from their rectangles here, and the lower two lines start T below the
        // top to leave the titles clear.
        const double x = xPos + 2.0;
        ctx.moveTo(x, topRect.origin.y);
        ctx.addLineTo(x, topRect.origin.y + topRect.size.height - 1);
        ctx.moveTo(x, midRect.origin.y + T);
        ctx.addLineTo(x, midRect.origin.y + midRect.size.height - 1);
        ctx.moveTo(x, btmRect.origin.y + T);
        ctx.addLineTo(x, btmRect.origin.y + btmRect.size.height - 1);
        ctx.moveTo(topRect.origin.x, yPos);
        ctx.addLineTo(topRect.origin.x + viewWidth - rightblank, yPos);
    }
    ctx.strokePath();
}
