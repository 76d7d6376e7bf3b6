#pragma once
// The Hong Kong order forms' fixed tables: the modes by menu function, the order types and trade
// attributes, the captions, the check messages, the confirmation's parts (with the margin notices
// as the broker words them, in traditional Chinese and English) and the outcome texts. Data only;
// the rules that read them are HkRules, the forms ETTradeWTViewHK and RIvoduWTModifyViewHK.

#include <array>
#include <cstdint>
#include <string_view>

namespace hktable {

// The order form's modes by the function that opens it.
struct ModeRow {
    int32_t funcId;
    int32_t tag;   // 0 buy, 1 sell
    bool bg, hgt, ggt, ggtsg;
    std::string_view title;
};
inline constexpr std::array<ModeRow, 9> kModes{{
    {6401, 0, false, false, false, false, "港股买入"},
    {6402, 1, false, false, false, false, "港股卖出"},
    {6417, 0, true, false, false, false, "B股买入"},
    {6418, 1, true, false, false, false, "B股卖出"},
    {6431, 0, false, true, false, false, "沪股通买入"},
    {6432, 1, false, true, false, false, "沪股通卖出"},
    {6428, 0, false, false, true, false, "港股买入"},
    {6429, 1, false, false, true, false, "整手卖出"},
    {6430, 1, false, false, true, true, "碎股卖出"},
}};

struct OrderType {
    std::string_view name;
    std::string_view code;
};
inline constexpr OrderType kLimit{"限价盘(LIMIT)", "0"};
inline constexpr OrderType kAuction{"竞价盘(AO)", "1"};
inline constexpr OrderType kAuctionLimit{"竞价限价盘(AL)", "2"};
inline constexpr OrderType kEnhancedLimit{"增强限价盘(ELO)", "3"};
inline constexpr OrderType kSpecialLimit{"特别限价盘(SLO)", "4"};
// The list without a configured order-type string, and its default.
inline constexpr std::array<OrderType, 5> kPlainTypes{{kLimit, kAuction, kAuctionLimit, kEnhancedLimit, kSpecialLimit}};
inline constexpr int32_t kPlainDefault = 2;
// The order types a configured string's digits name (2 is put first; 9 and others add nothing).
inline constexpr std::array<OrderType, 5> kByDigit{{kLimit, kAuction, kAuctionLimit, kEnhancedLimit, kSpecialLimit}};
// The southbound lists.
inline constexpr std::array<OrderType, 2> kSouthboundTypes{{kEnhancedLimit, kAuctionLimit}};
inline constexpr std::array<OrderType, 2> kTradeAttributes{{{"全成或撤(FOK)", "0"}, {"当日有效(GFD)", "1"}}};

// Captions (each ends in a blank, as drawn).
inline constexpr std::string_view kAccountCaption = "股东代码 ";
inline constexpr std::string_view kCodeCaption = "证券代码 ";
inline constexpr std::string_view kOrderTypeCaption = "报价方式 ";
inline constexpr std::string_view kBuyPriceCaption = "买入价格 ", kSellPriceCaption = "卖出价格 ";
inline constexpr std::string_view kBuyingPowerCaption = "总购买力 ", kFundsCaption = "可用资金 ";
inline constexpr std::string_view kRateCaption = "参考汇率";
inline constexpr std::string_view kMaxBuyCaption = "最大可买 ", kMaxSellCaption = "最大可卖 ";
inline constexpr std::string_view kLotCaption = "每手股数 ";
inline constexpr std::string_view kBuyQuantityCaption = "买入数量 ", kSellQuantityCaption = "卖出数量 ";
inline constexpr std::string_view kLimitUpCaption = "参考涨停 ", kLimitDownCaption = "参考跌停 ";
inline constexpr std::string_view kAAStockCaption = "AAStock ";
inline constexpr std::string_view kMarketOrderLabel = "市价委托";
inline constexpr std::string_view kUnitShares = "股";
inline constexpr std::string_view kStepLabel = "最小价差 ";
inline constexpr std::string_view kRateLabel = "参考汇率 ";
inline constexpr std::string_view kMarginSuffix = "%@  (含按揭值)", kMarginFundsSuffix = "%@    (含按揭值)";

// Picker titles.
inline constexpr std::string_view kAccountPicker = "股东代码选择";
inline constexpr std::string_view kOrderTypePicker = "报价方式选择";
inline constexpr std::string_view kAttributePicker = "成交属性选择";

// The order checks.
inline constexpr std::string_view kNoCode = "请输入股票代码";
inline constexpr std::string_view kShortCode = "请输入完整的股票代码";
inline constexpr std::string_view kNoOrderType = "请选择报价方式";
inline constexpr std::string_view kNoPrice = "请输入委托价格";
inline constexpr std::string_view kNoQuantity = "请输入委托数量";
inline constexpr std::string_view kNotALot = "委托数量不合法";
inline constexpr std::string_view kQuickNoPassword = "闪电下单模式下无法弹出交易密码确认框，请用普通交易模式下单";

// The confirmation.
inline constexpr std::string_view kConfirm =
    "请确认以下信息:\r\r操作类别: %@\r%@股票代码: %@  %@\r报价方式: %@%@%@\r委托价格: %@\r委托数量: %@%@\r\r%@\r%@\r\r\r\r\r\r\r\r";
inline constexpr std::string_view kAccountLine = "股东代码: %@\r";
inline constexpr std::string_view kBuyButton = "买入确认", kSellButton = "卖出确认";
inline constexpr std::string_view kWarning = "%@%@交易可能不会成功!";
inline constexpr std::string_view kBuyAboveLimit = "买入价格高于涨停价,", kSellAboveLimit = "卖出价格高于涨停价,";
inline constexpr std::string_view kBuyBelowLimit = "买入价格低于跌停价,", kSellBelowLimit = "卖出价格低于跌停价,";
inline constexpr std::string_view kBuyAboveMax = "买入数量大于最大可买,", kSellAboveMax = "卖出数量大于最大可卖,";
inline constexpr std::string_view kMarginNotice =
    "　　　你所进行的買盤交易有可能使用貴賬戶的孖展額度，并赢響你的購買力。是否繼續？\r　　　The buy trade you ar executing may "
    "utilize your available margin limit,and affect your purchasing power.Would you like to proceed?";
inline constexpr std::string_view kMarginBox =
    "　　　現金餘額不足，如想繼續交易，可能使用孖展透支服務，并可能會因此而產生欠款及相關利息，是否繼續?\r　　　Insufficient "
    "available cash balance! If proceed, this may automatically utilize our margin financing facility. Deficit and "
    "interest may be resulted. Would you like to proceed?\r\r\r\r\r\r\r\r\r\r\r\r\r";
inline constexpr std::string_view kMarginYes = "确认", kMarginNo = "取消";

// The order's outcome.
inline constexpr std::string_view kAcceptedBroker16 = "您的申请已提交,合同号是%@";
inline constexpr std::string_view kAccepted = "委托已提交,合同号是%@";

// The modify form.
inline constexpr std::string_view kModifyTitle = "改单";
inline constexpr std::array<std::string_view, 9> kModifyCaptions{
    {"委托编号 ", "证券代码 ", "买卖标志 ", "委托价格 ", "委托(成交)数量 ", "委托方式 ", "每手股数 ", "修改价格 ", "修改数量"}};
inline constexpr std::string_view kModifyButton = "修 改", kCancelButton = "取 消", kConfirmButton = "确 定";
inline constexpr std::string_view kNoModifyPrice = "请输入修改价格！";
inline constexpr std::string_view kNoModifyQuantity = "请输入委托数量！";
inline constexpr std::string_view kUnchanged = "委托价格和委托数量都无改变\n不用修改！";
inline constexpr std::string_view kModifyConfirm =
    "您确定要提交该修改委托单吗？\n委托编号: %@\n证券代码: %@\n证券名称: %@\n买卖标志: %@\n委托价格: %@\n委托数量: %@\n委托方式: "
    "%@\n\n\n\n\n\n\n\n\n";
inline constexpr std::string_view kModified = "改单成功!委托编号:%@";

// The deposit notice form: its rows' captions, the currencies and the ways of paying in.
inline constexpr const char* kDepositTitle = "存款";
struct DepositRow {
    enum : size_t { Bank, Currency, Amount, Method, Serial, Day, Time };
};
inline constexpr std::array<const char*, 7> kDepositCaptions{
    {"存款银行 ", "存款币种 ", "存款金额 ", "存款方式 ", "流水  号 ", "存入日期 ", "存入时间 "}};
inline constexpr std::array<std::string_view, 5> kDepositCurrencies{{"  港元", "  美元", "  欧元", "  新加坡元", "  澳元"}};
inline constexpr std::array<std::string_view, 5> kDepositMethods{{"  支票", "  同行转账", "  他行转账", "  电汇", "  现金"}};

}  // namespace hktable
