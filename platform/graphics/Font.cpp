/*
 * Breaks and shortens text by measured widths, working on code points so that no UTF-8 sequence is
 * cut in two. layout splits the text with paragraphs, fills lines unit by unit using the virtual
 * advance, cuts the result to maxLines and calls truncate in the truncating modes. The metric
 * behind metrics() is one process-wide pointer without a lock, which setMetrics swaps.
 * FixedMetrics supplies widths by plain arithmetic, so line breaks can be worked out by hand.
 */
#include "platform/graphics/Font.h"

#include "platform/graphics/LineBreaks.h"

#include "platform/sys/Utf8.h"

#include <algorithm>

namespace cg {

namespace {

// There is no upper limit, so code points past U+FFFF, emoji among them, count as wide. The
// excluded range stays together in words like Latin text.
bool isWide(char32_t cp) {
    // CJK scripts, full-width forms and the like break anywhere.
    return cp >= 0x2E80 && !(cp >= 0xFF61 && cp <= 0xFFDC);
}

// Encodes the half-open range [from, to); equal ends give "". The caller keeps to within
// cps.size(), as nothing is checked here.
std::string toUtf8(const std::vector<char32_t>& cps, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to; ++i) appendUtf8(out, cps[i]);
    return out;
}

// Returned by reference so that setMetrics can assign through it. Being a local static, it is
// built on first use.
std::shared_ptr<const FontMetrics>& activeMetrics() {
    static std::shared_ptr<const FontMetrics> active = std::make_shared<PangoMetrics>();
    return active;
}

}  // namespace

// "\r\n" is one break of length 2, so a caller has to step by the returned length; stepping by 1
// would count the "\n" again.
size_t lineBreakLength(std::string_view text, size_t at) {
    if (at >= text.size()) return 0;
    if (text[at] == '\n') return 1;
    if (text[at] != '\r') return 0;
    return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
}

// "a\r\n\nb" gives "a", "" and "b"; empty text gives one empty paragraph, and a final break adds
// one. The views point into text, which must outlive them.
std::vector<std::string_view> paragraphs(std::string_view text) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
        if (const size_t n = lineBreakLength(text, i)) {
            out.push_back(text.substr(start, i - start));
            i += n;
            start = i;
        } else {
            ++i;
        }
    }
    out.push_back(text.substr(start));
    return out;
}

std::vector<char32_t> codePoints(std::string_view s) { return sys::utf8::codePoints(s); }

void appendUtf8(std::string& out, char32_t cp) { sys::utf8::append(out, cp); }

// "ab" and one Chinese character at size 10 measure (0.5 + 0.5 + 1.0) x 10 = 20.
double FixedMetrics::advance(std::string_view utf8, const Font& font) const {
    double units = 0;
    for (char32_t cp : codePoints(utf8)) units += (cp >= 0x20 && cp <= 0x7E) ? 0.5 : 1.0;
    return units * font.size;
}

// Searches for the largest number of kept characters. With FixedMetrics at size 10, "abcdef" in
// width 25 keeps 3, as 3 x 5 + 10 for the ellipsis is 25: "abc…" at the tail, "…def" at the head,
// "ab…f" in the middle. Modes other than head and middle shorten the tail.
std::string FontMetrics::truncate(std::string_view text, const Font& font, double width, LineBreak mode) const {
    if (width <= 0 || advance(text, font) <= width) return std::string(text);
    const std::vector<char32_t> cps = codePoints(text);
    const std::string ellipsis = "\u2026";
    auto fits = [&](size_t keep) {
        std::string s;
        if (mode == LineBreak::TruncateHead) s = ellipsis + toUtf8(cps, cps.size() - keep, cps.size());
        else if (mode == LineBreak::TruncateMiddle)
            s = toUtf8(cps, 0, (keep + 1) / 2) + ellipsis + toUtf8(cps, cps.size() - keep / 2, cps.size());
        else s = toUtf8(cps, 0, keep) + ellipsis;
        return std::pair{advance(s, font) <= width, s};
    };
    // The kept length is monotone in the width: binary search for the longest that fits.
    size_t lo = 0, hi = cps.size();
    while (lo < hi) {
        // Rounded up so that lo = mid always advances; with lo 0 and hi 1, rounding down would try
        // 0 for ever.
        const size_t mid = (lo + hi + 1) / 2;
        if (fits(mid).first) lo = mid; else hi = mid - 1;
    }
    // lo may be 0 without having been measured: the ellipsis alone is returned even where it is
    // wider than width.
    return fits(lo).second;
}

// Fills lines greedily. With FixedMetrics at size 10 and width 30, "ab cd efg" reaches 30 after
// the second space; "efg" would make it 45, so the lines are "ab cd" and "efg".
std::vector<TextLine> FontMetrics::layout(std::string_view text, const Font& font, double width,
                                          LineBreak mode, int maxLines) const {
    std::vector<std::string> lines;
    const bool truncating = mode == LineBreak::TruncateHead || mode == LineBreak::TruncateMiddle ||
                            mode == LineBreak::TruncateTail;
    const bool wrap = width > 0 && maxLines != 1;
    for (std::string_view para : paragraphs(text)) {
        if (!wrap) {
            lines.emplace_back(para);
            continue;
        }
        const std::vector<char32_t> cps = codePoints(para);
        const size_t linesBefore = lines.size();
        // Break units: one wide character, a run of spaces, or a run of other characters (a word).
        std::string line;
        double lineWidth = 0;
        // True once the line holds something other than spaces. Until then spaces are dropped,
        // those that begin a paragraph included.
        bool any = false;
        size_t i = 0;
        while (i < cps.size()) {
            size_t j = i + 1;
            const bool space = cps[i] == ' ';
            if (space) {
                while (j < cps.size() && cps[j] == ' ') ++j;
            } else if (!isWide(cps[i]) && mode != LineBreak::CharWrap) {
                while (j < cps.size() && cps[j] != ' ' && !isWide(cps[j])) ++j;
            }
            const std::string unit = toUtf8(cps, i, j);
            const double w = advance(unit, font);
            if (space) {
                // Spaces hang at the end of a line and vanish at the start of a wrapped one.
                if (any) { line += unit; lineWidth += w; }
                i = j;
                continue;
            }
            if (any && lineWidth + w > width) {
                while (!line.empty() && line.back() == ' ') line.pop_back();
                lines.push_back(line);
                line.clear();
                lineWidth = 0;
                any = false;
            }
            // k starts one past i, so at least one character is taken however narrow the line, and
            // the loop advances. At width 12 and 5 per character, "abcde" gives "ab" and "cd"; "e"
            // goes round again and can share its line with what follows.
            if (!any && w > width && j - i > 1) {
                // A word wider than the line: as many characters as fit, the rest goes on.
                size_t k = i + 1;
                while (k < j && advance(toUtf8(cps, i, k + 1), font) <= width) ++k;
                line = toUtf8(cps, i, k);
                lines.push_back(line);
                line.clear();
                i = k;
                continue;
            }
            line += unit;
            lineWidth += w;
            any = true;
            i = j;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        // An empty or all-space paragraph has added no line by now, so it gets an empty one and
        // keeps its place.
        if (any || lines.size() == linesBefore) lines.push_back(line);
    }
    if (maxLines > 0 && static_cast<int>(lines.size()) > maxLines) {
        if (truncating) {
            // The last kept line carries the rest of the text, shortened to fit.
            std::string rest;
            for (size_t k = maxLines - 1; k < lines.size(); ++k) rest += lines[k];
            lines.resize(maxLines);
            lines.back() = rest;
        } else {
            lines.resize(maxLines);
        }
    }
    std::vector<TextLine> out;
    out.reserve(lines.size());
    for (std::string& l : lines) {
        // Lines wrapped without a limit are left out, having been broken to width already.
        if (truncating && width > 0 && (maxLines > 0 || !wrap)) l = truncate(l, font, width, mode);
        // Measured after any shortening, so that width belongs to the final text, and before l is
        // moved from.
        const double w = advance(l, font);
        out.push_back({std::move(l), w});
    }
    return out;
}

const FontMetrics& metrics() { return *activeMetrics(); }

// References obtained from metrics() die with the old metric once its last owner lets go, so keep
// the returned pointer while any are in use.
std::shared_ptr<const FontMetrics> setMetrics(std::shared_ptr<const FontMetrics> m) {
    std::shared_ptr<const FontMetrics> previous = activeMetrics();
    activeMetrics() = m ? std::move(m) : std::make_shared<PangoMetrics>();
    return previous;
}

}  // namespace cg
