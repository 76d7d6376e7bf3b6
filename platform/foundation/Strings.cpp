/*
 * Text operations on UTF-8 strings, where every position and length a caller passes or gets back
 * counts UTF-16 units, not bytes. Functions that deal in positions decode to UTF-16, work there
 * and encode the result again, while splitting, joining and replacing need no positions and stay
 * on the bytes. Case handling covers ASCII letters only. Nothing is shared between calls, and
 * inputs are views that are read but not kept.
 */
#include "platform/foundation/Strings.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "platform/foundation/Home.h"
#include "platform/sys/Utf8.h"

namespace ns::str {

namespace {

using sys::utf8::decodeOne;

void appendUtf8(std::string& out, char32_t cp) { sys::utf8::append(out, cp); }


// Maps one unit to one unit, so folding can't shift the offsets that find reports. Letters outside
// ASCII, such as É and é, stay different.
char16_t foldAscii(char16_t c) { return (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c + 32) : c; }

bool unitsEqual(char16_t a, char16_t b, bool ci) { return ci ? foldAscii(a) == foldAscii(b) : a == b; }

bool isDigit16(char16_t c) { return c >= '0' && c <= '9'; }

// Line breaks are left out on purpose: trim adds isNewline only for the set that asks for it.
bool isWhitespace(char32_t c) {
  return c == 0x09 || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

bool isNewline(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

}  // namespace

std::u16string toUtf16(std::string_view s) {
  std::u16string out;
  // Enough for well-formed text: a sequence never yields more units than it has bytes (four bytes
  // give two units).
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    char32_t cp = decodeOne(s, i);
    if (cp >= 0x10000) {
      // Splits the code point into a surrogate pair. U+1F600 becomes 0xF600; its top bits 0x3D
      // give 0xD83D and its low ten bits 0x200 give 0xDE00.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 | (cp >> 10));
      out += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string fromUtf16(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        // Reverses the split in toUtf16: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
        // The extra increment steps over the low half.
        appendUtf8(out, 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
        ++i;
      }
      continue;  // an unpaired high half is dropped
    }
    if (c >= 0xDC00 && c <= 0xDFFF) continue;  // an unpaired low half is dropped
    appendUtf8(out, c);
  }
  return out;
}

bool isValidUtf8(std::string_view s) {
  // ASCII, the usual text, is valid as it is: skipped eight bytes at a time up to the first
  // byte that may start a longer sequence.
  size_t i = 0;
  for (uint64_t word; i + 8 <= s.size(); i += 8) {
    std::memcpy(&word, s.data() + i, 8);
    // The mask tests the top bit of each of the eight bytes, so byte order doesn't matter. On a
    // break, i stays at the start of this word, which is a character boundary because everything
    // before it is ASCII. The loop below also takes the last bytes that don't fill a word.
    if (word & 0x8080808080808080ull) break;
  }
  bool valid = true;
  for (; i < s.size() && valid;) decodeOne(s, i, &valid);
  return valid;
}

// Must count as toUtf16 produces, two units from 0x10000 up, because substringFrom builds its
// range from this number.
int64_t length16(std::string_view s) {
  int64_t n = 0;
  for (size_t i = 0; i < s.size();) n += decodeOne(s, i) >= 0x10000 ? 2 : 1;
  return n;
}

// Gives 0 outside the string, which a caller can't tell from a real U+0000. The whole string is
// converted on each call.
char16_t characterAt16(std::string_view s, int64_t i) {
  auto u = toUtf16(s);
  return (i >= 0 && i < static_cast<int64_t>(u.size())) ? u[static_cast<size_t>(i)] : 0;
}

// A range that cuts a surrogate pair loses that character, since fromUtf16 drops lone halves:
// units 0 to 1 of "a😀" give just "a".
std::optional<std::string> substring(std::string_view s, Range r) {
  auto u = toUtf16(s);
  if (!r.within(static_cast<int64_t>(u.size()))) return std::nullopt;
  return fromUtf16(std::u16string_view(u).substr(static_cast<size_t>(r.location), static_cast<size_t>(r.length)));
}

std::optional<std::string> substringFrom(std::string_view s, int64_t from) {
  int64_t n = length16(s);
  return substring(s, Range{from, n - from});
}

std::optional<std::string> substringTo(std::string_view s, int64_t to) { return substring(s, Range{0, to}); }

// The location returned counts from the start of s, even when a range narrows the search. An empty
// needle is never found.
Range find(std::string_view s, std::string_view needle, unsigned opts, std::optional<Range> range) {
  auto hay = toUtf16(s);
  auto pat = toUtf16(needle);
  Range r = range.value_or(Range{0, static_cast<int64_t>(hay.size())});
  if (pat.empty() || !r.within(static_cast<int64_t>(hay.size())) || static_cast<int64_t>(pat.size()) > r.length)
    return kNotFoundRange;
  bool ci = opts & kCaseInsensitive;
  auto matchesAt = [&](int64_t at) {
    for (size_t k = 0; k < pat.size(); ++k)
      if (!unitsEqual(hay[static_cast<size_t>(at) + k], pat[k], ci)) return false;
    return true;
  };
  int64_t len = static_cast<int64_t>(pat.size());
  // The check above makes last at least first. Searching all of "abcabc" for "bc" gives last = 6 -
  // 2 = 4, which a backwards search tries first; a forward one stops at 1. An anchored search
  // tries only its own end of the range.
  int64_t first = r.location, last = r.end() - len;
  if (opts & kBackwards) {
    if (opts & kAnchored) return matchesAt(last) ? Range{last, len} : kNotFoundRange;
    for (int64_t at = last; at >= first; --at)
      if (matchesAt(at)) return {at, len};
  } else {
    if (opts & kAnchored) return matchesAt(first) ? Range{first, len} : kNotFoundRange;
    for (int64_t at = first; at <= last; ++at)
      if (matchesAt(at)) return {at, len};
  }
  return kNotFoundRange;
}

bool contains(std::string_view s, std::string_view needle) { return find(s, needle).found(); }

// Orders by UTF-16 unit value, so characters above U+FFFF sort before those from U+E000 to U+FFFF.
// With kNumeric, digit runs compare by value, and "007" equals "7".
int compare(std::string_view a, std::string_view b, unsigned opts) {
  auto x = toUtf16(a), y = toUtf16(b);
  bool ci = opts & kCaseInsensitive;
  bool numeric = opts & kNumeric;
  size_t i = 0, j = 0;
  while (i < x.size() && j < y.size()) {
    if (numeric && isDigit16(x[i]) && isDigit16(y[j])) {
      size_t ie = i, je = j;
      while (ie < x.size() && isDigit16(x[ie])) ++ie;
      while (je < y.size() && isDigit16(y[je])) ++je;
      // Leading zeros are skipped but the last digit is kept, so "000" still counts as "0".
      size_t is = i, js = j;
      while (is + 1 < ie && x[is] == '0') ++is;
      while (js + 1 < je && y[js] == '0') ++js;
      size_t lx = ie - is, ly = je - js;
      // Without leading zeros the longer run is the larger number, so "file10" follows "file9" and
      // no run can overflow an integer.
      if (lx != ly) return lx < ly ? -1 : 1;
      for (size_t k = 0; k < lx; ++k)
        if (x[is + k] != y[js + k]) return x[is + k] < y[js + k] ? -1 : 1;
      // The runs may differ in length through their zeros, so the two indexes move separately.
      i = ie;
      j = je;
      continue;
    }
    char16_t cx = ci ? foldAscii(x[i]) : x[i], cy = ci ? foldAscii(y[j]) : y[j];
    if (cx != cy) return cx < cy ? -1 : 1;
    ++i;
    ++j;
  }
  if (i < x.size()) return 1;
  if (j < y.size()) return -1;
  return 0;
}

bool hasPrefix(std::string_view s, std::string_view p) { return !p.empty() && s.substr(0, p.size()) == p; }

bool hasSuffix(std::string_view s, std::string_view p) {
  // The size check must come before the subtraction, which would otherwise wrap and make substr
  // throw.
  return !p.empty() && s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// Empty pieces are kept: "a,,b" gives "a", "" and "b", and an empty input gives one empty piece.
std::vector<std::string> split(std::string_view s, std::string_view sep) {
  std::vector<std::string> out;
  if (sep.empty()) {
    out.emplace_back(s);
    return out;
  }
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sep, start);
    if (at == std::string_view::npos) break;
    out.emplace_back(s.substr(start, at - start));
    start = at + sep.size();
  }
  out.emplace_back(s.substr(start));
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

std::string replaceAll(std::string_view s, std::string_view target, std::string_view repl, unsigned opts) {
  // An empty target would match at every step without moving start, and the loops below would not
  // end.
  if (target.empty()) return std::string(s);
  if (!(opts & kCaseInsensitive)) {
    std::string out;
    size_t start = 0;
    for (;;) {
      size_t at = s.find(target, start);
      if (at == std::string_view::npos) break;
      out.append(s.substr(start, at - start));
      out.append(repl);
      // The search resumes after the match and never looks at inserted text: replacing "aa" with
      // "b" in "aaa" gives "ba".
      start = at + target.size();
    }
    out.append(s.substr(start));
    return out;
  }
  // ASCII case folding keeps byte lengths, so byte positions of the folded copies line up.
  std::string hay = lower(s), pat = lower(target);
  std::string out;
  size_t start = 0;
  for (;;) {
    size_t at = hay.find(pat, start);
    if (at == std::string::npos) break;
    // Matches are located in the folded copy but text is copied from s, which keeps its original
    // case.
    out.append(s.substr(start, at - start));
    out.append(repl);
    start = at + pat.size();
  }
  out.append(s.substr(start));
  return out;
}

std::string trim(std::string_view s, CharSet set) {
  auto trimmed = [&](char32_t c) { return isWhitespace(c) || (set == CharSet::WhitespaceAndNewlines && isNewline(c)); };
  size_t begin = 0, end = s.size();
  while (begin < end) {
    size_t i = begin;
    if (!trimmed(decodeOne(s, i))) break;
    begin = i;
  }
  while (end > begin) {
    size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    size_t i = start;
    char32_t c = decodeOne(s, i);
    // The step back over continuation bytes must land on a character that ends exactly at end; a
    // malformed tail stops the trimming and stays. For "a" plus U+00A0 (61 C2 A0), start goes from
    // 2 to 1, the decode ends at 3, and end becomes 1.
    if (i != end || !trimmed(c)) break;
    end = start;
  }
  return std::string(s.substr(begin, end - begin));
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

std::string removeDecimalDigits(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    size_t start = i;
    char32_t c = decodeOne(s, i);
    if ((c >= '0' && c <= '9') || (c >= 0xFF10 && c <= 0xFF19)) continue;
    // Copies the source bytes rather than encoding c again. The second range above is the
    // fullwidth digits.
    out.append(s.substr(start, i - start));
  }
  return out;
}

// Fails as a whole on a cut-off or non-hex escape such as "%4" or "%zz". A plus sign is not turned
// into a space.
std::optional<std::string> percentDecode(std::string_view s) {
  auto hexValue = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    int hi = i + 1 < s.size() ? hexValue(s[i + 1]) : -1;
    int lo = i + 2 < s.size() ? hexValue(s[i + 2]) : -1;
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  // Checked only at the end because one character may span several escapes: "%C3%A9" is é, while
  // "%FF" alone is refused.
  if (!isValidUtf8(out)) return std::nullopt;
  return out;
}

std::string percentEncode(std::string_view s, std::string_view alsoAllowed) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  // Works on unsigned bytes so that c >> 4 stays within 0 to 15 as an index; é comes out as
  // "%C3%A9".
  for (unsigned char c : s) {
    bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                c == '.' || c == '_' || c == '~' || (c < 0x80 && alsoAllowed.find(static_cast<char>(c)) != std::string_view::npos);
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string expandTilde(std::string_view path) {
  if (path == "~") return homeDirectory();
  // Dropping only the tilde keeps the slash as the separator. A form such as "~name/x" is returned
  // unchanged.
  if (hasPrefix(path, "~/")) return homeDirectory() + std::string(path.substr(1));
  return std::string(path);
}

std::string localized(std::string_view key) { return std::string(key); }

}  // namespace ns::str
