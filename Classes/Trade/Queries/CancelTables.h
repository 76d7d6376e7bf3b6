#pragma once
// The cancel list's fixed tables as data: which list a host's kind and mode flags make and the
// request kind of its query, the title words of the confirmations, the confirmation formats, the
// outcome texts of single cancels and of runs by broker, and the plan texts (cycles, weekdays,
// expiry conditions, operation titles, outcomes). Read by RIvoduWTCancelView; "%@" and "%i" are
// filled in order by `canceltable::format`.

#include <cstdint>
#include <string>
#include <vector>

namespace canceltable {

// The list's mode flags, the first set one wins (plans before today's orders).
enum class Mode : uint8_t { Plain, Today, FundPlans, ProductPlans };

struct ListKind {
    int32_t wttag;
    Mode mode;
    int32_t requestKind;
    const char* title;   // GetCdTitlestr
};

// The list of a WTtag in a mode; a mode the list does not have gives its plain list; an unknown
// WTtag request kind 0 and an empty title.
ListKind listKind(int32_t wttag, Mode mode);
// GetCdTitlestr2: the word of a stock order's confirmation by the order's code.
std::string titleWord2(int32_t wttag, const std::string& code);

// Fills "%@" and "%i" (and "%li") in order with `args`; missing arguments give "".
std::string format(const std::string& pattern, const std::vector<std::string>& args);

inline constexpr const char* kAuctionTip = "\r\r温馨提示：如属于集合竞价时段或委托已成交，\r交易所将不允许撤单";

// The confirmation format of one order by the list's request kind and broker ("" for a kind
// without one; the plan kinds 84 and 85 have their own, below). Arguments in the order the
// kind's row names them (see RIvoduWTCancelView::confirmation).
const char* confirmation(int32_t requestKind, int32_t broker);

// The menu of the 操作 button after "放弃操作": stock lists (0, 5), plan modes, every other list.
std::vector<std::string> menu(int32_t wttag, bool planMode);

struct Outcome {
    int32_t broker = 0;
    bool futures = false, weakTip = false;
};
// A run of stock, Hong Kong, collateral or futures cancels (kind 55): the text after the last
// answer, with the kept reason.
std::string stockRunOutcome(const Outcome& o, int32_t total, int32_t failures, const std::string& reason);
// A run of fund, product or withdrawal cancels (kinds 56, 155).
std::string fundRunOutcome(const Outcome& o, int32_t failures, const std::string& reason);
// One order cancelled (kinds 8, 54, 154).
std::string singleSuccess(const Outcome& o, int32_t kind);
// One order refused (shown only when the answer asks for a tip): E, the answer's sign and number.
std::string singleFailure(const Outcome& o, int32_t kind, const std::string& text, const std::string& sign,
                          const std::string& number);
// "错误种类:%@ 错误代码:%@ 错误信息:%@".
std::string errorDetail(const std::string& sign, const std::string& number, const std::string& text);

// ---- periodic plans ----
// The debit cycle's text (0 monthly ... 3 weekly), "" outside the table.
std::string cycleText(int32_t cycle);
// The send day: "%i号" monthly, the weekday (1-5) weekly, else "".
std::string sendDay(int32_t cycle, int32_t day);
// The expiry condition's text (0 date range, 1 debits, 2 amount), "" outside the table.
std::string conditionText(int32_t condition);
// The expiry text of a plan; `hasCondition` false when the list has no condition column.
std::string expiryText(bool hasCondition, int32_t condition, const std::string& value, const std::string& start,
                       const std::string& end, int32_t broker);
// The operation title of a plan cancel by broker (fund or product plans).
std::string planTitle(int32_t broker, bool fund);
// The confirmation formats: new style (W, C, N, K, cycle, D) or old style (title, W, C, N, K,
// cycle, D, A, condition, X).
const char* planConfirmation(bool newStyle, bool fund);
// A plan cancelled (kind 93), with the answer's order number E.
std::string planSuccess(int32_t broker, const std::string& orderNumber);
// The end of a run over the page's plans (kind 94).
std::string planRunOutcome(const Outcome& o, int32_t total, int32_t successes, int32_t failures, const std::string& reason);

}  // namespace canceltable
