/*
 * Stateless rules for order forms: they classify securities, read typed numbers, step and scale
 * quantities, and compose notices and confirmation texts. number() is the base of the parsing and
 * integer() truncates its result, so stepping, slider and maximum checks all read text in the same
 * lenient way, with unreadable text as 0. An empty string generally means nothing to show, while
 * nullopt tells the caller that there is no result to use.
 */
#include "Classes/Trade/Orders/OrderRules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/Tables/ScInfo.h"
#include "Classes/Model/Tables/Tradeccf.h"
#include "Classes/Net/TradeLink/ParseRecv.h"

namespace orderrules {
namespace {

// Four visible characters, backslash r backslash n, and not a real carriage return and line feed.
constexpr std::string_view kBreak = "\\r\\n";

// Rounds and pads to the given places, so 2.678 with 2 places gives "2.68".
std::string fixed(double value, int places) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", places, value);
    return buf;
}

}  // namespace

// Starts from the answered market and the earlier decimals and bond flag, so a security without a
// record keeps them; a record found replaces them.
SecurityClass classify(const ClientInfo* ci, const std::string& code, int32_t answered,
                       const SecurityClass& before, bool outward) {
    SecurityClass c;
    c.market = answered;
    c.decimals = before.decimals;
    c.bond = before.bond;
    if (auto rec = ci ? ci->GetScStructInfo(code, answered) : nullptr) {
        c.decimals = rec->nxsflag;
        c.market = rec->setcode;
        c.bond = rec->ngzbz >= 0;
        c.repo = rec->ngzbz == 3;
    }
    // Only market 1 can have pledge codes. The direction then sets exactly one of pledgeOut and
    // pledgeIn, and the code counts as repo whatever its record says.
    const bool pledge = c.market == 1 && ci && ci->tradeccf && ci->tradeccf->IsZyckgpdm(Text(code));
    c.pledgeOut = pledge && outward;
    c.pledgeIn = pledge && !outward;
    if (pledge) c.repo = true;
    // Markets 0 and 1 each have their own flag for hands or pieces. In other cases the unit keeps
    // its default.
    if ((c.bond || pledge) && ci && ci->tradeccf && (c.market == 0 || c.market == 1)) {
        const int32_t handsFlag = c.market == 0 ? ci->tradeccf->nszgzdw : ci->tradeccf->nshgzdw;
        c.unit = handsFlag ? Hands : Pieces;
    }
    return c;
}

std::string_view unitText(int32_t unit) {
    if (unit == Hands) return ordertable::kUnitHands;
    if (unit == Pieces) return ordertable::kUnitPieces;
    return ordertable::kUnitShares;
}

// Reads the leading number and stops at the first character that does not fit: "12.5abc" gives
// 12.5, "1,000" gives 1, "1.2.3" gives 1.2 and "abc" gives 0. Exponents are not read.
double number(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    double whole = 0, scale = 1;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (c < '0' || c > '9') break;
        if (point) {
            scale /= 10;
            whole += (c - '0') * scale;
        } else {
            whole = whole * 10 + (c - '0');
        }
    }
    return negative ? -whole : whole;
}

int64_t integer(std::string_view text) {
    const double n = std::trunc(number(text));
    // Just under the int64_t limit of about 9.223e18, so the cast below stays defined for very
    // long input.
    constexpr double top = 9.2e18;
    return static_cast<int64_t>(std::clamp(n, -top, top));
}

// A maximum counts as known only if a digit follows optional blanks, a sign and a point. Text such
// as "--" therefore never triggers the warning, whereas "0" is known and makes a quantity of 1 too
// high.
bool aboveMaximum(std::string_view quantity, std::string_view maximum) {
    size_t i = maximum.find_first_not_of(" \t");
    if (i != std::string_view::npos && (maximum[i] == '-' || maximum[i] == '+')) ++i;
    if (i != std::string_view::npos && i < maximum.size() && maximum[i] == '.') ++i;
    const bool known = i != std::string_view::npos && i < maximum.size() && maximum[i] >= '0' && maximum[i] <= '9';
    return known && integer(quantity) > integer(maximum);
}

// Repo codes bypass the mode table and get 0 on the buy side and 1 otherwise. A tag missing from
// the table is returned unchanged.
int32_t bsFlag(int32_t tag, bool repo) {
    if (repo) return ordertable::isBuySide(tag) ? 0 : 1;
    for (const auto& m : ordertable::kModes)
        if (m.tag == tag) return m.bsFlag;
    return tag;
}

int32_t marketBsFlag(int32_t tag) { return ordertable::isBuySide(tag) ? 67 : 68; }

std::optional<std::string> stepPrice(std::string_view text, int32_t decimals, bool up) {
    const double step = decimals == 2 ? 0.01 : 0.001;
    const double result = number(text) + (up ? step : -step);
    // The tolerance absorbs floating-point error: "0.01" stepped down by 0.01 gives "0.00", while
    // "0.005" gives -0.005 and is refused.
    if (result < -0.0001) return std::nullopt;
    return fixed(std::max(result, 0.0), decimals == 2 ? 2 : 3);
}

// Adds or subtracts one lot without snapping to a multiple: in Shares "250" goes up to "350",
// "100" goes down to an empty string, and "50" down is refused.
std::optional<std::string> stepQuantity(std::string_view text, int32_t unit, bool up) {
    const int64_t step = unit == Shares ? 100 : unit == Pieces ? 10 : 1;
    const int64_t result = integer(text) + (up ? step : -step);
    if (result < 0) return std::nullopt;
    return result == 0 ? std::string() : std::to_string(result);
}

std::string sliderQuantity(float percent, std::string_view maxText, std::string_view quantity, int32_t unit) {
    const int64_t m = integer(maxText);
    // The full position returns the maximum as written, odd lot included, so 1050 stays "1050".
    if (percent >= 100) return m > 0 ? std::string(maxText) : std::string();
    const int64_t q = integer(quantity);
    // The change from the present quantity is rounded, not the result. With Shares, a maximum of
    // 1000 and 55 percent, an empty quantity gives 500, but 150 gives 150 + 400 = 550.
    int64_t d = static_cast<int64_t>(static_cast<double>(m) * percent / 100) - q;
    const int64_t lot = unit == Shares ? 100 : unit == Pieces ? 10 : 1;
    d = d / lot * lot;   // toward zero
    const int64_t result = q + d;
    return result > 0 ? std::to_string(result) : std::string();
}

// The inverse of sliderQuantity, in percent and not capped: 300 of 200 gives 150. A maximum of
// zero or less returns 0 and avoids the division.
float sliderValue(std::string_view quantity, std::string_view maxText) {
    const int64_t m = integer(maxText);
    if (m <= 0) return 0;
    return static_cast<float>(static_cast<double>(integer(quantity)) * 100 / static_cast<double>(m));
}

std::string normalQuantity(std::string_view text) {
    std::string t(text);
    // One character followed by a point is shorthand for ten thousands, so "5." becomes "50000".
    if (t.size() == 2 && t[1] == '.') t = std::string(1, t[0]) + "0000";
    const int64_t n = integer(t);
    return n < 1 ? std::string() : std::to_string(n);
}

std::string quotePrice(const ParseRecv& answer, int32_t tag) {
    // Tries the fields in this order and takes the first price of at least 0.01; Buy starts with
    // 930, other tags with 910. If none qualifies, field 946 is returned unchecked.
    const std::array<int32_t, 3> order =
        tag == ordertable::Buy ? std::array<int32_t, 3>{930, 910, 949} : std::array<int32_t, 3>{910, 930, 949};
    for (int32_t field : order) {
        const std::string text = answer.getFieldData(0, field);
        if (number(text) >= 0.01) return text;
    }
    return answer.getFieldData(0, 946);
}

// A limit of 0.001 or less counts as absent and gives empty text. Decimals other than 3 fall back
// to 2 places, whereas priceText falls back to 3.
std::string limitText(float price, int32_t decimals) {
    if (price <= 0.001f) return {};
    return fixed(price, decimals == 3 ? 3 : 2);
}

std::string priceText(double price, int32_t decimals) { return fixed(price, decimals == 2 ? 2 : 3); }

double minimumPrice(int32_t decimals) { return decimals == 2 ? 0.008 : 0.0008; }

std::string replaceBreaks(std::string_view text, std::string_view with) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        // substr shortens itself near the end of the text, so the comparison cannot read past it.
        if (text.substr(i, kBreak.size()) == kBreak) {
            out += with;
            i += kBreak.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::optional<RiskNotice> riskNotice(std::string_view text) {
    if (text.empty()) return std::nullopt;
    // A part counts only when a "{T}" follows it.
    std::vector<std::string> parts;
    // Text after the last "{T}" is dropped: "a{T}b{T}c" yields only a and b.
    for (size_t from = 0;;) {
        const size_t at = text.find("{T}", from);
        if (at == std::string_view::npos) break;
        parts.emplace_back(text.substr(from, at - from));
        from = at + 3;
    }
    // A missing part reads as empty, so a short notice leaves fields blank and does not index past
    // the end.
    auto part = [&](size_t i) { return i < parts.size() ? parts[i] : std::string(); };
    RiskNotice n;
    n.linkCaption = part(1);
    n.linkAddress = part(2);
    n.content = replaceBreaks(part(3), "<br>");
    const std::string names = part(5);
    if (part(4) == "2") {
        n.buttons = 2;
        // "A,B" becomes two captions. Without a comma the whole text goes to the first button and
        // the second is not assigned.
        const size_t comma = names.find(',');
        n.button1 = names.substr(0, comma);
        if (comma != std::string::npos) n.button2 = names.substr(comma + 1);
    } else {
        n.buttons = 1;
        n.button1 = names;
    }
    n.title = part(6);
    return n;
}

// Unlike unitText, this shows hands for a bond whose unit is not Pieces, and shares for everything
// else.
std::string_view confirmationUnit(bool bond, int32_t unit) {
    if (!bond) return ordertable::kUnitShares;
    return unit == Pieces ? ordertable::kUnitPieces : ordertable::kUnitHands;
}

std::string confirmationText(const Confirmation& c) {
    const ordertable::Wording w = c.wording ? *c.wording : ordertable::wording(c.tag, c.security);
    const double p = number(c.price);
    std::string priceWarning;
    if (!c.marketOrder) {
        // An upper limit near zero means none is known and is skipped. A lower limit of 0 needs no
        // such test, since no price of zero or more falls below it.
        if (c.limitUp > 0.001f && p > c.limitUp)
            priceWarning = w.priceAbove;
        else if (p < c.limitDown)
            priceWarning = w.priceBelow;
    }
    const std::string quantityWarning = aboveMaximum(c.quantity, c.maximum) ? std::string(w.quantityAbove) : "";
    const std::string warning = priceWarning.empty() && quantityWarning.empty()
                                    ? std::string()
                                    : format(ordertable::kWarningLine, {priceWarning, quantityWarning});
    const std::string unit(confirmationUnit(c.bond, c.unit));
    // Empty for tags that are not batch orders, but still passed below so that later values stay
    // at their placeholders.
    const std::string perOrder =
        ordertable::isBatch(c.tag) ? format(ordertable::kPerOrderLine, {c.perOrder, unit}) : std::string();
    const std::string op(w.operation);
    if (c.marketOrder)
        return format(ordertable::kConfirmMarket,
                      {op, c.code, c.name, c.orderTypeName, c.quantity, unit, perOrder, c.shareholder, warning});
    return format(ordertable::kConfirmLimit, {op, c.code, c.name, c.price, c.quantity, unit, perOrder, c.shareholder, warning});
}

// Splits 250 by 100 into 100, 100 and 50. A slice size of zero or less returns nothing, as the
// remainder would otherwise never shrink.
std::vector<int64_t> slices(int64_t total, int64_t each) {
    std::vector<int64_t> out;
    if (each <= 0) return out;
    for (int64_t t = total; t > 0; t -= std::min(t, each)) out.push_back(std::min(t, each));
    return out;
}

// Both "%@" and "%i" take the next value in turn. Placeholders without a value vanish, surplus
// values are ignored, and inserted text is not scanned again, so a percent sign in a name does no
// harm.
std::string format(std::string_view fmt, const std::vector<std::string>& values) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] == '%' && i + 1 < fmt.size() && (fmt[i + 1] == '@' || fmt[i + 1] == 'i')) {
            if (next < values.size()) out += values[next];
            ++next;
            ++i;
        } else {
            out += fmt[i];
        }
    }
    return out;
}

}  // namespace orderrules
