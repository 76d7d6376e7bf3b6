#pragma once
// The broker's side of one sandbox trade account: its bank, funds and positions, the money moved
// between bank and account, and its login and trade passwords. It answers the requests of the trade
// side panel and its forms: the bank list (FuncID 908 or 922), positions (1114), funds (504), a transfer
// (900), the bank balance (904), the transferable amount (104 with F113=1), the password changes
// (106) and the trade-password switch (2122). Other requests are not its business. Any thread.
// The login password is the login desk's (SandboxAccounts): a change here is what the next login
// must give.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tests/peers/trade/FakeTradeServer.h"
#include "tests/peers/trade/SandboxAccounts.h"

namespace peers {

class TradeAccountDesk {
public:
    struct Account {
        std::string fundAccount = "10086";
        // The login whose password a change request without an account changes.
        std::string login = "88000001";
        std::string tradePassword = SandboxAccounts::kPassword;
        std::string fundsPassword = "123456";   // F135 of a transfer
        std::string bankPassword = "654321";    // F1104 of a transfer or balance query
        std::string bankCode = "0102", bankName = "工商银行", bankAccount = "6222000011112222";
        int64_t cashThousandths = 100'000'000;   // 100,000.000 in the account
        int64_t bankThousandths = 50'000'000;    // 50,000.000 at the bank
        bool tradePasswordOn = true;
    };

    TradeAccountDesk() : TradeAccountDesk(std::make_shared<SandboxAccounts>()) {}
    explicit TradeAccountDesk(std::shared_ptr<SandboxAccounts> logins) : logins_(std::move(logins)) {}

    std::optional<TradeAnswer> Answer(const TradeRequest& request);
    Account Snapshot() const;
    const std::shared_ptr<SandboxAccounts>& logins() const { return logins_; }

private:
    const std::shared_ptr<SandboxAccounts> logins_;
    mutable std::mutex mutex_;
    Account account_;
    int serial_ = 0;
};

// "-1" status answer with the error number and text.
std::string TradeRefusal(const std::string& number, const std::string& text);

}  // namespace peers
