// The futures form's rules as tables of cases: contract texts and matching, the contracts of a
// variety, the price grid, the maxima fields and the rows by broker.
#include "Classes/Trade/Futures/FuturesRules.h"

#include <gtest/gtest.h>

#include "Classes/Trade/Futures/FuturesTables.h"

namespace {

// Checks the futures rules against small tables of cases, mostly on these shared contract texts of
// code, full-width dash and name. The tests refer to the texts by position, so a new one belongs
// at the end. IFX01 begins like the variety IF but goes on with a letter, and SR605 has a
// three-digit month where the others have four, which gives the matching rules something to tell
// apart.
const std::vector<std::string> kTexts{"IF2612－沪深300", "IF2703－沪深300", "IFX01－怪合约", "SR605－白糖",
                                      "RB2605－螺纹钢"};

// Letters compare without case and a run of digits as a number, so 02612 equals 2612 while 261
// does not. A code that merely begins like the other is not the same.
TEST(FuturesRulesTest, CodesCompareIgnoringCaseAndDigitRunsByValue) {
    struct Case {
        const char *a, *b;
        bool same;
    } cases[] = {{"IF2612", "if2612", true}, {"IF2612", "IF02612", true}, {"IF2612", "IF2613", false},
                 {"IF2612", "IF261", false},  {"sr605", "SR605", true},    {"", "", true},
                 {"IF26", "IF26X", false}};
    for (const auto& c : cases) EXPECT_EQ(futuresrules::sameCode(c.a, c.b), c.same) << c.a << " " << c.b;
}

// The whole code must match: neither IF26 nor IF26120 finds IF2612, and RB605 does not find
// RB2605. The result is optional because 0 is a valid position.
TEST(FuturesRulesTest, ATypedCodeFindsItsContractText) {
    struct Case {
        const char* code;
        std::optional<size_t> found;
    } cases[] = {{"if2612", 0}, {"IF2703", 1}, {"sr605", 3},        {"IFX01", 2},          {"IF2609", std::nullopt},
                 {"IF26", std::nullopt}, {"IF26120", std::nullopt}, {"RB605", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(futuresrules::contractFor(c.code, kTexts), c.found) << c.code;
    EXPECT_EQ(futuresrules::codePart(kTexts[0]), "IF2612");
    EXPECT_EQ(futuresrules::namePart(kTexts[0]), "沪深300");
    // A text without the dash is taken whole as the code and has an empty name.
    EXPECT_EQ(futuresrules::codePart("无可交易合约"), "无可交易合约");
    EXPECT_EQ(futuresrules::namePart("无可交易合约"), "");
}

// The digit after the variety keeps IFX01 out of the contracts of IF, and the case of the typed
// variety does not matter.
TEST(FuturesRulesTest, AVarietyTakesItsCodeFollowedByADigit) {
    EXPECT_EQ(futuresrules::varietyContracts("if", kTexts), (std::vector<std::string>{kTexts[0], kTexts[1]}));
    EXPECT_EQ(futuresrules::varietyContracts("SR", kTexts), std::vector<std::string>{kTexts[3]});
    EXPECT_TRUE(futuresrules::varietyContracts("CU", kTexts).empty());
    // A list of a single contract gives none, even for its own variety.
    EXPECT_TRUE(futuresrules::varietyContracts("IF", {kTexts[0]}).empty());
}

// A price is legal when it is a whole number of steps: 3456.4 / 0.2 is 17282, but 3456.3 / 0.2 is
// 17281.5. A float cannot hold 0.02 exactly, so a plain remainder would reject legal prices such
// as 3456.02.
TEST(FuturesRulesTest, ThePriceGridIsDecimal) {
    struct Case {
        const char* price;
        float step;
        int decimals;
        bool legal;
    } cases[] = {
        {"3456.3", 0.2f, 2, false}, {"3456.4", 0.2f, 2, true},  {"3456.40", 0.2f, 2, true},
        {"3456.02", 0.02f, 2, true}, {"3456.03", 0.02f, 2, false}, {"0.02", 0.02f, 2, true},
        {"3456", 1.0f, 2, true},     {"3456.5", 1.0f, 2, false},  {"99.005", 0.005f, 3, true},
        {"99.006", 0.005f, 3, false}, {"0.005", 0.2f, 2, true},   // below a cent: not this check's business
        {"3456.3", 0.0f, 2, true},   // no step known
    };
    for (const auto& c : cases)
        EXPECT_EQ(futuresrules::onPriceGrid(c.price, c.step, c.decimals), c.legal) << c.price << " step " << c.step;
}

// The valid fields follow 749 + direction + 2 * openClose, so direction 1 with openClose 2 gives
// 754. A value outside either range gives 0, not a neighbouring field.
TEST(FuturesRulesTest, MaximaFieldsByDirectionAndOpenClose) {
    struct Case {
        uint32_t direction, openClose;
        int32_t field;
    } cases[] = {{0, 0, 749}, {1, 0, 750}, {0, 1, 751}, {1, 1, 752}, {0, 2, 753}, {1, 2, 754}, {2, 0, 0}, {0, 3, 0}};
    for (const auto& c : cases) EXPECT_EQ(futurestable::maximumField(c.direction, c.openClose), c.field);
    EXPECT_EQ(futurestable::maximaCaptions(2).sell, "可卖平今 ");
}

// Broker 104 has ten rows and starts with the trading code, broker 1 has eleven and starts with
// the contract code, so a row's position cannot be assumed across brokers.
TEST(FuturesRulesTest, RowsByBroker) {
    EXPECT_EQ(futurestable::rows(104).size(), 10u);
    EXPECT_EQ(futurestable::rows(104).front(), futurestable::Row::TradingCode);
    EXPECT_EQ(futurestable::rows(1).size(), 11u);
    EXPECT_EQ(futurestable::rows(1).front(), futurestable::Row::Code);
    EXPECT_EQ(futurestable::caption(futurestable::Row::Quantity, 1), "卖出数量 ");
}

}  // namespace
