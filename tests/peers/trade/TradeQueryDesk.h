#pragma once
// The sandbox broker's account queries and cancels, against one account's ledger: the open orders
// a person may cancel (FuncID 506), today's orders (508) and fills (510), the order and fill
// history of a date range (522, 524), the money flow (514), the shareholder code allocations of
// new issues (1116) and the transfers (512), each in pages as a broker sends them (the rows from
// F1287, at most F1288 of them, the total in field 1289 and the next position in 1286); and the
// cancel of an open order (200), which gives back the money or shares it held and refuses an
// order that has filled or is gone. The history before today is made up, the same for every
// account and date: four fills on each weekday of the range asked, so a week's history takes two
// pages. Not thread-safe; the account desk serialises the calls.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/peers/trade/FakeTradeServer.h"
#include "tests/peers/trade/TradeOrderBook.h"

namespace peers {

// One page of `rows` as the request asks for it (F1287 the first row, 1-based unless 0 is asked,
// F1288 how many), with the total (1289) and the next page's position (1286) on every row.
TradeAnswer PagedTable(const TradeRequest& request, std::vector<std::pair<std::string, std::string>> columns,
                       const std::vector<std::vector<std::string>>& rows);

// The function number: "FuncID" of a plain request, "FUNCID" of a paged list.
std::string FunctionOf(const TradeRequest& request);

class TradeQueryDesk {
public:
    static constexpr const char* kNoSuchOrder = "委托不存在";
    static constexpr const char* kAlreadyDone = "该委托已成交或已撤销,不能撤单";
    static constexpr int kHistoryPerDay = 4;

    // The answer for a query or a cancel against `ledger`; nothing for other requests.
    std::optional<TradeAnswer> Answer(const TradeRequest& request, Ledger& ledger, const std::string& fundAccount);
};

}  // namespace peers
