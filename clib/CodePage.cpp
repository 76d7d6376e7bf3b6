/*
 * Converts text between code pages by decoding it into 16-bit units and encoding those units for
 * the target. The public functions turn page numbers into iconv charset names and run decode, then
 * encode; the Chinese conversions skip all this and copy the bytes or leave them alone. Bad
 * content is absorbed inside the two loops, so a failure means an unknown page, a descriptor that
 * did not open, bad arguments or too little room. The one state kept between calls is a per-thread
 * cache of descriptors, reset before each reuse.
 */
#include "clib/CodePage.h"

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

namespace {

constexpr char kUcs2[] = "UCS-2LE";

// Null stands for an unlisted page. Callers test for it first, because decode and encode use the
// name unchecked.
const char* win32Charset(UINT codePage) {
    switch (codePage) {
        case 0:
        case 936:
        case 1252:
        case 54936: return "GBK";
        case 65001: return "UTF-8";
        default: return nullptr;
    }
}

// Pages not listed here fall through to win32Charset, so a page added there is accepted by the
// buffer conversions as well.
const char* wideCharset(UINT codePage) {
    switch (codePage) {
        case 950: return "CP950";
        case 1200: return "UTF-16LE";
        case 1201: return "UTF-16BE";
        default: return win32Charset(codePage);
    }
}

// iconv descriptors are costly to open and not shareable between threads: each thread keeps its
// own, opened on first use and closed when the thread ends.
class IconvCache {
public:
    ~IconvCache() {
        for (auto& [key, cd] : open_) iconv_close(cd);
    }
    iconv_t get(const char* to, const char* from) {
        auto key = std::make_pair(std::string(to), std::string(from));
        auto it = open_.find(key);
        if (it != open_.end()) {
            // The previous conversion may have stopped midway, on an error or a full output;
            // without the reset its state could leak into the next text.
            iconv(it->second, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
            return it->second;
        }
        iconv_t cd = iconv_open(to, from);
        // A failed open is not stored, so a later call tries again and the destructor closes only
        // real descriptors.
        if (cd == reinterpret_cast<iconv_t>(-1)) return cd;
        open_.emplace(std::move(key), cd);
        return cd;
    }

private:
    std::map<std::pair<std::string, std::string>, iconv_t> open_;
};

// The cache keeps ownership: callers must not close the descriptor or hand it to another thread.
iconv_t descriptor(const char* to, const char* from) {
    thread_local IconvCache cache;
    return cache.get(to, from);
}

inline bool failed(iconv_t cd) { return cd == reinterpret_cast<iconv_t>(-1); }

// Bytes of the bad sequence at p to step over: a whole 4-byte UTF-8 character (which UCS-2 cannot
// hold) at once, otherwise one byte.
size_t badSequenceLength(bool utf8, const unsigned char* p, size_t left) {
    // F0 9F 98 80 is stepped over as four bytes and yields one U+FFFD, where single steps would
    // yield four. Any other pattern moves on by one byte, so valid text right behind a bad byte is
    // still decoded.
    if (utf8 && left >= 4 && p[0] >= 0xF0 && p[0] <= 0xF4 && (p[1] & 0xC0) == 0x80 &&
        (p[2] & 0xC0) == 0x80 && (p[3] & 0xC0) == 0x80)
        return 4;
    return 1;
}

// Decodes in into UCS-2 units. Never fails on content: bad sequences become U+FFFD.
bool decode(const char* charset, std::string_view in, std::u16string& units) {
    iconv_t cd = descriptor(kUcs2, charset);
    if (failed(cd)) return false;
    const bool utf8 = strcmp(charset, "UTF-8") == 0;
    units.clear();
    // Two output bytes per input byte suffice when each unit takes at least one source byte;
    // anything longer comes back through E2BIG for another round.
    std::vector<char> buffer(2 * in.size() + 2);
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    while (true) {
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        // Saved at once, because push_back below may allocate and change errno.
        int err = errno;
        size_t produced = buffer.size() - outLeft;
        // Units produced before an error are kept. The bytes are joined low byte first whatever
        // the host's byte order: 2D 4E becomes 0x4E2D.
        for (size_t i = 0; i + 1 < produced; i += 2)
            units.push_back(static_cast<char16_t>(static_cast<unsigned char>(buffer[i]) |
                                                  (static_cast<unsigned char>(buffer[i + 1]) << 8)));
        if (rc != static_cast<size_t>(-1)) break;
        if (err == E2BIG) continue;
        // EILSEQ or EINVAL (a sequence cut short by the end of the input)
        size_t skip = badSequenceLength(utf8, reinterpret_cast<unsigned char*>(inPtr), inLeft);
        // iconv leaves inPtr at the start of the sequence it rejected, so the skip drops nothing
        // that was already converted.
        inPtr += skip;
        inLeft -= skip;
        units.push_back(u'\uFFFD');
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        if (inLeft == 0) break;
    }
    return true;
}

// Encodes UCS-2 units into out (room bytes, or unlimited when room is SIZE_MAX), skipping units
// the target cannot hold. Stops before a character that does not fit whole; *complete tells
// whether every unit was consumed.
bool encode(const char* charset, std::u16string_view units, std::string& out, size_t room,
            bool* complete) {
    iconv_t cd = descriptor(charset, kUcs2);
    if (failed(cd)) return false;
    std::vector<char> in(2 * units.size());
    for (size_t i = 0; i < units.size(); ++i) {
        in[2 * i] = static_cast<char>(units[i] & 0xFF);
        in[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
    out.clear();
    char* inPtr = in.data();
    size_t inLeft = in.size();
    // Four bytes per unit cover the two of GBK and the three of UTF-8. With a limit, the extra
    // byte is never offered to iconv, which gets only what remains of room.
    std::vector<char> buffer(room == SIZE_MAX ? 4 * units.size() + 4 : room + 1);
    bool done = true;
    while (inLeft) {
        size_t budget = room == SIZE_MAX ? buffer.size() : room - out.size();
        char* outPtr = buffer.data();
        size_t outLeft = budget;
        size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        int err = errno;
        out.append(buffer.data(), budget - outLeft);
        if (rc != static_cast<size_t>(-1)) break;
        if (err == E2BIG) {
            // iconv stops in front of a character that does not fit whole: with room 3 and two
            // double-byte GBK characters, out holds 2 bytes and done becomes false.
            if (room != SIZE_MAX) {
                done = false;
                break;
            }
            continue;
        }
        // EILSEQ: the target has no form for this unit (or it is a lone surrogate); skip it.
        // EINVAL cannot happen for whole UCS-2 units, but skipping is right for it as well.
        size_t skip = inLeft >= 2 ? 2 : inLeft;
        inPtr += skip;
        inLeft -= skip;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    if (complete) *complete = done;
    return true;
}

size_t wideLength(const WCHAR* in) {
    size_t n = 0;
    while (in[n]) ++n;
    return n;
}

int terminatedConversion(const char* fromCharset, const char* toCharset, const char* text, char* out,
                         int size) {
    if (!out || size < 1) return -1;
    // Written before text is read, so out must not overlap text. Every failure after this point
    // leaves an empty string.
    out[0] = '\0';
    if (!fromCharset || !toCharset) return -1;
    std::u16string units;
    if (!decode(fromCharset, text ? std::string_view(text) : std::string_view(), units)) return -1;
    std::string bytes;
    if (!encode(toCharset, units, bytes, SIZE_MAX, nullptr)) return -1;
    // The terminator counts, so 5 bytes need a size of at least 6; a longer result is refused, not
    // cut.
    if (bytes.size() + 1 > static_cast<size_t>(size)) return -1;
    memcpy(out, bytes.data(), bytes.size());
    out[bytes.size()] = '\0';
    return static_cast<int>(bytes.size());
}

// An explicit length is used without looking for a terminator, so text must have that many
// readable bytes. Both an empty text and a refusal return 0, but only the empty text writes a
// terminator to out.
int copyUnchanged(const char* text, int length, char* out, int size) {
    if (!text || !out || size < 1) return 0;
    size_t n = length < 0 ? strlen(text) : static_cast<size_t>(length);
    if (n >= static_cast<size_t>(size)) return 0;
    // memmove lets text and out overlap, so a buffer can be converted in place.
    memmove(out, text, n);
    out[n] = '\0';
    return static_cast<int>(n);
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD /*flags*/, const char* in, int inLength, WCHAR* out,
                        int outRoom) {
    const char* charset = win32Charset(codePage);
    if (!charset || !in || outRoom < 0 || (outRoom > 0 && !out)) return 0;
    // With a negative length the terminator is decoded and counted too: "ab" gives 3 units.
    size_t n = inLength < 0 ? strlen(in) + 1 : static_cast<size_t>(inLength);
    std::u16string units;
    if (!decode(charset, std::string_view(in, n), units)) return 0;
    if (outRoom == 0) return static_cast<int>(units.size());
    if (units.size() > static_cast<size_t>(outRoom)) return 0;
    std::copy(units.begin(), units.end(), out);
    return static_cast<int>(units.size());
}

int WideCharToMultiByte(UINT codePage, DWORD /*flags*/, const WCHAR* in, int inLength, char* out,
                        int outRoom, const char* /*defaultChar*/, BOOL* usedDefault) {
    if (usedDefault) *usedDefault = FALSE;
    const char* charset = win32Charset(codePage);
    if (!charset || !in || outRoom < 0 || (outRoom > 0 && !out)) return 0;
    size_t n = inLength < 0 ? wideLength(in) + 1 : static_cast<size_t>(inLength);
    std::string bytes;
    bool complete = true;
    std::u16string_view units(in, n);
    if (!encode(charset, units, bytes, outRoom == 0 ? SIZE_MAX : static_cast<size_t>(outRoom), &complete))
        return 0;
    if (outRoom == 0) return static_cast<int>(bytes.size());
    memcpy(out, bytes.data(), bytes.size());
    if (!complete) {
        // No terminator follows a cut result: "abc" with length -1 and outRoom 3 writes the three
        // letters, pads nothing and returns 3, so callers must go by the returned count.
        memset(out + bytes.size(), ' ', static_cast<size_t>(outRoom) - bytes.size());
        return outRoom;
    }
    return static_cast<int>(bytes.size());
}

int clibMultiByteToUtf8(const char* text, UINT codePage, char* out, int size) {
    return terminatedConversion(win32Charset(codePage), "UTF-8", text, out, size);
}

int clibUtf8ToMultiByte(const char* text, UINT codePage, char* out, int size) {
    return terminatedConversion("UTF-8", win32Charset(codePage), text, out, size);
}

int clibGbkToBig5(const char* text, int length, char* out, int size) {
    return copyUnchanged(text, length, out, size);
}

int clibBig5ToGbk(const char* text, int length, char* out, int size) {
    return copyUnchanged(text, length, out, size);
}

BOOL clibConvertChineseCodePage(char* /*text*/, int /*size*/, UINT /*from*/, UINT /*to*/, BOOL /*flag*/) {
    return TRUE;
}

BOOL clibIsKnownCodePage(UINT codePage) { return wideCharset(codePage) != nullptr; }

BOOL clibConvertCodePage(UINT fromCodePage, UINT toCodePage, std::string_view in, std::string& out) {
    const char* from = wideCharset(fromCodePage);
    const char* to = wideCharset(toCodePage);
    if (!from || !to) return FALSE;
    std::u16string units;
    // The input is fully decoded before encode clears out, so in may be a view of out itself. When
    // FALSE is returned, out is unchanged.
    if (!decode(from, in, units)) return FALSE;
    return encode(to, units, out, SIZE_MAX, nullptr) ? TRUE : FALSE;
}
