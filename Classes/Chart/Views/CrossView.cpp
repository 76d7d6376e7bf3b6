#include "Classes/Chart/Views/CrossView.h"

#include "Classes/Chart/Views/ChartDrawing.h"
#include "platform/uikit/Graphics.h"

CrossView::CrossView(const cg::Rect& frame, float rowHeight, std::weak_ptr<EGetData> hub)
    : ui::View(frame), perRowHeight(rowHeight), viewWidth(static_cast<float>(frame.size.width)),
      eGetData(std::move(hub)) {
    setOpaque(false);
    setBackgroundColor(ui::Color::clear());
    setUserInteractionEnabled(false);
}

void CrossView::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    viewWidth = static_cast<float>(frame.size.width);
    setNeedsDisplay();
}

void CrossView::drawRect(const cg::Rect&) {
    if (cg::Context* ctx = ui::currentContext()) paint(*ctx);
}

void CrossView::paint(cg::Context& ctx) const {
    if (!showFlag || (typeFlag != 1 && typeFlag != 2)) return;
    ctx.setStrokeColor(chart::color(eGetData, &tagEMBCLRCFG::HQ_CROSSCOLOR));
    ctx.setLineWidth(0.8);
    ctx.beginPath();
    const double T = titleHeight;
    if (typeFlag == 1) {
        const double H = perRowHeight;
        ctx.moveTo(xPos, T);
        ctx.addLineTo(xPos, T + 4 * H);
        ctx.moveTo(xPos, 2 * T + 4 * H);
        ctx.addLineTo(xPos, 2 * T + 6 * H);
        if (yPos >= T && yPos <= T + 4 * H) {
            ctx.moveTo(topRect.origin.x + 3, yPos);
            ctx.addLineTo(topRect.origin.x + viewWidth - rightblank, yPos);
        }
    } else {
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
