/*
 * Plays the futures side of the sandbox broker: it lists contracts and trading codes, shows
 * positions and funds, quotes the lots an account can trade, and fills orders at once. Prices come
 * from the quote fixtures through latest, so quotes, profits and the price band agree with one
 * another. Answer keeps one Account per fund account; opening an order raises its margin, and
 * closing releases margin and moves the realised profit into cash. Money and prices are integers
 * in thousandths, and a position keeps separate lots and an average cost for its long and its
 * short side.
 */
#include "tests/peers/trade/TradeFuturesDesk.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "tests/peers/quote/QuoteFixtures.h"
#include "tests/peers/trade/TradeAccountDesk.h"
#include "tests/peers/trade/WatchListCloud.h"

namespace peers {
namespace {

namespace fixtures = qor::peers::QuoteFixtures;

// The account type links a contract to its row in kExchanges, which is how a position finds its
// trading code. Prices must be multiples of the step: 200 means 0.2 for IF2606, and 10000 means 10
// for CU2607.
struct Contract {
    int16_t setcode;             // the quote server's market
    std::string_view code, name;
    int exchange;                // F100
    std::string_view exchangeName;
    int64_t step;                // price step, thousandths
    int multiplier;
    int accountType;             // F125: the trading code's type
    int decimals;
};

// The quote server's futures, with their exchanges' steps and multipliers.
constexpr std::array<Contract, 6> kContracts{{
    {47, "IF2606", "沪深主连", 4, "中金所", 200, 300, 31, 2},
    {47, "TF2606", "五债主连", 4, "中金所", 5, 10000, 31, 3},
    {30, "AU2606", "黄金主连", 3, "上期所", 20, 1000, 34, 2},
    {30, "CU2607", "沪铜主连", 3, "上期所", 10000, 5, 34, 2},
    {29, "M2609", "豆粕主连", 2, "大商所", 1000, 10, 33, 2},
    {28, "SR2609", "白糖主连", 1, "郑商所", 1000, 10, 32, 2},
}};

// One trading code per exchange: its type and the code's prefix before the fund account.
struct Exchange {
    int accountType;
    std::string_view prefix;
};
constexpr std::array<Exchange, 4> kExchanges{{{31, "01"}, {32, "02"}, {33, "03"}, {34, "04"}}};
constexpr int64_t kMarginPercent = 12;

const Contract* contractOf(const std::string& code) {
    for (const Contract& c : kContracts)
        if (c.code == code) return &c;
    return nullptr;
}

// The latest price on the contract's grid, thousandths.
int64_t latest(const Contract& c) {
    const auto* s = fixtures::find(c.setcode, c.code);
    if (!s) return c.step;
    const auto day = fixtures::minutes(*s);
    const double price = day.empty() ? s->close : day.back().now;
    const int64_t raw = std::llround(price * 1000);
    return std::max<int64_t>(c.step, (raw + c.step / 2) / c.step * c.step);
}

std::string price(int64_t thousandths, int decimals) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, double(thousandths) / 1000);
    return buf;
}

// A decimal text as thousandths (at most three decimals); nothing for any other text.
std::optional<int64_t> thousandths(const std::string& text) { return ParseThousandths(text); }

// The floating profit of one side of a position at the latest price: a long gains as the price
// rises, a short as it falls.
int64_t floating(const Contract& c, const TradeFuturesDesk::Position& p, bool longs) {
    const int64_t last = latest(c);
    return longs ? (last - p.longCost) * c.multiplier * p.longs : (p.shortCost - last) * c.multiplier * p.shorts;
}

// The account's equity: its balance (margin held included) and the floating profit of every
// position.
int64_t equity(const TradeFuturesDesk::Account& a) {
    int64_t total = a.cashThousandths;
    for (const Contract& c : kContracts)
        if (const auto it = a.positions.find(std::string(c.code)); it != a.positions.end())
            total += floating(c, it->second, true) + floating(c, it->second, false);
    return total;
}

// Multiplies before dividing so that the percentage loses nothing early: one lot of IF2606 at
// 4000.0 needs 4'000'000 * 300 * 12 / 100 = 144'000'000 thousandths, or 144'000.00.
int64_t marginPerLot(const Contract& c, int64_t at) { return at * c.multiplier * kMarginPercent / 100; }

using desk::refuse;
using desk::table;

// The six maxima (749-754): open by funds, close by lots held, close today by today's lots.
std::vector<std::string> maxima(const TradeFuturesDesk::Account& a, const Contract& c, int64_t at) {
    const int64_t perLot = marginPerLot(c, at);
    const int64_t open = perLot > 0 ? std::max<int64_t>(a.available(), 0) / perLot : 0;
    const auto it = a.positions.find(std::string(c.code));
    const TradeFuturesDesk::Position p = it == a.positions.end() ? TradeFuturesDesk::Position{} : it->second;
    // A buy closes shorts, a sell closes longs.
    return {std::to_string(open),    std::to_string(open),          std::to_string(p.shorts),
            std::to_string(p.longs), std::to_string(p.shortsToday), std::to_string(p.longsToday)};
}

}  // namespace

// Each account has a code at each of the four exchanges, formed from the prefix and the fund
// account: account 123 has 01123 for type 31.
TradeAnswer TradeFuturesDesk::TradingCodes(const std::string& fundAccount, const std::string& name) {
    std::vector<std::vector<std::string>> rows;
    for (const Exchange& e : kExchanges)
        rows.push_back({std::string(e.prefix) + fundAccount, name, std::to_string(e.accountType), fundAccount});
    return table({{"N123", "交易编码"}, {"N124", "客户姓名"}, {"N125", "类别"}, {"N121", "资金账号"}}, rows);
}

TradeAnswer TradeFuturesDesk::Positions(const Account& a, const std::string& fundAccount) {
    std::vector<std::vector<std::string>> rows;
    for (const Contract& c : kContracts) {
        const auto it = a.positions.find(std::string(c.code));
        if (it == a.positions.end()) continue;
        const Position& p = it->second;
        std::string tradingCode;
        for (const Exchange& e : kExchanges)
            if (e.accountType == c.accountType) tradingCode = std::string(e.prefix) + fundAccount;
        const int64_t last = latest(c);
        // Long and short lots are not netted, so one contract can give two rows.
        for (const bool longs : {true, false}) {
            const int64_t lots = longs ? p.longs : p.shorts;
            // Entries without lots do occur: an order creates its position before the margin and
            // lot checks, and closing all lots leaves the entry in the map.
            if (lots <= 0) continue;
            const int64_t cost = longs ? p.longCost : p.shortCost;
            const int64_t profit = floating(c, p, longs);
            // Margin is shown at the average cost, the same basis on which a close releases it, so
            // it does not move with the latest price.
            rows.push_back({std::string(c.code), std::string(c.name), longs ? "买" : "卖", std::to_string(lots),
                            std::to_string(longs ? p.longsToday : p.shortsToday), price(cost, c.decimals),
                            price(last, c.decimals), Money(marginPerLot(c, cost) * lots), Money(profit), tradingCode,
                            fundAccount, std::to_string(c.accountType)});
        }
    }
    return table({{"N140", "合约代码"}, {"N141", "合约名称"}, {"N131", "买卖"}, {"N200", "持仓数量"}, {"N201", "今仓数量"},
                  {"N202", "开仓均价"}, {"N949", "最新价"}, {"N206", "占用保证金"}, {"N204", "浮动盈亏"},
                  {"N123", "交易编码"}, {"N121", "资金账号"}, {"N125", "账户类别"}},
                 rows);
}

// Returns a copy, and a default Account for an unknown fund account, without adding it to the map
// as Answer does.
TradeFuturesDesk::Account TradeFuturesDesk::Snapshot(const std::string& fundAccount) const {
    auto it = accounts_.find(fundAccount);
    return it == accounts_.end() ? Account() : it->second;
}

std::optional<TradeAnswer> TradeFuturesDesk::Answer(const TradeRequest& request, const std::string& fundAccount) {
    const std::string func = RequestField(request.text, "FuncID");
    // operator[] creates the account on its first request, whatever the function.
    Account& a = accounts_[fundAccount];
    if (func == "1506") {
        std::vector<std::vector<std::string>> rows;
        for (const Contract& c : kContracts)
            rows.push_back({std::to_string(c.exchange), std::string(c.exchangeName), std::string(c.code),
                            std::string(c.name), std::to_string(c.multiplier), "20260615", price(c.step, 3),
                            std::to_string(c.accountType)});
        return table({{"N100", "交易所"}, {"N101", "交易所名称"}, {"N140", "合约代码"}, {"N141", "合约名称"},
                      {"N542", "合约乘数"}, {"N540", "交割日期"}, {"N544", "最小变动价位"}, {"N125", "账户类别"}},
                     rows);
    }
    if (func == "1114") return Positions(a, fundAccount);
    if (func == "504") return FundsAnswer("0", a.cashThousandths, a.available(), equity(a));
    // Other functions leave here, before the contract lookup, so they get nullopt and not a
    // refusal for an unknown contract.
    if (func != "500" && func != "110" && func != "202") return std::nullopt;
    const std::string code = RequestField(request.text, "F140");
    const Contract* c = contractOf(code);
    if (!c) return refuse("-56", kUnknownContract);
    const int64_t last = latest(*c);
    // The buyer pays the latest price and the seller gets one step less, but never under one step.
    const int64_t ask = last, bid = std::max<int64_t>(c->step, last - c->step);
    if (func == "500") {
        std::vector<std::string> row{price(ask, c->decimals), price(bid, c->decimals), price(last, c->decimals),
                                     Money(a.available())};
        for (auto& m : maxima(a, *c, last)) row.push_back(m);
        return table({{"N930", "买价"}, {"N910", "卖价"}, {"N949", "最新价"}, {"N301", "可用资金"}, {"N749", "可买开仓"},
                      {"N750", "可卖开仓"}, {"N751", "可买平仓"}, {"N752", "可卖平仓"}, {"N753", "可买平今"},
                      {"N754", "可卖平今"}},
                     {row});
    }
    if (func == "110") {
        // A missing, unreadable or non-positive price falls back to the latest one; zero would
        // otherwise make the open maxima zero.
        const int64_t at = thousandths(RequestField(request.text, "F949")).value_or(last);
        return table({{"N749", "可买开仓"}, {"N750", "可卖开仓"}, {"N751", "可买平仓"}, {"N752", "可卖平仓"},
                      {"N753", "可买平今"}, {"N754", "可卖平今"}},
                     {maxima(a, *c, at > 0 ? at : last)});
    }
    // 202: the order.
    const bool buy = RequestField(request.text, "F130") == "0";
    // 0 opens, 2 closes today's lots, and any other value is an ordinary close. A missing field
    // reads as 0 and so opens.
    const int openClose = std::atoi(RequestField(request.text, "F513").c_str());
    const bool market = RequestField(request.text, "F166") == "1";
    const int64_t lots = std::atoll(RequestField(request.text, "F144").c_str());
    if (lots <= 0) return refuse("-80", kNoQuantity);
    // A market order fills at the latest price and skips the step and band checks.
    int64_t at = last;
    if (!market) {
        const auto limit = thousandths(RequestField(request.text, "F145"));
        if (!limit || *limit <= 0 || *limit % c->step != 0) return refuse("-81", kOffGrid);
        // The band is 10 percent either side with its limits included, checked in integers. With
        // the latest price at 4'000'000, limits from 3'600'000 to 4'400'000 pass.
        if (*limit * 10 > last * 11 || *limit * 10 < last * 9) return refuse("-82", kOutsideBand);
        at = *limit;
    }
    Position& p = a.positions[code];
    const int64_t perLot = marginPerLot(*c, at);
    if (openClose == 0) {
        if (perLot * lots > a.available()) return refuse("-83", kNoMargin);
        int64_t& held = buy ? p.longs : p.shorts;
        int64_t& cost = buy ? p.longCost : p.shortCost;
        // The average is weighted by lots and must be worked out before held grows. Two lots at
        // 3900.0 and one more at 3903.0 give (7'800'000 + 3'903'000) / 3 = 3'901'000. On an empty
        // side it is simply the fill price.
        cost = (cost * held + at * lots) / (held + lots);
        held += lots;
        (buy ? p.longsToday : p.shortsToday) += lots;
        a.marginThousandths += perLot * lots;
    } else {
        // A buy closes shorts, a sell closes longs; a close today only today's lots.
        int64_t& held = buy ? p.shorts : p.longs;
        int64_t& today = buy ? p.shortsToday : p.longsToday;
        // This check comes before any change, so a refused close leaves lots, margin and cash
        // untouched.
        if (lots > (openClose == 2 ? today : held)) return refuse("-84", kNoPosition);
        const int64_t cost = buy ? p.shortCost : p.longCost;
        // Margin is released at the average cost, not at the closing price, since it was taken at
        // the opening prices. The average itself stays the same for the lots that remain.
        const int64_t released = held > 0 ? marginPerLot(*c, cost) * lots : 0;
        a.marginThousandths = std::max<int64_t>(a.marginThousandths - released, 0);
        // The floating profit of the closed lots becomes cash here. A long lot of IF2606 opened at
        // 3900.0 and closed at 3910.0 adds 10'000 * 300 = 3'000'000 thousandths, or 3'000.00.
        a.cashThousandths += (buy ? cost - at : at - cost) * c->multiplier * lots;
        held -= lots;
        // An ordinary close uses up older lots first, so today's count drops only when fewer lots
        // than that remain: with 5 held, 2 of them from today, closing 4 leaves 1 held and 1 from
        // today.
        if (openClose == 2) today -= lots;
        else today = std::min(today, held);
    }
    char contract[16];
    // The count is kept per account and rises only for accepted orders, so an account's first
    // contract is QH00001.
    std::snprintf(contract, sizeof contract, "QH%05d", ++a.orders);
    return table({{"N146", "合同号"}}, {{contract}});
}

}  // namespace peers
