#pragma once
// The futures order form's fixed tables: the exchanges of the contract picker, the choice controls,
// the rows by broker, their captions, the maximum quantities' answer fields by direction and
// open/close choice, the check messages, the confirmation formats and the outcome texts by broker.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "Classes/Trade/Form/TradeTexts.h"

namespace futurestable {

// The broker whose form shows the trading-code row first.
inline constexpr int16_t kCodeRowBroker = 104;

struct Exchange {
    std::string_view name, code;
};
inline constexpr std::array<Exchange, 4> kExchanges{{{"中金", "CZ"}, {"郑州", "QZ"}, {"大连", "QD"}, {"上海", "QS"}}};
// The exchange row the contract picker starts on (郑州).
inline constexpr int32_t kFirstExchange = 1;

inline constexpr std::array<std::string_view, 2> kDirections{"买", "卖"};
inline constexpr std::array<std::string_view, 3> kOpenClose{"开仓", "平仓", "平今"};
inline constexpr std::array<std::string_view, 2> kPriceTypes{"限价委托", "市价委托"};
inline constexpr std::array<std::string_view, 2> kPriceTypeCodes{"0", "1"};

enum class Row { TradingCode, Code, Direction, OpenClose, PriceType, Price, Quantity, Funds, Maxima, Buttons, Empty };
inline constexpr std::array<Row, 10> kRows104{Row::TradingCode, Row::Code,     Row::Direction, Row::OpenClose,
                                              Row::PriceType,   Row::Price,    Row::Quantity,  Row::Funds,
                                              Row::Maxima,      Row::Buttons};
inline constexpr std::array<Row, 11> kRowsOthers{Row::Code,   Row::Direction, Row::OpenClose, Row::PriceType,
                                                 Row::Price,  Row::Quantity,  Row::Funds,     Row::Maxima,
                                                 Row::Buttons, Row::Empty,    Row::Empty};
// The rows of the form for a broker.
std::span<const Row> rows(int16_t broker);
// The caption of a row (direction 0 buy, 1 sell); empty for the rows without one.
std::string_view caption(Row row, uint32_t direction);
// The captions of the two maxima (buy, sell) for an open/close choice.
struct MaximaCaptions {
    std::string_view buy, sell;
};
MaximaCaptions maximaCaptions(uint32_t openClose);

// The answer field of a maximum quantity: by direction (0 buy, 1 sell) and open/close choice (0
// open, 1 close, 2 close today); 0 for any other pair.
inline constexpr std::array<std::array<int32_t, 3>, 2> kMaximaFields{{{749, 751, 753}, {750, 752, 754}}};
int32_t maximumField(uint32_t direction, uint32_t openClose);

inline constexpr int32_t kBuyPriceField = 930, kSellPriceField = 910, kLastPriceField = 949, kFundsField = 301;

// The rows of the pickers.
inline constexpr std::string_view kContractPickerTitle = "可交易合约选择";
inline constexpr std::string_view kTradingCodePickerTitle = "交易编码选择";
inline constexpr std::string_view kNoContract = "无可交易合约";
// The separator of a contract text (code, "－", name): the full-width hyphen.
inline constexpr std::string_view kHyphen = "\xEF\xBC\x8D";
inline constexpr std::array<double, 3> kContractPickerWidths{70, 70, 180};
inline constexpr double kTradingCodePickerWidth = 320;

// Titles and buttons.
inline constexpr std::string_view kBuyTitle = "买入", kSellTitle = "卖出";
inline constexpr std::string_view kBuyConfirm = "买入确认", kSellConfirm = "卖出确认";
inline constexpr std::string_view kConfirmButton = "确 定", kCancelButton = "取 消";

// The checks before an order, in their order.
inline constexpr std::string_view kNoCode = "请输入合约代码";
inline constexpr std::string_view kShortCode = "请输入完整的合约代码";
inline constexpr std::string_view kNoPrice = "请输入委托价格";
inline constexpr std::string_view kNoQuantity = "请输入委托数量";
inline constexpr std::string_view kOffGrid = "委托价格非法！";
inline constexpr std::string_view kNoQuantity2 = "请输入委托数量！";
inline constexpr std::string_view kOverMaximum = "委托数量大于最大可委托数量,请重新输入！";
inline constexpr std::string_view kNoTradingCode = "请选择对应的股东!";
// A quantity the order request cannot carry (its number is 32 bits).
inline constexpr std::string_view kQuantityTooLarge = "委托数量过大";
inline constexpr std::string_view kNotTradable = "%@,该合约不可交易!";

inline constexpr std::string_view kMarketConfirmation =
    "请确认以下信息:\r\r操作类别: %@%@\r合约代码: %@ %@\r报价方式: %@\r委托数量: %@\r交易编码: %@\r\r\r\r\r\r";
inline constexpr std::string_view kLimitConfirmation =
    "请确认以下信息:\r\r操作类别: %@%@\r合约代码: %@ %@\r报价方式:限价委托\r委托价格: %@\r委托数量: %@\r交易编码: %@\r\r\r\r\r\r";

// The outcome of an order, by broker ("%@": the contract number or the server's reason).
inline constexpr std::array<tradetext::ByBroker, 1> kAccepted{{{101, "您的申请已提交,合同号是%@"}}};
inline constexpr std::string_view kAcceptedOthers = "委托已提交,合同号是%@";
inline constexpr std::array<tradetext::ByBroker, 2> kRefused{
    {{101, "您的申请处理失败,原因是:\r%@"}, {40, "委托失败,证券系统返回的原因:\r%@"}}};
inline constexpr std::string_view kRefusedOthers = "委托已提交,期货系统返回的原因:\r%@";

}  // namespace futurestable
