/*
 * Reads numbers and booleans out of loose text, and writes numbers and containers as text. The
 * readers skip leading blanks, take the longest usable prefix and ignore the rest, so "12abc"
 * reads as 12. Container text comes from plistDescription and element calling each other, one
 * indent level deeper each time.
 */
#include "platform/foundation/NumberText.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale.h>

#include "platform/foundation/Array.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Value.h"

namespace ns::text {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

size_t skipBlanks(std::string_view s, size_t i = 0) {
  while (i < s.size() && isBlank(s[i])) ++i;
  return i;
}

locale_t cLocale() {
  // Built once and kept, so parsing uses "." as the decimal mark whatever locale the process has
  // set.
  static locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
  return loc;
}

}  // namespace

int64_t parseInt64(std::string_view s) {
  size_t i = skipBlanks(s);
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // Accumulate as a negative number so INT64_MIN fits.
  int64_t acc = 0;
  bool overflow = false;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    int d = s[i] - '0';
    // Tests whether acc * 10 - d would pass INT64_MIN, without computing it. At acc =
    // -922337203685477580 the digit 8 fits exactly, while 9 gives a bound of -922337203685477579
    // and overflows.
    if (acc < (INT64_MIN + d) / 10) {
      overflow = true;
    } else {
      acc = acc * 10 - d;
    }
  }
  if (overflow) return negative ? INT64_MIN : INT64_MAX;
  if (negative) return acc;
  // 9223372036854775808 without a minus sign lands here; negating INT64_MIN would overflow.
  return acc == INT64_MIN ? INT64_MAX : -acc;
}

int32_t parseInt32(std::string_view s) {
  int64_t v = parseInt64(s);
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(v);
}

double parseDouble(std::string_view s) {
  size_t i = skipBlanks(s);
  size_t start = i;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  // strtod would read hexadecimal and "inf"/"nan"; NSString reads neither as a number beyond the
  // leading zero, so only a decimal prefix is handed to it.
  size_t j = i;
  while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
  if (j < s.size() && s[j] == '.') {
    ++j;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
  }
  bool anyDigit = false;
  for (size_t k = i; k < j; ++k) anyDigit |= (s[k] >= '0' && s[k] <= '9');
  // A lone sign or "." is no number.
  if (!anyDigit) return 0;
  if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
    size_t k = j + 1;
    if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
    // The exponent counts only if a digit follows: "2e+3" reads as 2000, but "2e+" as 2.
    if (k < s.size() && s[k] >= '0' && s[k] <= '9') {
      while (k < s.size() && s[k] >= '0' && s[k] <= '9') ++k;
      j = k;
    }
  }
  std::string number(s.substr(start, j - start));
  return strtod_l(number.c_str(), nullptr, cLocale());
}

bool parseBool(std::string_view s) {
  size_t i = skipBlanks(s);
  while (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  while (i < s.size() && s[i] == '0') ++i;
  if (i >= s.size()) return false;
  char c = s[i];
  // "-05" gets here with '5' and is true; "000" ran out of characters above and is false.
  return c == 'Y' || c == 'y' || c == 'T' || c == 't' || (c >= '1' && c <= '9');
}

int64_t clampToInt64(double d) {
  if (std::isnan(d)) return 0;
  // As a double this literal rounds up to 2^63, so the test catches the first value whose cast
  // would be undefined.
  if (d >= 9223372036854775807.0) return INT64_MAX;
  if (d <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(d);
}

std::string shortestDouble(double d) {
  if (std::isnan(d)) return "nan";
  if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
  char buf[64];
  // 17 significant digits identify any double. 0.1 stops at one digit, 1.5 at two.
  for (int p = 1; p <= 17; ++p) {
    std::snprintf(buf, sizeof buf, "%.*g", p, d);
    if (strtod_l(buf, nullptr, cLocale()) == d) break;
  }
  return buf;
}

std::string shortestFloat(float f) {
  if (std::isnan(f)) return "nan";
  if (std::isinf(f)) return f > 0 ? "inf" : "-inf";
  char buf[64];
  // Nine digits are enough for a float. The text is compared as a float, so 0.1f stops at "0.1"
  // despite being widened for printing.
  for (int p = 1; p <= 9; ++p) {
    std::snprintf(buf, sizeof buf, "%.*g", p, static_cast<double>(f));
    if (strtof_l(buf, nullptr, cLocale()) == f) break;
  }
  return buf;
}

namespace {

std::string quoted(const std::string& s) {
  // Bare words stay unquoted; an empty string needs quotes to be visible, and bytes of non-ASCII
  // UTF-8 count as plain.
  bool plain = !s.empty();
  for (unsigned char c : s)
    if (!(std::isalnum(c) || c == '_' || c == '.' || c == '/' || c == '$' || c >= 0x80)) plain = false;
  if (plain) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string element(const Value& v, int indent) {
  if (v.isString()) return quoted(*v.stringPtr());
  if (v.isData() || v.isArray() || v.isDictionary()) return plistDescription(v, indent);
  return v.description();
}

}  // namespace

std::string plistDescription(const Value& v, int indent) {
  // Pads the inner lines and the closing bracket; the opening bracket continues the caller's line.
  std::string pad(static_cast<size_t>(indent) * 4, ' ');
  if (auto d = v.data()) {
    static const char* hex = "0123456789abcdef";
    std::string out = "<";
    for (size_t i = 0; i < d->length(); ++i) {
      // Groups of four bytes: five bytes print as <01020304 05>.
      if (i && i % 4 == 0) out += ' ';
      out += hex[d->bytes()[i] >> 4];
      out += hex[d->bytes()[i] & 15];
    }
    return out + ">";
  }
  if (auto a = v.array()) {
    if (a->empty()) return "(\n" + pad + ")";
    std::string out = "(\n";
    for (size_t i = 0; i < a->count(); ++i) {
      out += pad + "    " + element(a->objectAtIndex(i), indent + 1);
      // Commas separate array elements, with none after the last; dictionary entries each end in
      // ";".
      out += i + 1 < a->count() ? ",\n" : "\n";
    }
    return out + pad + ")";
  }
  if (auto d = v.dictionary()) {
    std::string out = "{\n";
    for (const auto& [k, val] : *d)
      out += pad + "    " + element(k, indent + 1) + " = " + element(val, indent + 1) + ";\n";
    return out + pad + "}";
  }
  return v.description();
}

}  // namespace ns::text
