#pragma once
// The sandbox broker's margin desk: what a broker answers the margin order form of a credit
// account. It lists the securities an account may buy on credit (FuncID 600, with their
// conversion rates) and sell short (602), the account's open shorts (606: owed quantity and end
// date), the stock it can repay with (610) and sell (604); it answers a security's name and
// margin figures (500 with a margin order flag, F130 69 to 76: the owed quantity, the repayable
// quantity and the rate), the maximum of an operation (110, and 500 with an order type) and takes
// its orders (202): a financing buy borrows its cost within the credit line and adds the shares,
// a short sell borrows shares and keeps the proceeds frozen for their repayment, buying to repay
// and repaying with held stock reduce the owed shares, a cash repayment and a sale to repay reduce
// the debt. Each financing buy opens a contract of its own (its order's number and the day); the
// open contracts are listed for cash repayment (3204), which repays the contract its order names
// (F146 and F142) or else the oldest first, as a sale to repay does. Prices are the order book's (the sandbox quote server's: a buyer pays the ask, a
// seller gets the bid) and its orders fill at once, at the latest price: a limit on the other side
// of that price is refused rather than left open. It refuses a security the list does not hold, a price outside the day's
// limits, a buy that is not whole lots of 100, credit above the line, more than is owed or held
// and a repayment above the available cash. The account's cash, holdings and today's orders are
// its ledger (TradeOrderBook); the debt and the shorts are the desk's, one per fund account.
//
// Each credit account has one linked ordinary account (kLinkedPrefix before its digits, FuncID 140)
// with a ledger of its own here and shareholder codes of its own (1122 with F298, seat kSeat);
// collateral moves between the two ledgers: the holdings of the account the shares leave (3242 the
// ordinary account's, 3244 the credit account's), the transferable maximum (110 with F130 74) and
// the transfer (202 with F130 74), refused beyond the shares that can move. Not thread-safe: the
// account desk serialises the calls.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/peers/trade/FakeTradeServer.h"
#include "tests/peers/trade/TradeOrderBook.h"

namespace peers {

class TradeMarginDesk {
public:
    static constexpr const char* kNotEligible = "该证券不是融资融券标的";
    static constexpr const char* kNoCredit = "可用融资额度不足";
    static constexpr const char* kNothingOwed = "超过应还数量";
    static constexpr const char* kNoCash = "可用资金不足";
    static constexpr const char* kNoDebt = "超过应还金额";
    static constexpr const char* kBadAmount = "还款金额不正确";
    static constexpr const char* kNotMarketable = "委托价格未达到最新成交价";
    static constexpr const char* kNoContract = "该合约不存在或已还清";
    static constexpr const char* kNothingToMove = "可划转数量不足";
    static constexpr const char* kUnknownAccount = "普通账户不存在";
    static constexpr const char* kLinkedPrefix = "10";   // the linked ordinary account: "10" + digits
    static constexpr const char* kSeat = "27100";

    // What one financing buy borrowed and still owes.
    struct Contract {
        std::string number, openDate, code, name;
        int64_t debtThousandths = 0;
    };
    struct Credit {
        int64_t lineThousandths = 500'000'000;   // 500,000.000 of credit
        int64_t debtThousandths = 0;             // borrowed for financing buys: the contracts' sum
        std::vector<Contract> contracts;         // oldest first
        int64_t frozenThousandths = 0;           // proceeds of short sales, kept for their repayment
        std::map<std::string, int64_t> shorts;   // shares owed, by code
        int64_t available() const { return lineThousandths - debtThousandths; }
    };

    // The answer for a credit account's request, nothing for a request that is not the desk's.
    std::optional<TradeAnswer> Answer(const TradeRequest& request, Ledger& ledger, const std::string& fundAccount);
    Credit Snapshot(const std::string& fundAccount) const;
    // The ledger of the ordinary account linked to a credit account.
    Ledger Ordinary(const std::string& fundAccount) const;

private:
    TradeAnswer Order(const TradeRequest& request, Ledger& ledger, Credit& credit);
    std::optional<TradeAnswer> Collateral(const TradeRequest& request, Ledger& credit, const std::string& fundAccount);
    int64_t Maximum(int flag, const std::string& code, int64_t price, const Ledger& ledger, const Credit& credit) const;

    std::map<std::string, Credit> accounts_;
    std::map<std::string, Ledger> ordinary_;   // by the credit account's fund account
    int serial_ = 0;
};

}  // namespace peers
