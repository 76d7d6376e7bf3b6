#pragma once
// Amounts and shares of the fund forms as exact decimals: a typed or answered figure is read into
// whole thousandths, compared and stepped there, and written back with the form's decimals, so
// "0.1 + 0.2" never becomes "0.30000001" and a balance is never rounded on its way to a check.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fundamount {

// The leading number of a text as thousandths, the way the forms read a figure they compare: an
// optional sign, digits, and decimals cut after the third; 0 for a text that does not begin with a
// number (an empty label reads as 0). Figures beyond 15 integer digits read as 0 too.
int64_t read(std::string_view text);

// A typed amount that is a whole figure (digits with at most three decimals, no sign), or nothing.
std::optional<int64_t> typed(std::string_view text);

// `thousandths` written with `decimals` places (0 to 3), rounded half away from zero.
std::string format(int64_t thousandths, int decimals);

// The stepper: `step` (whole units) added to or taken from the field's figure. Nothing when the
// result would be below zero by a thousandth or more (the field keeps its text); else the result,
// at least 0, with `decimals` places.
std::optional<std::string> stepped(std::string_view text, int64_t step, bool plus, int decimals);

}  // namespace fundamount
