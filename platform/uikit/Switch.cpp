/*
 * Draws a pill with a round knob and flips it on a tap. The on_ flag is the one piece of state:
 * setOn and touchesEnded change it, and renderContent takes the fill colour and the knob's side
 * from it.
 */
#include "platform/uikit/Switch.h"

#include "platform/graphics/Context.h"

namespace ui {

Switch::Switch() : Control(cg::Rect(0, 0, 51, 31)) {}
Switch::Switch(const cg::Rect& frame) : Control(cg::Rect(frame.origin, cg::Size{51, 31})) {}

void Switch::setOn(bool on, bool) {
    on_ = on;
    setNeedsDisplay();
}

void Switch::touchesEnded(const Touches& touches, const Event& event) {
    // A tap anywhere on the switch flips it (the slide gesture ends the same way).
    if (isEnabled() && !touches.empty() && bounds().contains(touches.front()->locationInView(this))) {
        // The flip comes before the base call and the actions, so whatever they run reads the new
        // state.
        on_ = !on_;
        setNeedsDisplay();
        Control::touchesEnded(touches, event);
        sendActionsForControlEvents(ValueChanged);
        return;
    }
    Control::touchesEnded(touches, event);
}

void Switch::renderContent(cg::Context& ctx) const {
    const cg::Rect b = bounds();
    ctx.saveGState();
    ctx.setFillColor((on_ ? onTintColor : tintColor).cgColor());
    ctx.addArc(b.minX() + b.height() / 2, b.midY(), b.height() / 2, 1.5707963267948966, 4.71238898038469, false);
    ctx.addArc(b.maxX() - b.height() / 2, b.midY(), b.height() / 2, -1.5707963267948966, 1.5707963267948966, false);
    ctx.closePath();
    ctx.fillPath();
    const double d = b.height() - 4;
    ctx.setFillColor(thumbTintColor.cgColor());
    // At height 31 the knob is 27 across with a margin of 2: in a 51-wide switch its left edge is
    // at 22 when on and 2 when off.
    ctx.fillEllipseInRect(cg::Rect(on_ ? b.maxX() - d - 2 : b.minX() + 2, b.minY() + 2, d, d));
    ctx.restoreGState();
}

}  // namespace ui
