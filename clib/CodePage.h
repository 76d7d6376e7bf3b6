// Code-page conversions of the core. Every conversion passes through UCS-2 (one WCHAR per
// character, Basic Multilingual Plane only) and is carried out by glibc iconv.
//
// The Win32-named pair understands these code pages and nothing else:
//   0, 936, 1252, 54936  GBK (the core's own text is always GBK)
//   65001                UTF-8
// Rules (both directions are lossy only where the target cannot hold a character):
// - Decoding: a byte sequence that is not valid in the source becomes U+FFFD, one per bad
//   sequence, and decoding goes on; a UTF-8 character outside the BMP becomes U+FFFD too.
// - Encoding: a character that the target cannot hold is skipped.
// - An input length below 0 converts up to and including the terminator (as Win32 does).
#pragma once

#include <string>
#include <string_view>

#include "clib/WinTypes.h"

// Multibyte → UCS-2. Returns the units written; 0 for an unknown code page, bad arguments or an
// output too small for the result. outRoom 0 returns the units needed and writes nothing.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* in, int inLength, WCHAR* out,
                        int outRoom);

// UCS-2 → multibyte. Returns the bytes written; 0 for an unknown code page or bad arguments.
// outRoom 0 returns the bytes needed and writes nothing. When the output is too small, every
// character that fits whole is written and the rest of the output is filled with spaces (the
// return value is then outRoom). defaultChar and usedDefault are accepted for Win32 callers and
// ignored: unmappable characters are skipped, and *usedDefault is set to FALSE.
int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* in, int inLength, char* out,
                        int outRoom, const char* defaultChar, BOOL* usedDefault);

// Terminated conversions between a code page of the list above and UTF-8. Return the length
// written, or -1 when the code page is unknown or out (size bytes) cannot hold the result and its
// terminator (out is then "").
int clibMultiByteToUtf8(const char* text, UINT codePage, char* out, int size);
int clibUtf8ToMultiByte(const char* text, UINT codePage, char* out, int size);

// Traditional/simplified conversions are copies: all core text is GBK and no character table is
// part of the system. length < 0 takes strlen(text). Return the length, or 0 when the text is not
// shorter than the output.
int clibGbkToBig5(const char* text, int length, char* out, int size);
int clibBig5ToGbk(const char* text, int length, char* out, int size);
// Leaves the text as it is and reports success for every pair of code pages.
BOOL clibConvertChineseCodePage(char* text, int size, UINT fromCodePage, UINT toCodePage, BOOL flag);

// The wider set used by buffer conversions: the Win32 list above plus 950 (Big5, CP950), 1200
// (UTF-16LE) and 1201 (UTF-16BE). FALSE for any other code page. Same decoding and encoding rules.
BOOL clibIsKnownCodePage(UINT codePage);
BOOL clibConvertCodePage(UINT fromCodePage, UINT toCodePage, std::string_view in, std::string& out);
