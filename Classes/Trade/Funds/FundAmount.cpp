/*
 * Converts between decimal text and whole thousandths in int64_t. typed is the strict entry: it
 * checks the text, then hands it to read, which is lenient and falls back to 0. stepped goes
 * through read, adds the step and writes the result with format.
 */
#include "Classes/Trade/Funds/FundAmount.h"

#include <cstdio>
#include <cstdlib>

namespace fundamount {
namespace {

// 15 digits times kScale stay below 10^18, which int64_t holds.
constexpr size_t kMaxIntegerDigits = 15;
constexpr int64_t kScale = 1000;

}  // namespace

int64_t read(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t whole = 0;
    size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        if (digits == kMaxIntegerDigits) return 0;
        whole = whole * 10 + (text[i] - '0');
    }
    int64_t fraction = 0;
    int places = 0;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            // Further decimals are passed over, not rounded: "12.3456" reads as 12345.
            if (places == 3) continue;
            fraction = fraction * 10 + (text[i] - '0');
            ++places;
        }
    }
    // Pads to thousandths: "1.5" leaves fraction at 5 after one place, which becomes 500.
    for (; places < 3; ++places) fraction *= 10;
    const int64_t value = whole * kScale + fraction;
    return negative ? -value : value;
}

std::optional<int64_t> typed(std::string_view text) {
    const size_t dot = text.find('.');
    const std::string_view whole = text.substr(0, dot);
    const std::string_view fraction = dot == std::string_view::npos ? std::string_view() : text.substr(dot + 1);
    if (whole.empty() || whole.size() > kMaxIntegerDigits || fraction.size() > 3) return std::nullopt;
    // "5." is refused here and ".5" above; a second dot lands in fraction and fails its digit
    // check.
    if (dot != std::string_view::npos && fraction.empty()) return std::nullopt;
    for (char c : whole)
        if (c < '0' || c > '9') return std::nullopt;
    for (char c : fraction)
        if (c < '0' || c > '9') return std::nullopt;
    return read(text);
}

std::string format(int64_t thousandths, int decimals) {
    if (decimals < 0) decimals = 0;
    if (decimals > 3) decimals = 3;
    int64_t unit = 1;
    for (int d = decimals; d < 3; ++d) unit *= 10;
    const bool negative = thousandths < 0;
    const int64_t magnitude = negative ? -thousandths : thousandths;
    // With 2 decimals unit is 10, so 12345 gives 1235, printed as "12.35". -4 gives 0, and testing
    // rounded below keeps the minus off "0.00".
    const int64_t rounded = (magnitude + unit / 2) / unit;   // in 10^-decimals
    int64_t places = 1;
    for (int d = 0; d < decimals; ++d) places *= 10;
    char buf[48];
    if (decimals == 0)
        std::snprintf(buf, sizeof buf, "%s%lld", negative && rounded ? "-" : "", static_cast<long long>(rounded));
    else
        std::snprintf(buf, sizeof buf, "%s%lld.%0*lld", negative && rounded ? "-" : "",
                      static_cast<long long>(rounded / places), decimals, static_cast<long long>(rounded % places));
    return buf;
}

std::optional<std::string> stepped(std::string_view text, int64_t step, bool plus, int decimals) {
    const int64_t value = read(text) + (plus ? step : -step) * kScale;
    // Thousandths are whole, so this refuses each negative result: "0.5" less 1 is -500, while "1"
    // less 1 is 0 and gets written.
    if (value <= -1) return std::nullopt;
    return format(value > 0 ? value : 0, decimals);
}

}  // namespace fundamount
