/*
 * Rebuilds a notice as new HTML instead of editing the old one. The body scans from left to right:
 * text between tags goes through the escaping step, and a tag is written anew from its bare name
 * if that name is on the kept list. No attribute text is copied; a link's address is parsed,
 * checked for its scheme and escaped before it is written. The page function wraps the result in a
 * document with its own content policy.
 */
#include "Classes/Quote/Info/NoticeHtml.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "platform/foundation/EntityText.h"
#include "platform/foundation/URL.h"

namespace notice_html {

namespace {

// Formatting that cannot load or run anything; emitted without attributes.
constexpr std::array<std::string_view, 24> kKept{"b",  "i",  "u",  "em", "strong", "br", "p",  "div",
                                                 "span", "center", "ul", "ol", "li", "h1", "h2", "h3",
                                                 "h4", "h5", "h6", "hr", "table", "tr", "td", "th"};
// Elements whose content goes with them.
constexpr std::array<std::string_view, 16> kDroppedWhole{"script", "style",  "iframe", "frame",  "frameset", "object",
                                                         "embed",  "applet", "noscript", "template", "svg", "math",
                                                         "head",   "title",  "textarea", "select"};

bool among(std::string_view name, const auto& list) { return std::find(list.begin(), list.end(), name) != list.end(); }

// Works byte by byte and keeps the length, so a position found in the lowered copy is valid in the
// original; both searches below rely on this. The cast to unsigned char is needed because tolower
// is undefined for negative values, which bytes of multi-byte text can be.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The result counts from the start of the whole text, not from the search start. The start is
// clamped because substr throws beyond the end.
size_t findNoCase(std::string_view text, std::string_view what, size_t from) {
    const std::string hay = lower(text.substr(std::min(from, text.size())));
    const size_t at = hay.find(lower(what));
    return at == std::string::npos ? at : at + from;
}

// The value of an attribute in a tag's attribute text (quoted or bare), "" when absent.
std::string attributeValue(std::string_view attrs, std::string_view name) {
    // The name is searched in the lowered copy, but the value is cut from the original, so the
    // case of an address survives.
    const std::string text = lower(attrs);
    size_t at = 0;
    while ((at = text.find(name, at)) != std::string::npos) {
        // The name must begin a word: in data-href="x" the "href" follows a "-", so it is passed
        // over and the search goes on behind it.
        const bool startsWord = at == 0 || std::isspace(static_cast<unsigned char>(text[at - 1]));
        size_t p = at + name.size();
        while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
        if (!startsWord || p >= text.size() || text[p] != '=') {
            at += name.size();
            continue;
        }
        ++p;
        while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
        if (p >= attrs.size()) return {};
        if (attrs[p] == '"' || attrs[p] == '\'') {
            // A value whose closing quote is missing runs to the end of the attribute text.
            const size_t end = attrs.find(attrs[p], p + 1);
            return std::string(attrs.substr(p + 1, end == std::string_view::npos ? std::string_view::npos : end - p - 1));
        }
        size_t end = p;
        while (end < attrs.size() && !std::isspace(static_cast<unsigned char>(attrs[end])) && attrs[end] != '>') ++end;
        return std::string(attrs.substr(p, end - p));
    }
    return {};
}

// Tells whether the "&" at this position already starts a complete character reference. "&amp;"
// passes with three letters and a ";", "&copy 1" fails for want of the ";", and "&#x;" fails
// because it has no digits. Names are checked only for form and a length of up to 32, not against
// a list.
bool isEntity(std::string_view text, size_t at) {
    size_t p = at + 1;
    if (p < text.size() && text[p] == '#') {
        ++p;
        const bool hex = p < text.size() && (text[p] == 'x' || text[p] == 'X');
        if (hex) ++p;
        const size_t digits = p;
        while (p < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[p]))
                                       : std::isdigit(static_cast<unsigned char>(text[p]))))
            ++p;
        return p > digits && p < text.size() && text[p] == ';';
    }
    const size_t letters = p;
    while (p < text.size() && std::isalnum(static_cast<unsigned char>(text[p]))) ++p;
    return p > letters && p - letters <= 32 && p < text.size() && text[p] == ';';
}

// One piece of text: escaped, with the notices' line ends and spaces.
void appendText(std::string& out, std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // This matches four written characters, a backslash, r, a backslash and n, not a real line
        // end. It must come before the shorter "\\n" test, which would otherwise leave the written
        // "\\r" in the text. The index moves by one less than the match length because the loop
        // adds the last step.
        if (text.substr(i, 4) == "\\r\\n") {
            out += "<br>";
            i += 3;
        } else if (text.substr(i, 2) == "\r\n") {
            out += "<br>";
            i += 1;
        } else if (text.substr(i, 2) == "\\n") {
            out += "<br>";
            i += 1;
        } else if (c == '\n') {
            out += "<br>";
        } else if (c == ' ') {
            out += "&nbsp;";
        } else if (c == '&') {
            // References the notice already contains are kept, so "&lt;" is not turned into
            // "&amp;lt;".
            out += isEntity(text, i) ? "&" : "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            out += "&gt;";
        } else if (c == '"') {
            out += "&quot;";
        } else if (c == '\'') {
            out += "&#39;";
        } else {
            out += c;
        }
    }
}

}  // namespace

std::string escape(std::string_view text) { return ns::escapeEntities(text); }

// The index i marks the first character not yet consumed. Each round writes the text up to the
// next "<" and then moves i past the tag, comment or dropped element, so the loop ends.
std::string body(std::string_view notice) {
    std::string out;
    size_t i = 0;
    while (i < notice.size()) {
        const size_t lt = notice.find('<', i);
        appendText(out, notice.substr(i, lt == std::string_view::npos ? std::string_view::npos : lt - i));
        if (lt == std::string_view::npos) break;
        if (notice.substr(lt, 4) == "<!--") {
            const size_t end = notice.find("-->", lt + 4);
            // An unclosed comment swallows the rest of the notice.
            i = end == std::string_view::npos ? notice.size() : end + 3;
            continue;
        }
        const size_t gt = notice.find('>', lt + 1);
        if (gt == std::string_view::npos) {
            // A "<" without a later ">" cannot be a tag, so the remainder is shown as escaped
            // text.
            appendText(out, notice.substr(lt));
            break;
        }
        std::string_view tag = notice.substr(lt + 1, gt - lt - 1);
        i = gt + 1;
        const bool closing = !tag.empty() && tag[0] == '/';
        if (closing) tag.remove_prefix(1);
        size_t n = 0;
        while (n < tag.size() && std::isalnum(static_cast<unsigned char>(tag[n]))) ++n;
        // The name ends at the first character that is no letter or digit: "BR/" gives "br" and is
        // written as "<br>".
        const std::string name = lower(tag.substr(0, n));
        if (name.empty()) {
            // "<!doctype>", "<?xml>", "< 3": no element; a lone "<" followed by text stays text.
            if (!tag.empty() && (tag[0] == '!' || tag[0] == '?')) continue;
            appendText(out, notice.substr(lt, gt - lt + 1));
            continue;
        }
        if (among(name, kDroppedWhole)) {
            if (closing) continue;
            // The search for the end tag starts behind the opening tag and ignores case. Without
            // an end tag everything that remains is dropped; a stray closing tag just disappears.
            const size_t end = findNoCase(notice, "</" + name, i);
            const size_t endGt = end == std::string::npos ? std::string::npos : notice.find('>', end);
            i = endGt == std::string_view::npos ? notice.size() : endGt + 1;
            continue;
        }
        if (name == "a") {
            if (closing) {
                out += "</a>";
                continue;
            }
            const std::string href = attributeValue(tag.substr(n), "href");
            const auto url = ns::URL::parse(href);
            // The scheme is checked on the parsed URL, not on the raw attribute. A refused or
            // absent address still yields a plain "<a>", so the "</a>" written later has its
            // partner.
            if (url && (url->scheme() == "http" || url->scheme() == "https"))
                out += "<a href=\"" + escape(url->absoluteString()) + "\">";
            else
                out += "<a>";
            continue;
        }
        // Tags on neither list vanish, but the text between them is still handled as text by the
        // next rounds.
        if (among(name, kKept)) out += (closing ? "</" : "<") + name + ">";
    }
    return out;
}

std::string page(std::string_view notice) {
    if (notice.empty()) return {};
    return "<html><head><meta charset=\"utf-8\"><meta http-equiv=\"Content-Security-Policy\" "
           "content=\"default-src 'none'; style-src 'unsafe-inline'\"></head><body>" +
           body(notice) + "</body></html>";
}

}  // namespace notice_html
