/*
 * Turns the state of a bank transfer into the rows and texts of its form, with plain functions
 * that share no state. The rule value ruleOf reads from the bank goes through passwordRows into
 * Form::passwords, and rows then gives the rows in display order. The wording functions choose by
 * operation, market and broker.
 */
#include "Classes/Trade/Form/BankTransferRules.h"

#include "Classes/Model/BankInfo.h"
#include "Classes/Trade/Form/TradeTexts.h"

namespace banktransfer {

Passwords passwordRows(int32_t rule) {
    switch (rule) {
    case 0: return {false, false};
    case 1: return {false, true};
    case 2: return {true, false};
    // An unknown rule value asks for both passwords, so the form shows a row too many rather than
    // lacking one.
    default: return {true, true};
    }
}

int32_t ruleOf(const Yhxxmx& bank, int32_t tag) {
    switch (tag) {
    case kIn: return bank.nzrmmflag;
    case kOut: return bank.nzcmmflag;
    case kBalance: return bank.nyemmflag;
    default: return 0;
    }
}

const char* caption(Row row) {
    switch (row) {
    case Row::Direction: return "转账方向 ";
    case Row::Bank: return "选择银行 ";
    case Row::BankPassword: return "银行密码 ";
    case Row::FundsPassword: return "资金密码 ";
    case Row::Currency: return "选择币种 ";
    case Row::Balance: return "银行余额 ";
    case Row::MaxTransferable: return "最大可转 ";
    case Row::AmountOut: return "转出金额 ";
    case Row::AmountIn: return "转入金额 ";
    case Row::Buttons: return "";
    }
    return "";
}

std::vector<Row> rows(const Form& f) {
    std::vector<Row> out;
    const bool transfer = f.tag == kIn || f.tag == kOut;
    if (f.selzzfx && transfer) out.push_back(Row::Direction);
    out.push_back(Row::Bank);
    // Without a bank the list ends here, after one or two rows, even when buttons is set. With a
    // bank, kOut, the funds password, haszdkz and buttons set and the rest off, it is Bank,
    // FundsPassword, MaxTransferable, AmountOut, Buttons.
    if (!f.hasBank) return out;
    if (f.passwords.bank) out.push_back(Row::BankPassword);
    if (f.passwords.funds) out.push_back(Row::FundsPassword);
    if (f.selbz) out.push_back(Row::Currency);
    if (f.tag == kBalance) out.push_back(Row::Balance);
    if (f.tag == kOut && f.haszdkz) out.push_back(Row::MaxTransferable);
    if (f.tag == kOut) out.push_back(Row::AmountOut);
    if (f.tag == kIn) out.push_back(Row::AmountIn);
    if (f.buttons) out.push_back(Row::Buttons);
    return out;
}

std::string directionText(bool futures, int32_t tag) {
    if (futures) return tag == kOut ? "期货转银行(转出)" : "银行转期货(转入)";
    return tag == kOut ? "证券转银行(转出)" : "银行转证券(转入)";
}

std::optional<Thousandths> amount(std::string_view text) {
    auto value = Thousandths::parse(text);
    // "0.00" may parse but is still refused, so callers have one failure to test for.
    if (!value || value->value <= 0) return std::nullopt;
    return value;
}

std::string confirmation(bool futures, int32_t tag, const std::string& bankName, const std::string& amount,
                         const std::string& currencyWord) {
    const bool out = tag == kOut;
    return std::string("请确认以下信息:\r\r操作类别: ") + directionText(futures, tag) + "\r银        行: " + bankName +
           (out ? "\r转出金额: " : "\r转入金额: ") + amount + currencyWord + "\r\r\r\r\r\r\r\r\r\r\r\r";
}

std::string acceptedText(int16_t broker, const std::string& serial, const std::string& message) {
    // The broker's message counts only when there is no serial; with both, the serial's text wins.
    if (serial.empty() && !message.empty()) return message;
    // Neither a serial nor a text (an answer garbled near its end): taken, and where it shows.
    return tradetext::withContract(broker == 28 ? "银行流水号%@,请在转账查询中查看转账结果"
                                                : "转账请求已提交,请在转账查询中查看转账结果!流水号:%@",
                                   serial, kTransferList, "流水号");
}

std::string refusedText(int16_t broker, bool futures, const std::string& reason) {
    if (broker == 40) return "转账请求失败,证券系统返回的原因:\r" + reason;
    if (futures) return "转账请求失败,期货系统返回的原因:\r" + reason;
    return "转账请求已提交,证券系统返回的原因:\r" + reason;
}

}  // namespace banktransfer
