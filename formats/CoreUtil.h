// Small helpers of the core's application layer: packing texts as zlib data in Base64, file and
// character-class tests, the stock key of a binary quote request, mask field sizes and a splitter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The text compressed with zlib and coded in Base64; empty for a null or empty text or on failure.
std::string ZipBase64String(const char* text);
// Past this many inflated bytes a text is refused: a few kilobytes from outside may otherwise
// inflate to gigabytes. No text the core packs comes near it.
constexpr size_t kUnzipCeiling = size_t(16) << 20;
// The Base64-decoded and inflated bytes (they may hold zeros). An empty text is the packing of
// nothing and gives an empty result; a text that is not Base64 of a whole zlib stream, or whose
// bytes would pass `ceiling`, gives no result, so a caller never takes a refusal for empty data.
std::optional<std::string> UnzipBase64String(const char* text, size_t ceiling = kUnzipCeiling);
int IsFileExist(const char* path);
int IsPrintableText(const char* text);
int HasNoUpperCase(const char* text);
// The market and code of a quote request that carries a stock key; 0 when it carries none. The
// request holds len bytes; offsets beyond it give 0.
int GetReqStockKey(unsigned reqNo, const void* request, size_t len, char* code, int codeSize, uint16_t* market);
int CalcMaskFieldSize(uint32_t maskA, uint32_t maskB);
// Pieces between separators, each trimmed of blanks and tabs and cut to 4095 characters.
void SplitString(const char* text, const char* separator, std::vector<std::string>& out);
