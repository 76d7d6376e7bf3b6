/*
 * Turns the numbers of a cancel (order type, request kind, broker, plan codes) into the texts
 * shown around it: list titles, menus, confirmations and outcomes. The functions keep no state; a
 * result depends on the arguments and the constant tables alone. Several functions walk a table
 * from the front and take the first match, so row order is part of the logic. A list's request
 * kind from `listKind` is the key that `confirmation` searches by, and patterns with placeholders
 * are filled through `format`.
 */
#include "Classes/Trade/Queries/CancelTables.h"

#include <array>

namespace canceltable {
namespace {

// The pair of wttag and mode is unique here. The request kinds tie this table to kConfirmations: a
// new kind in the third column gets an empty confirmation until a row is added there too.
constexpr std::array<ListKind, 14> kLists{{
    {0, Mode::Plain, 7, "证券"},
    {0, Mode::Today, 12, "证券"},
    {5, Mode::Plain, 7, "港股"},
    {5, Mode::Today, 12, "港股"},
    {8, Mode::Plain, 7, "港股"},
    {9, Mode::Plain, 7, "期货"},
    {9, Mode::Today, 12, "期货"},
    {10, Mode::Plain, 8191, "担保品"},
    {1, Mode::Plain, 27, "基金"},
    {1, Mode::Today, 87, "基金"},
    {1, Mode::FundPlans, 84, "基金"},
    {6, Mode::Plain, 76, "产品"},
    {6, Mode::ProductPlans, 85, "产品"},
    {11, Mode::Plain, 153, "预约取款"},
}};

struct Confirmation {
    int32_t kind;
    int32_t broker;   // 0: every broker not listed before it
    const char* text;
};

// Takes eight arguments: direction, word, code, word, name, price, quantity, contract number. The
// word comes twice because it prefixes both the code and the name label.
constexpr const char* kStockFutures104 =
    "请确认以下信息:\r\r操作类别: 期货撤单\r买卖方向: %@\r%@代码: %@\r%@名称: %@\r委托价格: %@\r委托数量: %@\r合同编号: %@\r\r";
// Takes seven arguments, and the first is the operation word, not the direction as in the pattern
// above. The two argument lists are therefore not interchangeable, although `confirmation` can
// return either for the same kind.
constexpr const char* kStock = "请确认以下信息:\r\r操作类别: %@撤单\r买卖方向: %@\r%@代码: %@\r%@名称: %@\r合同编号: %@\r\r\r\r\r\r\r\r\r";
constexpr const char* kFund = "请确认以下信息:\r\r操作类别: 基金撤单\r买卖方向: %@\r%@代码: %@\r%@名称: %@\r合同编号: %@\r\r\r\r\r\r\r\r\r";
constexpr const char* kProduct = "请确认以下信息:\r\r操作类别: 理财撤单\r买卖方向: %@\r%@代码: %@\r%@名称: %@\r合同编号: %@\r\r\r\r\r\r\r\r\r";
constexpr const char* kWithdrawal = "请确认以下信息:\r\r操作类别: 合约撤单\r产品代码: %@\r产品名称: %@\r\r\r\r\r\r\r\r\r\r";

// Rows for a particular broker must stand before the broker 0 row of the same kind, or they are
// never reached. Kind 12 with broker 104 stops at the second row; kind 12 with broker 16 passes it
// and stops at the fifth, kStock.
constexpr std::array<Confirmation, 10> kConfirmations{{
    {7, 104, kStockFutures104},
    {12, 104, kStockFutures104},
    {8191, 104, kStockFutures104},
    {7, 0, kStock},
    {12, 0, kStock},
    {8191, 0, kStock},
    {27, 0, kFund},
    {87, 0, kFund},
    {76, 0, kProduct},
    {153, 0, kWithdrawal},
}};

constexpr const char* kSubmitted = "撤单已提交!";
constexpr const char* kSecurities = "撤单已提交!\r\r证券系统返回的原因:\r%@";
constexpr const char* kFutures = "撤单已提交!\r\r期货系统返回的原因:\r%@";
constexpr const char* kRequestFailed = "您的申请处理失败,原因是:\r%@";
constexpr const char* kErrorDetail = "错误种类:%@ 错误代码:%@ 错误信息:%@";

std::string submittedWithReason(const Outcome& o, const std::string& reason) {
    return format(o.futures ? kFutures : kSecurities, {reason});
}

constexpr std::array<const char*, 4> kCycles{"每月", "每季", "每天", "每周"};
constexpr std::array<const char*, 5> kWeekdays{"星期一", "星期二", "星期三", "星期四", "星期五"};
constexpr std::array<const char*, 3> kConditions{"日期区间", "申请次数", "申请金额"};

struct PlanSuccess {
    int32_t broker;
    const char* withNumber;
    const char* without;
};
// The broker 0 row matches every broker, so it has to stay last. The rows of 18 and 48 have no
// placeholder, so an order number passed for them is dropped.
constexpr std::array<PlanSuccess, 6> kPlanSuccess{{
    {18, "新版定时定额撤销请求已提交", "新版定时定额撤销请求已提交"},
    {48, "新版定时定额撤销请求已提交", "新版定时定额撤销请求已提交"},
    {26, "撤销新版定时定额申请已提交,委托编号为: %@", "撤销新版定时定额申请已提交"},
    {71, "撤销基金定投已提交,委托编号为: %@", "撤销基金定投已提交"},
    {76, "撤销智能定投已提交,委托编号为: %@", "撤销定时定额已提交"},
    {0, "撤销智能定投已提交,委托编号为: %@", "撤销智能定投已提交"},
}};

}  // namespace

// Searches twice, first for the wanted mode and then for Plain. Tag 8 with Today has no row of its
// own, so the second pass returns its Plain row with kind 7; the returned mode is then Plain, not
// the one asked for.
ListKind listKind(int32_t wttag, Mode mode) {
    for (Mode m : {mode, Mode::Plain})
        for (const ListKind& k : kLists)
            if (k.wttag == wttag && k.mode == m) return k;
    return {wttag, mode, 0, ""};
}

// Only tags 5 and 8 look at the code: six characters give B股, any other length 港股. The words
// differ from the list titles of kLists, where tag 5 is 港股 whatever the code and tag 10 has a
// title but gets "" here.
std::string titleWord2(int32_t wttag, const std::string& code) {
    switch (wttag) {
    case 0: return "证券";
    case 1: return "基金";
    case 6: return "产品";
    case 9: return "期货";
    case 5:
    case 8: return code.size() == 6 ? "B股" : "港股";
    default: return "";
    }
}

// Copies the pattern in one pass and never rescans inserted text, so a "%@" inside a server's
// reason stays literal. A "%" that starts no known placeholder is copied as it is, and surplus
// arguments are ignored.
std::string format(const std::string& pattern, const std::vector<std::string>& args) {
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            size_t len = 0;
            if (pattern[i + 1] == '@' || pattern[i + 1] == 'i') len = 2;
            else if (pattern.compare(i + 1, 2, "li") == 0) len = 3;
            if (len) {
                if (next < args.size()) out += args[next];
                // Advances even when the argument is missing, so later placeholders stay empty
                // too: "%@代码: %@" with one argument "基金" gives "基金代码: ".
                ++next;
                // The loop's own ++i adds the last step: for "%li" i moves by 2 here and by 1
                // there.
                i += len - 1;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

const char* confirmation(int32_t requestKind, int32_t broker) {
    for (const Confirmation& c : kConfirmations)
        if (c.kind == requestKind && (c.broker == 0 || c.broker == broker)) return c.text;
    return "";
}

// The position of 全撤 depends on the list: index 3 for tags 0 and 5, index 1 otherwise. Code that
// acts on an index must know which list it came from.
std::vector<std::string> menu(int32_t wttag, bool planMode) {
    if (planMode) return {"撤选中单", "全撤", "修改选中单"};
    if (wttag == 0 || wttag == 5) return {"撤选中单", "撤买", "撤卖", "全撤"};
    return {"撤选中单", "全撤"};
}

std::string errorDetail(const std::string& sign, const std::string& number, const std::string& text) {
    return format(kErrorDetail, {sign, number, text});
}

// Broker 16 alone tells a full failure from a partial one: of 5 cancels, 5 failures give the
// "failed" text and 2 the "partly failed" text. Zero failures is tested first, so a run with total
// 0 reads as submitted. The other brokers ignore `total`.
std::string stockRunOutcome(const Outcome& o, int32_t total, int32_t failures, const std::string& reason) {
    if (o.broker == 16) {
        if (failures == 0) return "您的申请已提交!";
        if (failures >= total) return format(kRequestFailed, {reason});
        return format("您的申请已提交,部分申请处理失败,原因是:\r%@", {reason});
    }
    if (failures == 0) return o.broker == 51 ? std::string(kSubmitted) + kAuctionTip : kSubmitted;
    if (o.broker == 40) return format("撤单失败!\r\r证券系统返回的原因:\r%@", {reason});
    if (o.broker == 51) return format("撤单已提交!\r\r证券系统返回的原因:\r%@%@", {reason, kAuctionTip});
    return submittedWithReason(o, reason);
}

// The broker texts come before the weakTip test, so brokers 40 and 16 keep their own wording even
// with weakTip set. For the others weakTip shows the bare reason without any lead-in.
std::string fundRunOutcome(const Outcome& o, int32_t failures, const std::string& reason) {
    if (failures == 0) return kSubmitted;
    if (o.broker == 40) return format("基金撤单请求处理失败,证券系统返回的原因:\r%@", {reason});
    if (o.broker == 16) return format(kRequestFailed, {reason});
    if (o.weakTip) return reason;
    return submittedWithReason(o, reason);
}

std::string singleSuccess(const Outcome& o, int32_t kind) {
    if (kind == 8 && o.broker == 16) return "您的申请已提交!";
    if (kind == 8 && o.broker == 51) return std::string(kSubmitted) + kAuctionTip;
    return kSubmitted;
}

// The order of the tests decides the text. Broker 16 has one wording for every kind, and broker 40
// never reaches the general cases below: a kind other than 54 and 8 gives "". `sign` and `number`
// are used only by the last fallback, when weakTip is not set.
std::string singleFailure(const Outcome& o, int32_t kind, const std::string& text, const std::string& sign,
                          const std::string& number) {
    if (o.broker == 16) return format(kRequestFailed, {text});
    if (o.broker == 40) {
        if (kind == 54) return format("基金撤单请求处理失败!\r\r证券系统返回的原因是:\r%@", {text});
        if (kind == 8)
            return format(o.futures ? "撤单失败!\r\r期货系统返回的原因:\r%@" : "撤单失败!\r\r证券系统返回的原因:\r%@", {text});
        return "";
    }
    if (o.broker == 51 && kind == 8) return format("撤单已提交!\r\r证券系统返回的原因:\r%@%@", {text, kAuctionTip});
    if (kind == 8) return submittedWithReason(o, text);
    if (kind == 154) return format(kSecurities, {text});
    return o.weakTip ? format(kSecurities, {text}) : errorDetail(sign, number, text);
}

std::string cycleText(int32_t cycle) { return cycle >= 0 && size_t(cycle) < kCycles.size() ? kCycles[size_t(cycle)] : ""; }

// The weekday table starts at index 0 while days count from 1, hence day - 1: cycle 3 with day 5
// gives 星期五 and day 6 gives "". Cycle 0 prints the number as passed, so 15 gives "15号".
std::string sendDay(int32_t cycle, int32_t day) {
    if (cycle == 0) return std::to_string(day) + "号";
    if (cycle == 3 && day >= 1 && day <= 5) return kWeekdays[size_t(day - 1)];
    return "";
}

std::string conditionText(int32_t condition) {
    return condition >= 0 && size_t(condition) < kConditions.size() ? kConditions[size_t(condition)] : "";
}

// Without a condition column `condition` is ignored and the date range is used, as for condition
// 0. Amount and count each use `value` and never touch the dates; other conditions give "".
std::string expiryText(bool hasCondition, int32_t condition, const std::string& value, const std::string& start,
                       const std::string& end, int32_t broker) {
    if (hasCondition && condition == 2) return format("到期金额: %@元\r", {value});
    if (hasCondition && condition == 1) return format("到期次数: %@次\r", {value});
    if (hasCondition && condition != 0) return "";
    // A date shorter than yyyyMMdd is not cut: the range is then left out.
    if (start.size() < 8 || end.size() < 8) return "";
    const char* pattern = broker == 71 ? "下一扣款日: %@年%@月%@日\r协议期限: %@年%@月%@日\r"
                                       : "开始日期: %@年%@月%@日\r结束日期: %@年%@月%@日\r";
    // Both patterns take the same six pieces, year, month and day of each date, so only the
    // wording depends on the broker. Characters after the eighth are ignored.
    return format(pattern, {start.substr(0, 4), start.substr(4, 2), start.substr(6, 2), end.substr(0, 4), end.substr(4, 2),
                            end.substr(6, 2)});
}

std::string planTitle(int32_t broker, bool fund) {
    switch (broker) {
    case 18:
    case 48: return "新版定时定额撤销";
    case 36: return "新版定时定投撤销";
    case 76: return "撤销定时定额";
    case 71: return fund ? "撤销基金定投" : "撤销理财定投";
    default: return "撤销智能定投";
    }
}

// The new style takes six arguments and has its title built in; the old style takes ten, starting
// with the title. Its last placeholder is the expiry text, which brings its own line ends and may
// be empty.
const char* planConfirmation(bool newStyle, bool fund) {
    if (newStyle)
        return fund ? "请确认以下信息:\r\r操作类别: 新版定时定额撤销\r合  同  号: %@\r基金代码: %@\r基金名称: %@\r基金账号: %@\r扣款周期: %@\r周期发送日: %@\r\r\r\r\r\r"
                    : "请确认以下信息:\r\r操作类别: 新版定时定额撤销\r合  同  号: %@\r产品代码: %@\r产品名称: %@\r理财账号: %@\r扣款周期: %@\r周期发送日: %@\r\r\r\r\r\r";
    return fund ? "请确认以下信息:\r\r操作类别: %@\r合同号: %@\r基金代码: %@\r基金名称: %@\r基金账号: %@\r扣款周期: %@\r周期发送日: %@\r每期投资金额: %@元\r期满条件: %@\r%@\r\r\r\r\r\r\r\r"
                : "请确认以下信息:\r\r操作类别: %@\r合同号: %@\r产品代码: %@\r产品名称: %@\r理财账号: %@\r扣款周期: %@\r周期发送日: %@\r每期投资金额: %@元\r期满条件: %@\r%@\r\r\r\r\r\r\r\r";
}

// The broker 0 row ends the search for any unlisted broker, so the final return is not reached
// while that row stands. An empty order number selects the text without one.
std::string planSuccess(int32_t broker, const std::string& orderNumber) {
    for (const PlanSuccess& p : kPlanSuccess)
        if (p.broker == broker || p.broker == 0) return orderNumber.empty() ? p.without : format(p.withNumber, {orderNumber});
    return "";
}

// Brokers 18 and 48 get no counts, only the submitted text and, after a failure, the reason. The
// others fill by position: total 3, successes 2, failures 1, then the reason, so the argument
// order must follow the pattern.
std::string planRunOutcome(const Outcome& o, int32_t total, int32_t successes, int32_t failures, const std::string& reason) {
    const bool newStyle = o.broker == 18 || o.broker == 48;
    if (failures == 0)
        return newStyle ? "新版定时定额撤销请求已提交"
                        : format("撤单请求发送完成,总撤单次数%i,成功次数%i", {std::to_string(total), std::to_string(successes)});
    if (newStyle) return format("新版定时定额撤销请求已提交\r证券系统返回的原因:\r%@", {reason});
    return format(o.futures ? "撤单请求发送完成,总撤单次数%i,成功次数%i,失败次数%i\r期货系统返回的原因:\r%@"
                            : "撤单请求发送完成,总撤单次数%i,成功次数%i,失败次数%i\r证券系统返回的原因:\r%@",
                  {std::to_string(total), std::to_string(successes), std::to_string(failures), reason});
}

}  // namespace canceltable
