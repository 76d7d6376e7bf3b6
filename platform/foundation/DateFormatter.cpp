/*
 * Formats and parses dates by a pattern that the constructor splits once into tokens, so
 * "yyyy-MM-dd" becomes year, "-", month, "-", day. string() and date() both walk that list, one
 * printing each field and the other consuming text for it. Conversion to and from calendar fields
 * is left to the time zone.
 */
#include "platform/foundation/DateFormatter.h"

#include <cmath>
#include <cstdio>

namespace ns {

namespace {

bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int daysIn(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be 1 to 12, as it indexes the table.
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

DateFormatter::DateFormatter(std::string_view p, TimeZone zone) : zone_(zone) {
  for (size_t i = 0; i < p.size();) {
    char c = p[i];
    if (c == '\'') {
      size_t end = p.find('\'', i + 1);
      // An unclosed quote runs to the end of the pattern.
      if (end == std::string_view::npos) end = p.size();
      std::string lit(p.substr(i + 1, end - i - 1));
      if (lit.empty() && end < p.size()) lit.push_back('\'');  // '' is a quote
      tokens_.push_back({Field::Literal, 0, lit});
      i = end + 1;
      continue;
    }
    size_t run = 1;
    while (i + run < p.size() && p[i + run] == c) ++run;
    Field f = Field::Literal;
    // Width 0 means no padding when printing and one or two digits when parsing; a doubled letter
    // fixes the width at 2.
    int width = run >= 2 ? 2 : 0;
    switch (c) {
      case 'y': f = run == 2 ? Field::Year2 : Field::Year4, width = run == 2 ? 2 : 4; break;
      case 'M': f = Field::Month; break;
      case 'd': f = Field::Day; break;
      case 'H': f = Field::Hour; break;
      case 'm': f = Field::Minute; break;
      case 's': f = Field::Second; break;
      case 'S': f = Field::Millis, width = static_cast<int>(run); break;
      // Any other character, letters included, stands for itself.
      default: break;
    }
    if (f == Field::Literal) {
      tokens_.push_back({Field::Literal, 0, std::string(p.substr(i, run))});
    } else {
      tokens_.push_back({f, width, {}});
    }
    i += run;
  }
}

std::string DateFormatter::string(Date d) const {
  DateComponents c = zone_.components(d);
  double whole = std::floor(d.timeIntervalSince1970());
  // Taking the fraction above the floor keeps it positive before 1970: -0.25 has floor -1 and
  // gives 750.
  int millis = static_cast<int>((d.timeIntervalSince1970() - whole) * 1000);
  std::string out;
  char buf[16];
  for (const auto& t : tokens_) {
    int v = 0;
    switch (t.field) {
      case Field::Literal: out += t.literal; continue;
      case Field::Year4: v = c.year; break;
      case Field::Year2: v = c.year % 100; break;
      case Field::Month: v = c.month; break;
      case Field::Day: v = c.day; break;
      case Field::Hour: v = c.hour; break;
      case Field::Minute: v = c.minute; break;
      case Field::Second: v = c.second; break;
      case Field::Millis: v = millis; break;
    }
    std::snprintf(buf, sizeof buf, "%0*d", t.width, v);
    out += buf;
  }
  return out;
}

std::optional<Date> DateFormatter::date(std::string_view text) const {
  DateComponents c;
  size_t pos = 0;
  for (size_t k = 0; k < tokens_.size(); ++k) {
    const auto& t = tokens_[k];
    if (t.field == Field::Literal) {
      // pos never passes the end of the text, so substr cannot throw; a text that is too short
      // simply fails to match.
      if (text.substr(pos, t.literal.size()) != t.literal) return std::nullopt;
      pos += t.literal.size();
      continue;
    }
    size_t maxDigits = t.width ? static_cast<size_t>(t.width) : 2;
    size_t n = 0;
    int v = 0;
    // Stopping at the field's width lets fields touch: "20240229" under "yyyyMMdd" splits into
    // 2024, 02 and 29.
    while (n < maxDigits && pos + n < text.size() && text[pos + n] >= '0' && text[pos + n] <= '9')
      v = v * 10 + (text[pos + n++] - '0');
    // A fixed-width field needs all its digits, so "MM" refuses "2" where "M" takes it.
    if (n == 0 || (t.width && n != static_cast<size_t>(t.width))) return std::nullopt;
    pos += n;
    switch (t.field) {
      case Field::Year4: c.year = v; break;
      // Two-digit years are read as 2000 to 2099.
      case Field::Year2: c.year = 2000 + v; break;
      case Field::Month: c.month = v; break;
      case Field::Day: c.day = v; break;
      case Field::Hour: c.hour = v; break;
      case Field::Minute: c.minute = v; break;
      case Field::Second: c.second = v; break;
      default: break;
    }
  }
  // Text left over after the last token is refused.
  if (pos != text.size()) return std::nullopt;
  // The month is tested before daysIn() uses it. Only digits were parsed, so no value is negative
  // and the time fields need just an upper limit. February 29 passes for 2024 and fails for 2023.
  if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > daysIn(c.year, c.month) || c.hour > 23 || c.minute > 59 ||
      c.second > 59)
    return std::nullopt;
  return zone_.date(c);
}

}  // namespace ns
