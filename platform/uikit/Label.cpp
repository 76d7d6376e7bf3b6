/*
 * Measures and paints label text with the active metric. Rendering picks the colour and the
 * effective font, clips only when the text overflows, then hands over to the shared painter, which
 * lays out the lines and centres them vertically. Setters only store a value and ask for a redraw,
 * so layout is worked out afresh on each render.
 */
#include "platform/uikit/Label.h"

#include <cmath>

#include "platform/graphics/Context.h"

namespace ui {

Label::Label() { userInteractionEnabled_ = false; }
Label::Label(const cg::Rect& frame) : View(frame) { userInteractionEnabled_ = false; }

void Label::setText(std::string t) {
    text_ = std::move(t);
    setNeedsDisplay();
}
void Label::setFont(Font f) {
    font_ = std::move(f);
    setNeedsDisplay();
}
void Label::setTextColor(const Color& c) {
    textColor_ = c;
    setNeedsDisplay();
}

Font Label::effectiveFont() const {
    // Only single-line labels shrink.
    if (!adjusts_ || lines_ != 1) return font_;
    const double width = bounds().width();
    Font f = font_;
    const double floor = minimumFontSize_ > 0 ? minimumFontSize_ : 1;
    // Steps down one point at a time and lands exactly on the floor: from 12 with a minimum of
    // 10.5 it tries 11, then 10.5. Text still too wide at the floor keeps that size.
    while (f.pointSize() > floor && cg::metrics().advance(text_, f.cgFont()) > width)
        f = f.withSize(std::fmax(floor, f.pointSize() - 1));
    return f;
}

cg::Size Label::sizeThatFits(cg::Size size) const {
    if (text_.empty()) return {0, 0};
    const cg::FontMetrics& m = cg::metrics();
    // Width 0 lays a single line out unwrapped, so its full length is reported even beyond the
    // offered width.
    const double width = lines_ == 1 ? 0 : size.width;
    const auto lines = m.layout(text_, font_.cgFont(), width, lineBreak_, lines_);
    double w = 0;
    for (const cg::TextLine& l : lines) w = std::fmax(w, l.width);
    return {std::ceil(w), std::ceil(m.lineHeight(font_.cgFont()) * static_cast<double>(lines.size()))};
}

void paintText(cg::Context& ctx, std::string_view text, const cg::Rect& r, const Font& font, const Color& color,
               TextAlignment alignment, int maxLines, LineBreakMode mode) {
    if (text.empty()) return;
    const cg::FontMetrics& m = cg::metrics();
    const double lh = m.lineHeight(font.cgFont());
    // At least one line is painted, however low the rectangle.
    int fit = std::max(1, static_cast<int>(std::floor(r.height() / lh + 1e-9)));
    if (maxLines > 0) fit = std::min(fit, maxLines);
    const auto lines = m.layout(text, font.cgFont(), maxLines == 1 ? 0 : r.width(), mode, fit);
    const double total = lh * static_cast<double>(std::min<size_t>(lines.size(), fit));
    // Text taller than the rectangle sticks out equally at both ends: a 20-point line in a height
    // of 10 starts 5 above it.
    double y = r.y() + (r.height() - total) / 2;
    ctx.saveGState();
    ctx.setFillColor(color.cgColor());
    for (size_t i = 0; i < lines.size() && static_cast<int>(i) < fit; ++i) {
        std::string line = lines[i].text;
        // A single line was laid out without a width, so it is shortened to the rectangle here.
        if (maxLines == 1) line = m.truncate(line, font.cgFont(), r.width(), mode);
        ctx.drawText(line, cg::Rect(r.x(), y, r.width(), lh), font.cgFont(), alignment, LineBreakMode::Clip, 1);
        y += lh;
    }
    ctx.restoreGState();
}

void Label::renderContent(cg::Context& ctx) const {
    if (text_.empty()) return;
    // Highlighting wins over the disabled grey.
    const Color& c = highlighted_ ? highlightedTextColor_ : enabled_ ? textColor_ : Color::gray();
    const Font f = effectiveFont();
    // Clipping costs a lot per label on a full screen; only text that overflows needs it.
    const cg::Size need = sizeThatFits(bounds().size);
    // The size comes from the unshrunk font, so a label that shrank to fit may still be clipped.
    const bool overflows = need.width > bounds().width() || need.height > bounds().height();
    ctx.saveGState();
    if (overflows) ctx.clipToRect(bounds());
    paintText(ctx, text_, bounds(), f, c, alignment_, lines_, lineBreak_);
    ctx.restoreGState();
}

}  // namespace ui
