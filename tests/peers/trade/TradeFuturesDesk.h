#pragma once
// The sandbox broker's futures desk: what a broker answers the futures order form of a futures
// account. It lists the tradable contracts (FuncID 1506) with their exchanges, price steps,
// multipliers and account types, and the account's trading codes (one per exchange, for the
// shareholder query 1122 of a futures login); it answers a contract's quote, funds and the six
// maximum quantities (500 with F140 a contract, and 110), and takes an order (202): opening holds
// margin (12 % of price × multiplier per lot), closing releases it and books the profit or loss.
// Its holdings query (1114) lists the positions held, a row a side of a contract.
// Prices are the sandbox quote server's (QuoteFixtures: the last minute of the day, on the price
// grid): a buyer is offered the latest price, a seller one step under it. An order fills at once,
// at its limit price or, for a market order, the latest price. It refuses an unknown contract, a
// price off the grid or more than 10 % from the latest price, margin above the available funds
// and a close of more than is held (today's lots for a close today). The funds of a futures
// account (504) are the desk's too. One ledger per fund account. Not thread-safe: the account desk
// serialises the calls.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/peers/trade/FakeTradeServer.h"

namespace peers {

class TradeFuturesDesk {
public:
    static constexpr const char* kUnknownContract = "合约代码不存在";
    static constexpr const char* kOffGrid = "委托价格不是最小变动价位的整数倍";
    static constexpr const char* kOutsideBand = "委托价格超出涨跌停限制";
    static constexpr const char* kNoMargin = "可用资金不足";
    static constexpr const char* kNoPosition = "可平仓数量不足";
    static constexpr const char* kNoQuantity = "委托数量不正确";

    struct Position {
        int64_t longs = 0, shorts = 0;              // lots held
        int64_t longsToday = 0, shortsToday = 0;    // of them, opened today
        int64_t longCost = 0, shortCost = 0;        // average open price, thousandths
    };
    struct Account {
        int64_t cashThousandths = 1'000'000'000;    // 1,000,000.000
        int64_t marginThousandths = 0;              // held by open positions
        std::map<std::string, Position> positions;  // by contract
        int orders = 0;
        int64_t available() const { return cashThousandths - marginThousandths; }
    };

    // The answer for a futures account's request, nothing for a request that is not the desk's.
    std::optional<TradeAnswer> Answer(const TradeRequest& request, const std::string& fundAccount);
    // The trading codes of a futures account (the 1122 answer).
    static TradeAnswer TradingCodes(const std::string& fundAccount, const std::string& name);
    Account Snapshot(const std::string& fundAccount) const;

private:
    // The holdings query (1114) of a futures account: a row for each side of each contract held,
    // with its lots, today's lots, open price, latest price, margin and floating profit.
    static TradeAnswer Positions(const Account& a, const std::string& fundAccount);
    std::map<std::string, Account> accounts_;
};

}  // namespace peers
