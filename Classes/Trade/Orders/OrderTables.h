#pragma once
// The A-share order form's fixed tables: its modes (title, side, order flag), the order-type lists
// of the two mainland markets, the rows of each mode and their captions, the wording of the
// confirmation by mode and security, the check messages and the outcome texts. Data only; the
// rules that read them are OrderRules, the form is RIvoduWTView.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace ordertable {

// The form's modes (its tag).
enum Mode : int32_t { Buy = 0, Sell = 1, CollateralBuy = 2, CollateralSell = 3, Exercise = 4, BatchBuy = 5, BatchSell = 6 };

struct ModeRow {
    int32_t tag;
    std::string_view title;
    int32_t bsFlag;   // of a limit order of a plain security
};
inline constexpr std::array<ModeRow, 7> kModes{{
    {Buy, "买入", 0},
    {Sell, "卖出", 1},
    {CollateralBuy, "担保品买入", 15},
    {CollateralSell, "担保品卖出", 16},
    {Exercise, "权证行权", 86},
    {BatchBuy, "批量买入", 0},
    {BatchSell, "批量卖出", 1},
}};

// The buy side's labels and colours (modes 0 and 5); mode 4 has its own, every other mode sells.
constexpr bool isBuySide(int32_t tag) { return tag == Buy || tag == BatchBuy; }
constexpr bool isBatch(int32_t tag) { return tag == BatchBuy || tag == BatchSell; }

// The order types of one market: names as shown, codes as sent. Index 0 is the limit order.
struct OrderType {
    std::string_view name;
    std::string_view code;
};
inline constexpr std::string_view kLimitOrder = "限价委托";
inline constexpr std::array<OrderType, 6> kShenzhenTypes{{
    {"限价委托", "0"},
    {"对方最优价格", "1"},
    {"本方最优价格", "2"},
    {"即时成交剩余撤销", "3"},
    {"五档即成剩撤", "4"},
    {"全额成交或撤销", "5"},
}};
inline constexpr std::array<OrderType, 3> kShanghaiTypes{{
    {"限价委托", "0"},
    {"五档即成剩撤", "4"},
    {"五档即成转限价", "6"},
}};
// The list of market 0 (Shenzhen) or 1 (Shanghai); empty for any other market.
std::span<const OrderType> orderTypes(int32_t market);

// The rows of the form, top to bottom.
enum class Row { Shareholder, Code, OrderType, Price, Funds, Max, PerOrder, Quantity, Limits, Empty, Buttons };
// The rows of a mode: with the button row when `buttons`, and (mode 1) the pop-up's empty row
// before the buttons when `popupGap`.
std::vector<Row> rows(int32_t tag, bool buttons, bool popupGap);
inline constexpr double kButtonRowHeight = 43, kRowHeight = 37, kBatchRowHeight = 35;

// Which caption set the security takes.
enum class Security { Plain, Repo, Pledge };
// The caption of a row, followed by one space; "" for rows without one.
std::string_view caption(Row row, int32_t tag, Security security);

// The confirmation's wording for a mode and security.
struct Wording {
    std::string_view operation;
    std::string_view confirmButton;
    std::string_view priceAbove, priceBelow;   // empty: no price warning
    std::string_view quantityAbove;
};
Wording wording(int32_t tag, Security security);

// The checks' messages, in the order they run.
inline constexpr std::string_view kNoCode = "请输入股票代码", kNoWarrant = "请输入权证代码";
inline constexpr std::string_view kShortCode = "请输入完整的股票代码", kShortWarrant = "请输入完整的权证代码";
inline constexpr std::string_view kNoOrderType = "请选择报价方式";
inline constexpr std::string_view kNoPrice = "请输入委托价格", kNoExercisePrice = "请输入行权价格";
inline constexpr std::string_view kNoPerOrder = "请输入单笔数量";
inline constexpr std::string_view kNoQuantity = "请输入委托数量", kNoExerciseQuantity = "请输入行权数量";
inline constexpr std::string_view kNoShareholder = "请选择对应的股东!";
// A quantity too large to travel as the request's 32-bit number (with the unit's factor).
inline constexpr std::string_view kQuantityTooLarge = "委托数量过大";

// The confirmation's message (limit and market order) and its parts.
inline constexpr std::string_view kConfirmLimit =
    "请确认以下信息:\r\r操作类别: %@\r股票代码: %@ %@\r报价方式: 限价委托\r委托价格: %@\r委托数量: %@%@%@\r股东代码: "
    "%@\r\r(如果股东代码有误，请选择正确的股东代码.)\r\r%@\r\r\r\r";
inline constexpr std::string_view kConfirmMarket =
    "请确认以下信息:\r\r操作类别: %@\r股票代码: %@ %@\r报价方式: %@\r委托数量: %@%@%@\r股东代码: "
    "%@\r\r(如果股东代码有误，请选择正确的股东代码.)\r\r%@\r\r\r\r";
inline constexpr std::string_view kWarningLine = "%@%@交易可能不会成功!";
inline constexpr std::string_view kPerOrderLine = "\r单笔数量: %@%@\r";
inline constexpr std::string_view kCancel = "取消";

// Outcomes.
inline constexpr std::string_view kBatchDone = "您的请求已提交，共%i笔。";
inline constexpr std::string_view kBatchFailed = "您的请求已提交，共%i笔，失败%i笔\r证券系统返回的原因:\r%@";
inline constexpr std::string_view kBatchFailedFutures = "您的请求已提交，共%i笔，失败%i笔\r期货系统返回的原因:\r%@";
// The accepted order's text by broker (16, any other), with the contract number.
std::string_view acceptedText(int32_t broker);
// The refused order's text by broker (16, 40, any other; futures sessions word "期货系统").
std::string_view refusedText(int32_t broker, bool futures);

// The risk question's buttons and the market-order label.
inline constexpr std::string_view kYes = "是", kNo = "否";
inline constexpr std::string_view kMarketOrderLabel = "市价委托";
inline constexpr std::string_view kShareholderPicker = "股东代码选择", kOrderTypePicker = "报价方式选择";
inline constexpr std::string_view kUnitShares = "股", kUnitHands = "手", kUnitPieces = "张";
inline constexpr std::string_view kConfirmButton = "确 定", kExerciseButton = "行 权", kCancelButton = "取 消";
inline constexpr std::string_view kLimitUpCaption = "参考涨停 ", kLimitDownCaption = "参考跌停 ";

}  // namespace ordertable
