// The JSON document: decoding of the input's encoding, the lenient parser and the writer.
#include "formats/Json.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "formats/FormatsRuntime.h"
#include "formats/JsonArena.h"

namespace {

// What each byte is to the parser, one load per byte in its loops.
enum : uint8_t { kWs = 1, kBare = 2, kQuoteStop = 4 };
struct ByteClasses {
    uint8_t of[256];
    constexpr ByteClasses() : of() {
        for (char c : {'\t', '\n', '\r', ' '}) of[uint8_t(c)] |= kWs;
        for (int c = 0; c < 256; ++c)
            if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-')
                of[c] |= kBare;
        // Where a quoted token's scan stops: its end, an escape, or either quote.
        for (char c : {'\0', '\\', '"', '\''}) of[uint8_t(c)] |= kQuoteStop;
    }
};
constexpr ByteClasses kClasses;

bool Is(char c, uint8_t cls) { return kClasses.of[static_cast<unsigned char>(c)] & cls; }

// The first byte at or after p where a quoted token's scan stops (see kQuoteStop), or end.
const char* QuoteStop(const char* p, const char* end) {
#if defined(__SSE2__)
    // Texts are read 16 bytes at a time while that many are left: one test per piece rather
    // than a branch per byte, which mispredicts at every text's end.
    while (end - p >= 16) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i stop = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(x, _mm_setzero_si128()), _mm_cmpeq_epi8(x, _mm_set1_epi8('\\'))),
            _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\''))));
        if (const unsigned bits = unsigned(_mm_movemask_epi8(stop))) return p + __builtin_ctz(bits);
        p += 16;
    }
#endif
    while (p < end && !Is(*p, kQuoteStop)) ++p;
    return p;
}
bool IsAsciiText(const char* p, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) >= 0x80) return false;
    return true;
}

// A token's text: a view into the input, or into `unescaped` when it had escapes.
struct Token {
    bool present = false;
    bool quoted = false;
    std::string_view text;
    // Kept between tokens, so an escaped text needs no allocation: the raw text with its
    // terminating zero, then the text it stands for.
    std::unique_ptr<char[]> unescaped;
    size_t room = 0;
};

// The item grammar over the input [text, end), read in place and never written. The input ends
// at `end` or at its first zero byte, whichever comes first. Every step returns false on a syntax
// error.
//
// Items are built on one stack, in place; a container's items move to their place at once when
// the container closes, so each container's entries are made once at their final number. In a
// larger document they then lie one after another in the document's arena (JsonArena), which the
// parser holds while it parses; the root value, when there is one, then holds it.
class Parser {
public:
    Parser(const char* text, const char* end)
        : p_(text), end_(end), arena_(JsonArena::WorthFor(size_t(end - text)) ? JsonArena::Open() : nullptr) {}
    ~Parser() {
        JsonVariantDropBuilt(arena_, stack_.data(), stack_.size());
        if (arena_) {
            arena_->Close();
            arena_->Unhold();
        }
    }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    // The byte at the position, zero at the end of the input.
    char Cur() const { return p_ < end_ ? *p_ : 0; }
    void Skip(size_t n = 1) { p_ += n; }
    void SkipWs() { p_ = SkipWs(p_); }
    const char* SkipWs(const char* p) const {
        const char* end = end_;
        while (p < end && Is(*p, kWs)) ++p;
        return p;
    }

    bool ReadToken(bool keyMode, Token& tok) {
        tok.present = true;
        tok.quoted = false;
        const char* end = end_;
        const char* p = p_;
        const char c = Cur();
        if (c == '"' || c == '\'') {
            tok.quoted = true;
            const char quote = c;
            ++p;
            if (keyMode) p = SkipWs(p);
            const char* start = p;
            bool escaped = false;
            for (;;) {
                p = QuoteStop(p, end);
                const char ch = p < end ? *p : 0;
                if (!ch) return false;
                if (ch == '\\') {
                    escaped = true;
                    p = SkipWs(p + 1);
                    if (p >= end || !*p) return false;
                    p = SkipWs(p + 1);
                    continue;
                }
                if (ch == quote) break;
                ++p;
            }
            const char* last = p;
            p_ = p + 1;
            if (keyMode) {
                while (start < last && *start == ' ') ++start;
                while (last > start && last[-1] == ' ') --last;
            }
            const size_t raw = size_t(last - start);
            if (!escaped) {
                tok.text = std::string_view(start, raw);
            } else {
                const size_t room = raw + 1 + raw * 3 + 1;
                if (tok.room < room) {
                    tok.unescaped = std::make_unique_for_overwrite<char[]>(room);
                    tok.room = room;
                }
                char* source = tok.unescaped.get();
                std::memcpy(source, start, raw);
                source[raw] = 0;
                char* out = source + raw + 1;
                int n = fmtrt::JsonUnescape(source, out, int(raw * 3 + 1));
                tok.text = std::string_view(out, size_t(n));
            }
            return true;
        }
        if (Is(c, kBare)) {
            const char* start = p;
            while (p < end && Is(*p, kBare)) ++p;
            p_ = p;
            tok.text = std::string_view(start, size_t(p - start));
            return true;
        }
        return false;
    }

    static int BareType(std::string_view t) {
        if (t.size() != 4 && t.size() != 5) return JT_NUMBER;  // most bare tokens are numbers
        // Any case: bare tokens are letters, digits, '.' and '-', and only letters change with
        // the 0x20 bit among those that can spell these words.
        auto word = [&](const char* w) {
            for (size_t i = 0; i < t.size(); ++i)
                if ((t[i] | 0x20) != w[i]) return false;
            return true;
        };
        if (t.size() == 4) return word("null") ? JT_NULL : word("true") ? JT_BOOL : JT_NUMBER;
        return word("false") ? JT_BOOL : JT_NUMBER;
    }

    // The root container, which holds the document's arena for its caller.
    JsonVariant* NewRoot(int type) {
        JsonVariant* root = JsonVariantNewLoose(arena_, type, {}, {});
        if (root && arena_) arena_->Hold();
        return root;
    }

    // Builds a new value on the stack; a value that could not be built does not stay there.
    void Push(int type, std::string_view name, std::string_view text) {
        JsonVariantStorage& at = stack_.emplace_back();
        try {
            JsonVariantBuild(&at, arena_, type, name, text);
        } catch (...) {
            stack_.pop_back();
            throw;
        }
    }

    // A scalar from a token.
    void PushScalar(std::string_view name, const Token& tok, bool keepNullText) {
        int type = tok.quoted ? JT_STRING : BareType(tok.text);
        Push(type, name, (type != JT_NULL || keepNullText) ? tok.text : std::string_view());
    }

    // Reads the items of c, an array or an object as `array` says, up to its closing bracket (not
    // consumed) and hands them to c.
    bool Items(JsonVariant* c, bool array, int depth) { return Items(c, 0, array, depth); }

    bool ItemsOnStack(bool array, int depth) {
        for (;;) {
            SkipWs();
            char ch = Cur();
            if (!ch || ch == ']' || ch == '}') return true;

            Token& name = name_;
            name.present = false;
            name.text = {};
            if (ch != ',' && ch != ':' && ch != '[' && ch != '{') {
                if (!ReadToken(true, name)) return false;
            }
            SkipWs();
            if (Cur() == ':') p_ = SkipWs(p_ + 1);

            ch = Cur();
            if (!ch || ch == ',' || ch == ']' || ch == '}') {
                if (array) {
                    if (name.present) {
                        PushScalar({}, name, false);
                    } else {
                        Push(JT_NULL, {}, {});
                    }
                } else {
                    Push(JT_NULL, name.text, {});
                }
            } else if (ch == '{' || ch == '[') {
                if (depth >= CJson::kMaxDepth) return false;
                Push(ch == '{' ? JT_OBJECT : JT_ARRAY, name.text, {});
                const size_t child = stack_.size() - 1;
                char close = ch == '{' ? '}' : ']';
                p_ = SkipWs(p_ + 1);
                if (!Cur() || !Items(nullptr, child, ch == '[', depth + 1)) return false;
                SkipWs();
                if (Cur() != close) return false;
                p_ = SkipWs(p_ + 1);
            } else {
                if (!ReadToken(false, value_)) return false;
                PushScalar(name.text, value_, true);
            }

            if (!Separator()) return false;
        }
    }

    bool Separator() {
        SkipWs();
        if (Cur() == ',') {
            p_ = SkipWs(p_ + 1);
            const char c = Cur();
            if (!c || c == ']' || c == '}') return false;  // trailing comma
        }
        return true;
    }

private:
    // Items of the container `c`, or of the one built at `at` on the stack when c is null: the stack
    // moves as it grows, so a container on it is found by its position.
    bool Items(JsonVariant* c, size_t at, bool array, int depth) {
        const size_t base = stack_.size();
        if (!ItemsOnStack(array, depth)) return false;
        JsonVariant* container = c ? c : reinterpret_cast<JsonVariant*>(&stack_[at]);
        const size_t n = stack_.size() - base;
        try {
            JsonVariantAdoptBuilt(arena_, container, n ? &stack_[base] : nullptr, n);
        } catch (...) {
            stack_.resize(base);  // the values are the container's, or were ended, once handed over
            throw;
        }
        stack_.resize(base);
        return true;
    }

    const char* p_;
    const char* end_;
    Token name_;   // reused between items; a nested sequence is done with them before it returns
    Token value_;
    std::vector<JsonVariantStorage> stack_;  // values built but not yet adopted by their container
    JsonArena* arena_;                 // holds one outside reference while parsing; null for a small text
};

// Converts text of one code page to another; false when a step yields nothing.
bool Convert(const char* in, size_t len, int from, int to, std::string& out) {
    auto family = [](int cp) { return fmtrt::IsGbkCodePage(cp) ? 936 : cp; };
    if (family(from) == family(to)) {
        out.assign(in, len);
        return true;
    }
    if ((from == 65001 || fmtrt::IsGbkCodePage(from)) && (to == 65001 || fmtrt::IsGbkCodePage(to)) &&
        IsAsciiText(in, len)) {
        out.assign(in, len);
        return true;
    }
    std::u16string wide;
    if (from == 1200 || from == 1201) {
        wide.resize(len / 2);
        for (size_t i = 0; i < wide.size(); ++i) {
            unsigned char a = static_cast<unsigned char>(in[2 * i]), b = static_cast<unsigned char>(in[2 * i + 1]);
            wide[i] = from == 1200 ? char16_t(a | b << 8) : char16_t(b | a << 8);
        }
    } else {
        wide.resize(len + 1);
        int n = fmtrt::MultiByteToWide(from, in, int(len), wide.data(), int(wide.size()));
        if (n <= 0) return false;
        wide.resize(size_t(n));
    }
    if (wide.empty()) return false;
    if (to == 1200 || to == 1201) {
        out.resize(wide.size() * 2);
        for (size_t i = 0; i < wide.size(); ++i) {
            char lo = char(wide[i] & 0xFF), hi = char(wide[i] >> 8);
            out[2 * i] = to == 1200 ? lo : hi;
            out[2 * i + 1] = to == 1200 ? hi : lo;
        }
        return true;
    }
    out.resize(wide.size() * 3 + 1);
    int n = fmtrt::WideToMultiByte(to, wide.data(), int(wide.size()), out.data(), int(out.size()));
    if (n <= 0) return false;
    out.resize(size_t(n));
    return true;
}

}  // namespace

CJson::CJson(int rootType) {
    FMT_VERIFY(rootType == JT_OBJECT || rootType == JT_ARRAY);
    m_pRoot = JsonVariantCreate(nullptr, nullptr, rootType);
}

CJson::~CJson() { JsonVariantReleasePtr(&m_pRoot); }

JsonVariant* CJson::GetRoot() {
    if (!m_pRoot) m_pRoot = JsonVariantCreate(nullptr, nullptr, JT_OBJECT);
    return m_pRoot;
}

bool CJson::Parse(const char* buffer, int len, int srcCodePage, int dstCodePage) {
    JsonVariantReleasePtr(&m_pRoot);
    if (!buffer || len <= 0) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(buffer);
    int encoding = srcCodePage;
    size_t skip = 0;
    if (len >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        encoding = 65001;
        skip = 3;
    } else if (len >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        encoding = 1200;
        skip = 2;
    } else if (len >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
        encoding = 1201;
        skip = 2;
    }
    const char* body = buffer + skip;
    size_t bodyLen = size_t(len) - skip;
    std::string work;
    if (encoding == 65001) {
        if (!Convert(body, bodyLen, 65001, dstCodePage, work)) return false;
        if (!fmtrt::IsKnownCodePage(dstCodePage)) return false;
        body = work.data();
        bodyLen = work.size();
    } else if (encoding == 1200 || encoding == 1201) {
        if (bodyLen < 2 || !Convert(body, bodyLen & ~size_t(1), encoding, dstCodePage, work)) return false;
        if (!fmtrt::IsKnownCodePage(dstCodePage)) return false;
        body = work.data();
        bodyLen = work.size();
    }
    // The parser reads the text in place: a text in the target code page is not copied.
    if (!ParseText(body, body + bodyLen)) {
        JsonVariantReleasePtr(&m_pRoot);
        return false;
    }
    return true;
}

bool CJson::ParseText(const char* text, const char* end) {
    Parser parser(text, end);
    parser.SkipWs();
    const char open = parser.Cur();
    if (open == '{' || open == '[') {
        char close = open == '{' ? '}' : ']';
        m_pRoot = parser.NewRoot(open == '{' ? JT_OBJECT : JT_ARRAY);
        if (!m_pRoot) return false;
        parser.Skip();
        parser.SkipWs();
        if (!parser.Cur()) return false;
        if (!parser.Items(m_pRoot, close == ']', 1)) return false;
        parser.SkipWs();
        if (parser.Cur() != close) return false;
        parser.Skip();
        parser.SkipWs();
        return parser.Cur() == 0;
    }
    if (!open || open == ',' || open == ']' || open == '}' || open == ':') return false;
    Token value;
    if (!parser.ReadToken(false, value)) return false;
    int type = value.quoted ? JT_STRING : Parser::BareType(value.text);
    m_pRoot = JsonVariantCreate(nullptr, nullptr, type);
    if (!m_pRoot) return false;
    JsonVariantSetText(m_pRoot, value.text.data(), value.text.size());
    if (!parser.Separator()) return false;
    parser.SkipWs();
    return parser.Cur() == 0;
}

bool CJson::LoadFile(const char* path, int srcCodePage, int dstCodePage) {
    std::vector<char> bytes;
    if (!fmtrt::ReadDocumentFile(path, bytes)) return false;
    return Parse(bytes.data(), static_cast<int>(bytes.size() - 1), srcCodePage, dstCodePage);
}

bool CJson::Write(int compact, char* buffer, size_t size, size_t* outLen, int dstCodePage, int srcCodePage) {
    size_t pos = 0;
    if (!buffer) {
        if (!JsonVariantWrite(m_pRoot, 0, compact, nullptr, 0, pos)) return false;
        size_t scaled = pos;
        if (dstCodePage == 1200 || dstCodePage == 1201) scaled = 2 * pos + 2;
        else if (dstCodePage == 65000 || dstCodePage == 65001) scaled = 3 * pos + 1;
        if (outLen) *outLen = scaled;
        return true;
    }
    if (!JsonVariantWrite(m_pRoot, 0, compact, buffer, size, pos)) return false;
    if (pos == 0) {
        if (outLen) *outLen = 0;
        return true;
    }
    auto family = [](int cp) { return fmtrt::IsGbkCodePage(cp) ? 936 : cp; };
    if (family(srcCodePage) == family(dstCodePage)) {
        if (outLen) *outLen = pos;
        return true;
    }
    std::string converted;
    if (!Convert(buffer, pos, srcCodePage, dstCodePage, converted)) return false;
    if (converted.size() > size) return false;
    std::memcpy(buffer, converted.data(), converted.size());
    if (outLen) *outLen = converted.size();
    return true;
}

JsonVariant* JsonVariantParseBuffer(const char* buffer, int len, int srcCodePage, int dstCodePage) {
    CJson doc;
    if (!doc.Parse(buffer, len, srcCodePage, dstCodePage)) return nullptr;
    JsonVariant* root = doc.PeekRoot();
    JsonVariantAddRef(root);
    return root;
}

JsonVariant* JsonVariantParse(const char* text, int srcCodePage, int dstCodePage) {
    if (!text) return nullptr;
    return JsonVariantParseBuffer(text, int(std::strlen(text)), srcCodePage, dstCodePage);
}
