// Loading of XML documents: files (plain or enciphered), encodings, the declaration and the
// single-pass parser that works in place on its own copy of the text.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/FormatsRuntime.h"
#include "formats/XMLCore.h"

using fmtrt::IsBlank;

namespace {

constexpr int kDecodeBuffer = 4096;

// These bytes end a tag or attribute name. A single quote is not among them, although Parse
// accepts it around attribute values, so it can stand inside a name.
bool IsDelimiter(char c) {
    return IsBlank(c) || c == '<' || c == '>' || c == '/' || c == '?' || c == '=' || c == '"';
}
// Has no end pointer: it stops at the terminating zero only because zero does not count as blank,
// so the text must be zero-terminated.
char* SkipBlanks(char* p) {
    while (IsBlank(*p)) ++p;
    return p;
}
bool IsAscii(const char* p, size_t len) {
    for (size_t i = 0; i < len; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
    return true;
}

// Entity-decodes [start, end) into out. Names and attribute values are cut to 4095 bytes; texts
// get a buffer that holds them whole.
void Decode(std::string& out, const char* start, const char* end, bool wholeText) {
    size_t len = size_t(end - start);
    // Without an ampersand there is nothing to decode and the bytes are copied as they are, which
    // spares most names the temporary room below.
    if (!std::memchr(start, '&', len)) {
        out.assign(start, wholeText ? len : std::min<size_t>(len, kDecodeBuffer - 1));
        return;
    }
    // Room for a whole text is its length plus the terminator, which relies on decoding not making
    // a text longer: 10000 bytes get 10001, 50 bytes get 4096.
    size_t room = wholeText ? std::max<size_t>(kDecodeBuffer, len + 1) : kDecodeBuffer;
    out.resize(room);
    int n = fmtrt::XmlDecode(out.data(), int(room), start, int(len));
    out.resize(size_t(n));
}

// Converts multibyte text of one code page to another through UCS-2; empty on failure.
bool Recode(const char* in, int len, int fromCp, int toCp, std::string& out) {
    // Empty input counts as a failure, so a document that consists of nothing but a UTF-8 mark
    // does not load.
    if (len <= 0) return false;
    if (IsAscii(in, size_t(len)) && fmtrt::IsKnownCodePage(fromCp) && fmtrt::IsKnownCodePage(toCp)) {
        out.assign(in, size_t(len));
        return true;
    }
    // One unit per input byte is enough, since a character takes at least as many bytes as it
    // gives UTF-16 units.
    std::u16string wide(size_t(len) + 1, u'\0');
    int units = fmtrt::MultiByteToWide(fromCp, in, len, wide.data(), int(wide.size()));
    if (units <= 0) return false;
    return [&] {
        // Three bytes per unit cover UTF-8 and the two-byte code pages; a surrogate pair needs
        // four UTF-8 bytes but brings room for six.
        out.resize(size_t(units) * 3 + 1);
        int n = fmtrt::WideToMultiByte(toCp, wide.data(), units, out.data(), int(out.size()));
        if (n <= 0) return false;
        out.resize(size_t(n));
        return true;
    }();
}

// The second half of Recode, for input that is already UTF-16. It shares the rule that an empty
// result is a failure.
bool WideToCodePage(const char16_t* units, int count, int toCp, std::string& out) {
    if (count <= 0) return false;
    out.resize(size_t(count) * 3 + 1);
    int n = fmtrt::WideToMultiByte(toCp, units, count, out.data(), int(out.size()));
    if (n <= 0) return false;
    out.resize(size_t(n));
    return true;
}

}  // namespace

int CXMLCore::LoadFile(const char* path, const char* key, int memCodePage) {
    std::vector<char> text;
    if (!fmtrt::ReadDocumentFile(path, text)) return 0;
    // The vector holds one byte more than the file's content, so that byte is left out of the
    // length checks below.
    const size_t got = text.size() - 1;
    if (!key) return LoadFromBuffer(text.data(), static_cast<int>(got), memCodePage);
    auto* bytes = reinterpret_cast<unsigned char*>(text.data());

    // Enciphered: a 4-byte little-endian plain length, then whole 24-byte cipher units.
    if (got < 4 || got % 24 != 4) return 0;
    // Put together byte by byte, so the result does not depend on the machine's byte order. A
    // length with the top bit set turns negative and is refused by the next test.
    int32_t n = int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
    if (n < 1) return 0;
    // Rounds up to whole cipher units: a plain length of 30 gives 53 / 24 * 24 = 48, so the file
    // must have exactly 52 bytes. A file of 4 bytes passes the modulo test above but fails here,
    // because a length of at least 1 needs 24 more.
    size_t padded = (size_t(n) + 23) / 24 * 24;
    if (got != padded + 4) return 0;
    if (!fmtrt::Des3Decrypt(key, bytes + 4, padded)) return 0;
    return LoadFromBuffer(reinterpret_cast<const char*>(bytes + 4), n, memCodePage);
}

// Picks the encoding from the byte order mark and the declaration, brings the text to one
// multibyte code page and hands it to Parse. The old content goes before the arguments are
// checked, so a call with null or empty text also empties the document.
int CXMLCore::LoadFromBuffer(const char* text, int len, int memCodePage) {
    RemoveChildNodes(nullptr, nullptr);
    if (!text || len < 1) return 0;
    const auto* b = reinterpret_cast<const unsigned char*>(text);
    enum { kNone, kUtf8, kUtf16Le, kUtf16Be } mark = kNone;
    if (len >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) mark = kUtf8;
    else if (len >= 2 && b[0] == 0xFE && b[1] == 0xFF) mark = kUtf16Be;
    else if (len >= 2 && b[0] == 0xFF && b[1] == 0xFE) mark = kUtf16Le;

    std::string work;
    int parseCodePage = memCodePage;
    float version = 1.0f;
    int declared = 0;
    if (mark == kUtf16Le || mark == kUtf16Be) {
        // The two bytes of the mark are left out, and an odd byte at the end is dropped by the
        // division.
        int units = (len - 2) / 2;
        if (units < 1) return 0;
        std::u16string wide(size_t(units), u'\0');
        // Each unit is built from its low and high byte. In big-endian text the bytes 00 3C are
        // first read as lo 00 and hi 3C, then swapped to give 003C, the opening bracket.
        for (int i = 0; i < units; ++i) {
            unsigned char lo = b[2 + 2 * i], hi = b[3 + 2 * i];
            if (mark == kUtf16Be) std::swap(lo, hi);
            wide[size_t(i)] = char16_t(lo | hi << 8);
        }
        if (!WideToCodePage(wide.data(), units, memCodePage, work)) return 0;
        declared = ParseDeclaration(work.c_str(), version);
        // Marked UTF-16 text must also declare a 16-bit encoding. Either of the two values will do
        // for either mark, since the mark alone has already settled the byte order.
        if (declared != 1200 && declared != 1201) return 0;
    } else if (mark == kUtf8) {
        if (!Recode(text + 3, len - 3, 65001, memCodePage, work)) return 0;
        declared = ParseDeclaration(work.c_str(), version);
        // The mark does not replace the declaration: text with a UTF-8 mark that declares no
        // encoding, or another one, is refused.
        if (declared != 65001) return 0;
    } else {
        work.assign(text, size_t(len));  // zero-terminated from here on
        declared = ParseDeclaration(work.c_str(), version);
        if (declared == 65000 || declared == 65001) {
            std::string raw;
            raw.swap(work);
            if (!Recode(raw.data(), len, declared, memCodePage, work)) return 0;
        } else if (declared == 1200 || declared == 1201) {
            return 0;
        } else {
            // The bytes are kept as they came, so the code page of the tree is the declared one
            // (936, 950, or 0 if none was recognized) and memCodePage plays no part.
            parseCodePage = declared;
        }
    }
    // The parser cuts the text in place, so it gets its own zero-terminated copy.
    work.push_back('\0');
    ConvertChineseScript(work.data(), int(work.size()), parseCodePage, 1);
    // Parse may stop halfway with a partial tree; the removal below discards it and brings back
    // the fresh root element.
    if (!Parse(work.data(), parseCodePage, declared, version)) {
        RemoveChildNodes(nullptr, nullptr);
        return 0;
    }
    return 1;
}

// Returns the code page of the declared encoding, or 0 without a declaration or with an unknown
// encoding name. It works on bytes, so UTF-16 text must be converted before the call. The version
// is reset to 1.0 even when nothing is found.
int CXMLCore::ParseDeclaration(const char* text, float& version) {
    version = 1.0f;
    int result = 0;
    if (!text) return 0;
    const char* p = text;
    while (IsBlank(*p)) ++p;
    // The blank after the name is required, so that an instruction such as xml-stylesheet is not
    // taken for the declaration. The comparison runs first and ensures that p[5] lies within the
    // text.
    if (strncasecmp(p, "<?xml", 5) != 0 || !IsBlank(p[5])) return 0;
    p += 5;
    for (;;) {
        while (IsBlank(*p)) ++p;
        if (!*p || *p == '<' || *p == '>' || *p == '?') break;
        const char* name = p;
        while (*p && !IsBlank(*p) && *p != '=') ++p;
        size_t nameLen = size_t(p - name);
        while (IsBlank(*p)) ++p;
        if (*p != '=') break;
        ++p;
        while (IsBlank(*p)) ++p;
        if (*p != '"') break;
        const char* value = ++p;
        const char* close = std::strchr(value, '"');
        if (!close) break;
        size_t valueLen = size_t(close - value);
        p = close + 1;
        // An overlong pair is skipped, not fatal: p already stands behind its closing quote, so
        // the scan goes on with the next one.
        if (nameLen >= 260 || valueLen >= 260) continue;
        std::string n(name, nameLen), v(value, valueLen);
        if (strcasecmp(n.c_str(), "version") == 0) {
            version = float(std::atof(v.c_str()));
        } else if (strcasecmp(n.c_str(), "encoding") == 0) {
            static const struct { const char* name; int cp; } kEncodings[] = {
                {"UTF-7", 65000}, {"UTF-8", 65001}, {"UTF-16", 1200}, {"UNICODE", 1201},
                {"GBK", 936},     {"GB2312", 936},  {"GB18030", 936}, {"BIG5", 950},
            };
            for (const auto& e : kEncodings)
                if (strcasecmp(v.c_str(), e.name) == 0) result = e.cp;
        }
    }
    return result;
}

void CXMLCore::ConvertChineseScript(char*, int, int textCodePage, int) {
    int doc = DocumentCodePage();
    bool pair = (textCodePage == 936 && doc == 950) || (textCodePage == 950 && doc == 936);
    // The runtime's simplified/traditional conversions leave texts unchanged in this system, so a
    // mixed pair needs no work here.
    (void)pair;
}

// Reads the text once from left to right, without recursion: the parent pointers of the tree serve
// as the stack of open elements. Everything is removed first, the root included, so that the first
// top-level element can become the new root. Any 0 returned later leaves a partial tree, which
// LoadFromBuffer clears.
int CXMLCore::Parse(char* text, int memCodePage, int declCodePage, float version) {
    RemoveNode(XMLNODE_ALL);
    OnParsed(memCodePage, declCodePage, version);
    if (!text) return 0;

    // The innermost element whose end tag is still to come; null at the top level.
    XMLNODE* open = nullptr;
    // The sibling behind which the next node is linked, null while the current level has none.
    // Each branch that adds or closes a node must update it, or the order of the text is lost.
    XMLNODE* after = nullptr;
    std::string name, value;
    // Searches stop at the text's end, known once, so each costs only the bytes it passes over.
    std::string_view rest(text);
    auto find = [&](const char* from, char c) -> char* {
        size_t at = rest.find(c, size_t(from - text));
        return at == std::string_view::npos ? nullptr : text + at;
    };
    auto findText = [&](const char* from, const char* what) -> char* {
        size_t at = rest.find(what, size_t(from - text));
        return at == std::string_view::npos ? nullptr : text + at;
    };
    char* p = text;
    for (;;) {
        p = SkipBlanks(p);
        // The end of the text is a success only when no element is open. A text without any node
        // passes too.
        if (!*p) return open == nullptr;

        // Text needs an open element around it and a tag behind it; otherwise the load fails.
        // Blanks at both ends are dropped, so indentation between tags makes no nodes.
        if (*p != '<') {  // text
            char* lt = find(p, '<');
            if (!lt || !open) return 0;
            char* end = lt;
            while (end > p && IsBlank(end[-1])) --end;
            Decode(value, p, end, true);
            after = InsertNode(open, after, value.data(), int(value.size()), XMLNODE_TEXT);
            if (!after) return 0;
            p = lt;
            continue;
        }

        if (p[1] == '/') {  // end tag
            char* q = SkipBlanks(p + 2);
            if (!*q || *q == '>') return 0;
            char* gt = find(q, '>');
            if (!gt) return 0;
            char* end = gt;
            while (end > q && IsBlank(end[-1])) --end;
            // The start tag's name went through the same decoding and the same cut, so both sides
            // compare alike. Case does not matter: an element opened as A can be closed as a.
            Decode(name, q, end, false);
            if (!open || !XmlNameEquals(name.c_str(), GetNodeName(open))) return 0;
            XMLNODE* closed = open;
            open = open->parent;
            // A reused root may already have siblings behind it, such as a comment read after its
            // first appearance. Walking to the last one keeps later nodes at the end.
            after = closed;
            while (after->next) after = after->next;
            p = gt + 1;
            continue;
        }

        if (p[1] == '!' && strncasecmp(p + 2, "[CDATA[", 7) == 0) {
            // The content behind the nine opening characters is stored as it stands, with neither
            // trimming nor entity decoding; comments below are treated the same way.
            char* content = p + 9;
            char* close = findText(content, "]]>");
            if (!close) return 0;
            XMLNODE* node = InsertNode(open, after, content, int(close - content), XMLNODE_CDATA);
            if (!node) return 0;
            after = node;
            p = close + 3;
            continue;
        }
        if (p[1] == '!' && p[2] == '-' && p[3] == '-') {
            char* content = p + 4;
            char* close = findText(content, "-->");
            if (!close) return 0;
            XMLNODE* node = InsertNode(open, after, content, int(close - content), XMLNODE_COMMENT);
            if (!node) return 0;
            after = node;
            p = close + 3;
            continue;
        }

        // Start tag or processing instruction.
        bool pi = p[1] == '?';
        // Other markup starting with an exclamation mark also arrives here: a DOCTYPE line is read
        // as a tag of that name and fails at its first word without an equals sign.
        char* q = SkipBlanks(p + (pi ? 2 : 1));
        if (!*q || IsDelimiter(*q)) return 0;
        char* nameStart = q;
        while (*q && !IsDelimiter(*q)) ++q;
        if (!*q) return 0;
        Decode(name, nameStart, q, false);
        bool atTop = open == nullptr;
        XMLNODE* node;
        if (atTop && !pi) {
            // The root is looked up before the insertion because a second top-level element
            // returns that same node under a new name. Comparing the two pointers afterwards tells
            // a reused root from a new one; the test for null covers a failed insertion into a
            // document without a root.
            XMLNODE* root = GetRootElement();
            node = InsertNode(nullptr, after, name.data(), int(name.size()), XMLNODE_OPENING);
            if (node == root && root) RemoveChildNodesByAttrib(root, nullptr, nullptr, nullptr);
            else if (node) SetDocName(name.data(), int(name.size()));
        } else {
            node = InsertNode(open, after, name.data(), int(name.size()), pi ? XMLNODE_PI : XMLNODE_OPENING);
        }
        if (!node) return 0;

        XMLATTRIB* lastAttrib = nullptr;
        for (;;) {
            q = SkipBlanks(q);
            if (!*q || IsDelimiter(*q)) break;
            char* attrName = q;
            while (*q && !IsDelimiter(*q)) ++q;
            if (!*q) return 0;
            char* attrNameEnd = q;
            q = SkipBlanks(q);
            if (*q != '=') return 0;
            q = SkipBlanks(q + 1);
            if (*q != '"' && *q != '\'') return 0;
            char quote = *q++;
            // Looks only for the quote that opened the value, so brackets, slashes and the other
            // kind of quote may stand inside it.
            char* close = find(q, quote);
            if (!close) return 0;
            Decode(name, attrName, attrNameEnd, false);
            Decode(value, q, close, false);
            // Passing the previous attribute along keeps the order of the text. The parser itself
            // does not look for an earlier attribute of the same name.
            lastAttrib = AppendAttrib(node, lastAttrib);
            if (!lastAttrib) return 0;
            SetAttrib(lastAttrib, name.c_str(), value.c_str());
            q = close + 1;
        }

        q = SkipBlanks(q);
        // The ending must suit the kind of tag, and its two characters must stand together.
        // Instructions and empty elements have no content, so open stays as it is.
        if (pi && q[0] == '?' && q[1] == '>') {
            after = node;
            p = q + 2;
        } else if (!pi && q[0] == '/' && q[1] == '>') {
            node->type = XMLNODE_EMPTY;
            after = node;
            p = q + 2;
        } else if (!pi && q[0] == '>') {
            node->type = XMLNODE_ELEMENT;
            open = node;
            // A new element has no child and leaves after null. If a reused root still has
            // children, new content goes behind the last of them.
            after = node->child;
            if (after)
                while (after->next) after = after->next;
            p = q + 1;
        } else {
            return 0;
        }
    }
}
