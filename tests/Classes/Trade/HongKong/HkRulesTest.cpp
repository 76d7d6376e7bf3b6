// The Hong Kong order forms' rules: the order-type lists of each mode and configured string, the
// southbound step table and its lookups, the steppers, the slider, the fee estimate, the
// confirmation's text and the modify checks.
#include <gtest/gtest.h>

#include "Classes/Trade/HongKong/HkRules.h"

namespace {

using hkrules::Mode;

// Flattens a list to one comparable string: "0143@3" is four one-character codes in display order,
// with the zero-based position 3 preselected, here code 3 (ELO).
std::string names(const hkrules::OrderTypes& t) {
    std::string out;
    for (const auto& o : t.list) out += std::string(o.code);
    return out + "@" + std::to_string(t.selection);
}

TEST(HkRules, OrderTypesByModeAndConfiguredString) {
    struct Case {
        Mode mode;
        const char* configured;
        const char* expected;   // the codes in order, "@" the default
    } cases[] = {
        {{}, "0143", "0143@3"},       // in the string's order: LIMIT, AO, SLO, ELO; ELO chosen
        {{}, "2304", "2304@1"},       // AL first, then ELO, LIMIT, SLO
        {{}, "013", "013@2"},
        {{}, "09", "0@0"},            // no ELO: the first
        {{}, "512340", "2134@2"},     // only the first five digits count
        {{}, "", "01234@2"},          // the fixed list
        {{.bg = true}, "0143", "0@0"},
        {{.hgt = true}, "", "0@0"},
        {{.ggt = true}, "0143", "32@0"},
        {{.ggt = true, .ggtsg = true}, "", "0@0"},
    };
    // A configured string is cut to five digits, unknown digits drop out and code 2 moves to the
    // front: "512340" becomes 51234, then 1234, then 2134, where ELO sits at position 2. The empty
    // string takes the fixed list, which keeps 2 in third place and preselects it. The bg and ggt
    // rows pass "0143" too, yet get their own lists, so those modes ignore the string.
    for (const auto& c : cases) EXPECT_EQ(names(hkrules::orderTypes(c.mode, c.configured)), c.expected) << c.configured;
}

TEST(HkRules, ModesByFunction) {
    const auto* odd = hkrules::modeOf(6430);
    // Stops the test here on null, since the next lines dereference the pointer.
    ASSERT_TRUE(odd);
    EXPECT_TRUE(odd->ggt && odd->ggtsg && odd->tag == 1);
    EXPECT_EQ(odd->title, "碎股卖出");
    EXPECT_EQ(hkrules::modeOf(6417)->title, "B股买入");
    EXPECT_EQ(hkrules::modeOf(6401)->tag, 0);
    // A function number outside the table gives null rather than a default mode, so a caller has
    // to test the result before using it.
    EXPECT_EQ(hkrules::modeOf(6100), nullptr);
}

TEST(HkRules, StepTableParsingAndLookups) {
    // A row is lower bound, upper bound and step, each closed by a comma, and the row itself
    // closed by "@".
    const auto table = hkrules::parseStepTable("0.01,0.25,0.001,@0.25,0.5,0.005,@0.5,10,0.01,");
    ASSERT_EQ(table.size(), 2u) << "a last row without its @ is lost";
    EXPECT_DOUBLE_EQ(hkrules::unitPrice(table, 0.3), 0.005);
    EXPECT_DOUBLE_EQ(hkrules::unitPrice(table, 0.01), 0.001) << "not above the first lower bound: the first step";
    // Upper bounds are inclusive and lower bounds exclusive: 0.25 still belongs to the first row,
    // while 0.3 falls in the second.
    EXPECT_DOUBLE_EQ(hkrules::unitPrice(table, 0.25), 0.001);
    EXPECT_DOUBLE_EQ(hkrules::unitPrice(table, 7), 0.005) << "above the last row: the last step";
    // With no table at all the step falls back to 0.001, so a stepper still has something to move
    // by.
    EXPECT_DOUBLE_EQ(hkrules::unitPrice({}, 7), 0.001);
    EXPECT_TRUE(hkrules::parseStepTable("1,2@3,4,5,@").size() == 1) << "a row short of a comma is skipped";
    EXPECT_TRUE(hkrules::parseStepTable("garbage").empty());
    std::string many;
    for (int i = 0; i < 150; ++i) many += "1,2,0.01,@";
    // Rows beyond the cap are dropped without failing the parse: 150 go in and kMaxStepRows come
    // out.
    EXPECT_EQ(hkrules::parseStepTable(many).size(), hkrules::kMaxStepRows);
    EXPECT_EQ(hkrules::stepLabel(table, "0.3", 3), "最小价差 0.005");
    // Without a price no step can be looked up, so the caption stands without a number.
    EXPECT_EQ(hkrules::stepLabel(table, "", 3), "最小价差 ");
}

TEST(HkRules, PriceSteppers) {
    struct Case {
        Mode mode;
        const char* price;
        bool up;
        const char* expected;
    } cases[] = {
        {{}, "320.400", true, "320.600"},    // the spread table: 0.2 between 200 and 500
        {{}, "320.400", false, "320.200"},
        {{}, "10.000", true, "10.020"},      // on a bound going up: the band above
        {{}, "10.000", false, "9.990"},
        {{}, "0.000", false, ""},            // below zero: nothing
        {{.bg = true}, "1.23", true, "1.24"},
        {{.ggt = true}, "0.300", true, "0.305"},
    };
    // Of the cases above, the ggt one depends on this table: 0.300 lies in the second row, so one
    // step up gives 0.305.
    const auto table = hkrules::parseStepTable("0.01,0.25,0.001,@0.25,0.5,0.005,@");
    for (const auto& c : cases) {
        const auto next = hkrules::stepPrice(c.mode, table, c.price, c.mode.bg ? 2 : 3, c.up);
        // value_or folds "no result" and an empty text together, so the step below zero passes
        // with either.
        EXPECT_EQ(next.value_or(""), c.expected) << c.price << (c.up ? " up" : " down");
    }
    // Inside a band both directions use the same step, here 0.05; the direction matters on a
    // bound, as with 10.000 above.
    EXPECT_EQ(hkrules::spreadStep("62.350", true).value_or(""), "62.400");
    EXPECT_EQ(hkrules::spreadStep("62.350", false).value_or(""), "62.300");
}

TEST(HkRules, LotStepperAndSlider) {
    struct Case {
        const char* quantity;
        int64_t lot;
        bool up;
        // Unlike the price cases, this tells an empty text (the field is emptied) from nullopt (no
        // step to take).
        std::optional<std::string> expected;
    } cases[] = {
        {"2500", 1000, true, "3000"}, {"2500", 1000, false, "1000"}, {"2300", 1000, true, "3000"},
        {"1000", 1000, false, ""},    {"500", 1000, false, std::nullopt}, {"", 0, true, "1000"},
        {"400", 100, true, "500"},
    };
    // Steps count whole lots and drop the remainder first: 2500 holds two lots of 1000, so up
    // gives 3000 and down gives 1000, not 2000. One lot down from 1000 empties the field, 500
    // holds no lot to remove, and a lot of 0 counts as 1000.
    for (const auto& c : cases) EXPECT_EQ(hkrules::stepLot(c.quantity, c.lot, c.up), c.expected) << c.quantity;

    // The full slider takes the whole maximum, odd shares included; the last argument set to true
    // cuts 8700 to 17 lots of 500.
    EXPECT_EQ(hkrules::sliderQuantity(100, "8700", "", 500, false).value_or("-"), "8700");
    EXPECT_EQ(hkrules::sliderQuantity(100, "8700", "", 500, true).value_or("-"), "8500") << "southbound whole-lot sell";
    EXPECT_EQ(hkrules::sliderQuantity(100, "0", "", 500, false).value_or("-"), "");
    // Half of 8700 is 4350, rounded down to eight lots of 500.
    EXPECT_EQ(hkrules::sliderQuantity(50, "8700", "", 500, false).value_or("-"), "4000");
    EXPECT_EQ(hkrules::sliderQuantity(50, "8700", "1200", 500, false).value_or("-"), "4000");
    EXPECT_FALSE(hkrules::sliderQuantity(50, "8700", "", 0, false)) << "no lot yet";
    EXPECT_TRUE(hkrules::wholeLots(3000, 1000));
    EXPECT_FALSE(hkrules::wholeLots(2500, 1000));
    EXPECT_FALSE(hkrules::wholeLots(1000, 0)) << "no lot: every quantity refused";
}

TEST(HkRules, FeeEstimate) {
    // At the rates the 10,000,000 case shows, 50000 gives 1.5 + 2.5 + 125, which leaves 2 for the
    // last part.
    EXPECT_NEAR(hkrules::fee(2, 0, 50000), 131, 1e-9);
    EXPECT_NEAR(50000 + hkrules::fee(2, 0, 50000), 50131, 1e-9);
    EXPECT_NEAR(hkrules::fee(2, 1, 50000), 181, 1e-9) << "sells add 0.1 %";
    EXPECT_NEAR(hkrules::fee(2, 0, 10'000'000), 300 + 500 + 25000 + 100, 1e-6) << "the last part is capped at 100";
    EXPECT_NEAR(hkrules::fee(1, 68, 10000), 3 + 5 + 30 + 10, 1e-9);
    EXPECT_NEAR(hkrules::fee(0, 0, 1000), 0.341 + 0.5 + 200 + 1, 1e-9);
    // A zero amount costs nothing, and so does a first argument outside the known ones, as in the
    // next line.
    EXPECT_EQ(hkrules::fee(2, 0, 0), 0);
    EXPECT_EQ(hkrules::fee(7, 0, 1000), 0);
}

TEST(HkRules, ConfirmationTexts) {
    hkrules::Confirmation c;
    c.code = "00700";
    c.name = "腾讯控股";
    c.orderType = "增强限价盘(ELO)";
    c.price = "320.400";
    c.quantity = "200";
    c.maximum = "300";
    EXPECT_EQ(hkrules::confirmationText(c),
              "请确认以下信息:\r\r操作类别: 买入\r股票代码: 00700  腾讯控股\r报价方式: 增强限价盘(ELO)\r委托价格: 320.400\r"
              "委托数量: 200股\r\r\r\r\r\r\r\r\r\r\r");

    c.margin = true;
    const std::string margin = hkrules::confirmationText(c);
    EXPECT_NE(margin.find("The buy trade you ar executing may utilize your available margin limit"), std::string::npos);

    // The copy brings the margin flag along, so it is reset before the exact comparison below.
    hkrules::Confirmation s = c;
    s.margin = false;
    s.buy = false;
    s.mode = {.ggt = true};
    s.account = "港股通 A123";
    s.attribute = "当日有效(GFD)";
    s.quantity = "500";
    // 500 exceeds the maximum of 300, which adds the warning; the ggt mode adds the account and
    // attribute lines.
    EXPECT_EQ(hkrules::confirmationText(s),
              "请确认以下信息:\r\r操作类别: 卖出\r股东代码: 港股通 A123\r股票代码: 00700  腾讯控股\r报价方式: 增强限价盘(ELO)\r"
              "当日有效(GFD)\r委托价格: 320.400\r委托数量: 500股\r\r卖出数量大于最大可卖,交易可能不会成功!\r\r\r\r\r\r\r\r\r");

    hkrules::Confirmation b = c;
    b.margin = false;
    b.mode = {.bg = true};
    // The copied price of 320.400 lies above this limit, which triggers the warning for a buy.
    b.limitUp = 300;
    EXPECT_NE(hkrules::confirmationText(b).find("买入价格高于涨停价,交易可能不会成功!"), std::string::npos);
    b.limitUp = 0;
    EXPECT_EQ(hkrules::confirmationText(b).find("交易可能不会成功"), std::string::npos) << "an unknown limit warns of nothing";
    s.maximum = "";
    EXPECT_EQ(hkrules::confirmationText(s).find("交易可能不会成功"), std::string::npos)
        << "a maximum not yet answered warns of nothing";
}

TEST(HkRules, ModifyChecks) {
    struct Case {
        const char *price, *quantity;
        int64_t lot;
        std::string_view expected;
    } cases[] = {
        {"", "1000", 1000, "请输入修改价格！"},
        {"0.0009", "1000", 1000, "请输入修改价格！"},
        {"62.350", "", 1000, "请输入委托数量！"},
        {"62.350", "0", 1000, "请输入委托数量！"},
        {"62.350", "1000", 1000, "委托价格和委托数量都无改变\n不用修改！"},
        {"62.35", "1000", 1000, ""},   // another number of decimals is a change
        {"62.400", "1500", 1000, "委托数量不合法"},
        {"62.400", "2000", 0, "委托数量不合法"},
        {"62.400", "2000", 1000, ""},
    };
    for (const auto& c : cases) {
        // The order being changed stands at 62.350 for 1000. Prices are compared as text, which is
        // why 62.35 passes as a change, and a lot of 0 refuses even 2000.
        const auto refusal = hkrules::checkModify(c.price, c.quantity, "62.350", 1000, c.lot);
        // An accepted change returns no refusal, which is matched here against the empty expected
        // text.
        EXPECT_EQ(refusal ? refusal->message : std::string_view(), c.expected) << c.price << " " << c.quantity;
    }
}

}  // namespace
