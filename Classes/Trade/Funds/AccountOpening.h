#pragma once
// The rules of the fund and product account opening that need no view: reading the client's
// contact record (its columns by number, code columns as indexes into the form's lists), the two
// lists of the account-opening request (kind 53), the mobile-number verification gate and the
// answer texts.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Trade/Funds/FundTables.h"

namespace accountopening {

// The contact record's columns.
enum Column : int {
    Name = 0, Address = 1, Phone = 2, Mail = 3, OpeningFlag = 4, IdNumber = 5, Mobile = 6, HomePhone = 7,
    WorkPhone = 8, Fax = 9, Education = 10, Income = 11, Vocation = 12, Statement = 13, Sex = 14, Postal = 15,
    IdType = 18,
};

// A text column; "" when the record is shorter.
std::string text(const GridItems& record, int column);
// The postal code: "0" reads as none.
std::string postal(const GridItems& record);
// A code column as an index into `list` (less `offset`): nothing when the column is absent or the
// value is not a row of the list.
std::optional<int32_t> index(const GridItems& record, int column, std::span<const fundtable::Choice> list,
                             int32_t offset = 0);

// The slots of the form's lists (0 sex, 1 ID type, 3 education, 4 vocation, 5 statement, 8 opening
// flag); -1 for no valid choice.
using Slots = std::array<int32_t, 10>;

// What the account list of the request carries, in order.
struct Entries {
    std::string company, name, address, phone, mail, openingFlagText, idNumber, mobile, homePhone, workPhone, fax,
        income, postal, fundAccount;
    bool fundAccountShown = false;
    // The chosen shareholder account: its market type and code; none without one.
    std::optional<int32_t> shareholderType;
    std::string shareholderCode;
};
// The 16 strings of the account list.
std::vector<std::string> accountList(const Entries& e);
// The 10 strings of the choice list; `sexOffset` is added to the sex slot.
std::vector<std::string> choiceList(const Slots& slots, int32_t sexOffset);

// Whether the typed mobile number must pass the text-message check before the request goes.
bool needsVerification(const std::string& mobile, bool brokerDemands, const std::string& numberOnRecord,
                       int32_t unverifiedMark);

// Where an opening shows: the mode's account list (an opening is no order, 当日委托 never lists it).
std::string shownIn(bool product);
// The accepted request's box (broker 20 without an entrust number, 73, others); an entrust number
// that could not be read says so and names the account list.
std::string acceptedText(int16_t broker, bool product, const std::string& entrust);
// A refused request with a tip: 16's words, the server's text alone with weak tips, else kind,
// number and text.
std::string refusedText(int16_t broker, bool weaktip, const ParseRecv& answer);

}  // namespace accountopening
