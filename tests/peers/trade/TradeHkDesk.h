#pragma once
// The sandbox broker's Hong Kong desk: what a broker answers the Hong Kong order and modify forms
// for a Hong Kong security (market 31 of the quote server: a five-digit code), against one
// account's ledger. It answers the security and quote lookups (FuncID 102), the name, funds and
// price (500) and the largest quantity (110); it places an order (202) on an order book of the Hong
// Kong market's rules, modifies an open order (206), and tells a security's pledge ratio (1124; 0%
// for one it lends nothing against). Prices are in Hong Kong dollars on the spread table (0.001
// below 0.25 up to 5 above 5000); the best ask is the quote server's latest price moved up onto the
// table and the best bid the table's price under it. Quantities go by the security's lot (100 for
// 腾讯控股, 400 for 汇丰控股 ...). A limit buy at or above the ask and a sell at or below the bid fill at
// once, at that price; other orders stay open with their money or shares held; a modify moves the
// hold and may fill the order. It refuses a price off the table, a quantity off the lot, not enough
// money or shares, a modify of an order that is not open, and a pledge ratio of a code that is no
// Hong Kong security. The Hong Kong account (88090001) starts with 500,000.00 and holdings of 腾讯控股
// and 汇丰控股. Not thread-safe; the account desk serialises it.

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "tests/peers/trade/FakeTradeServer.h"
#include "tests/peers/trade/TradeOrderBook.h"

namespace peers {

class TradeHkDesk {
public:
    static constexpr const char* kHongKongAccount = "88090001";
    static constexpr const char* kOffTable = "委托价格不符合价位表";
    static constexpr const char* kNotALot = "委托数量必须为每手股数的整数倍";
    static constexpr const char* kNotOpen = "该委托不可修改";
    static constexpr const char* kNotHongKong = "没有该港股证券";

    // The answer for a Hong Kong lookup, order or modify against `ledger`; nothing for other requests.
    std::optional<TradeAnswer> Answer(const TradeRequest& request, Ledger& ledger, const std::string& fundAccount);

    // A Hong Kong security's prices in thousandths and its lot.
    using Quote = TradeOrderBook::Quote;
    static std::optional<Quote> QuoteOf(const std::string& code);
    // The spread table's step at a price (thousandths), going up from it or down to it.
    static int64_t Tick(int64_t thousandths, bool up);
    static bool OnTable(int64_t thousandths);

    // The Hong Kong market: the spread table, lots on buys and sells, shares sellable the day
    // they are bought.
    static const TradeOrderBook::Market& HongKong();

private:
    // 1124: the security's name and the share of its value counted as collateral.
    TradeAnswer PledgeRatioOf(const std::string& code);
    TradeAnswer Modify(const TradeRequest& request, Ledger& ledger);
    void Seed(Ledger& ledger, const std::string& fundAccount);

    std::set<std::string> seeded_;
    TradeOrderBook book_{HongKong()};
};

// The latest price of a holding's quote, in thousandths: the Hong Kong desk's for a Hong Kong
// security, the order book's for any other, what it cost when neither quotes it. Every answer that
// values a position values it so, as the quote screen and the order forms price it.
int64_t LatestPrice(const Holding& holding);
// The account's holdings at their latest prices, thousandths.
int64_t MarketValue(const Ledger& ledger);

}  // namespace peers
