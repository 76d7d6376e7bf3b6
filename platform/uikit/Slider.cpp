/*
 * Maps a value in a range to a thumb position and a finger position back to a value. thumbRect and
 * valueAt are inverses built on the same thumb width, so hit testing, dragging and drawing agree.
 * The setters keep the range ordered and the value inside it. A drag stores the new value before
 * it sends ValueChanged, so a handler reads the current one.
 */
#include "platform/uikit/Slider.h"

#include <algorithm>

#include "platform/graphics/Context.h"

namespace ui {

void Slider::setValue(double v, bool) {
    // The inner max keeps the upper bound from falling below the lower, which std::clamp requires.
    value_ = std::clamp(v, min_, std::max(min_, max_));
    setNeedsDisplay();
}

void Slider::setMinimumValue(double v) {
    min_ = v;
    // Raising the minimum past the maximum takes the maximum along; setValue then pulls the value
    // into the new range.
    if (max_ < min_) max_ = min_;
    setValue(value_);
}

void Slider::setMaximumValue(double v) {
    max_ = v;
    if (min_ > max_) min_ = max_;
    setValue(value_);
}

ImageRef Slider::forState(const std::map<int, ImageRef>& m, int state) {
    auto it = m.find(state);
    // A state without an entry uses the normal state's image; null tells the caller to use its
    // plain drawing.
    if (it == m.end()) it = m.find(StateNormal);
    return it == m.end() ? nullptr : it->second;
}

ImageRef Slider::currentThumbImage() const { return forState(thumbs_, state()); }

double Slider::thumbWidth() const {
    ImageRef t = currentThumbImage();
    return t ? t->size().width : 31;
}

cg::Rect Slider::trackRect(const cg::Rect& b) const { return cg::Rect(b.x(), b.midY() - 1, b.width(), 2); }

cg::Rect Slider::thumbRect(const cg::Rect& b, const cg::Rect&, double v) const {
    const double t = thumbWidth();
    ImageRef img = currentThumbImage();
    const double h = img ? img->size().height : 31;
    // The left edge travels only width − t, which keeps the thumb inside: halfway through the
    // range, a 31-wide thumb in a 200-wide slider starts at 84.5 and has its middle at 100. An
    // empty range puts it at the left.
    const double k = max_ > min_ ? (v - min_) / (max_ - min_) : 0;
    return cg::Rect(b.x() + k * (b.width() - t), b.midY() - h / 2, t, h);
}

double Slider::valueAt(double x) const {
    const double t = thumbWidth(), w = bounds().width();
    // A thumb as wide as the slider has no travel, and the division below would have a zero or
    // negative divisor.
    if (w <= t) return min_;
    // For a range of 0 to 1, width 200 and thumb 31, x = 100 gives (100 − 15.5) ÷ 169 = 0.5.
    return std::clamp(min_ + (x - t / 2) / (w - t) * (max_ - min_), min_, max_);
}

bool Slider::beginTracking(const Touch& touch, const Event&) {
    const cg::Rect b = bounds();
    // Only a touch on the thumb (with a little slop, as on the device) starts tracking.
    return thumbRect(b, trackRect(b), value_).insetBy(-8, -8).contains(touch.locationInView(this));
}

bool Slider::continueTracking(const Touch& touch, const Event&) {
    const double v = valueAt(touch.locationInView(this).x);
    const bool changed = v != value_;
    value_ = v;
    setNeedsDisplay();
    if (continuous_ && changed) sendActionsForControlEvents(ValueChanged);
    return true;
}

void Slider::endTracking(const Touch*, const Event*) {
    if (!continuous_) sendActionsForControlEvents(ValueChanged);
}

void Slider::renderContent(cg::Context& ctx) const {
    const cg::Rect b = bounds(), track = trackRect(b), thumb = thumbRect(b, track, value_);
    ctx.saveGState();
    // Both tracks meet under the middle of the thumb.
    const double split = thumb.midX();
    if (ImageRef minImg = forState(minTracks_, state())) ctx.drawImageUpright(cg::Rect(b.x(), b.midY() - minImg->size().height / 2, split - b.x(), minImg->size().height), minImg->cgImage());
    else {
        ctx.setFillColor(minimumTrackTintColor.cgColor());
        ctx.fillRect(cg::Rect(track.x(), track.y(), split - track.x(), track.height()));
    }
    if (ImageRef maxImg = forState(maxTracks_, state())) ctx.drawImageUpright(cg::Rect(split, b.midY() - maxImg->size().height / 2, b.maxX() - split, maxImg->size().height), maxImg->cgImage());
    else {
        ctx.setFillColor(maximumTrackTintColor.cgColor());
        ctx.fillRect(cg::Rect(split, track.y(), track.maxX() - split, track.height()));
    }
    if (ImageRef t = currentThumbImage()) {
        ctx.drawImageUpright(thumb, t->cgImage());
    } else {
        // The knob stays inside the bounds, whatever their height: a window repaints a changed
        // view's bounds only, so a knob drawn past them would leave its old edge behind a drag.
        const double d = std::max(0.0, std::min(thumb.width() - 4, b.height() - 2));
        const cg::Rect knob(thumb.midX() - d / 2, b.midY() - d / 2, d, d);
        ctx.setFillColor(Color::white().cgColor());
        ctx.fillEllipseInRect(knob);
        ctx.setStrokeColor(Color::white(0.7).cgColor());
        ctx.strokeEllipseInRect(knob);
    }
    ctx.restoreGState();
}

}  // namespace ui
