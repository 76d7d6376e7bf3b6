/*
 * Keeps a simulated stock account: it quotes securities from the test fixtures, checks orders,
 * fills them or leaves them open, and rolls the ledger over to a new day. Answer serves the
 * queries and passes orders to Order, which takes its trading rules from the Market table in
 * market_. An open order reserves cash or shares, and GiveBack releases the unfilled part. TurnDay
 * must run with the new date before that day's trading, as it cancels open orders and makes
 * earlier purchases sellable. Prices are whole thousandths, so the arithmetic stays in integers.
 */
#include "tests/peers/trade/TradeOrderBook.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "tests/peers/quote/QuoteFixtures.h"
#include "tests/peers/trade/TradeAccountDesk.h"
#include "tests/peers/trade/WatchListCloud.h"

namespace peers {
namespace {

using qor::peers::SandboxSecurity;
namespace fixtures = qor::peers::QuoteFixtures;

using desk::refuse;
using desk::table;

// A price in thousandths on the security's price grid.
int64_t thousandthsOf(float price, int64_t tick) {
    // Rounds to the nearest tick and so removes float noise: 12.34 with a tick of 10 becomes 1,234
    // ticks, then 12,340.
    return std::llround(static_cast<double>(price) * 1000 / static_cast<double>(tick)) * tick;
}

// Funds traded on the exchange (Shanghai 51..., Shenzhen 15...) go by tenths of a cent.
bool isExchangeFund(const std::string& code) { return code.rfind("51", 0) == 0 || code.rfind("15", 0) == 0; }

// Trading sessions of the two markets: 9:30-11:30 and 13:00-15:00.
bool inSession(int minute) { return (minute >= 570 && minute < 690) || (minute >= 780 && minute < 900); }

}  // namespace

// Read-only lookup; null means nothing of that code is held. The pointer lasts only until holdings
// changes.
const Holding* Ledger::holding(const std::string& code) const {
    for (const Holding& h : holdings)
        if (h.code == code) return &h;
    return nullptr;
}

std::string LocalDay() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char ymd[16];
    std::strftime(ymd, sizeof ymd, "%Y%m%d", &local);
    return ymd;
}

// Releases what Order reserved for the part not filled; the caller changes the order's state. A
// buy of 500 at 10,000 with 200 filled frees 300 * 10,000 = 3,000,000, a sale returns its shares
// to sellable.
void GiveBack(Ledger& ledger, const BookOrder& order) {
    if (order.buy) {
        ledger.heldThousandths -= (order.quantity - order.filled) * order.priceThousandths;
        return;
    }
    for (Holding& h : ledger.holdings)
        if (h.code == order.code) h.sellable += order.quantity - order.filled;
}

void TurnDay(Ledger& ledger, const std::string& today) {
    // Calling again on the same day changes nothing.
    if (ledger.day == today) return;
    for (BookOrder& o : ledger.orders) {
        if (o.state == "已报") {
            GiveBack(ledger, o);
            o.state = "已撤";
        }
        // The orders belong to the day that is ending, so ledger.day must not be updated until
        // after this loop.
        o.date = ledger.day;
        ledger.earlier.push_back(std::move(o));
    }
    ledger.orders.clear();
    // Shares bought the day before become sellable here.
    for (Holding& h : ledger.holdings) h.sellable = h.quantity;
    ledger.day = today;
}

// With two decimals it rounds half up, 12,345 giving 12.35; with three it prints the thousandths
// as they are. Meant for amounts that are not negative.
std::string TradeOrderBook::Price(int64_t thousandths, int decimals) {
    char buf[40];
    const int64_t unit = decimals == 3 ? 1 : 10;
    const int64_t v = (thousandths + unit / 2) / unit;
    const int64_t scale = decimals == 3 ? 1000 : 100;
    std::snprintf(buf, sizeof buf, decimals == 3 ? "%lld.%03lld" : "%lld.%02lld", static_cast<long long>(v / scale),
                  static_cast<long long>(v % scale));
    return buf;
}

std::optional<TradeOrderBook::Quote> TradeOrderBook::QuoteOf(const std::string& code) {
    // Market 1 is tried first. Skipping an index lets a code that names an index there still be
    // found as a stock in market 0.
    for (int setcode : {1, 0}) {
        const SandboxSecurity* s = fixtures::find(static_cast<int16_t>(setcode), code);
        if (!s || s->index) continue;
        const auto day = fixtures::minutes(*s);
        Quote q;
        q.setcode = setcode;
        q.name = s->name;
        if (isExchangeFund(code)) q.tick = 1, q.decimals = 3;
        q.close = thousandthsOf(s->close, q.tick);
        // Without minute data the security counts as unchanged from its close.
        q.last = day.empty() ? q.close : thousandthsOf(day.back().now, q.tick);
        q.ask = q.last;
        // The quote server's best bid stands a cent under its last price.
        q.bid = std::max<int64_t>(q.tick, q.last - 10);
        // Ten percent either way, rounded to the nearest tick: a close of 12,340 with a tick of 10
        // gives 13,570 and 11,110.
        q.limitUp = (q.close * 11 + 5 * q.tick) / (10 * q.tick) * q.tick;
        q.limitDown = (q.close * 9 + 5 * q.tick) / (10 * q.tick) * q.tick;
        return q;
    }
    return std::nullopt;
}

// The rules are data that Order reads through market_, so another market can run through the same
// code with other values. The static table is built once, and the returned reference stays valid.
const TradeOrderBook::Market& TradeOrderBook::AShares() {
    static const Market market{
        .quoteOf = &TradeOrderBook::QuoteOf,
        .onGrid = [](int64_t price, const Quote& q) { return price > 0 && price % q.tick == 0; },
        .offGrid = kBadPrice,
        .dayLimits = true,
        .notALot = kNotALot,
        .sellsByLot = false,
        .sameDaySale = false,
        .keepsOrderType = false,
        .keepsSoldOut = false,
        .firstContract = 300001,
    };
    return market;
}

// With no clock set the market counts as open at any hour.
bool TradeOrderBook::Open() const { return !clock_ || inSession(*clock_); }

std::optional<TradeAnswer> TradeOrderBook::Answer(const TradeRequest& request, Ledger& ledger) {
    const std::string func = RequestField(request.text, "FuncID");
    const std::string code = RequestField(request.text, "F140");
    if (func == "202") return Order(request, ledger);
    if (func == "170") return table({{"N149", "信息"}}, {{"风险揭示已确认"}});
    // Unknown requests leave before the quote lookup, so they get no answer rather than an
    // unknown-code refusal.
    if (func != "102" && func != "500" && func != "1136" && func != "110") return std::nullopt;
    const auto q = QuoteOf(code);
    if (!q) return refuse("-56", kUnknownCode);
    if (func == "102")
        return table({{"N100", "市场"}, {"N141", "证券名称"}, {"N930", "卖一价"}, {"N910", "买一价"}, {"N949", "最新价"},
                      {"N946", "昨收"}},
                     {{std::to_string(q->setcode), q->name, Price(q->ask, q->decimals), Price(q->bid, q->decimals),
                       Price(q->last, q->decimals), Price(q->close, q->decimals)}});
    if (func == "500")
        return table({{"N141", "证券名称"}, {"N301", "可用资金"}, {"N1223", "风险等级"}, {"N946", "昨收"}},
                     {{q->name, Price(ledger.availableThousandths()), "0", Price(q->close, q->decimals)}});
    if (func == "1136") return refuse("-57", kNoWarrant);
    // 110: the largest quantity at the asked price (the ask for a market order), in lots of 100.
    const int flag = std::atoi(RequestField(request.text, "F130").c_str());
    int64_t price = flag == 67 ? q->ask : ParseThousandths(RequestField(request.text, "F949")).value_or(0);
    int64_t most = 0;
    if (flag == 0 || flag == 67) {
        // Integer division drops the odd lot: cash of 10,000,000 at a price of 12,340 covers 810
        // shares and gives 800.
        if (price > 0) most = ledger.availableThousandths() / price / 100 * 100;
    } else if (const Holding* h = ledger.holding(code)) {
        // A sale is limited by the sellable shares, without rounding to lots; with no holding the
        // answer stays 0.
        most = h->sellable;
    }
    return table({{"N201", "最大数量"}, {"N301", "可用资金"}}, {{std::to_string(most), Price(ledger.availableThousandths())}});
}

// Runs all checks before touching the ledger, then either fills the whole quantity or leaves the
// whole order open. There are no partial fills here.
TradeAnswer TradeOrderBook::Order(const TradeRequest& request, Ledger& ledger) {
    auto field = [&](const char* key) { return RequestField(request.text, key); };
    if (!Open()) return refuse("-55", kClosed);
    const std::string code = field("F140");
    const auto q = market_->quoteOf(code);
    if (!q) return refuse("-56", kUnknownCode);
    const int flag = std::atoi(field("F130").c_str());
    const bool market = flag == 67 || flag == 68;
    const bool buy = flag == 0 || flag == 67;
    if (!buy && flag != 1 && flag != 68) return refuse("-58", "不支持的委托类别");
    const std::string quantityText = field("F144");
    const int64_t quantity = quantityText.size() > 12 ? 0 : std::atoll(quantityText.c_str());
    // The digit check is needed besides atoll, which would accept "100x" as 100.
    if (quantity <= 0 || quantityText.size() > 12 || quantityText.find_first_not_of("0123456789") != std::string::npos)
        return refuse("-59", kBadQuantity);
    if ((buy || market_->sellsByLot) && quantity % q->lot != 0) return refuse("-54", market_->notALot);
    // A market order takes the opposite side of the quote. An unreadable limit becomes 0, which
    // the price grid check of AShares refuses.
    const int64_t price = market ? (buy ? q->ask : q->bid) : ParseThousandths(field("F145")).value_or(0);
    if (!market_->onGrid(price, *q)) return refuse("-60", market_->offGrid);
    if (!market && market_->dayLimits && (price > q->limitUp || price < q->limitDown)) return refuse("-53", kOutsideLimits);
    Holding* held = nullptr;
    for (Holding& h : ledger.holdings)
        if (h.code == code) held = &h;
    // Checked at the order's own price. A limit buy fills at the ask only when its limit is at
    // least that high, so the cost cannot exceed what was checked.
    if (buy && quantity * price > ledger.availableThousandths()) return refuse("-51", kNoMoney);
    if (!buy && (!held || held->sellable < quantity)) return refuse("-52", kNoShares);

    BookOrder order;
    char contract[16];
    // The serial advances only once the checks have passed, so refused orders use up no number.
    std::snprintf(contract, sizeof contract, "%d", market_->firstContract + serial_++);
    order.contract = contract;
    {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        char hms[16];
        std::strftime(hms, sizeof hms, "%H:%M:%S", &local);
        order.time = hms;
    }
    order.code = code;
    order.name = q->name;
    order.buy = buy;
    order.priceThousandths = price;
    order.quantity = quantity;
    if (const std::string method = field("F166"); market_->keepsOrderType && !method.empty()) order.method = method;
    // A limit that reaches the other side trades at once: with an ask of 10,000 a buy at 10,050
    // fills, one at 9,990 stays open. A negotiated market never fills here.
    const bool crossed = !market_->negotiated && (market || (buy ? price >= q->ask : price <= q->bid));
    if (crossed) {
        // The fill is at the quoted side, so a better limit than needed does not change the price
        // paid or received.
        const int64_t fill = buy ? q->ask : q->bid;
        order.filled = quantity;
        order.fillThousandths = fill;
        order.state = "已成";
        if (buy) {
            ledger.cashThousandths -= quantity * fill;
            if (!held) {
                ledger.holdings.push_back({code, q->name, q->setcode, 0, 0, 0});
                held = &ledger.holdings.back();
            }
            // Average cost per share weighted by quantity; the old quantity must be read before it
            // grows.
            held->costThousandths = (held->costThousandths * held->quantity + fill * quantity) / (held->quantity + quantity);
            held->quantity += quantity;
            // Without same-day sale the shares stay unsellable until TurnDay.
            if (market_->sameDaySale) held->sellable += quantity;
        } else {
            ledger.cashThousandths += quantity * fill;
            held->quantity -= quantity;
            held->sellable -= quantity;
            if (held->quantity == 0 && !market_->keepsSoldOut)
                std::erase_if(ledger.holdings, [&](const Holding& h) { return h.code == code; });
        }
    } else {
        // An open order only sets aside what it may need, money at its limit or the shares to be
        // sold; GiveBack reverses exactly this.
        order.state = "已报";
        if (buy)
            ledger.heldThousandths += quantity * price;
        else
            held->sellable -= quantity;
    }
    ledger.orders.push_back(order);
    return table({{"N146", "合同号"}}, {{order.contract}});
}

}  // namespace peers
