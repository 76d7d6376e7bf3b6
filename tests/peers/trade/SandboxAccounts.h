#pragma once
// The sandbox broker's trade accounts, as its trade sites know them: the login (FuncID 100) checks
// the account and its password and answers the login fields with a new session id; the shareholder
// query (1122) answers the account's shareholder codes. Other requests are not its business.
//
// | account                        | kind                   |
// |--------------------------------|------------------------|
// | 88000001 (type 8), 880000001 (type 9) | A shares        |
// | 88090001                       | Hong Kong (branch 0009)|
// | 88000003                       | margin                 |
// | 88000004                       | futures                |
//
// Every account's password is kPassword until a password change of this run (TradeAccountDesk)
// sets another: from then on the login takes only the new one. These are test data of the peer,
// written in the README's sandbox section; the client holds none of them.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "tests/peers/trade/FakeTradeServer.h"

namespace peers {

class SandboxAccounts {
public:
    static constexpr const char* kPassword = "602815";
    // The refusal of an unknown account or a wrong password (the same text for both).
    static constexpr const char* kRefusalNumber = "-2001";
    static constexpr const char* kRefusalText = "账号或密码错误";

    // The answer for a login or shareholder request, nothing for any other request. Any thread.
    std::optional<TradeAnswer> Answer(const TradeRequest& request);

    // The login password of the account that logs in as `login` (logins of one fund account share
    // it); nothing for an unknown account. Any thread.
    std::optional<std::string> Password(const std::string& login) const;
    // The fund account of a login; nothing for an unknown login.
    std::optional<std::string> FundAccount(const std::string& login) const;
    // Whether the fund account trades futures (the futures desk answers its orders and funds).
    bool Futures(const std::string& fundAccount) const;
    // Whether the fund account is a credit account (the margin desk answers its margin requests).
    bool Margin(const std::string& fundAccount) const;
    // Sets it for the rest of the run; false for an unknown account.
    bool SetPassword(const std::string& login, const std::string& password);

private:
    std::atomic<uint64_t> nextSession_{0x5A0000000001ull};
    mutable std::mutex mutex_;
    std::map<std::string, std::string> changed_;   // by fund account

};

}  // namespace peers
