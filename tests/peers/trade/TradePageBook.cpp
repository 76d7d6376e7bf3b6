#include "tests/peers/trade/TradePageBook.h"

#include "tests/peers/trade/TradeAccountDesk.h"
#include "tests/peers/trade/WatchListCloud.h"

namespace peers {
namespace {

using desk::refuse;
using desk::table;

struct Listed {
    const char* code;
    const char* name;
    const char* method;        // how the security is transferred
    int64_t closeThousandths;  // the last transfer price
};

constexpr Listed kListed[] = {
    {"430002", "中科软", "协议转让", 3'200},
    {"430037", "联飞翔", "做市转让", 12'050},
    {"830828", "万绿生物", "协议转让", 6'880},
};

const Listed* listed(const std::string& code) {
    for (const Listed& l : kListed)
        if (code == l.code) return &l;
    return nullptr;
}

// Whether the request names `key` at all, empty or not.
bool hasField(const std::string& text, const std::string& key) {
    return text.rfind(key + "=", 0) == 0 || text.find("&" + key + "=") != std::string::npos;
}

}  // namespace

std::optional<TradeOrderBook::Quote> TradePageBook::QuoteOf(const std::string& code) {
    const Listed* l = listed(code);
    if (!l) return std::nullopt;
    TradeOrderBook::Quote q;
    q.setcode = 2;
    q.name = l->name;
    q.close = q.last = q.ask = q.bid = l->closeThousandths;
    q.lot = 1000;
    return q;
}

const TradeOrderBook::Market& TradePageBook::Market() {
    static const TradeOrderBook::Market market{
        .quoteOf = &TradePageBook::QuoteOf,
        // No day limits, but a price past a hundred times the last one is a slip of the finger,
        // and the bound keeps an order's amount well inside 64 bits.
        .onGrid = [](int64_t price, const TradeOrderBook::Quote& q) {
            return price > 0 && price % q.tick == 0 && price <= q.close * 100;
        },
        .offGrid = TradeOrderBook::kBadPrice,
        .dayLimits = false,
        .notALot = kNotALot,
        .sellsByLot = true,
        .sameDaySale = false,
        .keepsOrderType = false,
        .keepsSoldOut = false,
        .firstContract = 20260001,
        .negotiated = true,
    };
    return market;
}

std::optional<TradeAnswer> TradePageBook::Answer(const TradeRequest& request, Ledger& ledger) {
    const std::string function = RequestField(request.text, "FuncID");
    if (function == "1192") {
        std::vector<std::vector<std::string>> rows;
        for (const BookOrder& o : ledger.orders) {
            const Listed* l = listed(o.code);
            if (!l) continue;
            rows.push_back({o.contract, o.code, o.name, l->method, TradeOrderBook::Price(o.priceThousandths),
                            std::to_string(o.quantity), o.buy ? "0" : "1", o.state});
        }
        return TradeAnswer{.text = TradeTable(rows.empty() ? "没有相应的查询信息" : "查询成功",
                                              {{"N146", "合同编号"}, {"N140", "证券代码"}, {"N141", "证券名称"},
                                               {"N193", "转让方式"}, {"N145", "委托价格"}, {"N144", "委托数量"},
                                               {"N130", "买卖标志"}, {"N147", "状态说明"}},
                                              rows)};
    }
    if (function != "1114" || !hasField(request.text, "F144")) return std::nullopt;
    // Buys (0) and sells (1) at a limit price only: a negotiated transfer has no market price.
    const std::string side = RequestField(request.text, "F130");
    if (side != "0" && side != "1") return refuse("-58", kBadSide);
    return book_.Order(request, ledger);
}

}  // namespace peers
