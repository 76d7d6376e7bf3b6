/*
 * Computes the values and texts that the Hong Kong order, modify and IPO forms display or check,
 * working from the caller's arguments and keeping no state of its own. Rows read by parseStepTable
 * feed unitPrice, which both the step caption and the southbound price stepper rely on. Numbers
 * arrive as field text and go back as text. From the steppers and the slider an empty optional
 * means there is no new value, while an empty string stands for a quantity of zero.
 * confirmationText only adds warnings to its text, whereas checkModify refuses.
 */
#include "Classes/Trade/HongKong/HkRules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Classes/Model/GlobalVar.h"
#include "Classes/Trade/Orders/OrderRules.h"

namespace hkrules {
namespace {

// Decimals are clamped because a negative precision would make printf fall back to six places.
std::string fixed(double value, int32_t decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", std::clamp(decimals, 0, 6), value);
    return buf;
}

}  // namespace

std::string trimmed(std::string_view text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    // Blank text must leave here: substr throws when its start is npos.
    if (first == std::string_view::npos) return {};
    return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

std::string paddedCode(std::string_view code) {
    if (code.empty() || code.size() > 4) return std::string(code);
    char padded[16];
    std::snprintf(padded, sizeof padded, "%05lld", static_cast<long long>(orderrules::integer(code)));
    return padded;
}

const hktable::ModeRow* modeOf(int32_t funcId) {
    for (const auto& m : hktable::kModes)
        if (m.funcId == funcId) return &m;
    return nullptr;
}

// Southbound odd-lot must be tested before plain southbound, which would otherwise match it too. A
// configured "01234" gives AL, LIMIT, AO, ELO, SLO with selection 3, the place of ELO. Without a 3
// the selection stays 0, and without any digit from 0 to 4 the list is empty, so check it before
// indexing. A repeated digit other than 2 is listed again.
OrderTypes orderTypes(const Mode& mode, std::string_view configured) {
    using namespace hktable;
    if (mode.bg || mode.hgt) return {{kLimit}, 0};
    if (mode.ggt && mode.ggtsg) return {{kLimit}, 0};
    if (mode.ggt) return {{kSouthboundTypes.begin(), kSouthboundTypes.end()}, 0};
    if (configured.empty()) return {{kPlainTypes.begin(), kPlainTypes.end()}, kPlainDefault};
    const std::string_view digits = configured.substr(0, 5);
    OrderTypes out;
    if (digits.find('2') != std::string_view::npos) out.list.push_back(kAuctionLimit);
    for (char c : digits)
        if (c >= '0' && c <= '4' && c != '2') out.list.push_back(kByDigit[size_t(c - '0')]);
    for (size_t i = 0; i < out.list.size(); ++i)
        if (out.list[i].code == kEnhancedLimit.code) {
            out.selection = int32_t(i);
            break;
        }
    return out;
}

bool attributeApplies(const Mode& mode, int32_t orderType) { return mode.ggt && !mode.ggtsg && orderType == 1; }

// A row needs three commas, the last one just before the "@": "0.01,0.25,0.001,@" is kept,
// "0.01,0.25,0.001@" is dropped.
std::vector<StepRow> parseStepTable(std::string_view text) {
    std::vector<StepRow> rows;
    size_t at = 0;
    while (rows.size() < kMaxStepRows) {
        const size_t end = text.find('@', at);
        if (end == std::string_view::npos) break;
        std::string_view row = text.substr(at, end - at);
        // Moving on before the row is parsed lets a malformed row be skipped without ending the
        // loop or losing the rows after it.
        at = end + 1;
        double values[3];
        bool whole = true;
        for (double& v : values) {
            const size_t comma = row.find(',');
            if (comma == std::string_view::npos) {
                whole = false;
                break;
            }
            v = orderrules::number(row.substr(0, comma));
            row.remove_prefix(comma + 1);
        }
        if (whole) rows.push_back({values[0], values[1], values[2]});
    }
    return rows;
}

// The upper bound belongs to the row: with 0.01 to 0.25 by 0.001 and 0.25 to 0.5 by 0.005, a price
// of 0.25 steps by 0.001. Prices outside the table take the step of the nearest end, which relies
// on rows in rising order; a price in a gap between rows gets 0.001.
double unitPrice(const std::vector<StepRow>& table, double price) {
    if (table.empty()) return 0.001;
    for (const StepRow& r : table)
        if (r.lower < price && r.upper >= price) return r.step;
    if (price <= table.front().lower) return table.front().step;
    if (price > table.back().upper) return table.back().step;
    return 0.001;
}

std::string stepLabel(const std::vector<StepRow>& table, std::string_view priceText, int32_t decimals) {
    if (priceText.empty()) return std::string(hktable::kStepLabel);
    return std::string(hktable::kStepLabel) + fixed(unitPrice(table, orderrules::number(priceText)), decimals);
}

std::optional<std::string> stepPrice(const Mode& mode, const std::vector<StepRow>& table, std::string_view text,
                                     int32_t decimals, bool up) {
    const double price = orderrules::number(text);
    double next;
    if (mode.bg || mode.hgt)
        next = price + (up ? 0.01 : -0.01);
    else if (mode.ggt)
        next = price + (up ? 1 : -1) * unitPrice(table, price);
    else
        next = GlobalVar::GetGGNextPrice(float(price), up ? -1 : 1);
    // The tolerance absorbs floating-point noise, so stepping down to zero still works; the clamp
    // then keeps a minus sign out of the text.
    if (next < -0.0001) return std::nullopt;
    return fixed(std::max(0.0, next), decimals);
}

std::optional<std::string> spreadStep(std::string_view text, bool up) {
    // The spread-table call takes -1 for the next price up and 1 for the next one down.
    const double next = GlobalVar::GetGGNextPrice(float(orderrules::number(text)), up ? -1 : 1);
    if (next < -0.0001) return std::nullopt;
    return fixed(std::max(0.0, next), 3);
}

// The remainder is cut before the step: with a lot of 500, 1250 goes up to 1500 and down to 500.
std::optional<std::string> stepLot(std::string_view text, int64_t lot, bool up) {
    if (lot <= 0) lot = 1000;
    const int64_t q = orderrules::integer(text) / lot * lot + (up ? lot : -lot);
    if (q < 0) return std::nullopt;
    return q == 0 ? std::string() : std::to_string(q);
}

// At 100 percent the maximum is taken as it stands, odd shares included, unless wholeLotSell cuts
// it to whole lots (of 100 while the lot is unknown). This branch comes before the lot check, so a
// full slide works without a lot.
std::optional<std::string> sliderQuantity(float percent, std::string_view maxText, std::string_view quantity, int64_t lot,
                                          bool wholeLotSell) {
    const int64_t most = orderrules::integer(maxText);
    if (percent >= 100) {
        if (most < 1) return std::string();
        if (!wholeLotSell) return std::string(maxText);
        const int64_t unit = lot < 1 ? 100 : lot;
        return std::to_string(most / unit * unit);
    }
    if (lot <= 0) return std::nullopt;
    const int64_t target = int64_t(double(most) * percent / 100);
    const int64_t current = orderrules::integer(quantity);
    // With a maximum of 10000, 50 percent, a lot of 400 and 1000 entered, this is 800 + 4000 =
    // 4800. Division truncates toward zero, so a move of less than one lot changes nothing beyond
    // cutting the quantity to whole lots.
    const int64_t q = current / lot * lot + (target - current) / lot * lot;
    return q < 1 ? std::string() : std::to_string(q);
}

// Testing the lot first avoids a modulo by zero. A quantity of 0 passes, so callers check for it
// separately.
bool wholeLots(int64_t quantity, int64_t lot) { return lot > 0 && quantity % lot == 0; }

// For 100000 in market 2 a buy gives 3 + 5 + 250 + 2 = 260, and a sell adds 100. Amounts near zero
// return early, otherwise the minimum charges would apply to them.
double fee(int32_t market, int32_t bsFlag, double a) {
    if (a < 0.00001) return 0;
    const bool sell = bsFlag == 1 || bsFlag == 68;
    switch (market) {
    case 0: return 0.000341 * a + 0.0005 * a + std::max(0.003 * a, 200.0) + std::ceil(0.001 * a);
    case 1: return 0.0003 * a + 0.0005 * a + std::max(0.003 * a, 30.0) + (sell ? 0.001 * a : 0);
    case 2:
        return 0.00003 * a + 0.00005 * a + std::max(0.0025 * a, 100.0) + (sell ? 0.001 * a : 0) +
               std::min(std::max(0.00002 * a, 2.0), 100.0);
    default: return 0;
    }
}

std::string confirmationText(const Confirmation& c) {
    using namespace hktable;
    using orderrules::format;
    std::string warning;
    if (c.mode.bg || c.mode.hgt || c.mode.ggt) {
        const double price = orderrules::number(c.price);
        std::string_view limitPart, maxPart;
        // A limit not yet known (0) warns about nothing.
        if (!c.marketOrder && !c.mode.ggt) {
            if (c.limitUp > 0.001 && price > c.limitUp) limitPart = c.buy ? kBuyAboveLimit : kSellAboveLimit;
            else if (c.limitDown > 0.001 && price < c.limitDown) limitPart = c.buy ? kBuyBelowLimit : kSellBelowLimit;
        }
        // Unlike the price limits, the maximum is also checked for southbound and market orders;
        // plain Hong Kong orders get neither warning.
        if (orderrules::aboveMaximum(c.quantity, c.maximum)) maxPart = c.buy ? kBuyAboveMax : kSellAboveMax;
        if (!limitPart.empty() || !maxPart.empty()) warning = format(kWarning, {std::string(limitPart), std::string(maxPart)});
    }
    const bool attribute = !c.attribute.empty();
    // The arguments follow the order of kConfirm's twelve placeholders; change both together.
    return format(kConfirm, {c.buy ? "买入" : "卖出", c.mode.ggt ? format(kAccountLine, {c.account}) : std::string(), c.code,
                             c.name, c.orderType, attribute ? "\r" : "", attribute ? c.attribute : "", c.price, c.quantity,
                             std::string(kUnitShares), warning, c.margin ? std::string(kMarginNotice) : std::string()});
}

// The unchanged test precedes the lot test, so an untouched odd quantity is reported as unchanged.
// Prices are compared as text: "5.10" against "5.1" counts as a change. While the lot is 0, every
// changed order is refused.
std::optional<ModifyRefusal> checkModify(std::string_view newPrice, std::string_view newQuantity, std::string_view oldPrice,
                                         int64_t oldQuantity, int64_t lot) {
    using namespace hktable;
    if (newPrice.empty() || orderrules::number(newPrice) < 0.001) return ModifyRefusal{kNoModifyPrice, ModifyField::Price};
    const int64_t q = orderrules::integer(newQuantity);
    if (newQuantity.empty() || q <= 0) return ModifyRefusal{kNoModifyQuantity, ModifyField::Quantity};
    if (newPrice == oldPrice && q == oldQuantity) return ModifyRefusal{kUnchanged, ModifyField::Price};
    if (!wholeLots(q, lot)) return ModifyRefusal{kNotALot, ModifyField::Quantity};
    return std::nullopt;
}

// ---- IPO application ----

namespace {
// The copy supplies the terminating null that strtod needs and a string_view may lack.
double decimal(std::string_view text) { return std::strtod(std::string(text).c_str(), nullptr); }
std::string twoPlaces(double value) {
    char out[64];
    std::snprintf(out, sizeof out, "%.2f", value);
    return out;
}
}  // namespace

// Quantities and amounts pair by index, and the surplus of the longer list is ignored. The
// comparison is strict: with funds of 10000 and a fee of 100, an amount of 9900 fails for cash but
// passes for financing (990 + 100). Taking the maximum means the offers need no particular order.
IpoLimits ipoLimits(const std::vector<std::string>& quantities, const std::vector<std::string>& amounts,
                    std::string_view cashFee, std::string_view funds) {
    IpoLimits limits;
    const double fee = decimal(cashFee), available = decimal(funds);
    for (size_t i = 0; i < quantities.size() && i < amounts.size(); ++i) {
        const int64_t quantity = std::strtoll(quantities[i].c_str(), nullptr, 10);
        const double amount = decimal(amounts[i]);
        if (amount + fee < available) limits.cash = std::max(limits.cash, quantity);
        if (amount * 0.1 + fee < available) limits.financing = std::max(limits.financing, quantity);
    }
    return limits;
}

std::string ipoFinancing(std::string_view amount, double ratio) { return twoPlaces(decimal(amount) * ratio / 100); }

// An amount of 50000 with a fee of 100 and 45000 financed gives "5100.00".
std::string ipoPayable(std::string_view amount, std::string_view fee, std::string_view financing) {
    return twoPlaces(decimal(amount) + decimal(fee) - decimal(financing));
}

}  // namespace hkrules
