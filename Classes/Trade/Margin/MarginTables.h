#pragma once
// The margin order form's fixed tables: the operations (title, order flag, side, confirm button),
// the rows of each operation and the brokers that add a row, the captions, the columns of the
// eligible lists, the check messages and the confirmation's formats. Data only; the rules that read
// them are MarginRules, the form is RIvoduRZRQWTView.

#include <array>
#include <cstdint>
#include <string_view>

namespace margintable {

// The operations (the form's tag). 0 and 1 are the plain buy and sell the form also carries.
enum Op : int32_t {
    PlainBuy = 0,
    PlainSell = 1,
    FinancingBuy = 8144,
    ShortSell = 8145,
    BuyToRepay = 8146,
    StockRepay = 8147,
    CashRepay = 8148,
    SellToRepay = 8149,
    Collateral = 8150,
};

struct Operation {
    int32_t tag;
    int32_t funcId;            // the trade menu's function number
    std::string_view title;
    int32_t bsFlag;            // the order flag
    bool buy;                  // the buy side (labels, colours, slider)
    std::string_view confirmButton;
};
inline constexpr std::array<Operation, 6> kOperations{{
    {FinancingBuy, 6701, "融资买入", 69, true, "买入确认"},
    {ShortSell, 6702, "融券卖出", 70, false, "卖出确认"},
    {BuyToRepay, 6703, "买券还券", 71, true, "买入确认"},
    {StockRepay, 6704, "现券还券", 73, true, "还券确认"},
    {CashRepay, 6705, "现金还款", 75, true, "还款确认"},
    {SellToRepay, 6706, "卖券还款", 76, false, "卖出确认"},
}};
// The order flag of a margin tag outside the table, and of the collateral transfer.
inline constexpr int32_t kDefaultBsFlag = 69, kCollateralBsFlag = 74;

// The rows of the form, top to bottom.
enum class Row { Account, Code, PriceType, Price, Rate, Owed, Funds, Max, Quantity, Currency, Available, Withdrawable, Amount, Buttons };

// Who sees a row.
enum class Only { All, RateBrokers, OwedBuyBrokers, OwedStockBrokers, OwedCashBrokers, Withdrawable };

struct RowSpec {
    int32_t tag;
    Row row;
    std::string_view caption;   // ends with one blank
    Only only;
};
inline constexpr std::array<RowSpec, 50> kRows{{
    {FinancingBuy, Row::Account, "股东代码 ", Only::All},
    {FinancingBuy, Row::Code, "证券代码 ", Only::All},
    {FinancingBuy, Row::PriceType, "报价方式 ", Only::All},
    {FinancingBuy, Row::Price, "买入价格 ", Only::All},
    {FinancingBuy, Row::Rate, "融资利率 ", Only::RateBrokers},
    {FinancingBuy, Row::Max, "最大可融 ", Only::All},
    {FinancingBuy, Row::Quantity, "买入数量 ", Only::All},

    {ShortSell, Row::Account, "股东代码 ", Only::All},
    {ShortSell, Row::Code, "证券代码 ", Only::All},
    {ShortSell, Row::Price, "卖出价格 ", Only::All},
    {ShortSell, Row::Rate, "融券费率 ", Only::RateBrokers},
    {ShortSell, Row::Max, "最大可卖 ", Only::All},
    {ShortSell, Row::Quantity, "卖出数量 ", Only::All},

    {BuyToRepay, Row::Account, "股东代码 ", Only::All},
    {BuyToRepay, Row::Code, "证券代码 ", Only::All},
    {BuyToRepay, Row::PriceType, "报价方式 ", Only::All},
    {BuyToRepay, Row::Price, "买入价格 ", Only::All},
    {BuyToRepay, Row::Owed, "欠券数量 ", Only::OwedBuyBrokers},
    {BuyToRepay, Row::Max, "最大可买 ", Only::All},
    {BuyToRepay, Row::Quantity, "委托数量 ", Only::All},

    {StockRepay, Row::Account, "股东代码 ", Only::All},
    {StockRepay, Row::Code, "证券代码 ", Only::All},
    {StockRepay, Row::Owed, "欠券数量 ", Only::OwedStockBrokers},
    {StockRepay, Row::Max, "最大可还 ", Only::All},
    {StockRepay, Row::Quantity, "还券数量 ", Only::All},

    {CashRepay, Row::Currency, "币    种 ", Only::All},
    {CashRepay, Row::Available, "可用金额 ", Only::All},
    {CashRepay, Row::Withdrawable, "可取资金 ", Only::Withdrawable},
    {CashRepay, Row::Max, "需还款额 ", Only::All},
    {CashRepay, Row::Amount, "还款金额 ", Only::All},

    {SellToRepay, Row::Account, "股东代码 ", Only::All},
    {SellToRepay, Row::Code, "证券代码 ", Only::All},
    {SellToRepay, Row::PriceType, "报价方式 ", Only::All},
    {SellToRepay, Row::Price, "卖出价格 ", Only::All},
    {SellToRepay, Row::Owed, "需还款额 ", Only::OwedCashBrokers},
    {SellToRepay, Row::Max, "最大可卖 ", Only::All},
    {SellToRepay, Row::Quantity, "卖出数量 ", Only::All},

    {PlainBuy, Row::Account, "股东代码 ", Only::All},
    {PlainBuy, Row::Code, "证券代码 ", Only::All},
    {PlainBuy, Row::PriceType, "报价方式 ", Only::All},
    {PlainBuy, Row::Price, "买入价格 ", Only::All},
    {PlainBuy, Row::Funds, "可用资金 ", Only::All},
    {PlainBuy, Row::Max, "最大可买 ", Only::All},
    {PlainBuy, Row::Quantity, "买入数量 ", Only::All},

    {PlainSell, Row::Account, "股东代码 ", Only::All},
    {PlainSell, Row::Code, "证券代码 ", Only::All},
    {PlainSell, Row::PriceType, "报价方式 ", Only::All},
    {PlainSell, Row::Price, "卖出价格 ", Only::All},
    {PlainSell, Row::Max, "最大可卖 ", Only::All},
    {PlainSell, Row::Quantity, "卖出数量 ", Only::All},
}};

// The brokers of each optional row.
inline constexpr std::array<int32_t, 1> kRateBrokers{32};
inline constexpr std::array<int32_t, 1> kOwedBuyBrokers{15};
inline constexpr std::array<int32_t, 5> kOwedStockBrokers{15, 26, 27, 32, 49};
inline constexpr std::array<int32_t, 2> kOwedCashBrokers{4, 49};
// Cash repayment shows no withdrawable amount for these.
inline constexpr std::array<int32_t, 3> kNoWithdrawableBrokers{50, 111, 114};

// The plain modes' captions for a repo or a pledge code (price, maximum, quantity).
struct PlainCaptions {
    std::string_view price, max, quantity;
};
inline constexpr PlainCaptions kRepoBuy{"融资价格 ", "最大可融 ", "融资数量 "};
inline constexpr PlainCaptions kPledgeOut{"出库价格 ", "最大可出 ", "出库数量 "};
inline constexpr PlainCaptions kRepoSell{"融券价格 ", "最大可融 ", "融券数量 "};
inline constexpr PlainCaptions kPledgeIn{"入库价格 ", "最大可入 ", "入库数量 "};

inline constexpr std::string_view kButtonCaption = "";
inline constexpr std::string_view kCurrency = "人民币";
inline constexpr double kRowHeight = 43;

// Answer fields.
inline constexpr int32_t kRateField = 1184, kOwedField = 370, kRepayableField = 211, kAvailableField = 301;
// The withdrawable amount's field: 201 for broker 114, else 317.
constexpr int32_t withdrawableField(int32_t broker) { return broker == 114 ? 201 : 317; }

// Columns of the eligible list (answer fields).
inline constexpr int32_t kListCode = 140, kListName = 141, kListRate = 1187, kListShort = 370, kListEndDate = 127,
                         kListSellable = 201, kListSellable50 = 5663, kListDebt = 5561, kListInterest = 5534,
                         kListContractType = 1177, kListOpenDate = 522;
inline constexpr std::array<int32_t, 3> kListContract{146, 377, 169};
inline constexpr int32_t kListLines = 2000;

// Pickers.
inline constexpr std::string_view kCreditAccountPicker = "信用股东代码选择", kAccountPicker = "股东代码选择",
                                  kPriceTypePicker = "报价方式选择", kListPicker = "请选择";

// The checks' messages beyond the A-share form's.
inline constexpr std::string_view kNoAmount = "请输入还款金额";
inline constexpr std::string_view kOverMaximum = "委托数量大于最大可交易数量,";

// The confirmation's messages of stock and cash repayment (the others are the A-share form's).
inline constexpr std::string_view kConfirmStockRepay =
    "请确认以下信息:\r\r操作类别: %@\r股票代码: %@ %@\r委托数量: %@%@\r股东代码: "
    "%@\r\r(如果股东代码有误，请选择正确的股东代码.)\r\r%@\r\r\r\r";
inline constexpr std::string_view kConfirmCashRepay = "请确认以下信息:\r\r操作类别: %@\r还款金额: %@元\r\r\r\r\r\r\r\r\r\r";

// Repaying a chosen contract: the switch (on: no contract; off: a contract from the list) and the
// box that shows the chosen contract (code, name, contract type, debt, open date, number).
inline constexpr int kContractSwitchTag = 400, kContractBoxTag = 12;
inline constexpr std::string_view kContractSwitchOn = "否", kContractSwitchOff = "是", kContractSwitchLeft = "启用",
                                  kContractSwitchRight = "不启用";
inline constexpr std::string_view kContractBox =
    "证券名称: %@ %@\r合约类型: %@\r负债金额: %@\r开仓日期: %@\r流  水  号: %@\r\r\r\r\r\r\r\r\r\r\r";
inline constexpr std::string_view kContractConfirm = "确认", kContractCancel = "取消";

}  // namespace margintable
