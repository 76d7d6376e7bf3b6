/*
 * Turns a small mark-up string into styled runs, breaks the runs into lines and draws them. The
 * setters store their value and parse again, so runs_ always matches the text, font and colour.
 * Layout is not cached: optimumSize and renderContent each call layoutLines, so measuring and
 * drawing agree for the same width. Pieces refer to runs_ by index, which ties a layout result to
 * the runs it was made from.
 */
#include "platform/uikit/RichLabel.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "platform/graphics/Context.h"

namespace ui {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Tries the names without regard to case, then the seven-character hex form. Anything else gives
// nullopt, on which parse keeps the colour it inherited.
std::optional<Color> parseColor(std::string_view v) {
    static const std::map<std::string, Color> names = {
        {"red", Color::red()},     {"blue", Color::blue()},   {"black", Color::black()},   {"white", Color::white()},
        {"green", Color::green()}, {"gray", Color::gray()},   {"grey", Color::gray()},     {"yellow", Color::yellow()},
    };
    if (auto it = names.find(lower(v)); it != names.end()) return it->second;
    if (v.size() == 7 && v[0] == '#') {
        int rgb[3];
        for (int i = 0; i < 3; ++i) {
            int value = 0;
            for (int k = 0; k < 2; ++k) {
                const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(v[1 + 2 * i + k])));
                if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
                // Each pair of digits builds one channel: in "#FF8000" the middle pair gives 8,
                // then 8 * 16 + 0 = 128, which is scaled to about 0.502 on return.
                value = value * 16 + (std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : c - 'a' + 10);
            }
            rgb[i] = value;
        }
        return Color(rgb[0] / 255.0, rgb[1] / 255.0, rgb[2] / 255.0);
    }
    return std::nullopt;
}

// name=value pairs of a tag body; values in single, double or no quotes.
std::map<std::string, std::string> attributes(std::string_view body) {
    std::map<std::string, std::string> out;
    size_t i = 0;
    auto skip = [&] { while (i < body.size() && std::isspace(static_cast<unsigned char>(body[i]))) ++i; };
    while (i < body.size()) {
        skip();
        const size_t nameStart = i;
        while (i < body.size() && body[i] != '=' && !std::isspace(static_cast<unsigned char>(body[i]))) ++i;
        std::string name = lower(body.substr(nameStart, i - nameStart));
        skip();
        // A name without "=" is kept with an empty value. The name itself is empty when only
        // trailing spaces were left.
        if (i >= body.size() || body[i] != '=') {
            if (!name.empty()) out[name] = "";
            continue;
        }
        ++i;
        skip();
        std::string value;
        if (i < body.size() && (body[i] == '\'' || body[i] == '"')) {
            const char q = body[i++];
            const size_t end = body.find(q, i);
            // A quote that is never closed takes the rest of the body as its value.
            value = std::string(body.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
            i = end == std::string_view::npos ? body.size() : end + 1;
        } else {
            const size_t start = i;
            while (i < body.size() && !std::isspace(static_cast<unsigned char>(body[i]))) ++i;
            value = std::string(body.substr(start, i - start));
        }
        // A stray "=" with no name before it still uses up its value, so the loop moves on, but
        // nothing is stored.
        if (!name.empty()) out[name] = value;
    }
    return out;
}

// layoutLines makes each of these code points a unit of its own, which is what allows a line break
// between any two of them.
bool isWide(char32_t cp) { return cp >= 0x2E80; }

}  // namespace

// Text between tags is emitted in the style on top of a stack. An opening tag pushes a changed
// copy of that style and a closing tag pops back, so nested tags inherit whatever they do not set.
// Tags left open simply last until the end.
std::vector<RichLabel::Run> RichLabel::parse(std::string_view m, const Font& font, const Color& color) {
    struct Style {
        std::string tag;
        Font font;
        Color color;
        bool underline = false;
        Color underlineColor;
    };
    // The bottom entry carries the label's own font and colour. It has no tag name and is never
    // popped, so stack.back() is always valid.
    std::vector<Style> stack{{"", font, color, false, color}};
    std::vector<Run> runs;
    auto emit = [&](std::string_view text) {
        if (text.empty()) return;
        const Style& s = stack.back();
        // Text in an unchanged style joins the previous run. This matters for wrapping, because
        // layoutLines cuts units at run borders: a dropped tag inside a word must not create a
        // place to break it.
        if (!runs.empty() && !runs.back().lineBreak && runs.back().font == s.font && runs.back().color == s.color &&
            runs.back().underline == s.underline && runs.back().underlineColor == s.underlineColor) {
            runs.back().text += text;
            return;
        }
        runs.push_back({std::string(text), s.font, s.color, s.underline, s.underlineColor, false});
    };
    size_t i = 0;
    while (i < m.size()) {
        const size_t lt = m.find('<', i);
        if (lt == std::string_view::npos) {
            emit(m.substr(i));
            break;
        }
        emit(m.substr(i, lt - i));
        const size_t gt = m.find('>', lt);
        if (gt == std::string_view::npos) {   // a lone "<" is text
            emit(m.substr(lt));
            break;
        }
        std::string_view body = m.substr(lt + 1, gt - lt - 1);
        // Moved past the tag before any branch below can continue, so every path makes progress.
        i = gt + 1;
        const bool closing = !body.empty() && body[0] == '/';
        if (closing) body.remove_prefix(1);
        // Stopping at a slash lets the self-closed form of br read as plain br.
        size_t nameEnd = 0;
        while (nameEnd < body.size() && !std::isspace(static_cast<unsigned char>(body[nameEnd])) && body[nameEnd] != '/') ++nameEnd;
        const std::string name = lower(body.substr(0, nameEnd));
        if (name == "br") {
            // The break keeps the current font, from which layoutLines takes the height of an
            // otherwise empty line.
            runs.push_back({"", stack.back().font, stack.back().color, false, stack.back().color, true});
            continue;
        }
        if (name != "font" && name != "u") continue;   // unknown tags vanish, their text stays
        if (closing) {
            // Looks from the top for the nearest open tag of this name and drops it with
            // everything opened inside it. With font and then u open, closing font resizes the
            // stack to 1 and ends the underline too. A closing tag with no match is ignored.
            for (size_t k = stack.size(); k-- > 1;)
                if (stack[k].tag == name) {
                    stack.resize(k);
                    break;
                }
            continue;
        }
        Style s = stack.back();
        s.tag = name;
        const auto attrs = attributes(body.substr(nameEnd));
        if (name == "font") {
            double size = s.font.pointSize();
            if (auto it = attrs.find("size"); it != attrs.end()) {
                // strtod yields 0 for text that is not a number, and the check below then leaves
                // the inherited size.
                const double v = std::strtod(it->second.c_str(), nullptr);
                if (v > 0) size = v;
            }
            // The size is applied first, so an unknown face still gets the new size in the
            // inherited font.
            s.font = s.font.withSize(size);
            if (auto it = attrs.find("face"); it != attrs.end())
                if (std::optional<Font> f = Font::named(it->second, size)) s.font = *f;
            if (auto it = attrs.find("color"); it != attrs.end())
                if (std::optional<Color> c = parseColor(it->second)) s.color = *c;
        } else {
            s.underline = true;
            // The line takes the text colour in force where the tag opens; a font tag nested
            // inside recolours the text but not the line.
            s.underlineColor = s.color;
            if (auto it = attrs.find("color"); it != attrs.end())
                if (std::optional<Color> c = parseColor(it->second)) s.underlineColor = *c;
        }
        stack.push_back(std::move(s));
    }
    return runs;
}

void RichLabel::setText(std::string markup) {
    text_ = std::move(markup);
    runs_ = parse(text_, font_, color_);
    setNeedsDisplay();
}

void RichLabel::setFont(Font f) {
    font_ = std::move(f);
    // Runs hold copies of the resolved font and colour, so changing a default means parsing the
    // stored mark-up again.
    runs_ = parse(text_, font_, color_);
    setNeedsDisplay();
}

void RichLabel::setTextColor(const Color& c) {
    color_ = c;
    runs_ = parse(text_, font_, color_);
    setNeedsDisplay();
}

std::string RichLabel::plainText() const {
    std::string out;
    for (const Run& r : runs_) out += r.lineBreak ? "\n" : r.text;
    return out;
}

// Fills lines greedily with units: a stretch of spaces, one wide character, or a word up to the
// next space, break or wide character. A width of zero or less turns wrapping off and leaves only
// the explicit breaks. There is always at least one line, even for empty text.
std::vector<RichLabel::Line> RichLabel::layoutLines(double width) const {
    const cg::FontMetrics& m = cg::metrics();
    std::vector<Line> lines(1);
    // Closes a line by stripping trailing spaces, across several pieces if need be, so that they
    // do not shift centred or right-aligned text. The shortened piece is measured again before the
    // line width is taken from its end.
    auto finish = [&](Line& l) {
        while (!l.pieces.empty() && !l.pieces.back().text.empty() && l.pieces.back().text.back() == ' ') {
            Piece& p = l.pieces.back();
            p.text.pop_back();
            p.width = m.advance(p.text, runs_[p.run].font.cgFont());
            if (p.text.empty()) l.pieces.pop_back();
        }
        l.width = l.pieces.empty() ? 0 : l.pieces.back().x + l.pieces.back().width;
    };
    auto place = [&](size_t run, const std::string& unit, double w) {
        Line& l = lines.back();
        const double x = l.pieces.empty() ? 0 : l.pieces.back().x + l.pieces.back().width;
        // Units of the same run grow one piece, so that renderContent draws them with a single
        // call.
        if (!l.pieces.empty() && l.pieces.back().run == run) {
            l.pieces.back().text += unit;
            l.pieces.back().width += w;
        } else {
            l.pieces.push_back({run, unit, x, w});
        }
        // Height and ascent each take the largest value on the line, which gives mixed font sizes
        // room and a common baseline.
        l.height = std::max(l.height, m.lineHeight(runs_[run].font.cgFont()));
        l.ascent = std::max(l.ascent, m.ascent(runs_[run].font.cgFont()));
    };
    for (size_t r = 0; r < runs_.size(); ++r) {
        const Run& run = runs_[r];
        const cg::Font& f = run.font.cgFont();
        if (run.lineBreak) {
            Line& l = lines.back();
            l.height = std::max(l.height, m.lineHeight(f));
            l.ascent = std::max(l.ascent, m.ascent(f));
            finish(l);
            lines.emplace_back();
            continue;
        }
        const std::vector<char32_t> cps = cg::codePoints(run.text);
        const auto breaks = [](char32_t c) { return c == '\n' || c == '\r'; };
        size_t i = 0;
        while (i < cps.size()) {
            size_t j = i + 1;
            if (breaks(cps[i])) {
                // "\r\n" is one break.
                if (cps[i] == '\r' && j < cps.size() && cps[j] == '\n') ++j;
                finish(lines.back());
                lines.emplace_back();
                i = j;
                continue;
            }
            if (cps[i] == ' ') {
                while (j < cps.size() && cps[j] == ' ') ++j;
            } else if (!isWide(cps[i])) {
                while (j < cps.size() && cps[j] != ' ' && !breaks(cps[j]) && !isWide(cps[j])) ++j;
            }
            std::string unit;
            for (size_t k = i; k < j; ++k) cg::appendUtf8(unit, cps[k]);
            const double w = m.advance(unit, f);
            Line& l = lines.back();
            const double used = l.pieces.empty() ? 0 : l.pieces.back().x + l.pieces.back().width;
            if (cps[i] == ' ') {
                // Spaces never start a line and never cause a wrap; those that overhang the width
                // are stripped by finish.
                if (!l.pieces.empty()) place(r, unit, w);
                i = j;
                continue;
            }
            // With a width of 100 and 80 used, a word of 25 moves to the next line. On an empty
            // line the unit is placed whatever its width, so an overlong word sticks out instead
            // of being split.
            if (width > 0 && !l.pieces.empty() && used + w > width) {
                // finish must come before emplace_back, which may move the lines and leave l
                // dangling; place looks up the last line afresh.
                finish(l);
                lines.emplace_back();
            }
            place(r, unit, w);
            i = j;
        }
    }
    finish(lines.back());
    // Lines that received neither a piece nor a br, such as those between two newline characters,
    // take the label's own font metrics.
    for (Line& l : lines)
        if (l.height == 0) {
            l.height = m.lineHeight(font_.cgFont());
            l.ascent = m.ascent(font_.cgFont());
        }
    return lines;
}

cg::Size RichLabel::optimumSize(double width) const {
    double w = 0, h = 0;
    for (const Line& l : layoutLines(width)) {
        w = std::max(w, l.width);
        h += l.height;
    }
    // An overlong word can make a line wider than the limit, hence the min: 130.4 within 100
    // reports 100, while with no limit it reports 131.
    return {std::ceil(width > 0 ? std::min(w, width) : w), std::ceil(h)};
}

void RichLabel::renderContent(cg::Context& ctx) const {
    const cg::Rect b = bounds();
    ctx.saveGState();
    double y = 0;
    for (const Line& l : layoutLines(b.width())) {
        double x0 = 0;
        // In bounds 200 wide, a line of 120 starts at 40 when centred and at 80 when
        // right-aligned.
        if (alignment_ == TextAlignment::Center) x0 = (b.width() - l.width) / 2;
        else if (alignment_ == TextAlignment::Right) x0 = b.width() - l.width;
        for (const Piece& p : l.pieces) {
            const Run& run = runs_[p.run];
            const double baseline = y + l.ascent;
            // drawText is given the top of the text, so smaller fonts are moved down to the shared
            // baseline: on a line with ascent 20, a run with ascent 12 starts 8 lower.
            const double top = baseline - cg::metrics().ascent(run.font.cgFont());
            ctx.setFillColor(run.color.cgColor());
            ctx.drawText(p.text, cg::Point{x0 + p.x, top}, run.font.cgFont());
            if (run.underline) {
                ctx.setStrokeColor(run.underlineColor.cgColor());
                ctx.setLineWidth(1);
                ctx.moveTo(x0 + p.x, baseline + 1.5);
                ctx.addLineTo(x0 + p.x + p.width, baseline + 1.5);
                ctx.strokePath();
            }
        }
        y += l.height;
        // y is now the top of the next line, so a line cut by the bottom edge is still drawn and
        // those wholly below are skipped. Leaving by break still reaches restoreGState.
        if (y > b.height() + 0.5) break;
    }
    ctx.restoreGState();
}

}  // namespace ui
