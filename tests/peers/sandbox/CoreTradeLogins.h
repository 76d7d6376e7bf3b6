#pragma once
// The sandbox's trade platform behind the core servers' named calls: the multi-account trade
// logins of the sandbox accounts. "<prefix>:100" checks the fund account (field 120) and its
// password (134) against the trade accounts and answers the account with a relogin token (1248);
// "<prefix>:112" answers the account's cached data (a plain success); "<prefix>:login" answers an
// account login (key "user_id"); "ACL.checkuser" with "InputZH" "guest" answers a guest without
// rights (other checks are the broker's). A wrong password or an unknown account is refused as the trade
// sites refuse it.

#include <memory>
#include <optional>
#include <string>

#include "tests/peers/trade/SandboxAccounts.h"

namespace qor::peers {

class CoreTradeLogins {
public:
    explicit CoreTradeLogins(std::shared_ptr<::peers::SandboxAccounts> accounts) : accounts_(std::move(accounts)) {}
    // The answer of a named call this desk serves; nothing for any other name. Any thread.
    std::optional<std::string> Answer(const std::string& name, const std::string& body) const;

private:
    std::shared_ptr<::peers::SandboxAccounts> accounts_;
};

}  // namespace qor::peers
