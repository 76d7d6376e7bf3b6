#pragma once
// The rules of the bank transfer form (ETBankTrasferView) that do not need a view: which password
// rows an operation's rule asks for, the form's rows in order, the direction texts, the amount
// check and the confirmation and answer texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Classes/Net/TradeLink/TradeRequest.h"

class Yhxxmx;

namespace banktransfer {

// Operations (the form's tag).
constexpr int32_t kIn = 10, kOut = 11, kBalance = 13;
// The list the transfers show in (the menu's name for it).
constexpr const char* kTransferList = "转账查询";

// The password rows a rule value asks for: 0 none, 1 funds, 2 bank, any other both.
struct Passwords {
    bool bank = false, funds = false;
};
Passwords passwordRows(int32_t rule);
// The bank row's rule for the operation: nzrmmflag (10), nzcmmflag (11), nyemmflag (13), else 0.
int32_t ruleOf(const Yhxxmx& bank, int32_t tag);

enum class Row { Direction, Bank, BankPassword, FundsPassword, Currency, Balance, MaxTransferable, AmountOut, AmountIn, Buttons };
// The row's caption (each ends in one space); "" for the button row.
const char* caption(Row row);

struct Form {
    bool hasBank = false;     // a bank row is chosen (or the list's first is taken)
    bool selzzfx = false;     // the direction row is offered
    int32_t tag = kIn;
    Passwords passwords;      // of the chosen bank row for `tag`
    bool selbz = false;       // the currency row is offered
    bool haszdkz = false;     // the maximum-transferable row is offered for tag 11
    bool buttons = false;     // the button row is shown
};
std::vector<Row> rows(const Form& form);

// "银行转证券(转入)" / "证券转银行(转出)", or the futures pair.
std::string directionText(bool futures, int32_t tag);

// The typed amount when it can be sent: digits with at most three decimals, above zero. "0",
// "0.00", an empty text or anything else gives nothing ("请输入转账金额").
std::optional<Thousandths> amount(std::string_view text);

// The confirmation box's text for tags 10 and 11.
std::string confirmation(bool futures, int32_t tag, const std::string& bankName, const std::string& amount,
                         const std::string& currencyWord);

// The box after an accepted transfer: with a serial number (field 1106) by broker, else field 149,
// else that it was taken and to look in 转账查询.
std::string acceptedText(int16_t broker, const std::string& serial, const std::string& message);
// The box after a refused transfer with a tip: broker 40's and the futures wording say it failed;
// the others keep the broker's "submitted" wording.
std::string refusedText(int16_t broker, bool futures, const std::string& reason);

}  // namespace banktransfer
