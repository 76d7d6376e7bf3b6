#pragma once
// The futures order form's rules that need no view: contract texts and how a typed code finds one,
// the contracts of a variety, the price grid, the quantity's request range and the confirmation.
// The form (RIvoduWTViewQH) calls them with its state; tests call them with tables of cases.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace futuresrules {

// The parts of a contract text ("code－name") before and after the full-width hyphen; a text
// without one is all code and no name.
std::string codePart(std::string_view text);
std::string namePart(std::string_view text);
bool hasHyphen(std::string_view text);

// Two codes equal ignoring ASCII case, each run of digits compared by its value ("if02612" equals
// "IF2612").
bool sameCode(std::string_view a, std::string_view b);
// The contract text a typed code names: for 5 characters the first text whose hyphen stands right
// after 5 characters equal to the code ignoring case; for 6 the first whose code part is the same
// code (sameCode). Nothing for other lengths or no match.
std::optional<size_t> contractFor(std::string_view code, const std::vector<std::string>& texts);

// The contracts of a variety: every text longer than the variety code plus one character that
// starts with the code (ignoring case) followed by a digit. Fewer than two texts in all give none.
std::vector<std::string> varietyContracts(std::string_view variety, const std::vector<std::string>& texts);

// The price grid: false when the price (at least 0.01) is not a whole number of steps at
// `decimals` places. The price is read as the decimal it is written as and the step rounded to the
// nearest unit of those places, so a price on the grid passes whatever the binary step holds.
bool onPriceGrid(std::string_view price, float step, int32_t decimals);

// The largest quantity an order request carries (its number is 32 bits).
inline constexpr int64_t kMaxOrderQuantity = 2147483647;

// "%.Nf" of a value.
std::string fixed(double value, int32_t decimals);

}  // namespace futuresrules
