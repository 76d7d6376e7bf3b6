/*
 * Formats, parses, trims, splits, escapes and encodes C strings for the rest of the core. Buffer
 * sizes passed in count the terminator, except in clibRandomAlnumString, where n counts
 * characters, and clibHexToBin, which writes plain bytes. A result that does not fit is handled in
 * two ways: formatters, copies and the XML calls cut it, while clibJsonEscape, clibFormUrlDecode,
 * clibUrlEncode and the Base64 calls return -1. The trimmers, splitters and clibUrlDecode change
 * the caller's text in place. Nothing is kept between calls, so threads can work at once on
 * separate buffers.
 */
#include "clib/clibText.h"

#include <openssl/rand.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "clib/CodePage.h"

namespace {

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

// The terminator gives -1 like any other character that is not a digit, so callers that test
// characters in turn with && stop before they read past the end of the string.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr char kUpperHex[] = "0123456789ABCDEF";

// Copies src[0, n) into out (size bytes), cut to size - 1 and terminated.
int copyCut(const char* src, size_t n, char* out, int size) {
    if (!out || size < 1) return 0;
    // One byte is kept for the terminator: 5 characters into a size of 4 store 3 and return 3.
    size_t take = n < static_cast<size_t>(size - 1) ? n : static_cast<size_t>(size - 1);
    if (take) memmove(out, src, take);
    out[take] = '\0';
    return static_cast<int>(take);
}

// Skips blanks and an optional sign; reports whether a "0x" prefix follows.
const char* numberStart(const char* text, bool& negative, bool& hex) {
    while (isSpaceOrTab(*text)) ++text;
    negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    // Tested after the sign, so "-0x10" is read as hexadecimal and gives -16.
    hex = text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    return hex ? text + 2 : text;
}

// Reads a decimal or "0x" number. Values outside the range of Int are clamped to its minimum or
// maximum, and text without digits gives 0.
template <typename Int>
Int parseSigned(const char* text) {
    if (!text) return 0;
    bool negative, hex;
    const char* digits = numberStart(text, negative, hex);
    // strtoull reports overflow through errno and does not clear it on success, so a stale ERANGE
    // would look like an overflow.
    errno = 0;
    // Read the magnitude unsigned so "-0x80000000" and friends keep their value.
    unsigned long long magnitude = strtoull(digits, nullptr, hex ? 16 : 10);
    // strtoull would take a second sign or blanks after the sign; atol does not.
    if (digits[0] == '-' || digits[0] == '+' || isspace(static_cast<unsigned char>(digits[0]))) return 0;
    constexpr unsigned long long maxPos = static_cast<unsigned long long>(std::numeric_limits<Int>::max());
    if (negative) {
        if (errno == ERANGE || magnitude > maxPos + 1) return std::numeric_limits<Int>::min();
        // The minimum has a magnitude of maxPos + 1, which Int cannot hold as a positive value, so
        // it is returned directly instead of being cast and negated.
        return magnitude == maxPos + 1 ? std::numeric_limits<Int>::min()
                                       : -static_cast<Int>(magnitude);
    }
    if (errno == ERANGE || magnitude > maxPos) return std::numeric_limits<Int>::max();
    return static_cast<Int>(magnitude);
}

// Shared splitter: sepLen bytes of sep end a field unless brackets are open.
int splitFields(char* text, const char* sep, size_t sepLen, BOOL brackets, char** fields, int room) {
    if (!text || !*text || sepLen == 0) {
        if (text && *text && room >= 1 && fields) {  // no separator: one field
            fields[0] = clibTrimBlanks(text);
            return 1;
        }
        return text && *text ? -1 : 0;
    }
    // Cuts the text in place: the first byte of each separator becomes a terminator, and the
    // stored fields point into text, so text has to outlive them. With ',' as separator, "a, b,,c"
    // gives "a", "b", "" and "c".
    int count = 0;
    int depth = 0;
    char* start = text;
    char* p = text;
    auto emit = [&](char* begin) {
        // Fields beyond room are counted but not stored, which is how the end of the function
        // detects them. With room 2, "a,b,c" fills two fields, counts 3 and returns -1, with the
        // text already cut.
        if (count < room && fields) fields[count] = clibTrimBlanks(begin);
        ++count;
    };
    while (*p) {
        if (brackets) {
            // The three kinds of bracket share one depth and are not matched by kind. With
            // brackets on, "f(a,b),c" splits into "f(a,b)" and "c"; a closing bracket at depth 0
            // is ignored.
            if (*p == '(' || *p == '[' || *p == '{') ++depth;
            else if ((*p == ')' || *p == ']' || *p == '}') && depth > 0) --depth;
        }
        if (depth == 0 && strncmp(p, sep, sepLen) == 0) {
            *p = '\0';
            emit(start);
            p += sepLen;
            start = p;
            continue;
        }
        ++p;
    }
    // The last field has no separator after it. If the text ends in a separator, this field is
    // empty: "a," counts as two.
    emit(start);
    return count > room ? -1 : count;
}

bool isEscapedByText(char c) {
    return c == ',' || c == ':' || c == ';' || c == '@' || c == '|' || c == '\\';
}

// Sets value only when it returns true. '=' is not accepted, so the decoder passes over padding in
// the same way as line breaks.
bool isBase64Char(unsigned char c, int& value) {
    if (c >= 'A' && c <= 'Z') value = c - 'A';
    else if (c >= 'a' && c <= 'z') value = c - 'a' + 26;
    else if (c >= '0' && c <= '9') value = c - '0' + 52;
    else if (c == '+') value = 62;
    else if (c == '/') value = 63;
    else return false;
    return true;
}

// Writes the UTF-8 form of a BMP code point; returns its byte count (1-3).
int utf8Encode(unsigned cp, char* out) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    // Example: 0x20AC gives the bytes E2 82 AC. The caller provides 3 bytes of room, and no
    // terminator is written.
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
}

}  // namespace

// ---- bounded formatting --------------------------------------------------------------------------

int clibVsnprintf(char* buf, int size, const char* fmt, va_list args) {
    if (!buf || size < 1) return 0;
    if (!fmt) {
        buf[0] = '\0';
        return 0;
    }
    int n = vsnprintf(buf, static_cast<size_t>(size), fmt, args);
    // vsnprintf returns the length it wanted, which can exceed the buffer. Here the stored length
    // is returned instead, size - 1 after a cut and 0 on error, so callers can add it to an
    // offset.
    if (n < 0 || n >= size) {
        if (n < 0) buf[0] = '\0';
        buf[size - 1] = '\0';
        return n < 0 ? 0 : size - 1;
    }
    return n;
}

int clibSnprintf(char* buf, int size, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    int n = clibVsnprintf(buf, size, fmt, args);
    va_end(args);
    return n;
}

// Appends after the text already in buf and returns the total length, not just the part added.
int clibStrAppendFormat(char* buf, int size, const char* fmt, ...) {
    if (!buf || size < 1) return 0;
    size_t used = strnlen(buf, static_cast<size_t>(size));
    if (used >= static_cast<size_t>(size)) {  // not terminated inside its size: cut it
        buf[size - 1] = '\0';
        return size - 1;
    }
    va_list args;
    va_start(args, fmt);
    // The space left is at least 1 because used is below size. With "abc" in a buffer of 10 the
    // call gets 7 bytes, 6 of them for characters.
    int n = clibVsnprintf(buf + used, size - static_cast<int>(used), fmt, args);
    va_end(args);
    return static_cast<int>(used) + n;
}

// ---- numbers -------------------------------------------------------------------------------------

long clibStrToLong(const char* text) { return parseSigned<long>(text); }

INT64 clibStrToInt64(const char* text) { return parseSigned<INT64>(text); }

UINT64 clibStrToUInt64(const char* text) {
    if (!text) return 0;
    while (isSpaceOrTab(*text)) ++text;
    // strtoull accepts a minus sign and wraps the result, so "-5" would become 2^64 - 5.
    if (*text == '-') return 0;
    errno = 0;
    // Base 10 only, unlike the signed parsers: "0x10" stops at the 'x' and gives 0.
    unsigned long long v = strtoull(text, nullptr, 10);
    return errno == ERANGE ? UINT64_MAX : v;
}

BOOL clibStrToBool(const char* text) {
    if (!text) return FALSE;
    while (isSpaceOrTab(*text)) ++text;
    size_t n = strlen(text);
    while (n && isSpaceOrTab(text[n - 1])) --n;
    // Both length and letters must match, so " yes " is true after trimming while "10" and "YE"
    // are false.
    auto is = [&](const char* word) { return n == strlen(word) && strncasecmp(text, word, n) == 0; };
    return is("YES") || is("TRUE") || is("1");
}

int clibBoolToStr(BOOL value, char* out, int size) {
    return clibSnprintf(out, size, "%s", value ? "YES" : "NO");
}

// With withSign, 0 and positive values get a '+'. Without it the value is printed as unsigned, so
// -1 comes out as 18446744073709551615.
int clibInt64ToStr(INT64 value, char* out, int size, BOOL withSign) {
    if (withSign) return clibSnprintf(out, size, "%+lld", static_cast<long long>(value));
    return clibSnprintf(out, size, "%llu", static_cast<unsigned long long>(value));
}

// Packs "major.minor.build" with the build in the high 16 bits, then a byte each for major and
// minor. Parsing ends at the first part that is not followed by a dot, and parts not reached stay
// 0. Example: "2.5.7" gives 0x00070232.
DWORD clibParseVersionDword(const char* text) {
    if (!text) return 0;
    unsigned part[3] = {0, 0, 0};
    int minorDigits = 0;
    const char* p = text;
    for (int i = 0; i < 3; ++i) {
        while (isSpaceOrTab(*p)) ++p;
        const char* begin = p;
        unsigned v = 0;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + static_cast<unsigned>(*p - '0');
            // Capped inside the loop, so a long run of digits cannot overflow v and the build fits
            // its 16 bits.
            if (v > 0xFFFF) v = 0xFFFF;
            ++p;
        }
        part[i] = v;
        if (i == 1) minorDigits = static_cast<int>(p - begin);
        if (*p != '.') break;
        ++p;
    }
    // A single digit counts as tenths, so "2.5" gets minor 50 and agrees with
    // clibVersionFromFloat(2.5), while "2.05" gets minor 5.
    unsigned minor = minorDigits == 1 ? part[1] * 10 : part[1];
    return (part[2] << 16) | ((part[0] & 0xFF) << 8) | (minor & 0xFF);
}

int clibFormatVersion(WORD version, int build, char* out, int size) {
    return clibSnprintf(out, size, "%d.%02d.%d", (version >> 8) & 0xFF, version & 0xFF, build);
}

// Takes the layout that clibParseVersionDword returns: 0x00070232 prints as "2.50.7".
int clibFormatVersionDword(DWORD version, char* out, int size) {
    return clibSnprintf(out, size, "%d.%02d.%d", static_cast<int>((version >> 8) & 0xFF),
                        static_cast<int>(version & 0xFF), static_cast<int>(version >> 16));
}

WORD clibVersionFromFloat(double version) {
    // Written as a negation so that NaN, for which every comparison is false, also returns 0.
    if (!(version > 0)) return 0;
    // The added 0.5 rounds to the nearest hundredth. 1.15 * 100.0 comes out just below 115 in
    // binary floating point, and a bare cast would make it 114.
    long hundredths = static_cast<long>(version * 100.0 + 0.5);
    long major = hundredths / 100;
    if (major > 0xFF) major = 0xFF;
    return static_cast<WORD>((major << 8) | (hundredths % 100));
}

// ---- trimming, case, searching ---------------------------------------------------------------------

BOOL clibIsEmptyString(const char* text) { return !text || !*text; }

namespace {
// Moves the kept part to the front and returns text itself, so a pointer to an allocated block can
// still be freed after trimming. The ranges can overlap, hence memmove. Text that is stripped
// completely becomes "".
template <typename Pred>
char* trimIf(char* text, Pred strip) {
    if (!text) return text;
    char* begin = text;
    while (*begin && strip(*begin)) ++begin;
    size_t n = strlen(begin);
    while (n && strip(begin[n - 1])) --n;
    memmove(text, begin, n);
    text[n] = '\0';
    return text;
}
}  // namespace

char* clibTrimSpaces(char* text) { return trimIf(text, [](char c) { return c == ' '; }); }
char* clibAllTrim(char* text) { return clibTrimSpaces(text); }
char* clibTrimBlanks(char* text) { return trimIf(text, isSpaceOrTab); }

// Drops spaces and tabs inside the text as well as at its ends. It can work in place because w
// never gets ahead of r.
char* clibRemoveBlanks(char* text) {
    if (!text) return text;
    char* w = text;
    for (char* r = text; *r; ++r)
        if (!isSpaceOrTab(*r)) *w++ = *r;
    *w = '\0';
    return text;
}

// Compares against 'A' to 'Z' directly, so the result does not depend on the locale and other
// bytes stay unchanged.
char* clibStrToLower(char* text) {
    if (text)
        for (char* p = text; *p; ++p)
            if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    return text;
}

char* _strlwr(char* text) { return clibStrToLower(text); }

char* _strupr(char* text) {
    if (text)
        for (char* p = text; *p; ++p)
            if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    return text;
}

BOOL clibStrEndsWithChar(const char* text, char ch) {
    if (!text || !*text) return FALSE;
    return text[strlen(text) - 1] == ch;
}

// The data needs no terminator and may contain zero bytes; only text is measured with strlen. An
// empty text finds nothing.
const void* clibMemFind(const void* data, int length, const char* text) {
    if (!data || length <= 0 || !text || !*text) return nullptr;
    return memmem(data, static_cast<size_t>(length), text, strlen(text));
}

BOOL clibGetKeyValue(const char* list, char* out, int size, const char* key, char separator,
                     char assignment) {
    // Emptied first, so out holds "" on each FALSE return.
    copyCut("", 0, out, size);
    if (!list || !key) return FALSE;
    std::string_view wanted(key);
    while (!wanted.empty() && isSpaceOrTab(wanted.front())) wanted.remove_prefix(1);
    while (!wanted.empty() && isSpaceOrTab(wanted.back())) wanted.remove_suffix(1);
    std::string_view rest(list);
    while (!rest.empty()) {
        size_t end = rest.find(separator);
        std::string_view item = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Splits at the first assignment character, so a value can contain more of them: with '=',
        // "a=b=c" has the name "a" and the value "b=c".
        size_t eq = item.find(assignment);
        if (eq == std::string_view::npos) continue;
        std::string_view name = item.substr(0, eq), value = item.substr(eq + 1);
        while (!name.empty() && isSpaceOrTab(name.front())) name.remove_prefix(1);
        while (!name.empty() && isSpaceOrTab(name.back())) name.remove_suffix(1);
        // Case matters and the first match wins. In "A=1; b = 2;b=3", split by ';' and '=', the
        // key "b" gives "2".
        if (name != wanted) continue;
        while (!value.empty() && isSpaceOrTab(value.front())) value.remove_prefix(1);
        while (!value.empty() && isSpaceOrTab(value.back())) value.remove_suffix(1);
        copyCut(value.data(), value.size(), out, size);
        return TRUE;
    }
    return FALSE;
}

BOOL clibGetField(const char* text, char* out, int size, int n, char separator) {
    copyCut("", 0, out, size);
    if (!text || n < 1) return FALSE;
    const char* begin = text;
    for (int i = 1; i < n; ++i) {
        const char* next = strchr(begin, separator);
        // strchr finds the terminator when asked for '\0', and stepping past it would leave the
        // text. With a zero separator the whole text is therefore field 1 and there are no others.
        if (!next || separator == '\0') return FALSE;
        begin = next + 1;
    }
    // Nothing is trimmed, and an empty field still counts as found: in "a||c" with '|', field 2 is
    // "" with TRUE, while field 4 returns FALSE.
    const char* end = strchr(begin, separator);
    size_t len = end && separator ? static_cast<size_t>(end - begin) : strlen(begin);
    copyCut(begin, len, out, size);
    return TRUE;
}

int clibSplitByString(char* text, const char* separator, BOOL brackets, char** fields, int room) {
    return splitFields(text, separator ? separator : "", separator ? strlen(separator) : 0, brackets,
                       fields, room);
}

int clibSplitByChar(char* text, char separator, BOOL brackets, char** fields, int room) {
    // A '\0' separator is passed on with length 0, which splitFields treats as a text of one
    // field.
    char sep[2] = {separator, '\0'};
    return splitFields(text, sep, separator ? 1 : 0, brackets, fields, room);
}

BOOL clibWildcardMatch(const char* text, const char* pattern) {
    // NULL means no filter, while an empty pattern matches only an empty text.
    if (!pattern) return TRUE;
    if (!text) text = "";
    // Greedy match with one backtrack point: the last "*" seen and where its run ended.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*text) {
        if (*pattern == '*') {
            // The '*' is first taken to match nothing; resume remembers where its match ends.
            star = pattern++;
            resume = text;
        } else if (*pattern == '?' || *pattern == *text) {
            ++pattern;
            ++text;
        } else if (star) {
            // After a mismatch the last '*' takes one more character and the rest of the pattern
            // is tried again. For "*ab" on "aab", the second 'a' fails against 'b', resume moves
            // to 1, and "ab" then matches.
            pattern = star + 1;
            text = ++resume;
        } else {
            return FALSE;
        }
    }
    while (*pattern == '*') ++pattern;
    return *pattern == '\0';
}

// ---- escapes -------------------------------------------------------------------------------------

int clibEscapeText(BOOL doubleByte, const char* text, char* out, int size) {
    if (!out || size < 1) return 0;
    if (!text) text = "";
    int w = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p;) {
        // In code pages such as 936 the second byte of a character can equal '\\' or '|'. Copying
        // the pair as a unit keeps a backslash from being put inside the character.
        if (doubleByte && *p >= 0x81 && *p <= 0xFE && p[1]) {
            if (w + 2 > size - 1) break;
            out[w++] = static_cast<char>(p[0]);
            out[w++] = static_cast<char>(p[1]);
            p += 2;
            continue;
        }
        bool escape = isEscapedByText(static_cast<char>(*p));
        // Checked for the backslash and its character together, so a cut result does not end in
        // half an escape.
        if (w + (escape ? 2 : 1) > size - 1) break;
        if (escape) out[w++] = '\\';
        out[w++] = static_cast<char>(*p++);
    }
    out[w] = '\0';
    return w;
}

int clibEscapeTextInPlace(BOOL doubleByte, char* text, int size) {
    if (!text || size < 1) return 0;
    size_t n = strnlen(text, static_cast<size_t>(size));
    // Escaping makes the text longer, so writing straight into it would overwrite characters that
    // have not been read yet.
    std::string copy(text, n);
    return clibEscapeText(doubleByte, copy.c_str(), text, size);
}

int clibJsonEscape(const char* text, char* out, int room) {
    if (!out || room < 1) return -1;
    if (!text) text = "";
    int w = 0;
    for (const char* p = text; *p; ++p) {
        char esc = 0;
        switch (*p) {
            case '\b': esc = 'b'; break;
            case '\t': esc = 't'; break;
            case '\n': esc = 'n'; break;
            case '\f': esc = 'f'; break;
            case '\r': esc = 'r'; break;
            case '"': esc = '"'; break;
            case '/': esc = '/'; break;
            case '\\': esc = '\\'; break;
            default: break;
        }
        int need = esc ? 2 : 1;
        // A cut result could pass for complete text, so out is emptied instead. A quote between
        // two letters needs 4 characters and thus a room of 5.
        if (w + need > room - 1) {
            out[0] = '\0';
            return -1;
        }
        if (esc) {
            out[w++] = '\\';
            out[w++] = esc;
        } else {
            out[w++] = *p;
        }
    }
    out[w] = '\0';
    return w;
}

int clibJsonUnescape(const char* text, char* out, int room) {
    if (!out || room < 1) return 0;
    if (!text) text = "";
    int w = 0;
    const int limit = room - 1;
    for (const char* p = text; *p && w < limit;) {
        if (*p != '\\') {
            out[w++] = *p++;
            continue;
        }
        char c = p[1];
        if (c == '\0') break;  // a lone trailing backslash escapes nothing
        char plain = 0;
        switch (c) {
            case 'b': plain = '\b'; break;
            case 't': plain = '\t'; break;
            case 'n': plain = '\n'; break;
            case 'f': plain = '\f'; break;
            case 'r': plain = '\r'; break;
            case '"': plain = '"'; break;
            case '/': plain = '/'; break;
            case '\\': plain = '\\'; break;
            default: break;
        }
        if (plain) {
            out[w++] = plain;
            p += 2;
            continue;
        }
        if (c == 'u' && hexValue(p[2]) >= 0 && hexValue(p[3]) >= 0 && hexValue(p[4]) >= 0 &&
            hexValue(p[5]) >= 0) {
            WCHAR unit = static_cast<WCHAR>((hexValue(p[2]) << 12) | (hexValue(p[3]) << 8) |
                                            (hexValue(p[4]) << 4) | hexValue(p[5]));
            p += 6;
            // Dropped, because a zero character would end the output string early.
            if (unit == 0) continue;
            char mb[4];
            // Escapes come out in code page 936, while other bytes are copied unchanged, so the
            // surrounding text is expected in that code page too.
            int n = WideCharToMultiByte(936, 0, &unit, 1, mb, sizeof mb, nullptr, nullptr);
            if (w + n > limit) break;
            memcpy(out + w, mb, static_cast<size_t>(n));
            w += n;
            continue;
        }
        out[w++] = '?';
        p += 2;
    }
    out[w] = '\0';
    return w;
}

int clibXmlDecode(char* out, int size, const char* text, int length) {
    if (!out || size < 1) return 0;
    if (!text) text = "";
    // A negative length means the text is terminated. Otherwise length is an upper limit, and an
    // earlier terminator still ends the input.
    size_t n = length < 0 ? strlen(text) : strnlen(text, static_cast<size_t>(length));
    std::string_view in(text, n);
    const size_t limit = static_cast<size_t>(size - 1);
    size_t w = 0;
    auto put = [&](const char* bytes, size_t count) {
        // Writes all the bytes or none, so a multi-byte character is not cut at the end of the
        // buffer.
        if (w + count > limit) return false;
        memcpy(out + w, bytes, count);
        w += count;
        return true;
    };
    static constexpr struct {
        std::string_view name;
        char value;
    } kNamed[] = {{"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    size_t i = 0;
    while (i < in.size()) {
        if (in[i] != '&') {
            if (!put(&in[i], 1)) break;
            ++i;
            continue;
        }
        size_t semi = in.find(';', i + 1);
        // Without a later ';' the decoding ends here, and the output keeps what came before the
        // '&'.
        if (semi == std::string_view::npos) break;
        std::string_view entity = in.substr(i + 1, semi - i - 1);
        i = semi + 1;
        char bytes[3];
        size_t count = 0;
        if (entity.size() >= 2 && entity[0] == '#' && (entity[1] == 'x' || entity[1] == 'X')) {
            std::string_view digits = entity.substr(2);
            // A hexadecimal reference needs exactly four digits and is written as UTF-8, so it can
            // take up to 3 bytes.
            if (digits.size() == 4 && hexValue(digits[0]) >= 0 && hexValue(digits[1]) >= 0 &&
                hexValue(digits[2]) >= 0 && hexValue(digits[3]) >= 0) {
                unsigned cp = static_cast<unsigned>((hexValue(digits[0]) << 12) |
                                                    (hexValue(digits[1]) << 8) |
                                                    (hexValue(digits[2]) << 4) | hexValue(digits[3]));
                if (cp) count = static_cast<size_t>(utf8Encode(cp, bytes));
            }
        } else if (!entity.empty() && entity[0] == '#') {
            std::string_view digits = entity.substr(1);
            unsigned v = 0;
            // Nine digits stay below 10^9, which fits a 32-bit unsigned without overflow.
            bool ok = !digits.empty() && digits.size() <= 9;
            for (char d : digits) {
                if (d < '0' || d > '9') {
                    ok = false;
                    break;
                }
                v = v * 10 + static_cast<unsigned>(d - '0');
            }
            // A decimal reference stands for one raw byte, the form clibXmlEncode writes: "&#38;"
            // gives '&'. A low byte of 0 is left out because it would end the string.
            if (ok && (v & 0xFF)) {
                bytes[0] = static_cast<char>(v & 0xFF);
                count = 1;
            }
        } else {
            for (const auto& named : kNamed)
                if (entity.size() == named.name.size() &&
                    strncasecmp(entity.data(), named.name.data(), entity.size()) == 0) {
                    bytes[0] = named.value;
                    count = 1;
                }
        }
        // A count of 0 marks an unknown name, bad digits or a zero value; the whole entity is then
        // left out of the output and decoding goes on after its ';'.
        if (count && !put(bytes, count)) break;
    }
    out[w] = '\0';
    return static_cast<int>(w);
}

int clibXmlEncode(char* out, int size, const char* text) {
    if (!out || size < 1) return 0;
    if (!text) text = "";
    int w = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        unsigned char c = *p;
        // Written as decimal references that clibXmlDecode turns back into the same byte: '<'
        // becomes "&#60;". Bytes from 0x80 up pass through unchanged.
        if (c < 0x20 || c == '&' || c == '<' || c == '>' || c == '"') {
            char esc[8];
            int n = snprintf(esc, sizeof esc, "&#%d;", c);
            if (w + n > size - 1) break;
            memcpy(out + w, esc, static_cast<size_t>(n));
            w += n;
        } else {
            if (w + 1 > size - 1) break;
            out[w++] = static_cast<char>(c);
        }
    }
    out[w] = '\0';
    return w;
}

// Works in place because the output is never longer than the input. Unlike clibFormUrlDecode it
// leaves '+' alone: "a%20b+c" becomes "a b+c". A '%' without two hex digits is copied as it
// stands.
char* clibUrlDecode(char* text) {
    if (!text) return text;
    char* w = text;
    for (const char* r = text; *r;) {
        if (r[0] == '%' && hexValue(r[1]) >= 0 && hexValue(r[2]) >= 0) {
            *w++ = static_cast<char>((hexValue(r[1]) << 4) | hexValue(r[2]));
            r += 3;
        } else {
            *w++ = *r++;
        }
    }
    *w = '\0';
    return text;
}

int clibFormUrlDecode(const char* text, char* out, int capacity) {
    if (!out || capacity < 1) return -1;
    if (!text) text = "";
    int w = 0;
    for (const char* r = text; *r;) {
        char c;
        if (r[0] == '%' && hexValue(r[1]) >= 0 && hexValue(r[2]) >= 0) {
            c = static_cast<char>((hexValue(r[1]) << 4) | hexValue(r[2]));
            r += 3;
        } else {
            // Only a '+' written as such is a space; one that came from "%2B" was decoded in the
            // other branch and stays '+'.
            c = *r == '+' ? ' ' : *r;
            ++r;
        }
        if (w + 1 > capacity - 1) {
            out[0] = '\0';
            return -1;
        }
        out[w++] = c;
    }
    out[w] = '\0';
    return w;
}

int clibUrlEncode(const char* text, char* out, int capacity) {
    if (!out || capacity < 1) return -1;
    if (!text) text = "";
    int w = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        unsigned char c = *p;
        // All other bytes are encoded, including '.', '~' and the space, which becomes "%20" and
        // not '+'. "a b" gives the 5 characters "a%20b" and needs a capacity of 6.
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
        int need = keep ? 1 : 3;
        if (w + need > capacity - 1) {
            out[0] = '\0';
            return -1;
        }
        if (keep) {
            out[w++] = static_cast<char>(c);
        } else {
            out[w++] = '%';
            out[w++] = kUpperHex[c >> 4];
            out[w++] = kUpperHex[c & 0xF];
        }
    }
    out[w] = '\0';
    return w;
}

// ---- Base64 and hexadecimal ------------------------------------------------------------------------

int clibBase64Encode(const void* data, int length, char* out, int capacity) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    if (!out || capacity < 1) return -1;
    // Also supplies the terminator, since the loops below do not write one.
    memset(out, 0, static_cast<size_t>(capacity));
    const unsigned char* in = static_cast<const unsigned char*>(data);
    size_t n = length < 0 ? (in ? strlen(static_cast<const char*>(data)) : 0) : static_cast<size_t>(length);
    if (!in) n = 0;
    // Four characters for each started group of 3 bytes: 5 bytes need (5 + 2) / 3 * 4 = 8.
    size_t need = (n + 2) / 3 * 4;
    if (need + 1 > static_cast<size_t>(capacity)) return -1;
    char* w = out;
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        unsigned v = (in[i] << 16) | (in[i + 1] << 8) | in[i + 2];
        *w++ = kAlphabet[(v >> 18) & 63];
        *w++ = kAlphabet[(v >> 12) & 63];
        *w++ = kAlphabet[(v >> 6) & 63];
        *w++ = kAlphabet[v & 63];
    }
    // One byte left over gives two characters and "==", two give three characters and "=". The
    // single byte "A" becomes "QQ==".
    if (size_t rest = n - i) {
        unsigned v = (in[i] << 16) | (rest == 2 ? in[i + 1] << 8 : 0);
        *w++ = kAlphabet[(v >> 18) & 63];
        *w++ = kAlphabet[(v >> 12) & 63];
        *w++ = rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        *w++ = '=';
    }
    return static_cast<int>(need);
}

int clibBase64Decode(const char* text, void* out, int capacity) {
    if (!out || capacity < 1) return -1;
    memset(out, 0, static_cast<size_t>(capacity));
    if (!text) return 0;
    // A first pass counts the usable characters, so a capacity that is too small is found before
    // any decoded byte is written. Both passes skip characters outside the alphabet.
    size_t sextets = 0;
    int value;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
        if (isBase64Char(*p, value)) ++sextets;
    // Whole bytes held by 0 to 3 leftover characters. One character carries just 6 bits and gives
    // none; "QUI=" has three, which give the 2 bytes of "AB".
    static constexpr size_t kTailBytes[4] = {0, 0, 1, 2};
    size_t bytes = sextets / 4 * 3 + kTailBytes[sextets % 4];
    // The extra byte stays zero from the memset, so decoded text is terminated.
    if (bytes + 1 > static_cast<size_t>(capacity)) return -1;
    unsigned char* w = static_cast<unsigned char*>(out);
    unsigned acc = 0;
    int bits = 0;
    size_t written = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (!isBase64Char(*p, value)) continue;
        acc = (acc << 6) | static_cast<unsigned>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            if (written < bytes) w[written++] = static_cast<unsigned char>(acc >> bits);
            // Keeps only the bits that have not been written yet.
            acc &= (1u << bits) - 1;
        }
    }
    return static_cast<int>(written);
}

int clibBase64DecodeString(const char* text, char* out, int size) {
    if (!text || !*text) {
        if (out && size > 0) out[0] = '\0';
        return 0;
    }
    return clibBase64Decode(text, out, size);
}

int clibDigestToHex(const BYTE digest[16], char* out, int size) {
    if (!out || size < 1) return 0;
    out[0] = '\0';
    // 16 bytes need 32 digits and a terminator, so the smallest usable size is 33.
    if (size <= 32 || !digest) return 0;
    return clibBinToHex(digest, 16, out, size);
}

int clibBinToHex(const void* data, int length, char* out, int size) {
    if (!out || size < 1) return 0;
    out[0] = '\0';
    if (!data || length <= 0) return 0;
    // Computed as long long because 2 * length + 1 would overflow an int for lengths from 2^30 up.
    if (static_cast<long long>(size) < 2LL * length + 1) return 0;
    const unsigned char* in = static_cast<const unsigned char*>(data);
    for (int i = 0; i < length; ++i) {
        out[2 * i] = kUpperHex[in[i] >> 4];
        out[2 * i + 1] = kUpperHex[in[i] & 0xF];
    }
    out[2 * length] = '\0';
    return 2 * length;
}

int clibHexToBin(const char* hex, void* out, int size) {
    if (!hex || !out || size < 0) return 0;
    size_t n = strlen(hex);
    if (n % 2 || n / 2 > static_cast<size_t>(size)) return 0;
    // All digits are checked before the first byte is written, so out is unchanged when the text
    // is rejected.
    for (size_t i = 0; i < n; ++i)
        if (hexValue(hex[i]) < 0) return 0;
    unsigned char* w = static_cast<unsigned char*>(out);
    for (size_t i = 0; i < n / 2; ++i)
        w[i] = static_cast<unsigned char>((hexValue(hex[2 * i]) << 4) | hexValue(hex[2 * i + 1]));
    return static_cast<int>(n / 2);
}

// out needs n + 1 bytes. An n of 0 gives "" without drawing random bytes.
BOOL clibRandomAlnumString(char* out, int n) {
    static constexpr char kAlnum[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    if (!out || n < 0) return FALSE;
    int w = 0;
    unsigned char pool[64];
    while (w < n) {
        // Draws 64 bytes at a time, and the outer loop repeats until n characters have been
        // accepted. If a draw fails, the characters collected so far are discarded by emptying
        // out.
        if (RAND_bytes(pool, sizeof pool) != 1) {
            out[0] = '\0';
            return FALSE;
        }
        // 248 = 4 × 62: rejecting the top bytes keeps every character equally likely.
        for (unsigned char b : pool)
            if (b < 248 && w < n) out[w++] = kAlnum[b % 62];
    }
    out[w] = '\0';
    return TRUE;
}
