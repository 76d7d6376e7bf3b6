#pragma once
// The sandbox broker's order book: what a broker answers an order form, against one account's
// ledger (its cash, holdings and today's orders). One book serves every stock market; what sets a
// market apart (its quotes, its price grid and day limits, its lot, when shares bought can be
// sold, its contract numbers) is the book's `Market`. The A-share book answers the A-share form's
// lookups too (FuncID 102 security and quote, 500 name and funds, 1136 warrant exercise, 110
// largest quantity, 170 a confirmed risk notice); any book accepts an order (202) within the
// account's money or sellable shares, with a contract number. The prices are the sandbox quote
// server's (QuoteFixtures: the last minute of the day is the latest price; the A-share best bid
// stands one cent under it): a limit buy at or above the ask and a limit sell at or below the bid
// fill at once, at that price; a market order fills at once; any other limit order stays open
// with its money or shares held. It refuses what a broker refuses: an unknown code, not enough
// money or shares, a price off the market's grid or outside the day's limits (A shares: 10 % of
// the previous close), a quantity that is not a whole number of lots (A shares: buys only, lots
// of 100), and any order outside trading hours when a test has set the book's clock (by default
// it trades at any hour). A-shares bought today can be sold from the next day (T+1). The ledgers
// are the caller's: the account desk keeps one per fund account. Not thread-safe; the desk
// serialises the calls.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/peers/trade/FakeTradeServer.h"

namespace peers {

struct Holding {
    std::string code, name;
    int setcode = 0;
    int64_t quantity = 0;          // shares held
    int64_t sellable = 0;          // of them, not bought today and not held by an open sell
    int64_t costThousandths = 0;   // average price paid per share
};

struct BookOrder {
    std::string contract, code, name;
    bool buy = true;
    int64_t priceThousandths = 0;  // limit (or the fill price of a market order)
    int64_t quantity = 0, filled = 0;
    int64_t fillThousandths = 0;   // price of the fill
    std::string state;             // "已成", "已报" or (cancelled) "已撤"
    std::string time;              // HH:MM:SS it was placed, by the local clock
    std::string method = "0";      // the order type's code (F166): Hong Kong orders name theirs
    std::string date;              // YYYYMMDD, once the order's day has passed
};

struct Ledger {
    int64_t cashThousandths = 100'000'000;   // 100,000.000
    int64_t heldThousandths = 0;             // held by open buys
    std::vector<Holding> holdings{{"600000", "浦发银行", 1, 1000, 1000, 8'620}};
    std::string day;                         // the trading day (YYYYMMDD) of `orders`; empty before any
    std::vector<BookOrder> orders;           // the day's orders
    std::vector<BookOrder> earlier;          // the orders of the days before, oldest first

    int64_t availableThousandths() const { return cashThousandths - heldThousandths; }
    const Holding* holding(const std::string& code) const;
};

// Today's local date, YYYYMMDD.
std::string LocalDay();

// What an open order holds (a buy its money, a sell its shares) goes back to the ledger.
void GiveBack(Ledger& ledger, const BookOrder& order);

// Starts the trading day `today` (YYYYMMDD) on a ledger whose orders are of an earlier day: what is
// still open expires and gives back what it held, the day's orders join the earlier ones under
// their date, and every share held can be sold. Every request to an account passes here first, so
// a sandbox that runs past midnight lists nothing of yesterday as today's.
void TurnDay(Ledger& ledger, const std::string& today);

class TradeOrderBook {
public:
    // The refusals, as the broker words them.
    static constexpr const char* kUnknownCode = "证券代码不存在";
    static constexpr const char* kNoMoney = "可用资金不足";
    static constexpr const char* kNoShares = "可卖股份不足";
    static constexpr const char* kOutsideLimits = "委托价格超出涨跌停限制";
    static constexpr const char* kNotALot = "买入数量必须为100股的整数倍";
    static constexpr const char* kClosed = "非交易时间,不能委托";
    static constexpr const char* kBadPrice = "委托价格不正确";
    static constexpr const char* kBadQuantity = "委托数量不正确";
    static constexpr const char* kNoWarrant = "该证券不是可行权的权证";

    // The latest price, best ask and bid, and the day's limits of a security, in thousandths.
    struct Quote {
        int setcode = 0;
        std::string name;
        int64_t close = 0, last = 0, ask = 0, bid = 0;
        int64_t limitUp = 0, limitDown = 0;   // the day's limits, where the market sets them
        // The price step in thousandths (10, a cent; 1 for a fund traded on the exchange) and the
        // decimals prices are written with.
        int64_t tick = 10;
        int decimals = 2;
        int64_t lot = 100;   // shares a lot
    };

    // One market's rules.
    struct Market {
        // The security's quote; none for a code the market does not list.
        std::optional<Quote> (*quoteOf)(const std::string& code);
        // Whether a limit price stands on the market's price grid, and the refusal of one off it.
        bool (*onGrid)(int64_t thousandths, const Quote& quote);
        const char* offGrid;
        bool dayLimits;          // a limit price must stand within the day's limits
        const char* notALot;
        bool sellsByLot;         // sells too must be whole lots
        bool sameDaySale;        // shares bought are sellable at once (T+0), not from the next day
        bool keepsOrderType;     // an order keeps the order type it names (F166)
        bool keepsSoldOut;       // a holding sold down to nothing stays in the list
        int firstContract;
        // A negotiated market: an order waits for its counterparty, so none fills when placed.
        bool negotiated = false;
    };
    // The Shanghai and Shenzhen A-share market.
    static const Market& AShares();

    explicit TradeOrderBook(const Market& market = AShares()) : market_(&market) {}

    // The answer for the A-share form's lookups and orders against `ledger`; nothing for other
    // requests.
    std::optional<TradeAnswer> Answer(const TradeRequest& request, Ledger& ledger);
    // An order (202) against `ledger`: placed and perhaps filled, or refused.
    TradeAnswer Order(const TradeRequest& request, Ledger& ledger);

    // The time of day in minutes after midnight the book judges orders by; none (the default):
    // the market is open at any hour.
    void SetClock(std::optional<int> minuteOfDay) { clock_ = minuteOfDay; }

    // An A-share's quote.
    static std::optional<Quote> QuoteOf(const std::string& code);
    // "%.2f" (or "%.3f") of thousandths.
    static std::string Price(int64_t thousandths, int decimals = 2);

private:
    bool Open() const;

    const Market* market_;
    std::optional<int> clock_;
    int serial_ = 0;
};

}  // namespace peers
