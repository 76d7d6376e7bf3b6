/*
 * Answers the token requests by FuncID: 152 reports the card's state, 150 changes it or
 * synchronises the clock, and other requests get nothing so that another desk may take them. The
 * state is one flag per fund account, which On reads and a successful switch writes. Checks run in
 * a fixed order, so a request with several faults is refused for the first one found.
 */
#include "tests/peers/trade/TradeTokenDesk.h"

#include <algorithm>

#include "tests/peers/trade/TradeAccountDesk.h"
#include "tests/peers/trade/WatchListCloud.h"

namespace peers {

namespace {

// A field missing from the request reads as "" and fails here on its length.
bool CardPassword(const std::string& text) {
    return text.size() == 6 && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

TradeAnswer Done(const std::string& text) { return TradeAnswer{.text = TradeTable("", {{"N149", "信息"}}, {{text}})}; }

}  // namespace

// An account without an entry counts as on, so the map needs no setup for new accounts.
bool TradeTokenDesk::On(const std::string& fundAccount) const {
    auto it = off_.find(fundAccount);
    return it == off_.end() || !it->second;
}

std::optional<TradeAnswer> TradeTokenDesk::Answer(const TradeRequest& request, const std::string& fundAccount) {
    const std::string func = RequestField(request.text, "FuncID");
    if (func == "152") {
        return TradeAnswer{.text = TradeTable("", {{"N5506", "令牌编号"}, {"N147", "令牌状态"}, {"N5509", "申领日期"}},
                                              {{"TK" + fundAccount, On(fundAccount) ? kOn : kOff, kIssued}})};
    }
    if (func != "150") return std::nullopt;
    const std::string operation = RequestField(request.text, "F113");
    const std::string first = RequestField(request.text, "F1211"), second = RequestField(request.text, "F1208");
    if (operation != "0" && operation != "1" && operation != "2") return TradeAnswer{.text = TradeRefusal("-95", kBadOperation)};
    if (!CardPassword(first)) return TradeAnswer{.text = TradeRefusal("-91", kBadPassword)};
    // Synchronising leaves off_ alone, so it succeeds for a card that is off as well.
    if (operation == "2") {
        if (!CardPassword(second)) return TradeAnswer{.text = TradeRefusal("-91", kBadPassword)};
        if (first == second) return TradeAnswer{.text = TradeRefusal("-94", kSamePasswords)};
        return Done("令牌时间同步成功");
    }
    const bool on = operation == "1";
    // For a fresh account F113=1 is refused with -92, while F113=0 passes and stores true in off_.
    if (on == On(fundAccount)) return TradeAnswer{.text = TradeRefusal("-92", on ? kAlreadyOn : kAlreadyOff)};
    off_[fundAccount] = !on;
    return Done(on ? "令牌启用成功" : "令牌停用成功");
}

}  // namespace peers
