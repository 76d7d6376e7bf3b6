#pragma once
// The sandbox broker's fund desk: a few funds and wealth products with net values, trade states,
// minimum amounts and risk levels, and per account the fund and product accounts at their
// companies, the fund holdings with their dividend modes, and the periodic investment plans. It
// answers what the fund forms and the daily fund loaders ask: the reference lists (codes,
// accounts, companies, plan products), the holdings, subscriptions and purchases (paid from the
// account's cash and booked as shares at once), redemptions (paid back), dividend modes,
// conversions within a company, plans and their changes, the contact record and the opening of a
// fund account. It refuses what a broker refuses: an unknown code, a code not open for that order,
// an amount below the minimum or above the available cash, shares the account does not hold, an
// account missing at the company, and a fund above the account's risk level unless the order says
// the risk was confirmed (it then asks the risk question). Not thread-safe; the desk serialises.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/peers/trade/FakeTradeServer.h"
#include "tests/peers/trade/TradeOrderBook.h"

namespace peers {

struct FundProduct {
    const char* company;
    const char* code;
    const char* name;
    int64_t navThousandths;   // net value per share
    int state;                // 0 open for purchase, 1 in its offer period (subscription)
    int risk;                 // 1 (lowest) to 5
    int64_t minimumThousandths;
    bool product;             // a wealth product (lcinfos) rather than a fund
    bool plan = false;        // offered for periodic plans of wealth products
};

struct FundHolding {
    std::string code;
    int64_t sharesThousandths = 0;
    int dividendMode = 0;     // 0 reinvest, 1 cash
};

struct FundPlan {
    std::string contract, code, company, account, start, end;
    int day = 0;
    int64_t amountThousandths = 0;
};

struct FundLedger {
    // Company code -> the account's account there.
    std::map<std::string, std::string> accounts;
    std::vector<FundHolding> holdings;
    std::vector<FundPlan> plans;
    int risk = 3;                                     // the account's tolerance
};

class TradeFundBook {
public:
    static constexpr const char* kUnknownCode = "基金代码不存在";
    static constexpr const char* kNotOpen = "该基金当前不接受此类委托";
    static constexpr const char* kBelowMinimum = "委托金额低于最低限额";
    static constexpr const char* kNoMoney = "可用资金不足";
    static constexpr const char* kNoShares = "可用份额不足";
    static constexpr const char* kNoAccount = "您在该基金公司没有基金账户,请先开户";
    static constexpr const char* kAccountExists = "您在该基金公司已有基金账户";
    static constexpr const char* kOtherCompany = "只能在同一基金公司的基金之间转换";
    static constexpr const char* kBadDay = "扣款日期不正确";
    static constexpr const char* kBadAmount = "委托金额不正确";

    // The answer for the fund forms' and loaders' requests against the account's `ledger` (its
    // cash) and fund ledger; nothing for other requests.
    std::optional<TradeAnswer> Answer(const TradeRequest& request, Ledger& ledger, const std::string& fundAccount);

    static const std::vector<FundProduct>& Products();
    static const FundProduct* Find(const std::string& code);
    // The account's fund ledger (created with its sample holdings on first use).
    FundLedger& Of(const std::string& fundAccount);
    // What the account's funds and wealth products are worth at their net values.
    int64_t ValueThousandths(const std::string& fundAccount) const;

private:
    // The ledger an account starts with.
    static FundLedger Opening(const std::string& fundAccount);
    std::optional<TradeAnswer> Order(const TradeRequest& request, Ledger& ledger, FundLedger& funds);
    std::string Contract();

    std::map<std::string, FundLedger> ledgers_;
    int serial_ = 0;
};

}  // namespace peers
