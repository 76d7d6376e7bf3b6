/*
 * Keeps the content size of a scrolling text in step with its text, font and frame, scrolls to a
 * range and paints the lines in view. Measuring, scrolling and painting wrap the text to the same
 * width, the bounds less kInset on both sides; if one of them used another width, its line
 * positions would no longer match the others.
 */
#include "platform/uikit/TextView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/Strings.h"
#include "platform/graphics/Context.h"
#include "platform/uikit/Label.h"

namespace ui {

void TextView::setText(std::string t) {
    text_ = std::move(t);
    updateContentSize();
    setNeedsDisplay();
}

void TextView::setFont(Font f) {
    font_ = std::move(f);
    updateContentSize();
    setNeedsDisplay();
}

void TextView::setFrame(const cg::Rect& frame) {
    ScrollView::setFrame(frame);
    updateContentSize();
}

void TextView::updateContentSize() {
    const double width = bounds().width();
    // A view 100 points wide wraps at 84; one narrower than 16 wraps at 0, not at a negative
    // width.
    const cg::Size s = sizeWithFont(text_, font_, {std::max(0.0, width - 2 * kInset), 0});
    setContentSize({width, s.height + 2 * kInset});
}

void TextView::scrollRangeToVisible(ns::Range range16) {
    // The range's length plays no part. A negative location counts as 0, and a prefix that can't
    // be cut leaves the offset as it was.
    const std::optional<std::string> before = ns::str::substringTo(text_, std::max<int64_t>(0, range16.location));
    if (!before) return;
    // The line holding the range's start scrolls to the top when it lies below the visible part.
    const cg::FontMetrics& m = cg::metrics();
    const auto lines = m.layout(*before, font_.cgFont(), std::max(0.0, bounds().width() - 2 * kInset));
    // The last line of the text before the range is where the range starts: three lines of height
    // 15 give 8 + 15 * 2 = 38.
    const double lineTop = kInset + m.lineHeight(font_.cgFont()) * static_cast<double>(lines.empty() ? 0 : lines.size() - 1);
    const double lh = m.lineHeight(font_.cgFont());
    cg::Point off = contentOffset();
    if (lineTop < off.y) off.y = lineTop - kInset;
    else if (lineTop + lh > off.y + bounds().height()) off.y = lineTop + lh - bounds().height();
    // Clamping keeps the first and last lines from scrolling past the content's ends.
    off.y = std::clamp(off.y, minimumOffset().y, maximumOffset().y);
    setContentOffset(off);
}

void TextView::renderContent(cg::Context& ctx) const {
    const cg::FontMetrics& m = cg::metrics();
    const double width = std::max(0.0, bounds().width() - 2 * kInset);
    const auto lines = m.layout(text_, font_.cgFont(), width);
    const double lh = m.lineHeight(font_.cgFont());
    ctx.saveGState();
    ctx.setFillColor(textColor.cgColor());
    const cg::Rect visible = bounds();
    for (size_t i = 0; i < lines.size(); ++i) {
        const double y = kInset + lh * static_cast<double>(i);
        // Skips lines wholly above or below the bounds, whose origin moves with scrolling.
        if (y + lh < visible.minY() || y > visible.maxY()) continue;
        ctx.drawText(lines[i].text, cg::Rect(kInset, y, width, lh), font_.cgFont(), textAlignment, LineBreakMode::Clip, 1);
    }
    ctx.restoreGState();
}

}  // namespace ui
