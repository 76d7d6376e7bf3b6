/*
 * Prices Hong Kong securities from the quote fixtures and answers lookups, orders and changes
 * against the caller's ledger. Answer seeds the account first, then handles a change or pledge
 * ratio directly, hands a new order to the order book and works out the rest from QuoteOf.
 * LatestPrice and MarketValue value holdings from the same quotes. Prices are integer thousandths
 * throughout, and the spread table decides which are valid.
 */
#include "tests/peers/trade/TradeHkDesk.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "tests/peers/quote/HkSpreadTable.h"
#include "tests/peers/quote/QuoteFixtures.h"
#include "tests/peers/trade/TradeAccountDesk.h"
#include "tests/peers/trade/WatchListCloud.h"

namespace peers {
namespace {

namespace fixtures = qor::peers::QuoteFixtures;
namespace hkspread = qor::peers::HkSpreadTable;

// Also stored as the setcode of seeded holdings, which is how LatestPrice knows which quote to
// use.
constexpr int16_t kHongKongMarket = 31;

struct Lot {
    const char* code;
    int64_t lot;
};
constexpr std::array<Lot, 6> kLots{{{"00700", 100}, {"00005", 400}, {"09988", 100}, {"01810", 200}, {"03690", 100},
                                    {"00939", 1000}}};

// The share of a security's value the broker lends against; a security it does not list counts
// for nothing.
struct PledgeRatio {
    const char* code;
    const char* ratio;
};
constexpr std::array<PledgeRatio, 6> kPledgeRatios{{{"00700", "70%"}, {"00005", "75%"}, {"09988", "65%"},
                                                    {"01810", "50%"}, {"03690", "50%"}, {"00939", "80%"}}};

using desk::refuse;
using desk::table;

std::string Hkd(int64_t thousandths) { return TradeOrderBook::Price(thousandths, 3); }

}  // namespace

int64_t TradeHkDesk::Tick(int64_t p, bool up) { return hkspread::Tick(p, up); }

bool TradeHkDesk::OnTable(int64_t p) { return hkspread::OnTable(p); }

// The rules given to this desk's order book. The object is built on the first call and lives until
// the program ends, so the returned reference stays valid.
const TradeOrderBook::Market& TradeHkDesk::HongKong() {
    static const TradeOrderBook::Market market{
        .quoteOf = &TradeHkDesk::QuoteOf,
        .onGrid = [](int64_t price, const Quote&) { return hkspread::OnTable(price); },
        .offGrid = kOffTable,
        .dayLimits = false,
        .notALot = kNotALot,
        .sellsByLot = true,
        .sameDaySale = true,
        .keepsOrderType = true,
        .keepsSoldOut = true,
        .firstContract = 700001,
    };
    return market;
}

// Gives nothing for an unknown code or an index, which callers take to mean that it is not a
// tradable Hong Kong security.
std::optional<TradeHkDesk::Quote> TradeHkDesk::QuoteOf(const std::string& code) {
    const auto* s = fixtures::find(kHongKongMarket, code);
    if (!s || s->index) return std::nullopt;
    Quote q;
    q.setcode = kHongKongMarket;
    q.name = s->name;
    // One thousandth is only a placeholder step, as the step varies with price; the market's
    // onGrid asks the spread table and ignores the quote.
    q.tick = 1;
    q.decimals = 3;
    q.lot = 500;   // of a security the lot table does not name
    // Rounding comes before the move onto the table, so a small binary fraction in the scaled
    // price does not push it up a whole step.
    q.close = hkspread::UpOntoTable(std::llround(double(s->close) * 1000));
    const auto day = fixtures::minutes(*s);
    // With no minutes for the day, the previous close stands in as the latest price.
    q.last = day.empty() ? q.close : hkspread::UpOntoTable(std::llround(double(day.back().now) * 1000));
    q.ask = q.last;
    // One step below the latest price, but at least one thousandth: a price of 1 less a step of 1
    // would otherwise give a bid of 0.
    q.bid = std::max<int64_t>(1, q.last - Tick(q.last, false));
    for (const Lot& l : kLots)
        if (code == l.code) q.lot = l.lot;
    return q;
}

// Falls back to the cost when there is no quote, so a holding without one still counts in the
// total.
int64_t LatestPrice(const Holding& h) {
    if (h.setcode == kHongKongMarket) {
        if (const auto q = TradeHkDesk::QuoteOf(h.code)) return q->last;
    } else if (const auto q = TradeOrderBook::QuoteOf(h.code)) {
        return q->last;
    }
    return h.costThousandths;
}

int64_t MarketValue(const Ledger& ledger) {
    int64_t total = 0;
    for (const Holding& h : ledger.holdings) total += LatestPrice(h) * h.quantity;
    return total;
}

// Runs once per account: insert reports true only the first time, so later requests keep the
// balances that trading has left.
void TradeHkDesk::Seed(Ledger& ledger, const std::string& fundAccount) {
    if (fundAccount != kHongKongAccount || !seeded_.insert(fundAccount).second) return;
    ledger.cashThousandths = 500'000'000;
    ledger.holdings.clear();
    for (const char* code : {"00700", "00005"}) {
        const auto q = QuoteOf(code);
        // Ten lots each, 1,000 shares of 00700 and 4,000 of 00005, entered at the previous close.
        if (q) ledger.holdings.push_back({code, q->name, kHongKongMarket, q->lot * 10, q->lot * 10, q->close});
    }
}

std::optional<TradeAnswer> TradeHkDesk::Answer(const TradeRequest& request, Ledger& ledger, const std::string& fundAccount) {
    // Must come before any read of the ledger, or the first answer would show the balances from
    // before seeding.
    Seed(ledger, fundAccount);
    const std::string func = RequestField(request.text, "FuncID");
    // A change names its order by contract number, so it is handled before the lookup by security
    // code.
    if (func == "206") return Modify(request, ledger);
    if (func == "1124") return PledgeRatioOf(RequestField(request.text, "F140"));
    if (func != "102" && func != "500" && func != "110" && func != "202") return std::nullopt;
    const std::string code = RequestField(request.text, "F140");
    const auto q = QuoteOf(code);
    if (!q) return std::nullopt;   // not a Hong Kong security: the order book's
    if (func == "202") return book_.Order(request, ledger);
    const int64_t available = ledger.availableThousandths();
    const Holding* held = ledger.holding(code);
    const bool sell = RequestField(request.text, "F130") == "1";
    // Integer division rounds a buy down to whole lots: 500,000,000 available at 300,000 is 1,666
    // shares, or 1,600 in lots of 100. A price of zero gives 0 and avoids dividing by it. A sell
    // ignores the price.
    auto most = [&](int64_t price) {
        if (sell) return held ? held->sellable : 0;
        return price > 0 ? available / price / q->lot * q->lot : 0;
    };
    if (func == "102")
        return table({{"N100", "市场"}, {"N141", "证券名称"}, {"N187", "每手股数"}, {"N301", "可用资金"}, {"N930", "卖一价"},
                      {"N910", "买一价"}, {"N946", "昨收"}},
                     {{"2", q->name, std::to_string(q->lot), Money(available), Hkd(q->ask), Hkd(q->bid), Hkd(q->close)}});
    if (func == "500")
        return table({{"N141", "证券名称"}, {"N301", "可用资金"}, {"N145", "最新价"}, {"N187", "每手股数"}, {"N946", "昨收"}},
                     {{q->name, Money(available), Hkd(q->last), std::to_string(q->lot), Hkd(q->close)}});
    // 110: the largest quantity at the asked price.
    std::string priceText = RequestField(request.text, "F949");
    // F949 takes precedence and F145 is used only when it is empty; text that does not parse
    // counts as price 0.
    if (priceText.empty()) priceText = RequestField(request.text, "F145");
    return table({{"N201", "最大数量"}, {"N301", "可用资金"}},
                 {{std::to_string(most(ParseThousandths(priceText).value_or(0))), Money(available)}});
}

TradeAnswer TradeHkDesk::PledgeRatioOf(const std::string& code) {
    const auto q = QuoteOf(code);
    if (!q) return refuse("-56", kNotHongKong);
    // A known security without a listed ratio answers 0%, while an unknown code is refused above.
    std::string ratio = "0%";
    for (const PledgeRatio& p : kPledgeRatios)
        if (code == p.code) ratio = p.ratio;
    return table({{"N141", "证券名称"}, {"N1157", "抵押率"}}, {{q->name, ratio}});
}

// Changes price and quantity in place under the same contract number, and moves the hold by the
// difference between old and new.
TradeAnswer TradeHkDesk::Modify(const TradeRequest& request, Ledger& ledger) {
    auto field = [&](const char* key) { return RequestField(request.text, key); };
    BookOrder* order = nullptr;
    for (BookOrder& o : ledger.orders)
        if (o.contract == field("F146")) order = &o;
    // Even a partly filled order is refused, so the whole old quantity can be treated as still
    // held below.
    if (!order || order->state != "已报" || order->filled != 0) return refuse("-64", kNotOpen);
    const auto q = QuoteOf(order->code);
    if (!q) return refuse("-56", TradeOrderBook::kUnknownCode);
    const auto price = ParseThousandths(field("F145"));
    if (!price || !OnTable(*price)) return refuse("-60", kOffTable);
    // Text that is not a number reads as 0 and is refused by the next check.
    const int64_t quantity = std::atoll(field("F144").c_str());
    if (quantity <= 0 || quantity % q->lot != 0) return refuse("-54", kNotALot);
    Holding* held = nullptr;
    for (Holding& h : ledger.holdings)
        if (h.code == order->code) held = &h;
    if (order->buy) {
        // The old hold counts as available again. Going from 100 shares at 300,000 to 200 at
        // 299,000 swaps 30,000,000 for 59,800,000 and holds 29,800,000 more.
        const int64_t freed = order->quantity * order->priceThousandths;
        if (quantity * *price > ledger.availableThousandths() + freed) return refuse("-51", TradeOrderBook::kNoMoney);
        ledger.heldThousandths += quantity * *price - freed;
    } else {
        // The order's own shares have already left sellable, so they are added back for the test.
        // With 600 sellable and 400 on order, a change to 700 passes and leaves 300.
        if (!held || held->sellable + order->quantity < quantity) return refuse("-52", TradeOrderBook::kNoShares);
        held->sellable += order->quantity - quantity;
    }
    // Written last, because the hold arithmetic above needs the old price and quantity.
    order->priceThousandths = *price;
    order->quantity = quantity;
    return table({{"N146", "合同号"}}, {{order->contract}});
}

}  // namespace peers
