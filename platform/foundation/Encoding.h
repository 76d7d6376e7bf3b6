#pragma once
// NSStringEncoding: texts in and out of byte form. Decoding never substitutes replacement
// characters: a half character or a wrong code page answers nullopt, so the caller sees it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ns {

// Raw values as callers pass them.
enum class Encoding : uint32_t {
  ASCII = 1,
  UTF8 = 4,
  UTF16 = 10,  // with a byte-order mark (written little-endian)
  GB18030 = 0x80000632,
  UTF16BE = 0x90000100,
  UTF16LE = 0x94000100,
};

// Maps a CoreFoundation encoding number (1586 = GB18030) to the NSStringEncoding.
std::optional<Encoding> encodingFromCFNumber(uint32_t cf);

std::optional<std::string> decode(std::string_view bytes, Encoding enc);
// Stops at the first NUL (a NUL unit for UTF-16).
std::optional<std::string> decodeCString(std::string_view bytes, Encoding enc);
std::optional<std::string> encode(std::string_view utf8, Encoding enc);

// stringWithContentsOfFile:usedEncoding: — a byte-order mark first (UTF-8, UTF-16), else valid
// UTF-8, else GB18030, else nullopt.
std::optional<std::string> readText(const std::string& path, Encoding* detected = nullptr);
std::optional<std::string> readText(const std::string& path, Encoding enc);
bool writeText(const std::string& path, std::string_view utf8, Encoding enc, bool atomically);

}  // namespace ns
