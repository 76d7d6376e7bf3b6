#include "tests/peers/trade/TradePageBook.h"

#include "tests/peers/trade/WatchListCloud.h"

namespace peers {

std::optional<TradeAnswer> TradePageAnswer(const TradeRequest& request) {
    const std::string function = RequestField(request.text, "FuncID");
    if (function == "1192") {
        return TradeAnswer{.text = TradeTable("查询成功",
                                              {{"N140", "证券代码"}, {"N141", "证券名称"}, {"N193", "转让方式"},
                                               {"N145", "委托价格"}, {"N130", "买卖标志"}},
                                              {{"430002", "中科软", "协议转让", "3.20", "1"},
                                               {"430037", "联飞翔", "做市转让", "12.05", "2"},
                                               {"830828", "万绿生物", "协议转让", "6.88", "1"}})};
    }
    // The page's transfer order (it carries a quantity); a positions query of the same number is the
    // account desk's.
    if (function == "1114" && !RequestField(request.text, "F144").empty()) {
        return TradeAnswer{.text = TradeTable("委托已受理", {{"N146", "合同号"}}, {{"20260001"}})};
    }
    return std::nullopt;
}

}  // namespace peers
