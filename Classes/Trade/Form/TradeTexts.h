#pragma once
// The answer texts the trade forms share, chosen by broker (ClientInfo m_nQsbs) as data: the first
// row of a table whose broker matches gives the format, else the form's own. "%@" takes the value.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class ParseRecv;

namespace tradetext {

struct ByBroker {
    int16_t broker;
    const char* format;
};

// The format of `broker` in `table`, else `fallback`.
std::string_view pick(std::span<const ByBroker> table, int16_t broker, std::string_view fallback);
// `format` with each "%@" replaced in turn by the values.
std::string fill(std::string_view format, std::initializer_list<std::string_view> values);

// An accepted request's text: `format` with its contract number (its last "%@"; a format with
// other marks has them filled first, leaving "%@" for the number). A number that came empty (an
// answer garbled near its end still reads as a success) does not leave "合同号是" hanging: the
// text says the request was taken, that its `number` could not be read, and to look in `list`,
// where the request shows.
std::string withContract(std::string_view format, const std::string& contract, std::string_view list = "当日委托",
                         std::string_view number = "合同号");

// An accepted order: field 149 when the server says something, else the contract number (field
// 146) in the broker's words: 16 "您的申请已提交,合同号是%@", any other "委托已提交,合同号是%@".
std::string orderAccepted(int16_t broker, const ParseRecv& answer);
// A refused order, with the server's text: 16 "您的申请处理失败,原因是:\r%@", 40 "委托失败,...",
// any other "委托已提交,证券系统返回的原因:\r%@" ("期货" for a futures session).
std::string orderRefused(int16_t broker, bool futures, const std::string& error);

// The fund and product forms: accepted as field 149, else 16 "您的申请已提交,合同号是%@", 18 the
// two-working-days notice, else the form's `submitted` format; each with field 146.
std::string fundAccepted(int16_t broker, const ParseRecv& answer, std::string_view submitted);
// Refused: 16 "您的申请处理失败,原因是:\r%@", 40 the form's `refused40` format, any other the error's
// kind, number and text, or the text alone when the broker shows weak tips.
std::string fundRefused(int16_t broker, bool weaktip, const ParseRecv& answer, std::string_view refused40);

// A risk question from the server: each backslash-r-backslash-n, then each CR LF, becomes one CR.
std::string riskQuestion(std::string text);

// The amount after a stepper press: `step` added or taken away; nothing when the result would be
// below zero (the field keeps its text); else the larger of it and 0 with `decimals` places.
std::string stepped(const std::string& text, double step, bool plus, int decimals, bool* changed);

}  // namespace tradetext
