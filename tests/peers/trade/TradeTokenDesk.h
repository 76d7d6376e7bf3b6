#pragma once
// The sandbox broker's dynamic tokens: every account has one card (serial "TK" and the fund
// account, issued 2024-03-15), on until the customer turns it off. The state query (FuncID 152)
// lists the card; the change (150) turns it on (F113=1) or off (0) with the password the card shows
// now (F1211), or synchronises the card's clock (2) with two passwords it showed one after the other
// (F1211 then F1208). The sandbox has no card clock to check against, so a password is any six
// digits; it refuses other passwords, two equal ones, and a switch to the state the card is in.
// Not thread-safe; the account desk serialises the calls.

#include <map>
#include <optional>
#include <string>

#include "tests/peers/trade/FakeTradeServer.h"

namespace peers {

class TradeTokenDesk {
public:
    static constexpr const char* kOn = "令牌启用";
    static constexpr const char* kOff = "令牌停用";
    static constexpr const char* kIssued = "20240315";
    static constexpr const char* kBadPassword = "动态令牌密码错误";
    static constexpr const char* kAlreadyOn = "令牌已处于启用状态";
    static constexpr const char* kAlreadyOff = "令牌已处于停用状态";
    static constexpr const char* kSamePasswords = "两个令牌密码不能相同";
    static constexpr const char* kBadOperation = "令牌操作类型不正确";

    std::optional<TradeAnswer> Answer(const TradeRequest& request, const std::string& fundAccount);
    bool On(const std::string& fundAccount) const;

private:
    std::map<std::string, bool> off_;   // by fund account: the cards turned off
};

}  // namespace peers
