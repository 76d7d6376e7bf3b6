// The fund forms' small rules as tables of cases: exact amounts and the stepper, the holding list,
// and the account opening's record reading, wire lists, verification gate and answer texts.
#include <gtest/gtest.h>

#include "Classes/Trade/Funds/AccountOpening.h"
#include "Classes/Trade/Funds/FundAmount.h"
#include "Classes/Trade/Funds/FundHoldings.h"
#include "Classes/Trade/Funds/FundTables.h"
#include "tests/support/TradeLinkDouble.h"

namespace {

using screentest::TradeLinkDouble;

// Checks the rules behind the fund forms as plain functions and tables, without a window. Amounts
// are whole thousandths in an int64_t: read takes what it can from a text, typed accepts only a
// proper entry, and format and stepped turn the figures back into text. The holdings list is
// rebuilt from answers of the trade link double, the mode tables supply kinds and captions, and
// the account opening functions turn records and entries into lists and messages. The tests share
// no state, so they can run in any order.
TEST(FundAmountTest, FiguresAreReadExactly) {
    struct Case {
        const char* text;
        int64_t read;
        std::optional<int64_t> typed;
    };
    // 12.345 becomes 12345 thousandths. With a fourth decimal, read cuts 1.2345 to 1234 while
    // typed refuses it. For 12a read keeps the leading 12 and typed gives nothing. Sixteen nines
    // times 1000 is about 10^19, beyond the int64_t limit of about 9.2 * 10^18, so read gives 0
    // instead of a wrapped figure.
    const Case cases[] = {
        {"100", 100'000, 100'000},     {"0.1", 100, 100},          {"12.345", 12'345, 12'345},
        {"0.0005", 0, std::nullopt},   {"1.2345", 1'234, std::nullopt}, {"", 0, std::nullopt},
        {"12a", 12'000, std::nullopt}, {"-5.5", -5'500, std::nullopt}, {"1.", 1'000, std::nullopt},
        {"9999999999999999", 0, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fundamount::read(c.text), c.read) << c.text;
        EXPECT_EQ(fundamount::typed(c.text), c.typed) << c.text;
    }
    // 0.1 + 0.2 stays 0.30.
    EXPECT_EQ(fundamount::format(fundamount::read("0.1") + fundamount::read("0.2"), 2), "0.30");
    // 12345 thousandths is 12.345, a tie at two decimals that rounds up to 12.35. With no decimals
    // -12.345 becomes -12.
    EXPECT_EQ(fundamount::format(12'345, 2), "12.35");
    EXPECT_EQ(fundamount::format(-12'345, 0), "-12");
}

// The step is given in whole units, not thousandths, and the result is the new text of the field.
// No value means the field must stay as it is, which differs from an empty text.
TEST(FundAmountTest, TheStepperKeepsAtOrAboveZero) {
    struct Case {
        const char* text;
        int64_t step;
        bool plus;
        int decimals;
        std::optional<std::string> shown;
    };
    // 0.1 plus 100 is 100 + 100000 = 100100 thousandths, shown as 100.10. An empty field counts as
    // 0. Reaching exactly 0 is allowed, as 100 less 100 shows; 5000 less 10000 is not.
    const Case cases[] = {
        {"50", 100, false, 2, std::nullopt},   // would be negative: the field keeps 50
        {"100", 100, false, 2, "0.00"},
        {"", 100, true, 2, "100.00"},
        {"0.1", 100, true, 2, "100.10"},
        {"", 10000, true, 0, "10000"},         // the withdrawal's whole shares
        {"15000", 10000, false, 0, "5000"},
        {"5000", 10000, false, 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fundamount::stepped(c.text, c.step, c.plus, c.decimals), c.shown) << c.text << " " << c.step;
}

// Covers lookup and rebuilding: rebuild takes the column numbers of the code and the value, and
// each call replaces what the list held before, also when the answer is a failure.
TEST(FundHoldingsTest, TheFirstEqualEntryWinsAndAFailedAnswerEmptiesTheList) {
    FundHoldings holdings;
    holdings.rebuild(*TradeLinkDouble::table({402, 410}, {{"000001", "100.00"}, {"000002", "5.00"}, {"000001", "7.00"}}),
                     402, 410);
    // Both rows of 000001 stay in the list. The lookup returns the first, so the value is 100.00
    // and not 7.00.
    EXPECT_EQ(holdings.size(), 3u);
    EXPECT_EQ(holdings.indexOf("000001"), 0);
    EXPECT_EQ(holdings.valueAt(holdings.indexOf("000001")), "100.00");
    EXPECT_EQ(holdings.indexOf("999999"), -1);
    // -1 is what indexOf gives for an unknown code, so its result can go straight into valueAt.
    // Index 3 is one past the last of three rows.
    EXPECT_EQ(holdings.valueAt(-1), "");
    EXPECT_EQ(holdings.valueAt(3), "");
    holdings.rebuild(*TradeLinkDouble::failed("-1", "查询失败"), 402, 410);
    EXPECT_TRUE(holdings.empty());
    // Fills the list again, since the timeout could not show that it clears anything on a list
    // that is already empty.
    holdings.rebuild(*TradeLinkDouble::table({402, 410}, {{"000001", "1"}}), 402, 410);
    holdings.rebuild(*TradeLinkDouble::timeOut(), 402, 410);
    EXPECT_TRUE(holdings.empty()) << "a cut-short answer leaves nothing behind";
}

// Pins the numbers the forms work with: the kind selects the request, such as 24 for a
// subscription and 152 for a withdrawal, and the risk window is -1 for three of the modes.
TEST(FundTablesTest, ModesCarryTheirKindsAndTexts) {
    using fundtable::RgMode;
    struct Case {
        RgMode mode;
        int16_t kind;
        int risk;
        const char* amountCaption;
        const char* noAmount;
    };
    const Case cases[] = {{RgMode::Fund, 24, 22, "认购金额 ", "请输入认购金额"},
                          {RgMode::Product, 78, 22, "参与金额 ", "请输入参与金额"},
                          {RgMode::Registration, 147, -1, "触发金额 ", "请输入触发起点"},
                          {RgMode::Modification, 150, -1, "触发金额 ", "请输入触发起点"},
                          {RgMode::Withdrawal, 152, -1, "预取份额 ", "请输入取现份额"}};
    for (const Case& c : cases) {
        const auto& row = fundtable::rgMode(c.mode);
        EXPECT_EQ(row.kind, c.kind);
        EXPECT_EQ(row.riskWindow, c.risk);
        // Caption 4 belongs to the amount row. These are C strings, so STREQ compares their text
        // where EXPECT_EQ would compare addresses.
        EXPECT_STREQ(row.captions[4], c.amountCaption);
        EXPECT_STREQ(row.noAmount, c.noAmount);
    }
    // Purchase and fund plan have different risk windows. The form test for the purchase expects
    // its popup under this same 23.
    EXPECT_EQ(fundtable::sgMode(fundtable::SgMode::Purchase).riskWindow, 23);
    EXPECT_EQ(fundtable::sgMode(fundtable::SgMode::FundPlan).riskWindow, 26);
    EXPECT_EQ(fundtable::sgMode(fundtable::SgMode::ProductPlan).kind, 83);
    EXPECT_EQ(fundtable::shMode(fundtable::ShMode::Cash).kind, 149);
}

// ---- account opening ----

GridItems record(std::vector<std::string> cells) { return GridItems(cells.begin(), cells.end()); }

// A code column holds a position in a list of choices. An absent code or one past the end of its
// list must give no value, so that it is never used to index the list.
TEST(AccountOpeningTest, CodeColumnsAreIndexesIntoTheLists) {
    GridItems r = record({"张三", "地址", "", "", "1", "ID", "138", "", "", "", "6", "", "9", "0", "1", "0"});
    EXPECT_EQ(accountopening::index(r, accountopening::Sex, fundtable::kSexes), 1) << "sex 1 is 女";
    EXPECT_EQ(accountopening::index(r, accountopening::Education, fundtable::kEducations), 6);
    EXPECT_EQ(accountopening::index(r, accountopening::Vocation, fundtable::kVocations), std::nullopt)
        << "a code outside its list";
    EXPECT_EQ(accountopening::index(r, accountopening::IdType, fundtable::kIdTypes), std::nullopt) << "absent";
    EXPECT_EQ(accountopening::postal(r), "") << "a postal code \"0\" reads as none";
    EXPECT_EQ(accountopening::text(r, accountopening::Mobile), "138");
    // The record has 16 cells, so column 40 does not exist and reads as empty instead of reaching
    // past the end.
    EXPECT_EQ(accountopening::text(r, 40), "");
}

TEST(AccountOpeningTest, TheRequestListsItemByItem) {
    // The entries and the list run in the same order, except that the flag before the shareholder
    // type is not an item of its own: it decides whether F1 is sent.
    accountopening::Entries e{"97", "张三", "上海", "021", "a@b.c", "已经其他渠道开户", "ID", "138", "h", "w", "f",
                              "10", "200120", "F1", true, 1, "A123"};
    EXPECT_EQ(accountopening::accountList(e),
              (std::vector<std::string>{"97", "张三", "上海", "021", "a@b.c", "已经其他渠道开户", "ID", "138", "h", "w",
                                        "f", "10", "200120", "F1", "1", "A123"}));
    e.fundAccountShown = false;
    // Without a type its item becomes -1, and the account A123 is blanked although the entries
    // still hold it. Missing values keep their places, so the later items do not move up.
    e.shareholderType.reset();
    const auto list = accountopening::accountList(e);
    EXPECT_EQ(list[13], "") << "a hidden existing account is not sent";
    EXPECT_EQ(list[14], "-1");
    EXPECT_EQ(list[15], "");
    // The fourth and sixth choices are sent counting from 1, so 6 becomes 7 and 4 becomes 5, while
    // -1 stays -1. The 0 in the seventh and eighth places is sent as an empty item.
    accountopening::Slots slots{1, 2, 0, 6, -1, 4, 0, 0, 1, 0};
    EXPECT_EQ(accountopening::choiceList(slots, 0),
              (std::vector<std::string>{"1", "2", "0", "7", "-1", "5", "", "", "1", "0"}));
}

// Verification is asked for when the broker demands it, a number is entered, and that number
// either differs from the one on record or is marked 1 there. Each case changes one of these
// conditions.
TEST(AccountOpeningTest, TheVerificationGate) {
    struct Case {
        const char* mobile;
        bool demands;
        const char* onRecord;
        int mark;
        bool asks;
    };
    const Case cases[] = {
        {"13800000000", true, "13800000000", 0, false},  // the number on record, verified
        {"13800000000", true, "13800000000", 1, true},   // on record but marked unverified
        {"13900000000", true, "13800000000", 0, true},   // typed over the record
        {"", true, "13800000000", 1, false},             // an empty field never asks
        {"13900000000", false, "13800000000", 1, false}, // the broker does not demand it
    };
    for (const Case& c : cases)
        EXPECT_EQ(accountopening::needsVerification(c.mobile, c.demands, c.onRecord, c.mark), c.asks) << c.mobile;
}

// The broker number picks the wording, and the answer supplies the number or the reason placed in
// it. For 73 the text also names 理财开户 in place of 基金开户.
TEST(AccountOpeningTest, AnswerTextsByBroker) {
    EXPECT_EQ(accountopening::acceptedText(20, false, ""), "基金开户开户请求已提交");
    EXPECT_EQ(accountopening::acceptedText(20, true, "7"), "委托发送成功,委托编号为:7");
    EXPECT_EQ(accountopening::acceptedText(73, true, "7"), "理财开户开户请求已提交!委托编号为:7");
    EXPECT_EQ(accountopening::acceptedText(5, false, "7"), "委托发送成功,委托编号为:7");
    // One refusal is worded three ways: 16 puts a sentence before the reason and 5 shows the
    // reason alone.
    auto refused = TradeLinkDouble::failed("-83", "已有账户");
    EXPECT_EQ(accountopening::refusedText(16, false, *refused), "您的申请处理失败,原因是:\r已有账户");
    EXPECT_EQ(accountopening::refusedText(5, true, *refused), "已有账户");
    // rfind from position 0 returns 0 only if the text starts with these words, so the rest of the
    // message is left open.
    EXPECT_EQ(accountopening::refusedText(40, false, *refused).rfind("错误种类:", 0), 0u);
}

}  // namespace
