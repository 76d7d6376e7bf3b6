/*
 * Converts bytes to text forms and back (backslash escapes, Base64, backslash with hex digits),
 * enciphers values in place, and finds or splits fields in text. The codecs write to the caller's
 * buffer and return the length produced, or -1 when an argument is refused, the input is malformed
 * or the room runs out; the buffer may then hold partial output. The cipher functions share one
 * process-wide key, set by IXSetValueKey or taken from the settings, and each thread builds its
 * own cipher from it when the key generation changes.
 */
#include "formats/ixfunc.h"

#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "crypto/CBlowfish.h"
#include "platform/sys/Settings.h"

namespace {

// Escape letters by byte; 0 where the byte is not escaped.
constexpr std::array<char, 256> MakeEscapeTable() {
    std::array<char, 256> t{};
    // The position is the byte: 0 to 8 become digits, 9 (tab) becomes t, 10 (line feed) n and 13
    // (carriage return) r.
    constexpr char kLow[16] = {'0', '1', '2', '3', '4', '5', '6', '7',
                               '8', 't', 'n', 'b', 'c', 'r', 'e', 'f'};
    for (int i = 0; i < 16; ++i) t[i] = kLow[i];
    // Backslash opens an escape and so must be escaped itself.
    t['\\'] = '\\';
    t['|'] = 's';
    return t;
}
constexpr std::array<char, 256> kEscape = MakeEscapeTable();

// Bytes by escape letter; -1 where the letter is invalid.
constexpr std::array<int, 256> MakeUnescapeTable() {
    std::array<int, 256> t{};
    for (int& v : t) v = -1;
    // Inverts kEscape: byte 9 is stored there as t, so entry t becomes 9. Each letter must stand
    // for one byte, since a repeated letter would keep only the highest.
    for (int b = 0; b < 256; ++b)
        if (kEscape[b] != 0) t[static_cast<unsigned char>(kEscape[b])] = b;
    return t;
}
constexpr std::array<int, 256> kUnescape = MakeUnescapeTable();

constexpr char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Sextet values; 64 outside the alphabet. Such characters are not rejected: their value simply
// enters the group arithmetic, as peers' decoders do.
constexpr std::array<BYTE, 256> MakeB64Table() {
    std::array<BYTE, 256> t{};
    for (BYTE& v : t) v = 64;
    for (int i = 0; i < 64; ++i) t[static_cast<unsigned char>(kB64[i])] = static_cast<BYTE>(i);
    return t;
}
constexpr std::array<BYTE, 256> kB64Value = MakeB64Table();

// ---- value key ------------------------------------------------------------------------------------

std::mutex g_keyMutex;
std::vector<BYTE> g_key;           // guarded by g_keyMutex
// Takes a new number with each key set, so a thread can see that its cipher is out of date without
// locking.
std::atomic<unsigned> g_keyGen{0}; // 0: no key
std::atomic<bool> g_keyChosen{false};  // IXSetValueKey was called: the settings no longer apply

// Until the application chooses a key, the shipped setting keys the cipher.
void KeyFromSettingsUnlessChosen() {
    static std::once_flag once;
    // Once this has run, even with an empty setting, a later change to the setting is not picked
    // up. IXSetValueKey locks g_keyMutex, which is not recursive, so the caller must not hold it.
    std::call_once(once, [] {
        if (g_keyChosen.load(std::memory_order_acquire)) return;
        const sys::SecretString key = sys::Settings::shared().secret(kIXValueKeySetting);
        if (!key.empty()) IXSetValueKey(key.reveal().data(), key.size());
    });
}

struct ThreadCipher {
    // Generation of the key that the cipher was built from.
    unsigned gen = 0;
    std::unique_ptr<CBlowfish> cipher;
};
thread_local ThreadCipher t_cipher;

// The calling thread's context for the current key (EVP contexts are not shared across threads).
CBlowfish* CurrentCipher() {
    if (!g_keyChosen.load(std::memory_order_acquire)) KeyFromSettingsUnlessChosen();
    // The generation must be read before the key is copied. If a new key arrives in between, it is
    // filed under the old number and the next call merely rebuilds; in the reverse order an old
    // key could be filed under the new number and stay in use.
    const unsigned gen = g_keyGen.load(std::memory_order_acquire);
    if (gen == 0) return nullptr;
    if (t_cipher.gen != gen || !t_cipher.cipher) {
        std::vector<BYTE> key;
        {
            std::lock_guard<std::mutex> lock(g_keyMutex);
            key = g_key;
        }
        auto cipher = std::make_unique<CBlowfish>(CBlowfish::WordOrder::LittleEndian);
        // A refused key leaves t_cipher unchanged, so the next call tries again.
        if (key.empty() || !cipher->SetKey(key.data(), key.size())) return nullptr;
        t_cipher.cipher = std::move(cipher);
        t_cipher.gen = gen;
    }
    return t_cipher.cipher.get();
}

// Expects a hex digit in either case: '7' gives 7, 'a' and 'A' give 10.
int HexDigit(BYTE c) {
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    return c - '0';
}

}  // namespace

// Copies kEscape as 32 rows of eight constants, so IX_ROW(8) supplies entries 8 to 15. The rows
// must stay complete and in order, because the position is the byte.
const char g_ixEscapeLetters[256] = {
#define IX_ROW(b) kEscape[b], kEscape[b + 1], kEscape[b + 2], kEscape[b + 3], kEscape[b + 4], kEscape[b + 5], \
                  kEscape[b + 6], kEscape[b + 7]
    IX_ROW(0),   IX_ROW(8),   IX_ROW(16),  IX_ROW(24),  IX_ROW(32),  IX_ROW(40),  IX_ROW(48),  IX_ROW(56),
    IX_ROW(64),  IX_ROW(72),  IX_ROW(80),  IX_ROW(88),  IX_ROW(96),  IX_ROW(104), IX_ROW(112), IX_ROW(120),
    IX_ROW(128), IX_ROW(136), IX_ROW(144), IX_ROW(152), IX_ROW(160), IX_ROW(168), IX_ROW(176), IX_ROW(184),
    IX_ROW(192), IX_ROW(200), IX_ROW(208), IX_ROW(216), IX_ROW(224), IX_ROW(232), IX_ROW(240), IX_ROW(248),
#undef IX_ROW
};

// ---- escape -----------------------------------------------------------------------------------------

char IXEscapeLetter(BYTE b) { return kEscape[b]; }

int IXEscapeEncode(const BYTE* src, int len, char* dst, int cap) {
    if (len < 0 || cap < 1 || (len > 0 && !src) || !dst) return -1;
    // A byte becomes at most two characters, so 3 bytes need at most 7 with the terminator. From
    // that capacity on the output fits whatever the bytes are, and no capacity is passed along.
    if (static_cast<long>(cap) > 2L * len) return IXEscapeEncodeRoomy(src, len, dst);
    int n = 0;
    for (int i = 0; i < len; ++i) {
        const char letter = kEscape[src[i]];
        if (letter == 0) {
            // Both checks keep one place free for the terminator.
            if (n + 1 >= cap) return -1;
            dst[n++] = static_cast<char>(src[i]);
        } else {
            if (n + 2 >= cap) return -1;
            dst[n++] = '\\';
            dst[n++] = letter;
        }
    }
    dst[n] = '\0';
    return n;
}

// Copies the runs between backslashes whole and translates each escape through kUnescape: the
// three characters a\s become the two bytes a|. The output is not terminated.
int IXEscapeDecode(const char* src, int len, BYTE* dst, int cap) {
    if (len < 0 || cap < 0 || (len > 0 && (!src || !dst))) return -1;
    int w = 0;
    for (int i = 0; i < len;) {
        const char* slash = static_cast<const char*>(std::memchr(src + i, '\\', static_cast<size_t>(len - i)));
        const int run = slash ? static_cast<int>(slash - (src + i)) : len - i;
        if (run > cap - w) return -1;
        std::memcpy(dst + w, src + i, static_cast<size_t>(run));
        w += run;
        i += run;
        if (!slash) break;
        // A backslash as the last character has no letter to translate, so the input is refused.
        if (i + 1 >= len) return -1;
        const int v = kUnescape[static_cast<BYTE>(src[i + 1])];
        if (v < 0 || w >= cap) return -1;
        dst[w++] = static_cast<BYTE>(v);
        i += 2;
    }
    return w;
}

int IXUnescapeLetter(char letter) { return kUnescape[static_cast<BYTE>(letter)]; }

// ---- Base64 -----------------------------------------------------------------------------------------

int IXBase64Encode(const BYTE* src, int len, char* dst, int cap) {
    if (len < 0 || cap < 1 || !dst || (len > 0 && !src)) return -1;
    // Each started group of three bytes takes four characters: 4 bytes give 6 / 3 * 4 = 8, and the
    // terminator raises the required capacity to 9. The return value leaves the terminator out.
    const long need = (static_cast<long>(len) + 2) / 3 * 4;
    if (need + 1 > cap) return -1;
    char* w = dst;
    int i = 0;
    for (; i + 3 <= len; i += 3) {
        const unsigned v = (src[i] << 16) | (src[i + 1] << 8) | src[i + 2];
        *w++ = kB64[(v >> 18) & 63];
        *w++ = kB64[(v >> 12) & 63];
        *w++ = kB64[(v >> 6) & 63];
        *w++ = kB64[v & 63];
    }
    // One leftover byte gives two letters and two pads, so A becomes QQ==; two leftover bytes give
    // three letters and one pad.
    if (const int rest = len - i) {
        const unsigned v = (src[i] << 16) | (rest == 2 ? src[i + 1] << 8 : 0);
        *w++ = kB64[(v >> 18) & 63];
        *w++ = kB64[(v >> 12) & 63];
        *w++ = rest == 2 ? kB64[(v >> 6) & 63] : '=';
        *w++ = '=';
    }
    *w = '\0';
    return static_cast<int>(need);
}

int IXBase64Decode(const char* src, int len, BYTE* dst, int cap) {
    if (len < 0 || cap < 0 || (len > 0 && (!src || !dst))) return -1;
    int w = 0;
    for (int i = 0; i < len; i += 4) {
        unsigned v = 0;
        int pads = 0;
        for (int k = 0; k < 4; ++k) {
            // Positions past the end count as padding, so QQ decodes like QQ==: two sextets of 16
            // and two pads yield the single byte 65. A lone character leaves three pads and is
            // refused below.
            const bool present = i + k < len && src[i + k] != '=';
            if (!present) {
                ++pads;
                v <<= 6;
                continue;
            }
            v = (v << 6) + kB64Value[static_cast<BYTE>(src[i + k])];
        }
        if (pads > 2) return -1;
        const int n = 3 - pads;
        if (w + n > cap) return -1;
        dst[w++] = static_cast<BYTE>(v >> 16);
        if (n > 1) dst[w++] = static_cast<BYTE>(v >> 8);
        if (n > 2) dst[w++] = static_cast<BYTE>(v);
    }
    return w;
}

// ---- value cipher -------------------------------------------------------------------------------------

BOOL IXSetValueKey(const void* key, size_t len) {
    std::lock_guard<std::mutex> lock(g_keyMutex);
    // Set for an empty key too, so that clearing the key also keeps the shipped setting from being
    // loaded later.
    g_keyChosen.store(true, std::memory_order_release);
    if (!key || len == 0) {
        g_key.clear();
        g_keyGen.store(0, std::memory_order_release);
        return FALSE;
    }
    const BYTE* k = static_cast<const BYTE*>(key);
    g_key.assign(k, k + len);
    static unsigned s_generation = 0;
    // Published after g_key is filled. The counter skips 0 when it wraps, because 0 means no key,
    // and it is not reset by clearing, so a cipher cached earlier does not match the next key.
    g_keyGen.store(++s_generation == 0 ? ++s_generation : s_generation, std::memory_order_release);
    return TRUE;
}

BOOL IXHasValueKey() {
    // The setting is loaded first, so the answer also covers a key that no call has used yet.
    if (!g_keyChosen.load(std::memory_order_acquire)) KeyFromSettingsUnlessChosen();
    return g_keyGen.load(std::memory_order_acquire) != 0; }

// Works in place on whole 8-byte blocks and adds no padding: a length of 12, or having no key,
// returns FALSE with the data untouched.
BOOL IXValueEncrypt(BYTE* data, size_t len) {
    CBlowfish* cipher = CurrentCipher();
    return cipher && len % 8 == 0 && cipher->Encrypt(data, len) ? TRUE : FALSE;
}

BOOL IXValueDecrypt(BYTE* data, size_t len) {
    CBlowfish* cipher = CurrentCipher();
    return cipher && len % 8 == 0 && cipher->Decrypt(data, len) ? TRUE : FALSE;
}

// ---- characters and hex presentation -------------------------------------------------------------------

int IXCharGroupLen(const BYTE* p, size_t remaining) {
    if (remaining == 0) return 0;
    const BYTE b = p[0];
    if (b < 0x80 || remaining < 2) return 1;
    const BYTE c = p[1];
    if ((b >= 0xA0 && b <= 0xFE) ||
        (b >= 0x81 && b <= 0xFE && ((c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFE))))
        return 2;
    // Reached only by lead bytes 0x81 to 0x9F, as higher ones were paired above. 81 30 gives 4 if
    // four bytes remain, otherwise 1.
    if (remaining >= 4 && b >= 0x81 && b <= 0xFE && c >= '0' && c <= '9') return 4;
    return 1;
}

// Turns each backslash and its two hex digits into one byte, so \0A becomes a line feed;
// multi-byte characters and other bytes are copied.
int IXHexEncode(const BYTE* src, int len, BYTE* dst, int cap) {
    if (len < 0 || cap < 0) return -1;
    int w = 0;
    for (int i = 0; i < len;) {
        const int g = IXCharGroupLen(src + i, static_cast<size_t>(len - i));
        if (g > 1) {
            if (w + g > cap) return -1;
            std::memcpy(dst + w, src + i, static_cast<size_t>(g));
            w += g;
            i += g;
            continue;
        }
        if (w + 1 > cap) return -1;
        if (src[i] == '\\' && len - i >= 3) {
            dst[w++] = static_cast<BYTE>(HexDigit(src[i + 1]) * 16 + HexDigit(src[i + 2]));
            i += 3;
        } else {
            // A backslash without two characters after it stands for itself.
            dst[w++] = src[i++];
        }
    }
    return w;
}

// Works in the opposite direction to IXHexEncode: control bytes below 0x20 and the backslash
// become a backslash and two upper-case digits, a line feed giving \0A and a backslash \5C. The
// output can be three times as long as the input.
int IXHexDecode(const BYTE* src, int len, BYTE* dst, int cap) {
    if (len < 0 || cap < 0) return -1;
    static constexpr char kHex[] = "0123456789ABCDEF";
    int w = 0;
    for (int i = 0; i < len;) {
        const int g = IXCharGroupLen(src + i, static_cast<size_t>(len - i));
        if (g > 1) {
            if (w + g > cap) return -1;
            std::memcpy(dst + w, src + i, static_cast<size_t>(g));
            w += g;
            i += g;
            continue;
        }
        const BYTE b = src[i++];
        if (b < 0x20 || b == '\\') {
            if (w + 3 > cap) return -1;
            dst[w++] = '\\';
            dst[w++] = static_cast<BYTE>(kHex[b >> 4]);
            dst[w++] = static_cast<BYTE>(kHex[b & 15]);
        } else {
            if (w + 1 > cap) return -1;
            dst[w++] = b;
        }
    }
    return w;
}

// ---- text helpers ------------------------------------------------------------------------------------

const char* IXMemFind(const char* data, size_t len, const char* pat, size_t patLen) {
    // An empty pattern matches at the start, whatever the data.
    if (patLen == 0) return data;
    if (!data || !pat || patLen > len) return nullptr;
    const void* hit = memmem(data, len, pat, patLen);
    return static_cast<const char*>(hit);
}

const char* IXFindCrLf(const char* data, size_t len) {
    const char* end = data + len;
    for (const char* p = data; p < end;) {
        const char* cr = IXMemChr(p, static_cast<size_t>(end - p), '\r');
        // A carriage return in the last position cannot have its line feed within len, so it is no
        // match.
        if (!cr || cr + 1 >= end) return nullptr;
        if (cr[1] == '\n') return cr;
        // Resumes one byte on, not two, so that the pair in CR CR LF is still found.
        p = cr + 1;
    }
    return nullptr;
}

// Returns the next field and moves p and len past its delimiter. The field is not terminated, so
// its end is known only from tokenLen. In a,,b the middle field has length 0, while a, yields just
// a, because nothing remains after the comma.
const char* IXNextToken(const char*& p, size_t& len, char delim, size_t* tokenLen) {
    if (!p || len == 0) return nullptr;
    const char* start = p;
    const char* hit = IXMemChr(p, len, delim);
    const size_t n = hit ? static_cast<size_t>(hit - p) : len;
    if (tokenLen) *tokenLen = n;
    if (hit) {
        p = hit + 1;
        len -= n + 1;
    } else {
        p += n;
        len = 0;
    }
    return start;
}

// Cuts text in place and returns the number of parts, which point into text and live as long as it
// does. Spaces and tabs around each part are removed. Unlike IXNextToken it keeps a last empty
// field: "a, b ," gives a, b and an empty part.
int IXSplitText(char* text, char delim, char** parts, int maxParts) {
    if (!text || !parts || maxParts < 1) return -1;
    int n = 0;
    char* p = text;
    for (;;) {
        // Exactly maxParts fields succeed; one more returns -1 with the text already cut.
        if (n >= maxParts) return -1;
        char* end = std::strchr(p, delim);
        if (end) *end = '\0';
        while (*p == ' ' || *p == '\t') ++p;
        char* tail = p + std::strlen(p);
        while (tail > p && (tail[-1] == ' ' || tail[-1] == '\t')) *--tail = '\0';
        parts[n++] = p;
        if (!end) return n;
        p = end + 1;
    }
}
