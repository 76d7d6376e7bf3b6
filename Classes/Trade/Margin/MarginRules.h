#pragma once
// The margin order form's rules that need no view: titles, sides and order flags of the
// operations, the rows an operation shows at a broker, the rate's text, the repayment amount's
// slider, the eligible list's row texts and the confirmation's text. The form (RIvoduRZRQWTView)
// calls them with its state; tests call them with tables of cases.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Classes/Trade/Margin/MarginTables.h"
#include "Classes/Trade/Orders/OrderTables.h"

class ParseRecv;

namespace marginrules {

const margintable::Operation* operation(int32_t tag);
bool isMargin(int32_t tag);
// The title bar's text: the operation's title, "卖出" for 1, "买入" otherwise.
std::string title(int32_t tag);
// The buy side: every tag but 1, short sell and sell to repay.
bool buySide(int32_t tag);
// The operation trades under the credit shareholder code.
bool usesCredit(int32_t tag);
// The order flag: the operation's; 0 or 1 for the plain tags (67 or 68 as a market order); 0 else.
int32_t bsFlag(int32_t tag, bool marketOrder);
// The flag of the lookups: the operation's, 69 for any other tag.
int32_t queryFlag(int32_t tag);
// Cash repayment shows the withdrawable amount (every broker but 50, 111 and 114).
bool XjhkHasKqje(int32_t broker);

struct RowLine {
    margintable::Row row;
    std::string_view caption;
};
// The rows of an operation at a broker, with the button row when `buttons`.
std::vector<RowLine> rows(int32_t tag, int32_t broker, bool buttons);
bool hasRow(int32_t tag, int32_t broker, margintable::Row row);
// The plain modes' captions of a repo or pledge code; nothing for a plain security or a margin tag.
std::optional<margintable::PlainCaptions> plainCaptions(int32_t tag, bool repo, bool pledge);

// The rate a broker shows for a field value ("%.2f%%  /年" of the value × 100 at broker 32, else "").
std::string rateText(std::string_view value, int32_t broker);
// Stock repayment at brokers that tell the repayable quantity with the name: no maximum query.
bool repayableWithName(int32_t tag, int32_t broker);

// The repayment amount at `percent` of the maximum: the maximum's text at 100 (when at least 1),
// else "%.2f" of the share; "" when not above 0.
std::string amountAt(float percent, std::string_view maxText);
// Where the slider stands for an amount: amount × 100 / maximum, 0 without a maximum.
float amountSliderValue(std::string_view amount, std::string_view maxText);

// One row of an eligible list, by the fields its answer holds.
struct ListRow {
    std::string code, name;
    std::optional<std::string> rate, shortQuantity, endDate, sellable, debt, interest, contractType, contract,
        openDate;
};
// The rows of a list answer for an operation at a broker (columns by field id).
std::vector<ListRow> listRows(const ParseRecv& answer, int32_t tag, int32_t broker);
// The picker's text of a row.
std::string listText(const ListRow& row, int32_t tag);
// The contract box's text of a cash repayment's contract row.
std::string contractText(const ListRow& row);

// The confirmation's wording for a tag and security.
ordertable::Wording wording(int32_t tag, ordertable::Security security);

}  // namespace marginrules
