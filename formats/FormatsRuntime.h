// The runtime-library and cipher services that the document formats use, behind one small seam.
//
// Every call the XML, JSON and zip code makes into the runtime library (code pages, entity and
// escape coding, Base64, number and truth readings, wildcard matching, fixed-size heaps, the
// consistency-check reporter) and into the cipher classes goes through here: thin adapters that
// give this folder's callers the shapes they use (sizes in ints, growing strings, zeroed pool
// objects). Nothing in this header is meant for use outside formats/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class THeapList;

namespace fmtrt {

// The blanks XML allows between its parts.
inline bool IsBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

// Code pages. 0, 936, 1252 and 54936 all mean GBK; 65001 is UTF-8. Any other code page converts
// nothing and gives 0.
bool IsGbkCodePage(int codePage);
bool IsKnownCodePage(int codePage);

// Multibyte text to UCS-2 code units. Returns the units written (the units needed when out is
// null), 0 on failure. Bytes that do not decode are skipped.
int MultiByteToWide(int codePage, const char* in, int inLen, char16_t* out, int outRoom);
// UCS-2 code units to multibyte text. Returns the bytes written (needed when out is null), 0 on
// failure. A character the code page cannot hold is skipped.
int WideToMultiByte(int codePage, const char16_t* in, int inLen, char* out, int outRoom);

// Decodes XML entities of text[0, len) into out (at most outSize - 1 bytes, terminated): the five
// named entities in any case, decimal references as one byte, hexadecimal references of exactly
// four digits as UTF-8; other entities vanish and a '&' without a later ';' ends the text.
// Returns the decoded length.
int XmlDecode(char* out, int outSize, const char* text, int len);
// Appends text to out with the bytes 0x01-0x1F, '&', '<', '>' and '"' written as "&#%d;".
void XmlEncodeAppend(std::string& out, const char* text);

// Reverses JSON escapes of text (zero-terminated) into out (room bytes, always terminated):
// \" \/ \\ \b \f \n \r \t, \uXXXX as that UCS-2 character in GBK (nothing when GBK lacks it), any
// other escaped character as '?'. Returns the length written.
int JsonUnescape(const char* text, char* out, int room);

// Standard Base64 with '=' padding. Encode returns the length or -1 when out does not fit
// (terminator included); decode returns the decoded length or -1 without room.
int Base64Encode(const void* data, int len, char* out, int outSize);
int Base64Decode(const char* text, unsigned char* out, int outSize);

// Blanks trimmed; "0x"/"0X" reads hexadecimal, anything else decimal.
long StrToLong(const char* text);
// true for "YES", "TRUE" or "1" in any case.
bool StrToBool(const char* text);
// '*' any run, '?' one character, compared with case; a null or "*" pattern matches everything.
bool WildcardMatch(const char* text, const char* pattern);

// The bytes of a document file, with one zero byte after them (not counted in the size). Only a
// regular file of at most kMostDocumentBytes is read: a folder, a device or a pipe in its place,
// or a larger file, is refused and logged with the reason, as is a file that cannot be read.
constexpr size_t kMostDocumentBytes = 32u << 20;
bool ReadDocumentFile(const char* path, std::vector<char>& bytes);

// The consistency-check reporter: records the failed check and lets the caller go on.
void ReportVerify(const char* expression, const char* file, int line);

// Three-key triple DES of the runtime's cipher classes (mode 3, 24-byte units), in place.
// false when the length is not a multiple of 24 or no cipher is available.
bool Des3Decrypt(const char* keyText, unsigned char* data, size_t len);

// A named heap of fixed-size objects (the runtime's THeapList); each heap locks itself, so
// documents on several threads may share one. Alloc gives zero-filled objects.
using HeapList = ::THeapList;
HeapList* HeapCreate(const char* name, size_t objectSize, size_t objectsPerBlock);
void* HeapAlloc(HeapList* heap);
void HeapFree(HeapList* heap, void* object);
void HeapDestroy(HeapList* heap);

}  // namespace fmtrt

#define FMT_VERIFY(expr) \
    ((expr) ? (void)0 : ::fmtrt::ReportVerify(#expr, __FILE__, __LINE__))
