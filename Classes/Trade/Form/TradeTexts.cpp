/*
 * Builds the messages the trade forms show after a request. The accepted and refused functions
 * choose a format, through pick or by testing the broker, then pass it to fill, or to withContract
 * when a contract number belongs in it. For accepted requests, text in field 149 wins over these
 * formats. riskQuestion and stepped stand apart and only rework the text they are given.
 */
#include "Classes/Trade/Form/TradeTexts.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "Classes/Net/TradeLink/ParseRecv.h"

namespace tradetext {

namespace {

constexpr const char* kAcceptedZx = "您的申请已提交,合同号是%@";
constexpr const char* kRefusedZx = "您的申请处理失败,原因是:\r%@";

constexpr std::array<ByBroker, 1> kOrderAccepted{{{16, kAcceptedZx}}};
constexpr std::array<ByBroker, 2> kOrderRefused{{{16, kRefusedZx}, {40, "委托失败,证券系统返回的原因:\r%@"}}};
constexpr std::array<ByBroker, 2> kFundAccepted{
    {{16, kAcceptedZx}, {18, "本次委托已受理,请两个工作日后（QD基金三个工作日）查询基金公司确认情况!"}}};

// Builds the result anew rather than replacing in place: GCC's optimiser misreads an in-place
// replace that shortens the text as an overlapping copy (-Wrestrict).
void replaceAll(std::string& s, std::string_view from, std::string_view to) {
    // An empty pattern would match at each position without moving at forward, so the loop would
    // not end.
    if (from.empty()) return;
    std::string out;
    size_t at = 0;
    for (size_t hit = s.find(from); hit != std::string::npos; hit = s.find(from, at)) {
        out.append(s, at, hit - at).append(to);
        at = hit + from.size();
    }
    if (at == 0) return;
    out.append(s, at, std::string::npos);
    s = std::move(out);
}

}  // namespace

std::string_view pick(std::span<const ByBroker> table, int16_t broker, std::string_view fallback) {
    for (const ByBroker& row : table)
        if (row.broker == broker) return row.format;
    return fallback;
}

std::string fill(std::string_view format, std::initializer_list<std::string_view> values) {
    std::string out;
    auto value = values.begin();
    size_t at = 0;
    for (size_t mark = format.find("%@"); mark != std::string_view::npos; mark = format.find("%@", at)) {
        out.append(format.substr(at, mark - at));
        // A mark with no value left is dropped and spare values are ignored. A "%@" inside a value
        // stays as text, because only the format is searched.
        if (value != values.end()) out.append(*value++);
        at = mark + 2;
    }
    out.append(format.substr(at));
    return out;
}

std::string withContract(std::string_view format, const std::string& contract, std::string_view list,
                         std::string_view number) {
    // A format without a mark, such as broker 18's notice in kFundAccepted, needs no number and
    // goes out unchanged even when contract is empty.
    if (contract.empty() && format.find("%@") != std::string_view::npos)
        return fill("委托已提交,但未能读出%@,请在%@中查看.", {number, list});
    return fill(format, {contract});
}

std::string orderAccepted(int16_t broker, const ParseRecv& answer) {
    const std::string said = answer.getFieldData(0, 149);
    if (!said.empty()) return said;
    return withContract(pick(kOrderAccepted, broker, "委托已提交,合同号是%@"), answer.getFieldData(0, 146));
}

std::string orderRefused(int16_t broker, bool futures, const std::string& error) {
    const char* others = futures ? "委托已提交,期货系统返回的原因:\r%@" : "委托已提交,证券系统返回的原因:\r%@";
    return fill(pick(kOrderRefused, broker, others), {error});
}

std::string fundAccepted(int16_t broker, const ParseRecv& answer, std::string_view submitted) {
    const std::string said = answer.getFieldData(0, 149);
    if (!said.empty()) return said;
    return withContract(pick(kFundAccepted, broker, submitted), answer.getFieldData(0, 146));
}

std::string fundRefused(int16_t broker, bool weaktip, const ParseRecv& answer, std::string_view refused40) {
    // Brokers 16 and 40 keep their own wording even when weaktip is set.
    if (broker == 16) return fill(kRefusedZx, {answer.psErrorData});
    if (broker == 40) return fill(refused40, {answer.psErrorData});
    if (weaktip) return answer.psErrorData;
    return fill("错误种类:%@ 错误代码:%@ 错误信息:%@", {answer.psErrorSign, answer.psErrorNum, answer.psErrorData});
}

std::string riskQuestion(std::string text) {
    // The escaped form goes first: if a real LF follows it, the result is CR LF, which the second
    // pass folds into one CR.
    replaceAll(text, "\\r\\n", "\r");
    replaceAll(text, "\r\n", "\r");
    return text;
}

std::string stepped(const std::string& text, double step, bool plus, int decimals, bool* changed) {
    const double value = std::strtod(text.c_str(), nullptr) + (plus ? step : -step);
    if (changed) *changed = false;
    // Empty text counts as 0, so a minus press with step 1 gives -1: the text comes back and
    // changed is false. Results from -0.001 to 0 pass and are written as zero.
    if (value < -0.001) return text;
    if (changed) *changed = true;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value > 0 ? value : 0.0);
    return buf;
}

}  // namespace tradetext
