// The order form's rules without a view: the published values as tables of cases.
#include "Classes/Trade/Orders/OrderRules.h"

#include <gtest/gtest.h>

#include "Classes/Net/TradeLink/ParseRecv.h"
#include "tests/support/TradeLinkDouble.h"

namespace {

using namespace orderrules;
using ordertable::Security;

// bsFlag takes the mode and the repo flag. Repo leaves only 0 and 1: mode 4 goes from 86 to 1,
// mode 2 from 15 to 1. marketBsFlag knows two values, 67 for modes 0 and 5 and 68 for the other
// modes listed.
TEST(OrderRules, OrderFlagsByModeAndSecurity) {
    struct Case {
        int32_t tag;
        bool repo;
        int32_t flag, market;
    };
    const Case cases[] = {
        {0, false, 0, 67}, {1, false, 1, 68},  {2, false, 15, 68}, {3, false, 16, 68}, {4, false, 86, 68},
        {5, false, 0, 67}, {6, false, 1, 68},  {9, false, 9, 68},  {0, true, 0, 67},   {4, true, 1, 68},
        {5, true, 0, 67},  {6, true, 1, 68},   {2, true, 1, 68},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bsFlag(c.tag, c.repo), c.flag) << "tag " << c.tag << " repo " << c.repo;
        // No repo argument here, so a mode listed twice, such as 4, must carry the same market
        // value in both of its rows.
        EXPECT_EQ(marketBsFlag(c.tag), c.market) << "tag " << c.tag;
    }
}

TEST(OrderRules, SliderSetsTheQuantityInLotsOfTheUnit) {
    struct Case {
        float percent;
        const char* max;
        const char* quantity;
        int32_t unit;
        const char* expected;
    };
    // The target is percent times maximum, and what gets rounded is the change from the present
    // quantity, not the target itself. 37 % of 1000 is 370: from an empty field that is 300
    // shares, from 500 it is 400. A result of zero is an empty text, not "0".
    const Case cases[] = {
        {37, "1000", "", Shares, "300"},   // the published value
        {37, "1000", "", Pieces, "370"},   // pieces go by ten
        {37, "1000", "", Hands, "370"},
        {37, "1000", "500", Shares, "400"},   // the change is cut toward zero: 370 - 500 = -130 -> -100
        {100, "1234", "", Shares, "1234"},    // all of it, odd lot included
        {100, "0", "300", Shares, ""},
        {5, "1000", "", Shares, ""},          // 50 shares is no lot
        {0, "0", "", Shares, ""},
        {50, "abc", "", Shares, ""},          // a garbled maximum counts as none
    };
    for (const Case& c : cases)
        EXPECT_EQ(sliderQuantity(c.percent, c.max, c.quantity, c.unit), c.expected)
            << c.percent << "% of " << c.max << " from " << c.quantity << " unit " << c.unit;
    // The way back from a quantity to the slider: 300 of 1000 is 30 %. With a maximum of 0 there
    // is nothing to divide by and the slider stands at 0.
    EXPECT_FLOAT_EQ(sliderValue("300", "1000"), 30);
    EXPECT_FLOAT_EQ(sliderValue("300", "0"), 0);
}

TEST(OrderRules, QuantityAtTheEndOfEditing) {
    // One digit with a point behind it is shorthand for ten thousands, so "3." is 30000. With two
    // digits the point is just dropped: "12." is 12, not 120000. Leading zeros go, and a plain
    // zero empties the field.
    const std::pair<const char*, const char*> cases[] = {
        {"3.", "30000"}, {"5.", "50000"}, {"300", "300"}, {"0", ""}, {"", ""}, {"12.", "12"}, {"007", "7"},
    };
    for (auto [typed, expected] : cases) EXPECT_EQ(normalQuantity(typed), expected) << typed;
}

TEST(OrderRules, SteppersMoveByTheStepOfTheDecimalsAndUnit) {
    // One step is one unit of the last decimal: 0.01 with two decimals, 0.001 with three, hence
    // 10.05 down to 10.049.
    EXPECT_EQ(stepPrice("10.05", 2, true), "10.06");
    EXPECT_EQ(stepPrice("10.05", 3, false), "10.049");
    // 0.00995 - 0.01 is -0.00005, which must print without a minus sign. The next case ends at
    // -0.005 and yields no value at all.
    EXPECT_EQ(stepPrice("0.00995", 2, false), "0.00");   // a hair below zero shows zero
    EXPECT_EQ(stepPrice("0.005", 2, false), std::nullopt);   // -0.005 is refused
    EXPECT_EQ(stepPrice("", 2, false), std::nullopt);
    EXPECT_EQ(stepQuantity("300", Shares, true), "400");
    // 100 - 100 is zero, and that is a real result: an empty text to show. The next line starts
    // from an empty field and gets nullopt, no result. The two don't compare equal, so a caller
    // has to tell them apart.
    EXPECT_EQ(stepQuantity("100", Shares, false), "");
    EXPECT_EQ(stepQuantity("", Shares, false), std::nullopt);
    EXPECT_EQ(stepQuantity("30", Pieces, true), "40");
    EXPECT_EQ(stepQuantity("3", Hands, false), "2");
}

TEST(OrderRules, NumbersReadOnlyTheLeadingPlainDecimal) {
    EXPECT_DOUBLE_EQ(number(" 10.5abc"), 10.5);
    // Reading stops at the first character that can't belong to a plain decimal, so the exponent
    // is ignored and "inf" has no number in it. A general parser such as strtod would accept both.
    EXPECT_DOUBLE_EQ(number("1e9"), 1);
    EXPECT_DOUBLE_EQ(number("inf"), 0);
    EXPECT_DOUBLE_EQ(number("-3.2"), -3.2);
    // The digits run far past the int64_t range, which ends near 9.22e18. The value is held at
    // 9.2e18, because converting an out-of-range double to an integer is undefined.
    EXPECT_EQ(integer("99999999999999999999999"), int64_t(9.2e18));
}

TEST(OrderRules, QuotePriceByModeThenTheLastThenTheClose) {
    using screentest::TradeLinkDouble;
    // Builds a one-row answer with the four price fields. 946 is fixed at 9.90, so that text in a
    // result shows the last fallback was reached.
    auto quote = [](const char* f930, const char* f910, const char* f949) {
        return TradeLinkDouble::table({930, 910, 949, 946}, {{f930, f910, f949, "9.90"}});
    };
    EXPECT_EQ(quotePrice(*quote("10.02", "10.01", "10.00"), 0), "10.02");
    EXPECT_EQ(quotePrice(*quote("10.02", "10.01", "10.00"), 1), "10.01");
    // Mode 0 reads 930 first and mode 1 reads 910. Here 930 is zero, and mode 0 moves on to 910
    // before it considers 949.
    EXPECT_EQ(quotePrice(*quote("0", "10.01", "10.00"), 0), "10.01");
    // Zero is judged by value, not by text: "0.00" and "0" are both passed over. The price chosen
    // keeps its text as it came.
    EXPECT_EQ(quotePrice(*quote("0.00", "0", "10.00"), 1), "10.00");
    EXPECT_EQ(quotePrice(*quote("0", "0.000", "0"), 0), "9.90");   // all of them zero: the close
}

TEST(OrderRules, LimitLabelsAndPriceTexts) {
    EXPECT_EQ(limitText(11.0f, 2), "11.00");
    EXPECT_EQ(limitText(2.702f, 3), "2.702");
    // Two decimals would show this as "0.00", which reads like a real limit, so the label stays
    // empty.
    EXPECT_EQ(limitText(0.001f, 2), "");
    EXPECT_EQ(priceText(9.5, 2), "9.50");
    EXPECT_EQ(priceText(9.5, 3), "9.500");
    // The minimum is 0.8 of one price step: 0.008 for 0.01, 0.0008 for 0.001. The smallest real
    // price passes even if its double is slightly off, while half a step does not.
    EXPECT_DOUBLE_EQ(minimumPrice(2), 0.008);
    EXPECT_DOUBLE_EQ(minimumPrice(3), 0.0008);
}

TEST(OrderRules, RiskNoticeOfSevenParts) {
    // Counted from 0, the parts are: 1 link caption, 2 address, 3 content, 4 number of buttons, 5
    // their names split at the comma, 6 title. The doubled backslashes make a literal \r\n of four
    // characters, which has to come out as <br>.
    const auto n = riskNotice("忽略{T}风险揭示书{T}http://broker.example/risk{T}第一行\\r\\n第二行{T}2{T}同意,不同意{T}风险提示{T}");
    // ASSERT, not EXPECT: the lines below dereference the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(n);
    EXPECT_EQ(n->linkCaption, "风险揭示书");
    EXPECT_EQ(n->linkAddress, "http://broker.example/risk");
    EXPECT_EQ(n->content, "第一行<br>第二行");
    EXPECT_EQ(n->buttons, 2);
    EXPECT_EQ(n->button1, "同意");
    EXPECT_EQ(n->button2, "不同意");
    EXPECT_EQ(n->title, "风险提示");
    // Without its last "{T}" the title is no part.
    const auto untitled = riskNotice("忽略{T}风险揭示书{T}http://broker.example/risk{T}内容{T}2{T}同意,不同意{T}风险提示");
    ASSERT_TRUE(untitled);
    EXPECT_EQ(untitled->title, "");
    EXPECT_EQ(untitled->buttons, 2);
    // One button named by part 5; two named by a text without a comma.
    EXPECT_EQ(riskNotice("a{T}b{T}c{T}d{T}1{T}我知道了{T}")->button1, "我知道了");
    const auto noComma = riskNotice("a{T}b{T}c{T}d{T}2{T}确认{T}");
    // The count comes from part 4 alone, so it stays 2 although the second name is empty.
    EXPECT_EQ(noComma->buttons, 2);
    EXPECT_EQ(noComma->button1, "确认");
    EXPECT_EQ(noComma->button2, "");
    // Cut short: the parts that are there.
    const auto cut = riskNotice("a{T}b{T}");
    EXPECT_EQ(cut->linkCaption, "b");
    EXPECT_EQ(cut->content, "");
    EXPECT_FALSE(riskNotice(""));
}

TEST(OrderRules, BatchSlices) {
    // Full slices first, then the rest: 3 x 300 + 100. The slices add up to the total.
    EXPECT_EQ(slices(1000, 300), (std::vector<int64_t>{300, 300, 300, 100}));
    EXPECT_EQ(slices(600, 300), (std::vector<int64_t>{300, 300}));
    EXPECT_EQ(slices(100, 300), (std::vector<int64_t>{100}));
    EXPECT_TRUE(slices(0, 300).empty());
    // A slice size of 0 would never use up the total, so it gives no slices.
    EXPECT_TRUE(slices(1000, 0).empty());
}

// The quantity warning weighs the quantity against a maximum the form has; a maximum whose answer
// is not in yet (an empty label) is none, not a maximum of 0.
TEST(OrderRules, TheQuantityWarningNeedsAKnownMaximum) {
    struct Case {
        const char* quantity;
        const char* maximum;
        bool above;
    };
    // Blank text means unknown, but "0" is a known maximum and 200 exceeds it. The comparison is
    // strict, so 200 against 200 passes. Leading spaces and a bare ".5" still read as numbers.
    for (const Case k : {Case{"200", "", false}, Case{"200", "  ", false}, Case{"200", "11400", false},
                         Case{"200", "100", true}, Case{"200", "0", true}, Case{"200", " 0.00", true},
                         Case{"200", ".5", true}, Case{"200", "200", false}, Case{"1", "-5", true}}) {
        EXPECT_EQ(aboveMaximum(k.quantity, k.maximum), k.above) << k.quantity << " / '" << k.maximum << "'";
    }
    Confirmation c;
    c.code = "600000";
    c.price = "10.05";
    c.quantity = "200";
    c.maximum = "";
    EXPECT_EQ(confirmationText(c).find("交易可能不会成功"), std::string::npos) << confirmationText(c);
    c.maximum = "100";
    EXPECT_NE(confirmationText(c).find("买入数量大于最大可买,交易可能不会成功!"), std::string::npos);
}

// The exact confirmation texts for each mode and security kind.
TEST(OrderRules, ConfirmationTexts) {
    // This one object is changed step by step down the test, so later checks depend on values set
    // earlier, such as the maximum of 1000. Moving a block changes what it checks.
    Confirmation c;
    c.code = "600000";
    c.name = "浦发银行";
    c.price = "10.05";
    c.quantity = "300";
    c.maximum = "1000";
    c.shareholder = "沪A A088000001";
    const std::string head = "请确认以下信息:\r\r操作类别: ";
    const std::string tail = "\r股东代码: 沪A A088000001\r\r(如果股东代码有误，请选择正确的股东代码.)\r\r";
    struct Case {
        int32_t tag;
        Security security;
        const char* operation;
    };
    const Case cases[] = {
        {0, Security::Plain, "买入"},     {0, Security::Repo, "融资"},     {0, Security::Pledge, "出库"},
        {1, Security::Plain, "卖出"},     {1, Security::Repo, "融券"},     {1, Security::Pledge, "入库"},
        {4, Security::Plain, "权证行权"}, {5, Security::Plain, "批量买入"}, {5, Security::Repo, "批量融资"},
        {5, Security::Pledge, "批量出库"}, {6, Security::Plain, "批量卖出"}, {6, Security::Repo, "批量融券"},
        {6, Security::Pledge, "批量入库"},
    };
    for (const Case& k : cases) {
        c.tag = k.tag;
        c.security = k.security;
        // Filled in for every mode, so the comparison also proves that modes without batches leave
        // the line out.
        c.perOrder = "100";
        const std::string per = ordertable::isBatch(k.tag) ? "\r单笔数量: 100股\r" : "";
        EXPECT_EQ(confirmationText(c), head + k.operation + "\r股票代码: 600000 浦发银行\r报价方式: 限价委托\r委托价格: 10.05\r委托数量: 300股" +
                                           per + tail + "\r\r\r\r")
            << k.tag << " " << int(k.security);
    }
    // The confirm buttons.
    EXPECT_EQ(ordertable::wording(0, Security::Plain).confirmButton, "买入确认");
    EXPECT_EQ(ordertable::wording(1, Security::Repo).confirmButton, "融券确认");
    // The button drops the batch word: mode 5 is described as 批量出库, yet its button says 出库确认.
    EXPECT_EQ(ordertable::wording(5, Security::Pledge).confirmButton, "出库确认");
    EXPECT_EQ(ordertable::wording(6, Security::Pledge).confirmButton, "入库确认");
    EXPECT_EQ(ordertable::wording(4, Security::Repo).confirmButton, "行权确认");

    // Warnings: a price above the known limit-up, a quantity above the maximum.
    c.tag = 0;
    c.security = Security::Plain;
    c.limitUp = 11.0f;
    c.limitDown = 9.0f;
    c.price = "11.50";
    c.quantity = "2000";
    // Both warnings apply, 11.50 over 11.00 and 2000 over 1000. They are joined by a comma and
    // share one closing phrase.
    EXPECT_NE(confirmationText(c).find("\r\r买入价格高于涨停价,买入数量大于最大可买,交易可能不会成功!\r\r\r\r"), std::string::npos);
    c.price = "8.00";
    c.quantity = "300";
    EXPECT_NE(confirmationText(c).find("\r\r买入价格低于跌停价,交易可能不会成功!\r\r\r\r"), std::string::npos);
    // No price limit known (or none at all): no price warning.
    c.limitUp = c.limitDown = 0;
    c.price = "99.00";
    EXPECT_NE(confirmationText(c).find(")\r\r\r\r\r\r"), std::string::npos) << confirmationText(c);
    // A pledge code has no price warning; the exercise's quantity warning.
    c.security = Security::Pledge;
    // The price is still 99.00, far above this limit, so only the pledge kind keeps the warning
    // away.
    c.limitUp = 1.0f;
    EXPECT_EQ(confirmationText(c).find("高于涨停价"), std::string::npos);
    c.tag = 4;
    c.quantity = "2000";
    EXPECT_NE(confirmationText(c).find("行权数量大于可用数量,交易可能不会成功!"), std::string::npos);

    // A market order names its type and no price; a bond in hands says "手", in pieces "张".
    Confirmation m = c;
    m.tag = 1;
    m.security = Security::Plain;
    // The copy still holds price 99.00 and limit-up 1.0. The exact text expected below therefore
    // also shows that a market order gets no price warning.
    m.marketOrder = true;
    m.orderTypeName = "五档即成剩撤";
    m.quantity = "5";
    m.maximum = "10";
    m.bond = true;
    m.unit = Hands;
    EXPECT_EQ(confirmationText(m), head + "卖出\r股票代码: 600000 浦发银行\r报价方式: 五档即成剩撤\r委托数量: 5手" + tail + "\r\r\r\r");
    m.unit = Pieces;
    EXPECT_NE(confirmationText(m).find("委托数量: 5张"), std::string::npos);
}

TEST(OrderTables, RowsByModeAndFlags) {
    using ordertable::Row;
    // Batch modes 5 and 6 have one row more than 0 and 1, the quantity per order: 9 against 8 and
    // 8 against 7.
    EXPECT_EQ(ordertable::rows(0, false, false).size(), 8u);
    EXPECT_EQ(ordertable::rows(1, false, false).size(), 7u);
    EXPECT_EQ(ordertable::rows(4, false, false).size(), 6u);
    EXPECT_EQ(ordertable::rows(5, false, false).size(), 9u);
    EXPECT_EQ(ordertable::rows(6, false, false).size(), 8u);
    // Mode 1 in the pop-up with its buttons: 9 rows, row 7 empty, the buttons in row 8.
    const auto popup = ordertable::rows(1, true, true);
    ASSERT_EQ(popup.size(), 9u);
    EXPECT_EQ(popup[7], Row::Empty);
    EXPECT_EQ(popup[8], Row::Buttons);
    EXPECT_EQ(ordertable::rows(0, true, true).size(), 9u);   // the gap is mode 1's
    EXPECT_EQ(ordertable::rows(5, true, false).size(), 10u);
    EXPECT_EQ(ordertable::rows(5, true, false)[6], Row::PerOrder);
}

TEST(OrderTables, CaptionsBySideAndSecurity) {
    using ordertable::Row;
    struct Case {
        Row row;
        int32_t tag;
        Security security;
        const char* caption;
    };
    // The trailing space belongs to each caption. Modes 5 and 6 take the words of 0 and 1, and for
    // repo the maximum reads the same on both sides.
    const Case cases[] = {
        {Row::Price, 0, Security::Plain, "买入价格 "},   {Row::Price, 1, Security::Plain, "卖出价格 "},
        {Row::Price, 0, Security::Repo, "融资价格 "},    {Row::Price, 6, Security::Repo, "融券价格 "},
        {Row::Price, 0, Security::Pledge, "出库价格 "},  {Row::Price, 1, Security::Pledge, "入库价格 "},
        {Row::Max, 0, Security::Plain, "最大可买 "},     {Row::Max, 1, Security::Plain, "最大可卖 "},
        {Row::Max, 0, Security::Repo, "最大可融 "},      {Row::Max, 1, Security::Repo, "最大可融 "},
        {Row::Max, 5, Security::Pledge, "最大可出 "},    {Row::Max, 1, Security::Pledge, "最大可入 "},
        {Row::Quantity, 0, Security::Repo, "融资数量 "}, {Row::Quantity, 2, Security::Plain, "卖出数量 "},
        {Row::Code, 4, Security::Plain, "行权代码 "},    {Row::Price, 4, Security::Plain, "行权价格 "},
        {Row::Max, 4, Security::Plain, "可用数量 "},     {Row::Quantity, 4, Security::Plain, "行权数量 "},
        {Row::Funds, 4, Security::Plain, "可用资金 "},   {Row::PerOrder, 6, Security::Plain, "单笔数量 "},
        {Row::Shareholder, 3, Security::Plain, "股东代码 "}, {Row::OrderType, 0, Security::Plain, "报价方式 "},
    };
    for (const Case& c : cases) EXPECT_EQ(ordertable::caption(c.row, c.tag, c.security), c.caption) << c.caption;
}

TEST(OrderTables, OrderTypeListsAndOutcomeTexts) {
    ASSERT_EQ(ordertable::orderTypes(0).size(), 6u);
    EXPECT_EQ(ordertable::orderTypes(0)[3].name, "即时成交剩余撤销");
    ASSERT_EQ(ordertable::orderTypes(1).size(), 3u);
    EXPECT_EQ(ordertable::orderTypes(1)[2].code, "6");
    // -1 is the market the form holds after a refused lookup, so it must give an empty list.
    EXPECT_TRUE(ordertable::orderTypes(-1).empty());
    EXPECT_EQ(format(ordertable::acceptedText(16), {"123"}), "您的申请已提交,合同号是123");
    EXPECT_EQ(format(ordertable::acceptedText(1), {"123"}), "委托已提交,合同号是123");
    EXPECT_EQ(format(ordertable::refusedText(16, false), {"x"}), "您的申请处理失败,原因是:\rx");
    EXPECT_EQ(format(ordertable::refusedText(40, false), {"x"}), "委托失败,证券系统返回的原因:\rx");
    EXPECT_EQ(format(ordertable::refusedText(1, false), {"x"}), "委托已提交,证券系统返回的原因:\rx");
    EXPECT_EQ(format(ordertable::refusedText(1, true), {"x"}), "委托已提交,期货系统返回的原因:\rx");
    // The arguments fill the text in order: orders sent, orders failed, then the reason.
    EXPECT_EQ(format(ordertable::kBatchFailed, {"4", "1", "资金不足"}), "您的请求已提交，共4笔，失败1笔\r证券系统返回的原因:\r资金不足");
    EXPECT_EQ(format(ordertable::kBatchDone, {"4"}), "您的请求已提交，共4笔。");
}

}  // namespace
