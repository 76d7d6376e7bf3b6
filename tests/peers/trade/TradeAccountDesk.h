#pragma once
// The broker's side of the sandbox trade accounts, each by its fund account (F121 of a request, or
// the fund account of its login F120): its bank, its ledger of cash, holdings and today's orders
// (TradeOrderBook), the money moved between bank and account, and its trade passwords. It answers
// the requests of the trade side panel and its forms: the bank list (FuncID 908 or 922), positions
// (1114), funds (504), a transfer (900), the bank balance (904), the transferable amount (104 with
// F113=1), the password changes (106), the trade-password switch (2122), and the order form's
// lookups and orders (the book's; the Hong Kong desk's for Hong Kong codes and modifies), the
// trade pages' share-transfer orders and their list (the page book's), the
// account's lists and cancels (the query desk's), the fund forms' requests (the fund desk's), and
// those of the questionnaire, ETF and multi-account forms (the secondary desk's), and the dynamic
// token's state and changes (the token desk's). Other requests are
// not its business. Any thread.
// The login password is the login desk's (SandboxAccounts): a change here is what the next login
// must give.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <map>

#include "tests/peers/trade/FakeTradeServer.h"
#include "tests/peers/trade/SandboxAccounts.h"
#include "tests/peers/trade/TradeFundBook.h"
#include "tests/peers/trade/TradeHkCashDesk.h"
#include "tests/peers/trade/TradeHkDesk.h"
#include "tests/peers/trade/TradeFuturesDesk.h"
#include "tests/peers/trade/TradeMarginDesk.h"
#include "tests/peers/trade/TradeOrderBook.h"
#include "tests/peers/trade/TradePageBook.h"
#include "tests/peers/trade/TradeQueryDesk.h"
#include "tests/peers/trade/TradeSecondaryDesk.h"
#include "tests/peers/trade/TradeTokenDesk.h"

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
        int64_t bankThousandths = 50'000'000;    // 50,000.000 at the bank
        Ledger ledger;                           // cash, holdings and today's orders
        bool tradePasswordOn = true;
    };

    TradeAccountDesk() : TradeAccountDesk(std::make_shared<SandboxAccounts>()) {}
    explicit TradeAccountDesk(std::shared_ptr<SandboxAccounts> logins) : logins_(std::move(logins)) {}

    std::optional<TradeAnswer> Answer(const TradeRequest& request);
    // The credit (debt and shorts) of a credit account.
    TradeMarginDesk::Credit Credit(const std::string& fundAccount) const;
    // The ledger of the ordinary account linked to a credit account.
    Ledger LinkedLedger(const std::string& fundAccount) const;
    // The account of a fund account; without one, the account of the last request answered.
    Account Snapshot(const std::string& fundAccount = "") const;
    // An A-share account's whole worth as its funds answer gives it: the cash, the shares at their
    // latest prices and the funds and wealth products at their net values.
    int64_t AssetsThousandths(const std::string& fundAccount) const;
    const std::shared_ptr<SandboxAccounts>& logins() const { return logins_; }
    // The clock the order book judges trading hours by (TradeOrderBook::SetClock).
    void SetClock(std::optional<int> minuteOfDay);
    // The trading day (YYYYMMDD) the ledgers stand at; none (the default): the local date, so a
    // sandbox left running starts a new day at midnight.
    void SetDay(std::optional<std::string> ymd);

private:
    // The fund account a request is for.
    std::string FundOf(const TradeRequest& request) const;
    int64_t AssetsOf(const Account& account, const std::string& fundAccount) const;

    const std::shared_ptr<SandboxAccounts> logins_;
    mutable std::mutex mutex_;
    std::map<std::string, Account> accounts_;
    std::string last_;
    std::optional<std::string> day_;
    TradeOrderBook book_;
    TradePageBook pages_;
    TradeHkDesk hk_;
    TradeHkCashDesk hkCash_;
    TradeQueryDesk queries_;
    TradeFundBook funds_;
    TradeSecondaryDesk secondary_;
    TradeTokenDesk tokens_;
    TradeFuturesDesk futures_;
    TradeMarginDesk margin_;
    int serial_ = 0;
};

// "%.2f" of thousandths, by integer arithmetic.
std::string Money(int64_t thousandths);
// A decimal amount of at most three decimals as thousandths; nothing for any other text.
std::optional<int64_t> ParseThousandths(const std::string& text);

// The funds answer (504) of one currency: the balance, what is available (and may be drawn) and
// the total assets, which the broker answers itself as the balance and the positions' value: money
// held by an open order is still the account's.
TradeAnswer FundsAnswer(const std::string& currency, int64_t cash, int64_t available, int64_t assets);
// The same of an account's ledger: its holdings at their latest prices.
TradeAnswer FundsAnswer(const std::string& currency, const Ledger& ledger);

// "-1" status answer with the error number and text.
std::string TradeRefusal(const std::string& number, const std::string& text);

// The desks' two common answers, named in each desk by a using-declaration.
namespace desk {
// A successful table without a message.
inline TradeAnswer table(const std::vector<std::pair<std::string, std::string>>& columns,
                         const std::vector<std::vector<std::string>>& rows) {
    return TradeAnswer{.text = TradeTable("", columns, rows)};
}
// A refusal with the error number and text.
inline TradeAnswer refuse(const std::string& number, const char* text) { return TradeAnswer{.text = TradeRefusal(number, text)}; }
}  // namespace desk

}  // namespace peers
