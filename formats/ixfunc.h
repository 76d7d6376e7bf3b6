// The value coding of IX record sets: the escape code that keeps a value inside one "|"-separated
// line, IX's Base64, the value cipher and the small counted-buffer text helpers.
//
// Every helper works on counted buffers and never reads or writes outside the lengths it is given.
// The tables are constant; the cipher is keyed once by the application (IXSetValueKey) before
// record sets code secure values, and each thread keeps its own keyed context, so coding is safe
// from any thread.
#pragma once

#include <cstddef>
#include <cstring>

#include "clib/clibTypes.h"

// The longest value an IX field holds, in bytes.
inline constexpr DWORD kIXMaxValue = 65535;

// Escape code: 0x00-0x0F, "\" and "|" become a backslash and a letter (\0..\8, \t, \n, \b, \c, \r,
// \e, \f, \\, \s); every other byte stands as it is. Encode returns the written length, or -1 when
// the result and a terminating NUL do not fit in cap. Decode returns the decoded length, or -1 on
// an invalid escape (unknown letter, backslash at the end) or when the result passes cap.
int IXEscapeEncode(const BYTE* src, int len, char* dst, int cap);
int IXEscapeDecode(const char* src, int len, BYTE* dst, int cap);
// The escape letter of a byte, or 0 when the byte stands as it is; the byte of a letter, or -1.
char IXEscapeLetter(BYTE b);
int IXUnescapeLetter(char letter);
// The letters by byte, for the inline coder below.
extern const char g_ixEscapeLetters[256];
// Escape coding into a destination known to hold 2 * len + 1 bytes; returns the length written
// (a NUL follows). The hot path of answer rows.
inline int IXEscapeEncodeRoomy(const BYTE* src, int len, char* dst) {
    char* w = dst;
    for (int i = 0; i < len; ++i) {
        const char letter = g_ixEscapeLetters[src[i]];
        if (letter == 0) {
            *w++ = static_cast<char>(src[i]);
        } else {
            *w++ = '\\';
            *w++ = letter;
        }
    }
    *w = '\0';
    return static_cast<int>(w - dst);
}

// Standard Base64 (RFC 4648 alphabet, "=" padding). Encode returns the length or -1 when the text
// and a NUL do not fit. Decode reads groups of four; characters missing at the end count as "=",
// a group with more than two "=" fails; returns the length or -1 (also when cap is passed).
int IXBase64Encode(const BYTE* src, int len, char* dst, int cap);
int IXBase64Decode(const char* src, int len, BYTE* dst, int cap);

// The value cipher: Blowfish ECB whose 8-byte blocks are read as two little-endian words. Its key
// is part of the IX format (both ends must use the same bytes) and comes from the application's
// setting kIXValueKeySetting until IXSetValueKey chooses another (or none); it protects nothing.
// Without a key, encryption and decryption fail. Setting a new key takes effect for every thread
// at its next value.
inline constexpr const char* kIXValueKeySetting = "Tokens.ix_value_key";
BOOL IXSetValueKey(const void* key, size_t len);
BOOL IXHasValueKey();
// In place over whole blocks; FALSE without a key or when len is not a multiple of 8.
BOOL IXValueEncrypt(BYTE* data, size_t len);
BOOL IXValueDecrypt(BYTE* data, size_t len);

// The length of the character that starts at p (remaining bytes from p): 2 for a GBK pair, 4 for
// a four-byte GB18030 sequence, else 1. Hex presentation never splits such a group.
int IXCharGroupLen(const BYTE* p, size_t remaining);

// Hex presentation. Encode turns "\" and two characters into one byte (the value of two hex
// digits) and copies everything else; the result is never longer than the source. Decode writes
// bytes below 0x20 and the backslash as "\" and two upper-case hex digits. Both copy double-byte
// characters whole. Return the length or -1 when the result passes cap.
int IXHexEncode(const BYTE* src, int len, BYTE* dst, int cap);
int IXHexDecode(const BYTE* src, int len, BYTE* dst, int cap);

// Counted-buffer search: the first occurrence of pat (an empty pattern matches at the start), or
// of one byte; NULL when absent.
const char* IXMemFind(const char* data, size_t len, const char* pat, size_t patLen);
// Values are short: a plain loop over the first bytes finds most separators before a library
// call would have started.
inline const char* IXMemChr(const char* data, size_t len, char ch) {
    if (!data) return nullptr;
    const size_t head = len < 24 ? len : 24;
    for (size_t i = 0; i < head; ++i)
        if (data[i] == ch) return data + i;
    if (head == len) return nullptr;
    return static_cast<const char*>(std::memchr(data + head, ch, len - head));
}
// The first CR LF pair within len bytes.
const char* IXFindCrLf(const char* data, size_t len);

// Tokenizer over a moving (pointer, length) pair: returns the piece before the next delimiter (the
// rest when there is none) with its length, and advances the pair past the delimiter. NULL when
// the pair is empty.
const char* IXNextToken(const char*& p, size_t& len, char delim, size_t* tokenLen);

// Cuts a NUL-terminated text in place at delim into at most maxParts parts, each trimmed of blanks
// and tabs at both ends. Returns the number of parts, or -1 when there are more.
int IXSplitText(char* text, char delim, char** parts, int maxParts);
