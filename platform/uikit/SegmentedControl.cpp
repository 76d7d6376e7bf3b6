/*
 * Draws a row of equal-width segments and lets a tap pick one. The segment list, the selected
 * index and the title attributes are the shared state: setters change them and ask for a redraw,
 * and renderContent reads them back. A finished touch is turned into an index by segmentAt, and
 * that index becomes the selection before the ValueChanged actions run, so a handler can read it.
 * The title, image and enabled setters ignore an index outside the list.
 */
#include "platform/uikit/SegmentedControl.h"

#include <cmath>

#include "platform/graphics/Context.h"
#include "platform/uikit/Label.h"

namespace ui {

SegmentedControl::SegmentedControl(std::vector<std::string> titles) {
    for (std::string& t : titles) segments_.push_back({std::move(t), nullptr, true});
    // Each segment starts 60 wide, so three titles give a 180 × 29 frame; hit testing and drawing
    // divide whatever width is set later.
    setFrame(cg::Rect(0, 0, 60.0 * numberOfSegments(), 29));
}

SegmentedControl::SegmentedControl(std::vector<ImageRef> images) {
    for (ImageRef& i : images) segments_.push_back({"", std::move(i), true});
    setFrame(cg::Rect(0, 0, 60.0 * numberOfSegments(), 29));
}

void SegmentedControl::setSelectedSegmentIndex(int i) {
    // An index out of range clears the selection.
    selected_ = i >= 0 && i < numberOfSegments() ? i : -1;
    setNeedsDisplay();
}

std::string SegmentedControl::titleForSegment(int i) const {
    return i >= 0 && i < numberOfSegments() ? segments_[i].title : std::string();
}
void SegmentedControl::setTitle(std::string title, int i) {
    if (i >= 0 && i < numberOfSegments()) segments_[i].title = std::move(title);
    setNeedsDisplay();
}
ImageRef SegmentedControl::imageForSegment(int i) const {
    return i >= 0 && i < numberOfSegments() ? segments_[i].image : nullptr;
}
void SegmentedControl::setImage(ImageRef image, int i) {
    if (i >= 0 && i < numberOfSegments()) segments_[i].image = std::move(image);
    setNeedsDisplay();
}
bool SegmentedControl::isEnabledForSegment(int i) const {
    return i >= 0 && i < numberOfSegments() && segments_[i].enabled;
}
void SegmentedControl::setEnabled(bool enabled, int i) {
    if (i >= 0 && i < numberOfSegments()) segments_[i].enabled = enabled;
    setNeedsDisplay();
}
void SegmentedControl::insertSegment(std::string title, int at) {
    at = std::clamp(at, 0, numberOfSegments());
    segments_.insert(segments_.begin() + at, Segment{std::move(title), nullptr, true});
    // Keeps the same segment selected: with 1 selected, inserting at 0 or 1 moves it to 2 and
    // inserting at 2 leaves it. No selection stays -1, since the clamped position is at least 0.
    if (selected_ >= at) ++selected_;
    setNeedsDisplay();
}
void SegmentedControl::removeAllSegments() {
    segments_.clear();
    selected_ = -1;
    setNeedsDisplay();
}

SegmentedControl::TitleAttributes SegmentedControl::titleTextAttributes(int state) const {
    TitleAttributes out;
    if (const auto own = attributes_.find(state); own != attributes_.end()) out = own->second;
    if (state == StateNormal) return out;
    if (const auto normal = attributes_.find(StateNormal); normal != attributes_.end()) {
        if (!out.color) out.color = normal->second.color;
        if (!out.font) out.font = normal->second.font;
    }
    return out;
}

int SegmentedControl::segmentAt(double x) const {
    const int n = numberOfSegments();
    if (n == 0 || bounds().width() <= 0) return -1;
    // With three segments over 180, x = 130 gives 2. At x = 180 the division gives 3, which the
    // clamp brings back to the last segment.
    return std::clamp(static_cast<int>(std::floor(x / (bounds().width() / n))), 0, n - 1);
}

void SegmentedControl::touchesEnded(const Touches& touches, const Event& event) {
    Control::touchesEnded(touches, event);
    if (!isEnabled() || touches.empty()) return;
    const cg::Point p = touches.front()->locationInView(this);
    // A finger lifted outside the control selects nothing.
    if (!bounds().contains(p)) return;
    const int i = segmentAt(p.x);
    if (i < 0 || !segments_[i].enabled) return;
    if (momentary_) {
        // The momentary control reports the pressed segment while the actions run.
        selected_ = i;
        sendActionsForControlEvents(ValueChanged);
        selected_ = -1;
        return;
    }
    // Tapping the segment that is already selected sends nothing.
    if (i == selected_) return;
    selected_ = i;
    setNeedsDisplay();
    sendActionsForControlEvents(ValueChanged);
}

void SegmentedControl::renderContent(cg::Context& ctx) const {
    const int n = numberOfSegments();
    if (n == 0) return;
    const cg::Rect b = bounds();
    const double w = b.width() / n;
    ctx.saveGState();
    for (int i = 0; i < n; ++i) {
        const cg::Rect r(b.x() + w * i, b.y(), w, b.height());
        const bool sel = i == selected_;
        if (sel) {
            ctx.setFillColor(tintColor.cgColor());
            ctx.fillRect(r);
        }
        ctx.setStrokeColor(tintColor.cgColor());
        ctx.strokeRect(r.insetBy(0.5, 0.5));
        const TitleAttributes a = titleTextAttributes(sel ? StateSelected : StateNormal);
        // A colour that no state sets falls to white on the filled segment and to the tint on the
        // others.
        const Color c = a.color.value_or(sel ? Color::white() : tintColor);
        const Font f = a.font.value_or(Font::systemFont(13));
        if (segments_[i].image) {
            const cg::Size s = segments_[i].image->size();
            ctx.drawImageUpright(cg::Rect(r.midX() - s.width / 2, r.midY() - s.height / 2, s.width, s.height),
                                 segments_[i].image->cgImage());
        } else {
            paintText(ctx, segments_[i].title, r, f, c, TextAlignment::Center, 1, LineBreakMode::TruncateTail);
        }
    }
    ctx.restoreGState();
}

std::string SegmentedControl::displayedText() const {
    std::string out;
    // The bar goes in only once there is some text: titles A, empty, B give A||B, while an empty
    // first title leaves no mark.
    for (const Segment& s : segments_) out += (out.empty() ? "" : "|") + s.title;
    return out;
}

}  // namespace ui
