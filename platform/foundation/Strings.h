#pragma once
// NSString operations on UTF-8 std::string. Every position, length and range here is in UTF-16
// units, as the callers count them: a CJK character is one unit, a character outside the Basic
// Multilingual Plane two. Nothing raises: a range outside the text answers nullopt, a failed
// search {kNotFound, 0}. Invalid UTF-8 reads as U+FFFD.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Range.h"

namespace ns::str {

// NSStringCompareOptions, raw values.
enum Options : unsigned {
  kNone = 0,
  kCaseInsensitive = 1,
  kLiteral = 2,
  kBackwards = 4,
  kAnchored = 8,
  kNumeric = 64,
};

std::u16string toUtf16(std::string_view utf8);
// Unpaired surrogates (a cut through a pair) are dropped.
std::string fromUtf16(std::u16string_view utf16);
bool isValidUtf8(std::string_view bytes);

int64_t length16(std::string_view s);
// The UTF-16 unit at `i`, or 0 when out of range.
char16_t characterAt16(std::string_view s, int64_t i);

std::optional<std::string> substring(std::string_view s, Range r);
std::optional<std::string> substringFrom(std::string_view s, int64_t from);
std::optional<std::string> substringTo(std::string_view s, int64_t to);

// rangeOfString:options:range:. An empty needle is never found. `range` defaults to the whole text.
Range find(std::string_view s, std::string_view needle, unsigned opts = kNone,
           std::optional<Range> range = std::nullopt);
bool contains(std::string_view s, std::string_view needle);

// -1, 0 or 1. Default: literal order of UTF-16 units. kCaseInsensitive folds ASCII letters;
// kNumeric compares runs of digits as numbers.
int compare(std::string_view a, std::string_view b, unsigned opts = kNone);

bool hasPrefix(std::string_view s, std::string_view prefix);
bool hasSuffix(std::string_view s, std::string_view suffix);

// componentsSeparatedByString: "" gives [""]; adjacent separators give empty parts.
std::vector<std::string> split(std::string_view s, std::string_view separator);
std::string join(const std::vector<std::string>& parts, std::string_view separator);
// Left to right, non-overlapping.
std::string replaceAll(std::string_view s, std::string_view target, std::string_view replacement,
                       unsigned opts = kNone);

enum class CharSet { Whitespace, WhitespaceAndNewlines };
std::string trim(std::string_view s, CharSet set = CharSet::WhitespaceAndNewlines);

// ASCII letters only; everything else unchanged.
std::string upper(std::string_view s);
std::string lower(std::string_view s);
// Removes ASCII and full-width decimal digits.
std::string removeDecimalDigits(std::string_view s);

// "%XX" to bytes, then UTF-8; a malformed escape or invalid UTF-8 gives nullopt.
std::optional<std::string> percentDecode(std::string_view s);
// Keeps RFC 3986 unreserved characters and those in `alsoAllowed`; encodes every other byte.
std::string percentEncode(std::string_view s, std::string_view alsoAllowed = "");

// "~" and "~/..." become the application's home folder.
std::string expandTilde(std::string_view path);
// The localized text for `key`: the key itself unless the bundle ships a table.
std::string localized(std::string_view key);

}  // namespace ns::str
