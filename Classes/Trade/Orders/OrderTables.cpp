/*
 * Picks the rows, captions and wording of the order form out of constant tables, by the form's tag
 * and the kind of security. The three-entry arrays are indexed with the numeric value of Security,
 * so their entries have to stay in that enum's order. Each function works from its arguments alone
 * and keeps no state. The texts handed out are views of string literals, so they stay valid for as
 * long as the program runs.
 */
#include "Classes/Trade/Orders/OrderTables.h"

namespace ordertable {
namespace {

// Captions by side and security: plain, repo, pledge.
struct SideCaptions {
    std::string_view price, max, quantity;
};
constexpr std::array<SideCaptions, 3> kBuyCaptions{{
    {"买入价格 ", "最大可买 ", "买入数量 "},
    {"融资价格 ", "最大可融 ", "融资数量 "},
    {"出库价格 ", "最大可出 ", "出库数量 "},
}};
constexpr std::array<SideCaptions, 3> kSellCaptions{{
    {"卖出价格 ", "最大可卖 ", "卖出数量 "},
    {"融券价格 ", "最大可融 ", "融券数量 "},
    {"入库价格 ", "最大可入 ", "入库数量 "},
}};

// Wording by side and security; modes 5 and 6 take the operation of their own row.
constexpr std::array<Wording, 3> kBuyWording{{
    {"买入", "买入确认", "买入价格高于涨停价,", "买入价格低于跌停价,", "买入数量大于最大可买,"},
    {"融资", "融资确认", "融资价格高于涨停价,", "融资价格低于跌停价,", "融资数量大于最大可融,"},
    {"出库", "出库确认", "", "", "出库数量大于最大可出,"},
}};
// As in the buy table, the pledge entry leaves both price texts empty, which means no price
// warning; its quantity warning remains.
constexpr std::array<Wording, 3> kSellWording{{
    {"卖出", "卖出确认", "卖出价格高于涨停价,", "卖出价格低于跌停价,", "卖出数量大于最大可卖,"},
    {"融券", "融券确认", "融券价格高于涨停价,", "融券价格低于跌停价,", "融券数量大于最大可融,"},
    {"入库", "入库确认", "", "", "入库数量大于最大可入,"},
}};
constexpr std::array<std::string_view, 3> kBatchBuyOperation{"批量买入", "批量融资", "批量出库"};
constexpr std::array<std::string_view, 3> kBatchSellOperation{"批量卖出", "批量融券", "批量入库"};
constexpr Wording kExerciseWording{"权证行权", "行权确认", "", "", "行权数量大于可用数量,"};

}  // namespace

// A market of -1, as after a failed lookup, gets an empty span, so a caller must check its index
// against size() first.
std::span<const OrderType> orderTypes(int32_t market) {
    if (market == 0) return kShenzhenTypes;
    if (market == 1) return kShanghaiTypes;
    return {};
}

std::vector<Row> rows(int32_t tag, bool buttons, bool popupGap) {
    std::vector<Row> out;
    switch (tag) {
    case Buy:
        out = {Row::Shareholder, Row::Code, Row::OrderType, Row::Price, Row::Funds, Row::Max, Row::Quantity, Row::Limits};
        break;
    case Exercise:
        out = {Row::Shareholder, Row::Code, Row::Price, Row::Funds, Row::Max, Row::Quantity};
        break;
    case BatchBuy:
        out = {Row::Shareholder, Row::Code, Row::OrderType, Row::Price,   Row::Funds,
               Row::Max,         Row::PerOrder, Row::Quantity,  Row::Limits};
        break;
    case BatchSell:
        out = {Row::Shareholder, Row::Code, Row::OrderType, Row::Price, Row::Max, Row::PerOrder, Row::Quantity, Row::Limits};
        break;
    // Sell, both collateral modes and any unknown tag share this layout. With both flags set, Sell
    // ends in Limits, Empty, Buttons.
    default:
        out = {Row::Shareholder, Row::Code, Row::OrderType, Row::Price, Row::Max, Row::Quantity, Row::Limits};
        if (popupGap && tag == Sell) out.push_back(Row::Empty);
        break;
    }
    if (buttons) out.push_back(Row::Buttons);
    return out;
}

std::string_view caption(Row row, int32_t tag, Security security) {
    const bool exercise = tag == Exercise;
    // Exercise is no buy side, so it lands on the sell captions here; the cases below replace all
    // three of them.
    const SideCaptions& side = (isBuySide(tag) ? kBuyCaptions : kSellCaptions)[size_t(security)];
    switch (row) {
    case Row::Shareholder: return "股东代码 ";
    case Row::Code: return exercise ? "行权代码 " : "证券代码 ";
    case Row::OrderType: return "报价方式 ";
    case Row::Price: return exercise ? "行权价格 " : side.price;
    case Row::Funds: return "可用资金 ";
    case Row::Max: return exercise ? "可用数量 " : side.max;
    case Row::PerOrder: return "单笔数量 ";
    case Row::Quantity: return exercise ? "行权数量 " : side.quantity;
    default: return "";
    }
}

Wording wording(int32_t tag, Security security) {
    const size_t s = size_t(security);
    switch (tag) {
    case Buy: return kBuyWording[s];
    case Sell: return kSellWording[s];
    case Exercise: return kExerciseWording;
    case BatchBuy: {
        // A batch changes the operation alone. A batch buy of a repo is called 批量融资, while its
        // button still reads 融资确认.
        Wording w = kBuyWording[s];
        w.operation = kBatchBuyOperation[s];
        return w;
    }
    case BatchSell: {
        Wording w = kSellWording[s];
        w.operation = kBatchSellOperation[s];
        return w;
    }
    default: {
        // The collateral modes no host opens: the buy texts, without warnings.
        Wording w = kBuyWording[s];
        w.priceAbove = w.priceBelow = w.quantityAbove = "";
        return w;
    }
    }
}

std::string_view acceptedText(int32_t broker) {
    return broker == 16 ? "您的申请已提交,合同号是%@" : "委托已提交,合同号是%@";
}

// Brokers 16 and 40 return before `futures` is looked at, so their texts are the same in both
// kinds of session.
std::string_view refusedText(int32_t broker, bool futures) {
    if (broker == 16) return "您的申请处理失败,原因是:\r%@";
    if (broker == 40) return "委托失败,证券系统返回的原因:\r%@";
    return futures ? "委托已提交,期货系统返回的原因:\r%@" : "委托已提交,证券系统返回的原因:\r%@";
}

}  // namespace ordertable
