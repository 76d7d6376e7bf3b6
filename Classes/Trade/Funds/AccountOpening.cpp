/*
 * Turns a client's contact record into form values, the form's values into the two string lists of
 * the opening request, and the answer into a message. postal and index read their column through
 * text, so a short record or a non-string cell ends as empty text or no choice. The messages are
 * filled through tradetext, and no state is kept between calls.
 */
#include "Classes/Trade/Funds/AccountOpening.h"

#include <cstdlib>
#include <variant>

#include "Classes/Trade/Form/TradeTexts.h"

namespace accountopening {

std::string text(const GridItems& record, int column) {
    if (column < 0 || static_cast<size_t>(column) >= record.size()) return {};
    const auto* s = std::get_if<std::string>(&record[static_cast<size_t>(column)]);
    return s ? *s : std::string();
}

std::string postal(const GridItems& record) {
    std::string p = text(record, Postal);
    return p == "0" ? std::string() : p;
}

std::optional<int32_t> index(const GridItems& record, int column, std::span<const fundtable::Choice> list,
                             int32_t offset) {
    if (column < 0 || static_cast<size_t>(column) >= record.size()) return std::nullopt;
    const std::string value = text(record, column);
    char* end = nullptr;
    const long code = std::strtol(value.c_str(), &end, 10);
    // Without digits end stays at the start, which tells an empty cell from a real 0. With offset
    // 1 and three rows, "3" gives index 2, while "0" and "4" give nothing.
    if (end == value.c_str()) return std::nullopt;
    const long at = code - offset;
    if (at < 0 || static_cast<size_t>(at) >= list.size()) return std::nullopt;
    return static_cast<int32_t>(at);
}

std::vector<std::string> accountList(const Entries& e) {
    // Only its position identifies a value, so an absent one still fills its place: without a
    // shareholder account the last two entries are "-1" and "".
    return {e.company,
            e.name,
            e.address,
            e.phone,
            e.mail,
            e.openingFlagText,
            e.idNumber,
            e.mobile,
            e.homePhone,
            e.workPhone,
            e.fax,
            e.income,
            e.postal,
            e.fundAccountShown ? e.fundAccount : std::string(),
            e.shareholderType ? std::to_string(*e.shareholderType) : std::string("-1"),
            e.shareholderType ? e.shareholderCode : std::string()};
}

std::vector<std::string> choiceList(const Slots& slots, int32_t sexOffset) {
    auto code = [&](int slot) -> std::string {
        const auto list = fundtable::slotList(slot);
        const int32_t at = slots[static_cast<size_t>(slot)];
        if (at < 0 || static_cast<size_t>(at) >= list.size()) return "-1";
        return list[static_cast<size_t>(at)].code;
    };
    const int32_t sex = slots[0];
    // Slots 2 and 9 go out as bare numbers, while code() sends the chosen row's code. A sex slot
    // of 1 with offset 1 becomes "2"; a negative one skips the offset and becomes "-1".
    return {sex < 0 ? std::string("-1") : std::to_string(sex + sexOffset),
            code(1),
            std::to_string(slots[2]),
            code(3),
            code(4),
            code(5),
            std::string(),
            std::string(),
            code(8),
            std::to_string(slots[9])};
}

bool needsVerification(const std::string& mobile, bool brokerDemands, const std::string& numberOnRecord,
                       int32_t unverifiedMark) {
    // A number equal to the one on record is still checked when unverifiedMark is 1.
    return !mobile.empty() && brokerDemands && (mobile != numberOnRecord || unverifiedMark == 1);
}

std::string shownIn(bool product) { return product ? "账号查询" : "基金账号"; }

std::string acceptedText(int16_t broker, bool product, const std::string& entrust) {
    const char* word = product ? "理财开户" : "基金开户";
    if (broker == 20 && entrust.empty()) return tradetext::fill("%@开户请求已提交", {word});
    // The inner fill gets "%@" as its second value, so a mark survives for withContract to replace
    // with the entrust number.
    if (broker == 73)
        return tradetext::withContract(tradetext::fill("%@开户请求已提交!委托编号为:%@", {word, "%@"}), entrust,
                                       shownIn(product), "委托编号");
    return tradetext::withContract("委托发送成功,委托编号为:%@", entrust, shownIn(product), "委托编号");
}

std::string refusedText(int16_t broker, bool weaktip, const ParseRecv& a) {
    if (broker == 16) return tradetext::fill("您的申请处理失败,原因是:\r%@", {a.psErrorData});
    if (weaktip) return a.psErrorData;
    return tradetext::fill("错误种类:%@ 错误代码:%@ 错误信息:%@", {a.psErrorSign, a.psErrorNum, a.psErrorData});
}

}  // namespace accountopening
