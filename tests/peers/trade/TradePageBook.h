#pragma once
// What the sandbox's trade server answers to the trade pages' own requests: the share-transfer
// orders (FuncID 1114 with a quantity, F144) and their list (1192), against one account's ledger.
// Share transfers are a negotiated market of their own: a few listed securities, prices in cents,
// lots of 1000 shares for buys and sells, and an order that waits for its counterparty, holding
// the money of a buy or the shares of a sell meanwhile. The orders join the account's other
// orders, so its funds, holdings and order lists elsewhere see them. Refusals are worded as the
// order book words them. Not thread-safe; the account desk serialises the calls.
#include <optional>
#include <string>

#include "tests/peers/trade/TradeOrderBook.h"

namespace peers {

class TradePageBook {
public:
    static constexpr const char* kNotALot = "委托数量必须为1000股的整数倍";
    static constexpr const char* kBadSide = "不支持的委托类别";

    // The transfer order or list of `ledger`; nothing for other requests (a positions query of the
    // same number 1114 carries no quantity and is the account desk's).
    std::optional<TradeAnswer> Answer(const TradeRequest& request, Ledger& ledger);
    // A listed transfer security's quote; none for any other code.
    static std::optional<TradeOrderBook::Quote> QuoteOf(const std::string& code);
    // The clock the orders are judged by (TradeOrderBook::SetClock).
    void SetClock(std::optional<int> minuteOfDay) { book_.SetClock(minuteOfDay); }

private:
    TradeOrderBook book_{Market()};
    static const TradeOrderBook::Market& Market();
};

}  // namespace peers
