/*
 * Draws a static ring of twelve spokes and ties its visibility to whether it is animating.
 * Starting shows it, and stopping hides it only while hidesWhenStopped_ is set.
 */
#include "platform/uikit/ActivityIndicatorView.h"

#include <cmath>
#include <numbers>

#include "platform/graphics/Context.h"

namespace ui {

ActivityIndicatorView::ActivityIndicatorView(Style style) : style_(style) {
    color = style == Style::Gray ? Color::gray() : Color::white();
    // The style gives the initial size; the view then starts hidden, in line with being stopped
    // and hiding when stopped.
    const cg::Size s = sizeThatFits({});
    setFrame(cg::Rect(0, 0, s.width, s.height));
    setHidden(true);
    userInteractionEnabled_ = false;
}

cg::Size ActivityIndicatorView::sizeThatFits(cg::Size) const {
    return style_ == Style::WhiteLarge ? cg::Size{37, 37} : cg::Size{20, 20};
}

void ActivityIndicatorView::startAnimating() {
    animating_ = true;
    setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
    animating_ = false;
    if (hidesWhenStopped_) setHidden(true);
}

void ActivityIndicatorView::setHidesWhenStopped(bool h) {
    hidesWhenStopped_ = h;
    setHidden(h && !animating_);
}

void ActivityIndicatorView::renderContent(cg::Context& ctx) const {
    const cg::Rect b = bounds();
    const double r = std::min(b.width(), b.height()) / 2;
    ctx.saveGState();
    ctx.setLineCap(cg::LineCap::Round);
    ctx.setLineWidth(r / 5);
    // Spokes stand 30 degrees apart and their opacity rises from 0.25 to 1. In a 20 × 20 view r is
    // 10: each runs from 5 to 9, and its round cap, half of the width 2, reaches the edge.
    for (int i = 0; i < 12; ++i) {
        const double a = i * std::numbers::pi / 6;
        ctx.setStrokeColor(color.withAlphaComponent(0.25 + 0.75 * i / 11).cgColor());
        ctx.moveTo(b.midX() + std::cos(a) * r * 0.5, b.midY() + std::sin(a) * r * 0.5);
        ctx.addLineTo(b.midX() + std::cos(a) * r * 0.9, b.midY() + std::sin(a) * r * 0.9);
        ctx.strokePath();
    }
    ctx.restoreGState();
}

}  // namespace ui
