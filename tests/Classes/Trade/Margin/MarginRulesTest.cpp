// The margin form's tables and rules: the rows of each operation at each broker, the order flags,
// the rate's text, the repayment amount's slider and the eligible list's row texts.
#include "Classes/Trade/Margin/MarginRules.h"

#include <gtest/gtest.h>

#include "tests/support/TradeLinkDouble.h"

namespace {

using margintable::Row;

// Puts the captions into one string with a bar after each, so that a missing, extra or moved row
// shows in a single comparison. The false leaves the button row out.
std::string captions(int32_t tag, int32_t broker) {
    std::string out;
    for (const auto& r : marginrules::rows(tag, broker, false)) out += std::string(r.caption) + "|";
    return out;
}

TEST(MarginRulesTest, RowsByOperationAndBroker) {
    struct Case {
        int32_t tag, broker;
        const char* rows;
    };
    // Most operations appear twice, at a broker with the plain rows and at one that differs: 32
    // adds the rate, 15 and 27 the owed shares, 49 the amount owed, while 114 lacks 可取资金. Tags 0
    // and 1 are the ordinary buy and sell. The padding inside the captions is part of the
    // comparison.
    const Case cases[] = {
        {8144, 1, "股东代码 |证券代码 |报价方式 |买入价格 |最大可融 |买入数量 |"},
        {8144, 32, "股东代码 |证券代码 |报价方式 |买入价格 |融资利率 |最大可融 |买入数量 |"},
        {8145, 1, "股东代码 |证券代码 |卖出价格 |最大可卖 |卖出数量 |"},
        {8145, 32, "股东代码 |证券代码 |卖出价格 |融券费率 |最大可卖 |卖出数量 |"},
        {8146, 1, "股东代码 |证券代码 |报价方式 |买入价格 |最大可买 |委托数量 |"},
        {8146, 15, "股东代码 |证券代码 |报价方式 |买入价格 |欠券数量 |最大可买 |委托数量 |"},
        {8147, 88, "股东代码 |证券代码 |最大可还 |还券数量 |"},
        {8147, 27, "股东代码 |证券代码 |欠券数量 |最大可还 |还券数量 |"},
        {8148, 88, "币    种 |可用金额 |可取资金 |需还款额 |还款金额 |"},
        {8148, 114, "币    种 |可用金额 |需还款额 |还款金额 |"},
        {8149, 1, "股东代码 |证券代码 |报价方式 |卖出价格 |最大可卖 |卖出数量 |"},
        {8149, 49, "股东代码 |证券代码 |报价方式 |卖出价格 |需还款额 |最大可卖 |卖出数量 |"},
        {0, 1, "股东代码 |证券代码 |报价方式 |买入价格 |可用资金 |最大可买 |买入数量 |"},
        {1, 1, "股东代码 |证券代码 |报价方式 |卖出价格 |最大可卖 |卖出数量 |"},
    };
    for (const Case& c : cases) EXPECT_EQ(captions(c.tag, c.broker), c.rows) << c.tag << " at " << c.broker;
    // Five rows with the buttons means four without them, the same number as broker 114 has above.
    // The buttons must come last.
    const auto withButtons = marginrules::rows(8148, 50, true);
    EXPECT_EQ(withButtons.size(), 5u);
    EXPECT_EQ(withButtons.back().row, Row::Buttons);
    // The rule behind the row 可取资金: false for 114 and true for 88, in line with the two 8148 lists
    // above.
    for (int32_t broker : {50, 111, 114}) EXPECT_FALSE(marginrules::XjhkHasKqje(broker));
    EXPECT_TRUE(marginrules::XjhkHasKqje(88));
}

TEST(MarginRulesTest, OperationsAndFlags) {
    struct Case {
        int32_t tag;
        const char* title;
        int32_t flag, marketFlag;
        bool buy, credit;
    };
    // The market flag matters only for tags 0 and 1, where 0 becomes 67 and 1 becomes 68; the
    // margin operations send the same number both ways. Returning shares (8147) counts as the buy
    // side, and cash repayment (8148) is the one margin operation here that doesn't use credit.
    const Case cases[] = {
        {8144, "融资买入", 69, 69, true, true},  {8145, "融券卖出", 70, 70, false, true},
        {8146, "买券还券", 71, 71, true, true},  {8147, "现券还券", 73, 73, true, true},
        {8148, "现金还款", 75, 75, true, false}, {8149, "卖券还款", 76, 76, false, true},
        {0, "买入", 0, 67, true, false},         {1, "卖出", 1, 68, false, false},
        {7, "买入", 0, 0, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(marginrules::title(c.tag), c.title) << c.tag;
        EXPECT_EQ(marginrules::bsFlag(c.tag, false), c.flag) << c.tag;
        EXPECT_EQ(marginrules::bsFlag(c.tag, true), c.marketFlag) << c.tag;
        EXPECT_EQ(marginrules::buySide(c.tag), c.buy) << c.tag;
        EXPECT_EQ(marginrules::usesCredit(c.tag), c.credit) << c.tag;
    }
    EXPECT_EQ(marginrules::queryFlag(8150), 74);
    EXPECT_EQ(marginrules::queryFlag(8160), 69);
}

TEST(MarginRulesTest, RateAndRepaymentAmount) {
    // The rate arrives as a fraction: 0.0835 times 100 gives 8.35%. Broker 31 gets an empty text
    // for the same rate.
    EXPECT_EQ(marginrules::rateText("0.0835", 32), "8.35%  /年");
    EXPECT_EQ(marginrules::rateText("0.0835", 31), "");
    // The slider's position is a percentage of the debt. At 100 the owed text comes back to the
    // cent, and at 50 half of 1234.56 gives 617.28. Position 0 and a debt below one yuan leave the
    // field empty.
    EXPECT_EQ(marginrules::amountAt(100, "1234.56"), "1234.56");
    EXPECT_EQ(marginrules::amountAt(100, "0.50"), "") << "less than one yuan owed";
    EXPECT_EQ(marginrules::amountAt(50, "1234.56"), "617.28");
    EXPECT_EQ(marginrules::amountAt(0, "1234.56"), "");
    // The way back from a typed amount to the slider: 617.28 / 1234.56 * 100 = 50. A debt of 0
    // gives 0 instead of a division by zero.
    EXPECT_FLOAT_EQ(marginrules::amountSliderValue("617.28", "1234.56"), 50);
    EXPECT_FLOAT_EQ(marginrules::amountSliderValue("5", "0"), 0);
}

TEST(MarginRulesTest, EligibleListTexts) {
    using screentest::TradeLinkDouble;
    // The first list names the columns by field number, the second holds the rows, matched by
    // position. Here 0.70 belongs to field 1187.
    auto financing = TradeLinkDouble::table({140, 141, 1187}, {{"600000", "浦发银行", "0.70"}});
    auto rows = marginrules::listRows(*financing, 8144, 88);
    // The next line reads rows[0], so the test must stop here if the list is empty.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(marginrules::listText(rows[0], 8144), "600000,浦发银行,折算率:0.70");
    auto shorts = TradeLinkDouble::table({140, 141, 370, 127}, {{"600036", "招商银行", "500", "20270614"}});
    EXPECT_EQ(marginrules::listText(marginrules::listRows(*shorts, 8146, 88)[0], 8146), "600036,融券数量:500,终止日期:20270614");
    // Without the columns of its kind a row shows name and code.
    auto bare = TradeLinkDouble::table({140, 141}, {{"600036", "招商银行"}});
    EXPECT_EQ(marginrules::listText(marginrules::listRows(*bare, 8146, 88)[0], 8146), "招商银行,600036");
    // Broker 50 tells the repayable stock in field 5663.
    auto stock = TradeLinkDouble::table({140, 141, 5663, 201}, {{"600036", "招商银行", "300", "900"}});
    EXPECT_EQ(marginrules::listText(marginrules::listRows(*stock, 8147, 50)[0], 8147), "招商银行,600036,可卖数量:300");
    EXPECT_EQ(marginrules::listText(marginrules::listRows(*stock, 8147, 88)[0], 8147), "招商银行,600036,可卖数量:900");
    auto debts = TradeLinkDouble::table({140, 141, 5561, 5534, 522, 377}, {{"", "融资负债", "1200.00", "3.10", "20261201", "H1"}});
    const auto debt = marginrules::listRows(*debts, 8148, 50)[0];
    EXPECT_EQ(marginrules::listText(debt, 8148), "融资负债,20261201,负债金额:1200.00");
    EXPECT_EQ(debt.contract.value_or(""), "H1") << "377 stands in for a missing 146";
    // A tag without a list of its own gets this fixed text.
    EXPECT_EQ(marginrules::listText(debt, 9), "test");
}

}  // namespace
