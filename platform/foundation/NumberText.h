#pragma once
// The number-reading and number-writing rules of NSString and NSNumber, shared by Value, the
// formatter and the readers.
#include <cstdint>
#include <string>
#include <string_view>

namespace ns {
class Value;
namespace text {

// intValue / longLongValue: leading blanks, optional sign, decimal digits up to the first
// non-digit; no digits gives 0; overflow clamps.
int32_t parseInt32(std::string_view s);
int64_t parseInt64(std::string_view s);
// doubleValue: leading blanks, then a C-locale decimal number with optional sign, fraction and
// exponent; no number gives 0. Hexadecimal forms are not numbers here.
double parseDouble(std::string_view s);
// boolValue: blanks, signs and leading zeros skipped; YES when the next character is Y, y, T, t
// or 1-9.
bool parseBool(std::string_view s);

// Truncates toward zero and clamps at the int64 limits (NaN gives 0).
int64_t clampToInt64(double d);
// Shortest texts that read back to the same value ("1", "1.5", "0.1").
std::string shortestDouble(double d);
std::string shortestFloat(float f);
// Old-style property-list text of data, arrays and dictionaries.
std::string plistDescription(const Value& v, int indent);

}  // namespace text
}  // namespace ns
