/*
 * Compares contract codes, picks contracts out of lists of texts and tests a price against its
 * step, keeping no state between calls. Codes are compared byte by byte with ASCII case folded,
 * and runs of digits are compared as text without leading zeros. The price test works in whole
 * units made from the written decimal, so binary fractions do not decide it.
 */
#include "Classes/Trade/Futures/FuturesRules.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Classes/Trade/Futures/FuturesTables.h"

namespace futuresrules {

namespace {

// Changes ASCII letters only, whatever the locale; the bytes of other characters pass through as
// they are.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
bool digit(char c) { return c >= '0' && c <= '9'; }

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// The digits of a run without its leading zeros ("0" stays one digit).
std::string_view digitRun(std::string_view s, size_t& at) {
    // Leaves at on the first character after the run, where sameCode goes on. Comparing the
    // stripped text instead of a number means no run is too long.
    const size_t start = at;
    while (at < s.size() && digit(s[at])) ++at;
    std::string_view run = s.substr(start, at - start);
    while (run.size() > 1 && run.front() == '0') run.remove_prefix(1);
    return run;
}

// The decimal text as a whole number of 10^-decimals units, rounded half up beyond them; nothing
// for a text that is not digits with at most one point or that does not fit.
std::optional<int64_t> scaled(std::string_view text, int32_t decimals) {
    int64_t whole = 0;
    // Stays -1 until the point is seen, then counts the decimals read.
    int32_t places = -1;
    bool roundUp = false, any = false;
    for (char c : text) {
        if (c == '.' && places < 0) {
            places = 0;
            continue;
        }
        if (!digit(c)) return std::nullopt;
        any = true;
        if (places >= decimals) {
            // Only the first digit beyond the limit decides: at 2 places 12.345 gives 1235, while
            // 12.3449 gives 1234.
            if (places == decimals) roundUp = c >= '5';
            ++places;
            continue;
        }
        // Leaves room for multiplying by ten and adding a digit up to 9.
        if (whole > (INT64_MAX - 9) / 10) return std::nullopt;
        whole = whole * 10 + (c - '0');
        if (places >= 0) ++places;
    }
    if (!any) return std::nullopt;
    // Pads missing decimals: 12.3 at 2 places becomes 123, then 1230.
    for (int32_t p = std::max(places, 0); p < decimals; ++p) {
        if (whole > INT64_MAX / 10) return std::nullopt;
        whole *= 10;
    }
    return whole + (roundUp ? 1 : 0);
}

}  // namespace

bool hasHyphen(std::string_view text) { return text.find(futurestable::kHyphen) != std::string_view::npos; }

std::string codePart(std::string_view text) { return std::string(text.substr(0, text.find(futurestable::kHyphen))); }

std::string namePart(std::string_view text) {
    const size_t at = text.find(futurestable::kHyphen);
    return at == std::string_view::npos ? std::string() : std::string(text.substr(at + futurestable::kHyphen.size()));
}

bool sameCode(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (digit(a[i]) && digit(b[j])) {
            // Both positions move past their runs here, so the step at the end of the loop is
            // skipped.
            if (digitRun(a, i) != digitRun(b, j)) return false;
            continue;
        }
        if (lower(a[i]) != lower(b[j])) return false;
        ++i, ++j;
    }
    // Both codes must be used up, or IF would equal IF2612.
    return i == a.size() && j == b.size();
}

std::optional<size_t> contractFor(std::string_view code, const std::vector<std::string>& texts) {
    if (code.size() != 5 && code.size() != 6) return std::nullopt;
    for (size_t n = 0; n < texts.size(); ++n) {
        const std::string_view t = texts[n];
        if (code.size() == 5) {
            // Five characters must match literally, zeros included. With six, a02605 also finds a
            // text whose code is A2605.
            if (t.find(futurestable::kHyphen) == 5 && sameIgnoringCase(t.substr(0, 5), code)) return n;
        } else if (sameCode(codePart(t), code)) {
            return n;
        }
    }
    return std::nullopt;
}

std::vector<std::string> varietyContracts(std::string_view variety, const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    if (texts.size() < 2 || variety.empty()) return out;
    for (const std::string& t : texts) {
        // Also keeps the index on the next line within the text.
        if (t.size() <= variety.size() + 1) continue;
        // The digit keeps longer varieties out: a does not pick up ag2612.
        if (!digit(t[variety.size()])) continue;
        if (sameIgnoringCase(std::string_view(t).substr(0, variety.size()), variety)) out.push_back(t);
    }
    return out;
}

bool onPriceGrid(std::string_view price, float step, int32_t decimals) {
    // A price below a cent is the price checks' business, not the grid's.
    if (std::strtod(std::string(price).c_str(), nullptr) < 0.01) return true;
    const int32_t n = std::clamp(decimals, 0, 6);
    const auto p = scaled(price, n);
    if (!p) return true;
    // A step of 0.2 at 1 place is 2 units, even though the float is slightly off. The price 3560.4
    // is 35604 units and passes; 3560.5 is 35605 and fails.
    const int64_t unit = std::llround(double(step) * std::pow(10.0, n));
    // A step that rounds to zero units sets no grid, and returning here avoids dividing by zero.
    if (*p < 1 || unit < 1) return true;
    return *p % unit == 0;
}

std::string fixed(double value, int32_t decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 6), value);
    return buf;
}

}  // namespace futuresrules
