/*
 * Resolves font names and turns text into sizes and drawing. Measuring asks the active metric to
 * lay out the text, takes the widest line and multiplies the line height by the line count,
 * rounding both up to whole points. Drawing passes the text to the current context and does
 * nothing when there is none.
 */
#include "platform/uikit/Font.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "platform/uikit/Graphics.h"

namespace ui {

namespace {

// Families the screens ask for by name; each maps to the bundled face, bold where the name says.
struct KnownFamily {
    std::string_view name;
    bool bold;
};
// The array size must match the rows: a surplus slot would hold an empty name and so match a
// request for "".
constexpr std::array<KnownFamily, 14> kFamilies{{
    {"Arial", false}, {"Arial-BoldMT", true}, {"ArialMT", false}, {"Arial-Bold", true},
    {"Georgia", false}, {"Georgia-Bold", true},
    {"American Typewriter", false}, {"AmericanTypewriter", false}, {"AmericanTypewriter-Bold", true},
    {"Helvetica", false}, {"Helvetica-Bold", true}, {"HelveticaNeue", false}, {"HelveticaNeue-Bold", true},
    {"Courier", false},
}};

}  // namespace

std::optional<Font> Font::named(std::string_view name, double size) {
    // The match is exact and case-sensitive, so "Courier-Bold" finds nothing. The font keeps the
    // requested name as its face.
    for (const KnownFamily& f : kFamilies)
        if (f.name == name) return Font(cg::Font{std::string(name), size, f.bold});
    return std::nullopt;
}

double Font::lineHeight() const { return cg::metrics().lineHeight(font_); }
double Font::ascender() const { return cg::metrics().ascent(font_); }

cg::Size sizeWithFont(std::string_view text, const Font& font) {
    const cg::FontMetrics& m = cg::metrics();
    double width = 0;
    for (const cg::TextLine& l : m.layout(text, font.cgFont(), 0, cg::LineBreak::Clip, 1))
        width = std::fmax(width, l.width);
    return {std::ceil(width), std::ceil(m.lineHeight(font.cgFont()))};
}

cg::Size sizeWithFont(std::string_view text, const Font& font, cg::Size constrained, LineBreakMode mode) {
    const cg::FontMetrics& m = cg::metrics();
    const double lh = m.lineHeight(font.cgFont());
    // Only the lines that fit the height count (at least one).
    int maxLines = 0;
    // With a line height of 20, a height of 50 gives 2 lines and a height of 15 still gives 1. The
    // small addend keeps a quotient just under a whole number, through rounding error, from losing
    // a line.
    if (constrained.height > 0) maxLines = std::max(1, static_cast<int>(std::floor(constrained.height / lh + 1e-9)));
    // A limit of one line is passed as 0, so layout may return more lines than fit; n below cuts
    // the count back.
    const auto lines = m.layout(text, font.cgFont(), constrained.width, mode, maxLines == 1 ? 0 : maxLines);
    const size_t n = maxLines > 0 ? std::min<size_t>(lines.size(), maxLines) : lines.size();
    double width = 0;
    for (size_t i = 0; i < n; ++i) width = std::fmax(width, lines[i].width);
    if (constrained.width > 0) width = std::fmin(width, constrained.width);
    return {std::ceil(width), std::ceil(lh * static_cast<double>(n))};
}

void drawAtPoint(std::string_view text, cg::Point p, const Font& font) {
    if (cg::Context* ctx = currentContext()) ctx->drawText(text, p, font.cgFont());
}

void drawInRect(std::string_view text, const cg::Rect& r, const Font& font, LineBreakMode mode,
                TextAlignment alignment) {
    if (cg::Context* ctx = currentContext()) ctx->drawText(text, r, font.cgFont(), alignment, mode);
}

}  // namespace ui
