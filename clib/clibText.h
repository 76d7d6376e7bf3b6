// Text and number helpers of the core runtime: bounded formatting, number parsing, trimming and
// splitting, wildcards, the escapes of JSON, XML and URLs, Base64 and hexadecimal.
//
// Conventions shared by every function here:
// - An output buffer is given with its size in bytes. Whatever a function writes is terminated
//   inside that size, so a caller never reads past its own buffer; a size below 1 writes nothing.
// - A NULL input text reads as the empty text.
// - Input may hold any bytes: the decoders never read outside the given text or write outside the
//   given output.
#pragma once

#include <cstdarg>

#include "clib/WinTypes.h"

// ---- bounded formatting --------------------------------------------------------------------------

// printf into buf. size < 1: writes nothing, returns 0. A result that does not fit (or a format
// failure) is cut at size - 1, terminated, and size - 1 is returned; otherwise its length.
int clibSnprintf(char* buf, int size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
int clibVsnprintf(char* buf, int size, const char* fmt, va_list args);
// Appends formatted text to the text already in buf, cut to fit and terminated. Returns the new
// length of the whole text.
int clibStrAppendFormat(char* buf, int size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));

// ---- numbers -------------------------------------------------------------------------------------

// Leading blanks (spaces, tabs) are skipped; "0x"/"0X" (after an optional sign) reads hexadecimal,
// anything else decimal as atol does. Values out of range saturate. NULL gives 0.
long clibStrToLong(const char* text);
INT64 clibStrToInt64(const char* text);
// Decimal, unsigned; a text starting with "-" gives 0.
UINT64 clibStrToUInt64(const char* text);
// TRUE for "YES", "TRUE" or "1" in any case (blanks around ignored); FALSE otherwise and for NULL.
BOOL clibStrToBool(const char* text);
// "YES" or "NO".
int clibBoolToStr(BOOL value, char* out, int size);
// "%llu" of the value; with withSign, "%+lld" (so +5 and -5, never "+-5").
int clibInt64ToStr(INT64 value, char* out, int size, BOOL withSign);

// "major.minor.build" → (build << 16) | (major << 8) | minor; a one-digit minor counts tenfold
// ("1.5" is 1.50). NULL gives 0.
DWORD clibParseVersionDword(const char* text);
// "%d.%02d.%d" of (version >> 8) & 0xFF, version & 0xFF and build.
int clibFormatVersion(WORD version, int build, char* out, int size);
// "%d.%02d.%d" of bits 8-15, bits 0-7 and bits 16-31.
int clibFormatVersionDword(DWORD version, char* out, int size);
// Integer part << 8 | hundredths, rounded (1.5 → 0x0132).
WORD clibVersionFromFloat(double version);

// ---- trimming, case, searching ---------------------------------------------------------------------

// TRUE for NULL or "".
BOOL clibIsEmptyString(const char* text);
// In place; each returns text. Spaces only (tabs kept):
char* clibTrimSpaces(char* text);
char* clibAllTrim(char* text);
// Spaces and tabs, both ends:
char* clibTrimBlanks(char* text);
// Removes every space and tab, wherever it stands.
char* clibRemoveBlanks(char* text);
// ASCII letters only; bytes of double-byte characters are left alone.
char* clibStrToLower(char* text);
char* _strupr(char* text);
char* _strlwr(char* text);

BOOL clibStrEndsWithChar(const char* text, char ch);
// First occurrence of text's bytes inside data[0, length), or NULL (also for an empty text).
const void* clibMemFind(const void* data, int length, const char* text);

// Value of key in a list such as "a=1;b=2" (separator ';', assignment '='). Keys are compared
// exactly after blanks around them are trimmed; the value is trimmed too. FALSE (and an empty out)
// when the key is absent.
BOOL clibGetKeyValue(const char* list, char* out, int size, const char* key, char separator,
                     char assignment);
// Field n (counted from 1) of a separator-joined text, cut to size - 1. FALSE and an empty out when
// there is no such field.
BOOL clibGetField(const char* text, char* out, int size, int n, char separator);

// Split text in place into fields trimmed of blanks and tabs. fields[i] points into text. A leading
// separator gives an empty first field; a trailing one an empty last field; "" gives no field.
// With brackets set, separators inside (), [] or {} do not split. Returns the field count, or -1
// when there are more fields than room (the first room fields are still filled).
int clibSplitByString(char* text, const char* separator, BOOL brackets, char** fields, int room);
int clibSplitByChar(char* text, char separator, BOOL brackets, char** fields, int room);

// "*" matches any run, "?" one byte; every other byte matches itself, with case. A NULL pattern or
// "*" matches everything.
BOOL clibWildcardMatch(const char* text, const char* pattern);

// ---- escapes -------------------------------------------------------------------------------------

// A backslash before every , : ; @ | and \. In double-byte mode the trail byte of a GBK character
// (lead byte 0x81-0xFE) is never escaped. The result is cut to size - 1 without splitting an escape
// or a character. Returns the resulting length.
int clibEscapeText(BOOL doubleByte, const char* text, char* out, int size);
int clibEscapeTextInPlace(BOOL doubleByte, char* text, int size);

// JSON string escapes \b \t \n \f \r \" \/ \\; every other byte unchanged. Returns the length or -1
// when out (room bytes) cannot hold the result and its terminator.
int clibJsonEscape(const char* text, char* out, int room);
// Reverses them. \uXXXX gives that UCS-2 character in code page 936 (one or two bytes, nothing when
// it has no form there); a backslash before any other character (or a bad \u) gives "?". Stops
// when the output is full or the text ends, and always terminates. Returns the length written.
int clibJsonUnescape(const char* text, char* out, int room);

// &lt; &gt; &amp; &quot; &apos; in any case; "&#NNN;" as one byte; "&#xHHHH;" with exactly four
// hex digits as UTF-8 (1-3 bytes); other entities dropped; an "&" without a later ";" ends the
// text. length < 0 reads up to the terminator. At most size - 1 bytes; returns the length.
int clibXmlDecode(char* out, int size, const char* text, int length);
// Bytes 0x01-0x1F, &, <, > and " as "&#%d;"; the apostrophe unchanged. Stops before a character
// whose form would leave no room for the terminator. Returns the length.
int clibXmlEncode(char* out, int size, const char* text);

// Percent escapes decoded in place; "+" and a "%" without two hex digits stay. Returns text.
char* clibUrlDecode(char* text);
// %XX → byte, "+" → blank, everything else copied. Length, or -1 when it does not fit.
int clibFormUrlDecode(const char* text, char* out, int capacity);
// Keeps A-Z a-z 0-9 - _; every other byte as %XX upper-case. Length, or -1 when it does not fit.
int clibUrlEncode(const char* text, char* out, int capacity);

// ---- Base64 and hexadecimal ------------------------------------------------------------------------

// Standard alphabet with "=" padding into a zeroed out, terminated. length < 0 takes strlen(data).
// Returns the text length, or -1 when out cannot hold it and its terminator.
int clibBase64Encode(const void* data, int length, char* out, int capacity);
// Standard alphabet; every other byte ("=" included) is skipped, a lone trailing sextet dropped.
// out is zeroed first and the bytes terminated. Returns the byte count, or -1 when the bytes and
// the terminator do not fit.
int clibBase64Decode(const char* text, void* out, int capacity);
// The same decoder; NULL or "" gives 0.
int clibBase64DecodeString(const char* text, char* out, int size);

// 32 upper-case hex digits and a terminator; an empty text when size <= 32.
int clibDigestToHex(const BYTE digest[16], char* out, int size);
// Upper-case hex of length bytes; an empty text when size < 2 * length + 1. Returns the length.
int clibBinToHex(const void* data, int length, char* out, int size);
// Hex text (either case) to bytes. 0 when the text length is odd, a digit is not hex, or the
// bytes do not fit in size. Returns the byte count.
int clibHexToBin(const char* hex, void* out, int size);

// n characters drawn uniformly from the 62 digits and Latin letters (cryptographic random source),
// then a terminator: out must hold n + 1 bytes. FALSE when the random source fails (out is "").
BOOL clibRandomAlnumString(char* out, int n);
