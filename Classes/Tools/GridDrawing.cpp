/*
 * Paints gradients and one-point lines for the views, and works out the inset a stroke needs. The
 * two painters set everything they need on each call, so they can run in any order.
 */
#include "Classes/Tools/GridDrawing.h"

namespace grid_drawing {

cg::Rect rectFor1PxStroke(const cg::Rect& r) {
    return cg::Rect(r.origin.x + 0.5, r.origin.y + 0.5, r.size.width - 1, r.size.height - 1);
}

void drawLinearGradient(cg::Context& ctx, const ui::Color& top, const ui::Color& bottom, const cg::Rect& r) {
    const double midX = r.origin.x + r.size.width / 2;
    ctx.saveGState();
    // The gradient axis is a vertical line with no width of its own; this clip gives it sides.
    ctx.clipToRect(r);
    ctx.drawLinearGradient(cg::Gradient{{top.cgColor(), bottom.cgColor()}, {0.0, 1.0}}, {midX, r.origin.y},
                           {midX, r.origin.y + r.size.height});
    ctx.restoreGState();
}

void draw1PxStroke(cg::Context& ctx, const ui::Color& color, cg::Point start, cg::Point end) {
    ctx.saveGState();
    ctx.setLineCap(cg::LineCap::Square);
    ctx.setStrokeColor(color.cgColor());
    ctx.setLineWidth(1);
    ctx.beginPath();
    ctx.moveTo(start.x + 0.5, start.y + 0.5);
    // From (0, 10) to (100, 10) the line runs along y 10.5 and fills y 10 to 11; the square caps
    // stretch it over x 0 to 101.
    ctx.addLineTo(end.x + 0.5, end.y + 0.5);
    ctx.strokePath();
    ctx.restoreGState();
}

}  // namespace grid_drawing
