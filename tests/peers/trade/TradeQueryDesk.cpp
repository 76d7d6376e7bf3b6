/*
 * Turns an account's ledger into the tables the trade client lists, and cancels open orders.
 * Answer picks a branch by function number; the query branches build rows from the ledger, newest
 * first, and hand them to PagedTable, which cuts out the page asked for and adds the paging
 * columns. Date-range queries put the ledger's own orders ahead of fills made up by history, which
 * are computed from the date and stored nowhere. The only branch that changes the ledger is the
 * cancel, and a number it does not know yields nullopt so that a caller can try elsewhere.
 */
#include "tests/peers/trade/TradeQueryDesk.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "tests/peers/quote/QuoteFixtures.h"
#include "tests/peers/trade/TradeAccountDesk.h"
#include "tests/peers/trade/TradeHkDesk.h"
#include "tests/peers/trade/WatchListCloud.h"

namespace peers {

using Columns = std::vector<std::pair<std::string, std::string>>;
using Rows = std::vector<std::vector<std::string>>;

// The plain spelling wins when both are present; the result is empty when the request carries
// neither.
std::string FunctionOf(const TradeRequest& request) {
    std::string func = RequestField(request.text, "FuncID");
    return func.empty() ? RequestField(request.text, "FUNCID") : func;
}

// A missing or unreadable F1287 reads as 0 and, like 1, starts at the first row. With 20 rows,
// F1287=1 and F1288=12 show rows 1 to 12, the last of them carrying position 13; asking again from
// 13 shows the remaining 8.
TradeAnswer PagedTable(const TradeRequest& request, Columns columns, const Rows& rows) {
    const int first = std::max(0, std::atoi(RequestField(request.text, "F1287").c_str()) - 1);
    int count = std::atoi(RequestField(request.text, "F1288").c_str());
    // No page size, or a negative one, means everything from the first row asked for.
    if (count <= 0) count = static_cast<int>(rows.size());
    columns.emplace_back("N1289", "总数");
    columns.emplace_back("N1286", "定位串");
    Rows shown;
    // A start past the last row leaves the page empty, so a client that pages on after the end
    // gets headings without rows.
    for (int i = first; i < static_cast<int>(rows.size()) && i < first + count; ++i) {
        auto row = rows[size_t(i)];
        row.push_back(std::to_string(rows.size()));
        // Index i is position i + 1 in the request's 1-based count, so the row after it is i + 2.
        row.push_back(std::to_string(i + 2));
        shown.push_back(std::move(row));
    }
    return TradeAnswer{.text = TradeTable("", columns, shown)};
}

namespace {

// Only a code quoted with setcode 1 gets the A0 prefix; a code the A-share book does not quote
// falls in with the 00 ones.
std::string holderOf(const std::string& code, const std::string& fundAccount) {
    const auto q = TradeOrderBook::QuoteOf(code);
    return (q && q->setcode == 1 ? "A0" : "00") + fundAccount;
}

// The decimals the security's market quotes it in: a Hong Kong price has three (0.123 is a
// price there), an A-share two unless it is an exchange fund's.
int priceDecimals(const std::string& code) {
    // The two books are asked in turn, and a code that neither quotes is written with two
    // decimals.
    if (const auto q = TradeOrderBook::QuoteOf(code)) return q->decimals;
    if (const auto q = TradeHkDesk::QuoteOf(code)) return q->decimals;
    return 2;
}

// The order rows: code, name, direction, price, quantity, filled, state, contract, time,
// shareholder, then the hidden market, buy or sell flag and account type.
const Columns kOrderColumns{{"N140", "证券代码"}, {"N141", "证券名称"}, {"N131", "买卖方向"}, {"N145", "委托价格"},
                            {"N144", "委托数量"}, {"N152", "成交数量"}, {"N147", "状态说明"}, {"N146", "合同编号"},
                            {"N143", "委托时间"}, {"N123", "股东代码"}, {"N100", "市场"},    {"N130", "买卖标志"},
                            {"N125", "账号类别"}, {"N194", "委托方式"}, {"N166", "委托方式代码"}};

// The order type's name: a Hong Kong order's (a five-digit code) by its code, every other order a
// limit order.
static std::string methodName(const std::string& code, bool hongKong) {
    // The name is picked by position in kNames, so the order of that array is the meaning of the
    // codes 0 to 4. Text that is not a number reads as 0, and a number outside the range also
    // falls back to the plain limit order.
    if (!hongKong) return "限价委托";
    static const char* const kNames[] = {"限价盘(LIMIT)", "竞价盘(AO)", "竞价限价盘(AL)", "增强限价盘(ELO)", "特别限价盘(SLO)"};
    const int n = std::atoi(code.c_str());
    return n >= 0 && n < 5 ? kNames[n] : "限价盘(LIMIT)";
}

// The values must stay in the order of kOrderColumns, since cells and headings are matched by
// position alone. A code without an A-share quote is given market 0 and account type 2.
std::vector<std::string> orderRow(const BookOrder& o, const std::string& fundAccount) {
    const auto q = TradeOrderBook::QuoteOf(o.code);
    const int setcode = q ? q->setcode : 0;
    return {o.code, o.name, o.buy ? "买入" : "卖出", TradeOrderBook::Price(o.priceThousandths, priceDecimals(o.code)),
            std::to_string(o.quantity), std::to_string(o.filled), o.state, o.contract, o.time, holderOf(o.code, fundAccount),
            std::to_string(setcode), o.buy ? "0" : "1", setcode == 1 ? "1" : "2", methodName(o.method, o.code.size() == 5), o.method};
}

// fillRow fills these columns by position, and both today's fills and the historical ones use
// them, so a change here needs the same change there.
const Columns kFillColumns{{"N142", "成交日期"}, {"N143", "成交时间"}, {"N140", "证券代码"}, {"N141", "证券名称"},
                           {"N131", "买卖方向"}, {"N153", "成交价格"}, {"N152", "成交数量"}, {"N151", "成交金额"},
                           {"N146", "合同编号"}, {"N130", "买卖标志"}};

// The amount is worked out in thousandths before it is formatted: 100 shares at 8,620 make 862,000
// thousandths, which is 862 in money.
std::vector<std::string> fillRow(const std::string& date, const std::string& time, const std::string& code,
                                 const std::string& name, bool buy, int64_t priceThousandths, int64_t quantity,
                                 const std::string& contract) {
    return {date, time, code, name, buy ? "买入" : "卖出", TradeOrderBook::Price(priceThousandths, priceDecimals(code)),
            std::to_string(quantity), Money(priceThousandths * quantity), contract, buy ? "0" : "1"};
}

// Takes exactly eight digits that name a real calendar day. Without the ok() check, 20230230 would
// roll over into March instead of being turned down.
std::optional<std::chrono::sys_days> dayOf(const std::string& ymd) {
    if (ymd.size() != 8 || ymd.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    const std::chrono::year_month_day d{std::chrono::year{std::atoi(ymd.substr(0, 4).c_str())},
                                        std::chrono::month{unsigned(std::atoi(ymd.substr(4, 2).c_str()))},
                                        std::chrono::day{unsigned(std::atoi(ymd.substr(6, 2).c_str()))}};
    if (!d.ok()) return std::nullopt;
    return std::chrono::sys_days{d};
}

// Zero padding keeps every part at a fixed width, so these strings sort in date order and can be
// compared directly, as history does with today's date.
std::string ymdOf(std::chrono::sys_days day) {
    const std::chrono::year_month_day d{day};
    char text[16];
    std::snprintf(text, sizeof text, "%04d%02u%02u", int(d.year()), unsigned(d.month()), unsigned(d.day()));
    return text;
}

// The made-up fills of the weekdays from `start` up to `end` (both included, today left to the
// ledger), latest day first, four a day over the sandbox's stocks of the account's market (a Hong
// Kong account's over Hong Kong stocks, at their three decimals).
Rows history(const std::string& start, const std::string& end, bool orders, bool hongKong) {
    Rows rows;
    const auto from = dayOf(start), to = dayOf(end);
    // An unreadable date, a reversed range or ends more than 366 days apart give no made-up rows;
    // the caller still lists what the ledger itself holds.
    if (!from || !to || *to < *from || (*to - *from).count() > 366) return rows;
    std::vector<const qor::peers::SandboxSecurity*> stocks;
    for (const auto& s : qor::peers::QuoteFixtures::securities()) {
        if (s.index) continue;
        // A stock must belong to the right market and also be quoted by that market's book,
        // because the loop below dereferences the quote without checking it.
        const bool ours = hongKong ? s.setcode == 31 && TradeHkDesk::QuoteOf(s.code)
                                   : s.setcode <= 1 && TradeOrderBook::QuoteOf(s.code);
        if (ours) stocks.push_back(&s);
    }
    // The stock is chosen below by a remainder over stocks.size(), which must not be zero.
    if (stocks.empty()) return rows;
    const std::string now = LocalDay();
    for (auto day = *to; day >= *from; day -= std::chrono::days{1}) {
        const std::string ymd = ymdOf(day);
        const unsigned weekday = std::chrono::weekday{day}.c_encoding();
        // Skips today and later days, then Sunday (0) and Saturday (6).
        if (ymd >= now || weekday == 0 || weekday == 6) continue;
        // The day's number since 1970, reduced to 0 to 999, drives the stock, side and contract
        // number, so the same date gives the same rows each time it is asked. Adding 1000 before
        // the second remainder keeps days before 1970 from going negative: -1 becomes 999.
        const long serial = (day.time_since_epoch().count() % 1000 + 1000) % 1000;
        for (int i = 0; i < TradeQueryDesk::kHistoryPerDay; ++i) {
            // Neighbouring fills take neighbouring stocks and wrap at the end: with serial 7 and
            // five stocks, the four fills use indexes 2, 3, 4 and 0.
            const auto& s = *stocks[size_t(serial + i) % stocks.size()];
            const auto q = hongKong ? *TradeHkDesk::QuoteOf(s.code) : *TradeOrderBook::QuoteOf(s.code);
            const bool buy = (serial + i) % 2 == 0;
            char contract[24], time[40];
            // The day's serial and the fill's index make the number: serial 7 and index 2 give
            // H0072.
            std::snprintf(contract, sizeof contract, "H%03ld%d", serial, i);
            // Times fall as i rises, 14:30:05, 13:23:06, 12:16:07 and 11:09:08, which keeps the
            // latest first within a day. More than five fills a day would push the minutes below
            // zero.
            std::snprintf(time, sizeof time, "%02d:%02d:%02d", 14 - i, 30 - 7 * i, 5 + i);
            auto row = fillRow(ymd, time, s.code, s.name, buy, q.close, 100 * (i + 1), contract);
            // The order view replaces the fill row with the eleven columns of function 522.
            // Ordered and filled quantities are equal, so each of these orders counts as
            // completely filled.
            if (orders) {
                // As an order: date, time, code, name, direction, price, quantity, filled, state, contract, flag.
                row = {ymd, time, s.code, s.name, buy ? "买入" : "卖出", TradeOrderBook::Price(q.close, q.decimals),
                       std::to_string(100 * (i + 1)), std::to_string(100 * (i + 1)), "已成", contract, buy ? "0" : "1"};
            }
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

using desk::refuse;

}  // namespace

// The account number only shapes the output, through the shareholder code and the choice of Hong
// Kong history; the orders and money come from the ledger passed in.
std::optional<TradeAnswer> TradeQueryDesk::Answer(const TradeRequest& request, Ledger& ledger,
                                                  const std::string& fundAccount) {
    const std::string func = RequestField(request.text, "FuncID");
    auto field = [&](const char* key) { return RequestField(request.text, key); };
    if (func == "506" || func == "508") {
        // Open orders only for the cancel list (506); every order of the day for today's orders.
        Rows rows;
        for (auto it = ledger.orders.rbegin(); it != ledger.orders.rend(); ++it)
            if (func == "508" || it->state == "已报") rows.push_back(orderRow(*it, fundAccount));
        return PagedTable(request, kOrderColumns, rows);
    }
    if (func == "510") {
        Rows rows;
        // An order of the current day has no date of its own yet, so the ledger's day stands in
        // for it.
        const std::string& date = ledger.day;
        for (auto it = ledger.orders.rbegin(); it != ledger.orders.rend(); ++it)
            if (it->filled > 0)
                rows.push_back(fillRow(date, it->time, it->code, it->name, it->buy, it->fillThousandths, it->filled, it->contract));
        return PagedTable(request, kFillColumns, rows);
    }
    if (func == "522" || func == "524") {
        const bool orders = func == "522";
        Rows rows;
        // The ledger's own orders of the days the range reaches, latest first, then the made-up history.
        const std::string from = field("F126"), to = field("F127");
        // Dates are compared as YYYYMMDD text, both ends included. An empty F127 sorts before any
        // date and so shuts out the ledger's orders. Orders without a fill appear in the order
        // history but not in the fill history.
        const auto listed = [&](const BookOrder& o, const std::string& date) {
            if (date < from || date > to || (!orders && o.filled == 0)) return;
            if (orders) {
                // Must match the order layout that history builds, because both kinds of row end
                // up in one table.
                rows.push_back({date, o.time, o.code, o.name, o.buy ? "买入" : "卖出",
                                TradeOrderBook::Price(o.priceThousandths, priceDecimals(o.code)), std::to_string(o.quantity),
                                std::to_string(o.filled), o.state, o.contract, o.buy ? "0" : "1"});
            } else {
                rows.push_back(fillRow(date, o.time, o.code, o.name, o.buy, o.fillThousandths, o.filled, o.contract));
            }
        };
        for (auto it = ledger.orders.rbegin(); it != ledger.orders.rend(); ++it) listed(*it, ledger.day);
        for (auto it = ledger.earlier.rbegin(); it != ledger.earlier.rend(); ++it) listed(*it, it->date);
        for (auto& r : history(field("F126"), field("F127"), orders, fundAccount == TradeHkDesk::kHongKongAccount))
            rows.push_back(std::move(r));
        if (orders)
            return PagedTable(request,
                        {{"N142", "委托日期"}, {"N143", "委托时间"}, {"N140", "证券代码"}, {"N141", "证券名称"},
                         {"N131", "买卖方向"}, {"N145", "委托价格"}, {"N144", "委托数量"}, {"N152", "成交数量"},
                         {"N147", "状态说明"}, {"N146", "合同编号"}, {"N130", "买卖标志"}},
                        rows);
        return PagedTable(request, kFillColumns, rows);
    }
    if (func == "514") {
        Rows rows;
        // The balance is rebuilt backwards from the present cash. Say 100,000 fell to 99,138 by a
        // buy of 862 and rose to 99,638 by a sale of 500: the sale is listed first with 99,638,
        // then 500 is taken off and the buy shows 99,138.
        int64_t balance = ledger.cashThousandths;
        for (auto it = ledger.orders.rbegin(); it != ledger.orders.rend(); ++it) {
            if (it->filled == 0) continue;
            // Money spent on a buy is negative, money from a sale positive.
            const int64_t amount = it->fillThousandths * it->filled * (it->buy ? -1 : 1);
            rows.push_back({ledger.day, it->buy ? "证券买入" : "证券卖出", it->code, Money(amount), Money(balance), "0"});
            balance -= amount;
        }
        return PagedTable(request,
                    {{"N142", "发生日期"}, {"N131", "业务名称"}, {"N140", "证券代码"}, {"N315", "发生金额"},
                     {"N300", "资金余额"}, {"N132", "币种"}},
                    rows);
    }
    // This list and the next have no rows to offer, so the client receives just the headings.
    if (func == "512")
        return PagedTable(request, {{"N142", "转账日期"}, {"N1102", "银行名称"}, {"N1107", "转账金额"}, {"N147", "转账结果"}, {"N132", "币种"}}, {});
    if (func == "1116")
        return PagedTable(request, {{"N142", "配号日期"}, {"N140", "证券代码"}, {"N141", "证券名称"}, {"N170", "起始配号"}, {"N171", "配号数量"}}, {});
    if (func != "200") return std::nullopt;

    // A cancel: the open order of the contract number gives back what it held.
    const std::string contract = field("F146");
    // Only the current day's orders are searched, so a contract number from an earlier day is
    // answered as unknown.
    auto order = std::find_if(ledger.orders.begin(), ledger.orders.end(), [&](const BookOrder& o) { return o.contract == contract; });
    if (order == ledger.orders.end()) return refuse("-65", kNoSuchOrder);
    // This check keeps an order from giving back its money or shares twice: a second cancel finds
    // the cancelled state and is refused.
    if (order->state != "已报") return refuse("-64", kAlreadyDone);
    GiveBack(ledger, *order);
    // The order stays in the ledger under its new state, so it drops out of the cancel list but
    // still shows among today's orders.
    order->state = "已撤";
    return TradeAnswer{.text = TradeTable("", {{"N146", "合同编号"}, {"N149", "信息"}}, {{contract, "撤单已受理"}})};
}

}  // namespace peers
