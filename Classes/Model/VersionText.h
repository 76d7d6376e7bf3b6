#pragma once
// Version texts, trimming and file sizes.

#include <cstdint>
#include <string>

namespace model {

// "major.minor.build" -> low 16 bits major * 256 + minor (a one-digit minor counts in tenths, so it
// is multiplied by 10), high 16 bits the build; missing parts count as 0.
uint32_t PackSoftVersion(const std::string& version);
// "%u.%02u.%u" of the high byte, the low byte and the build.
std::string FormatSoftVersion(uint16_t majorMinor, uint32_t build);
// Removes blanks, tabs, carriage returns and line feeds from both ends in place; the new length.
int32_t TrimSpaces(std::string& text);
// The size of a file in bytes; 0 (with a message on the console) when it cannot be opened.
int64_t GetFileSize(const std::string& path);

}  // namespace model
