#pragma once
// The Hong Kong order forms' rules that need no view: the mode of a menu function, the order-type
// list of a mode, the southbound price-step table and its steps, the spread-table and lot steppers,
// the slider's quantity, the fee estimate of the margin step, the confirmation's text and the
// modify form's checks. The forms call them with their state; tests call them with tables of cases.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Classes/Trade/HongKong/HkTables.h"

namespace hkrules {

// The text without the blanks, tabs and line ends around it.
std::string trimmed(std::string_view text);
// A short Hong Kong code (1 to 4 characters) as the five digits it stands for ("700" → "00700");
// any other text unchanged.
std::string paddedCode(std::string_view code);

// The mode flags the host sets before showing the order form.
struct Mode {
    bool bg = false, hgt = false, ggt = false, ggtsg = false;
};
// The mode row of a menu function; nothing for a function that does not open the order form.
const hktable::ModeRow* modeOf(int32_t funcId);

// The order types of a mode and the one chosen first. `configured` is the broker's order-type
// string (gg_wtfs): only its first five digits count.
struct OrderTypes {
    std::vector<hktable::OrderType> list;
    int32_t selection = 0;
};
OrderTypes orderTypes(const Mode& mode, std::string_view configured);
// The trade attribute of a southbound order applies: southbound, not odd-lot, second order type.
bool attributeApplies(const Mode& mode, int32_t orderType);

// One row of the southbound price-step table: prices above `lower` and up to `upper` step by `step`.
struct StepRow {
    double lower = 0, upper = 0, step = 0;
};
// Field 1227: rows "lower,upper,step,@"; text after the last "@" and rows short of a comma are
// dropped; at most 100 rows.
inline constexpr size_t kMaxStepRows = 100;
std::vector<StepRow> parseStepTable(std::string_view text);
// The step at `price` (0.001 without a table).
double unitPrice(const std::vector<StepRow>& table, double price);
// "最小价差 %.Nf" of the step at a price; the bare caption without a price.
std::string stepLabel(const std::vector<StepRow>& table, std::string_view priceText, int32_t decimals);

// The price stepper: B shares and northbound ±0.01, southbound ± the table's step, plain Hong Kong
// the next price on the spread table. Nothing when the result is below -0.0001; else the result,
// not below 0, with `decimals` places.
std::optional<std::string> stepPrice(const Mode& mode, const std::vector<StepRow>& table, std::string_view text,
                                     int32_t decimals, bool up);
// The next price on the Hong Kong spread table, "%.3f" (the modify form's stepper).
std::optional<std::string> spreadStep(std::string_view text, bool up);
// The lot stepper: the quantity cut to whole lots (1000 while the lot is 0), one lot more or less;
// nothing when negative; "" for 0.
std::optional<std::string> stepLot(std::string_view text, int64_t lot, bool up);
// The slider at `percent` (0-100): the quantity it gives, or nothing (the lot is not known yet).
std::optional<std::string> sliderQuantity(float percent, std::string_view maxText, std::string_view quantity, int64_t lot,
                                          bool wholeLotSell);
// Whether the quantity is a whole number of lots (never while the lot is 0).
bool wholeLots(int64_t quantity, int64_t lot);

// The fee estimate of an order of `amount` in `market` (0 Shenzhen, 1 Shanghai, 2 Hong Kong);
// the sell flags are 1 and 68.
double fee(int32_t market, int32_t bsFlag, double amount);

// What the confirmation shows.
struct Confirmation {
    bool buy = true;
    Mode mode;
    bool marketOrder = false;
    bool margin = false;   // a margin account buying outside the connect modes
    // `attribute` only when the southbound trade attribute applies (attributeApplies).
    std::string account, code, name, orderType, attribute, price, quantity, maximum;
    double limitUp = 0, limitDown = 0;
};
std::string confirmationText(const Confirmation& c);

// The modify form's checks, in order; the failing message, nothing when the modify may go.
enum class ModifyField { Price, Quantity };
struct ModifyRefusal {
    std::string_view message;
    ModifyField focus;
};
std::optional<ModifyRefusal> checkModify(std::string_view newPrice, std::string_view newQuantity,
                                         std::string_view oldPrice, int64_t oldQuantity, int64_t lot);

// ---- IPO application ----
// The largest offered quantity whose amount plus the cash fee stays below the available funds:
// paid in full (cash) and with a tenth of it paid (financing). 0 when none does.
struct IpoLimits {
    int64_t cash = 0, financing = 0;
};
IpoLimits ipoLimits(const std::vector<std::string>& quantities, const std::vector<std::string>& amounts,
                    std::string_view cashFee, std::string_view funds);
// The part of `amount` the broker lends at `ratio` percent, and what the applicant pays ("%.2f"
// each; an empty text counts as 0).
std::string ipoFinancing(std::string_view amount, double ratio);
std::string ipoPayable(std::string_view amount, std::string_view fee, std::string_view financing);

}  // namespace hkrules
