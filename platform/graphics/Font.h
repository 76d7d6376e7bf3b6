// Fonts and the text metric. Every width, height and line break in the screens comes from the one
// process-wide FontMetrics, so layout is deterministic: the product measures with pango over the
// pinned CJK font, layout tests install FixedMetrics and compute expected positions by its formula.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace cg {

struct Font {
    std::string face = "System";   // the family name as the screens ask for it
    double size = 17;
    bool bold = false;
    friend bool operator==(const Font&, const Font&) = default;
};

enum class LineBreak : int { WordWrap = 0, CharWrap = 1, Clip = 2, TruncateHead = 3, TruncateTail = 4, TruncateMiddle = 5 };
enum class TextAlignment : int { Left = 0, Center = 1, Right = 2 };

struct TextLine {
    std::string text;
    double width = 0;   // advance of `text` under the active metric
};

class FontMetrics {
public:
    virtual ~FontMetrics() = default;
    virtual double advance(std::string_view utf8, const Font& font) const = 0;
    virtual double lineHeight(const Font& font) const = 0;
    virtual double ascent(const Font& font) const = 0;

    // Breaks `text` into lines no wider than `width` (no limit when width <= 0). Line feeds always
    // break. Chinese text breaks at any character, Latin at spaces; a word wider than the line is
    // broken between characters. With `maxLines` > 0 the text is cut to that many lines: the truncating
    // modes end the last line with "…", the others cut it. A single line (maxLines 1) is not wrapped:
    // it is truncated in the truncating modes and left whole (to be clipped) in the others.
    std::vector<TextLine> layout(std::string_view text, const Font& font, double width,
                                 LineBreak mode = LineBreak::WordWrap, int maxLines = 0) const;
    // `text` shortened with "…" at the head, middle or tail so that it fits `width`.
    std::string truncate(std::string_view text, const Font& font, double width, LineBreak mode) const;
};

// Widths by a formula (layout tests): size × 0.5 per printable ASCII code point, size × 1.0 per other
// code point; line height 1.2 × size; ascent 0.9 × size.
class FixedMetrics final : public FontMetrics {
public:
    double advance(std::string_view utf8, const Font& font) const override;
    double lineHeight(const Font& font) const override { return 1.2 * font.size; }
    double ascent(const Font& font) const override { return 0.9 * font.size; }
};

// Widths from pango over the pinned font file with hinting off (product and snapshots).
class PangoMetrics final : public FontMetrics {
public:
    double advance(std::string_view utf8, const Font& font) const override;
    double lineHeight(const Font& font) const override;
    double ascent(const Font& font) const override;
};

// The active metric (PangoMetrics until replaced). Main thread only.
const FontMetrics& metrics();
// Installs `m` (nullptr restores PangoMetrics) and returns the previous one.
std::shared_ptr<const FontMetrics> setMetrics(std::shared_ptr<const FontMetrics> m);

// Installs a metric for a scope (tests).
class ScopedMetrics {
public:
    explicit ScopedMetrics(std::shared_ptr<const FontMetrics> m) : previous_(setMetrics(std::move(m))) {}
    ~ScopedMetrics() { setMetrics(previous_); }
    ScopedMetrics(const ScopedMetrics&) = delete;
    ScopedMetrics& operator=(const ScopedMetrics&) = delete;

private:
    std::shared_ptr<const FontMetrics> previous_;
};

// The font file every face maps to; set before the first text is measured or drawn.
// Default: WenQuanYi Micro Hei as Debian installs it.
void setFontFile(std::string path);
const std::string& fontFile();

// UTF-8 helpers shared by the text code: code points of `s` (invalid bytes count as U+FFFD).
std::vector<char32_t> codePoints(std::string_view s);
void appendUtf8(std::string& out, char32_t cp);

}  // namespace cg
