#pragma once
// The A-share order form's rules that need no view: order flags, the steppers, the slider, the
// quantity's normal form, the price a quote answer gives, the limit labels, the risk notice's
// parts, the confirmation's text and the slices of a batch. The form (RIvoduWTView) calls them with
// its state; tests call them with tables of cases.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Classes/Trade/Orders/OrderTables.h"

class ClientInfo;
class ParseRecv;

namespace orderrules {

// Quantity units: shares, hands (ten pieces; requests carry ten times the number) and pieces.
enum Unit : int32_t { Shares = 0, Hands = 1, Pieces = 2 };
std::string_view unitText(int32_t unit);

// What the security information answer (62) and the client's security classes say of a code: its
// market, price decimals, whether it is a bond or a repo, a Shanghai pledge code going out or in,
// and the quantity unit. Every order form of the mainland markets reads a code this way.
struct SecurityClass {
    int32_t market = -1;
    int32_t decimals = 2;
    bool bond = false, repo = false, pledgeOut = false, pledgeIn = false;
    int32_t unit = 0;
};
// `answered` is the market of a successful answer, -1 after a failed one; the decimals and bond flag
// of `before` (the form's so far) stay when the code has no known class; `outward` whether a pledge
// code goes out on this form's side.
SecurityClass classify(const ClientInfo* client, const std::string& code, int32_t answered,
                       const SecurityClass& before, bool outward);

// The number a text starts with (blanks skipped, optional sign, digits, one point); 0 for none.
// Only plain decimal notation counts, so "1e9", "inf" or "0x10" read as their leading digits.
double number(std::string_view text);
// Its integer part as 64 bits (cut toward zero), held to the 64-bit range.
int64_t integer(std::string_view text);
// Whether the quantity exceeds the maximum the form shows, for the confirmation's warning. A
// maximum label without a number (its answer not in yet) is no maximum, not a maximum of 0.
bool aboveMaximum(std::string_view quantity, std::string_view maximum);

// The order flag of a limit order (GetBsFlag): for a repo or pledge code 0 on the buy side and 1
// otherwise; else the mode's flag, and the tag itself outside the modes.
int32_t bsFlag(int32_t tag, bool repo);
// The flag of a market order as sent (67 buy side, 68 otherwise) or as the maximum request asks.
int32_t marketBsFlag(int32_t tag);

// The price stepper: one step (0.01 with 2 decimals, else 0.001) up or down from the text; nothing
// when the result would be below -0.0001; else the result, not below 0, with the decimals.
std::optional<std::string> stepPrice(std::string_view text, int32_t decimals, bool up);
// The quantity steppers: ±100 shares, ±10 pieces, ±1 hand; nothing when negative; "" for 0.
std::optional<std::string> stepQuantity(std::string_view text, int32_t unit, bool up);
// The slider at `percent` (0-100) with the maximum text and the current quantity text.
std::string sliderQuantity(float percent, std::string_view maxText, std::string_view quantity, int32_t unit);
// Where the slider stands for a quantity: quantity × 100 / maximum, 0 without a maximum.
float sliderValue(std::string_view quantity, std::string_view maxText);
// The quantity at the end of its editing: "5." becomes "50000"; then the integer, "" below 1.
std::string normalQuantity(std::string_view text);

// The price the quote answer (kind 4) puts into the field, as the answer writes it: the first of
// 930, 910 (mode 0; 910, 930 in every other mode), then 949 whose number is at least 0.01; else 946.
std::string quotePrice(const ParseRecv& answer, int32_t tag);
// A limit label: "%.3f" with 3 decimals, else "%.2f"; "" for a value not above 0.001.
std::string limitText(float price, int32_t decimals);
// A price for the field: "%.2f" with 2 decimals, else "%.3f".
std::string priceText(double price, int32_t decimals);
// The smallest buy price asked about: 0.8 of a step.
double minimumPrice(int32_t decimals);

// The parts of a risk notice (field 149 cut at each "{T}").
struct RiskNotice {
    std::string linkCaption, linkAddress, content;
    int32_t buttons = 1;
    std::string button1, button2;
    std::string title;
};
std::optional<RiskNotice> riskNotice(std::string_view text);
// The four characters backslash, r, backslash, n of a server text as `with`.
std::string replaceBreaks(std::string_view text, std::string_view with);

// What the confirmation shows.
struct Confirmation {
    int32_t tag = 0;
    ordertable::Security security = ordertable::Security::Plain;
    bool marketOrder = false;
    std::string orderTypeName;   // the chosen market order type's name
    std::string code, name, price, quantity, perOrder, maximum, shareholder;
    bool bond = false;
    int32_t unit = Shares;
    float limitUp = 0, limitDown = 0;
    // Another form's wording of the same box (the margin operations); the mode's when unset.
    std::optional<ordertable::Wording> wording;
};
// The unit the confirmation names: "股", or for a bond "张" (pieces) or "手".
std::string_view confirmationUnit(bool bond, int32_t unit);
std::string confirmationText(const Confirmation& c);

// The slices of a batch: `total` in pieces of at most `each`; none when either is not above 0.
std::vector<int64_t> slices(int64_t total, int64_t each);

// `format` with each "%@" and "%i" replaced in turn by the values.
std::string format(std::string_view format, const std::vector<std::string>& values);

}  // namespace orderrules
