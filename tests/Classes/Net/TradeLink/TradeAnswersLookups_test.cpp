// Quantity and name lookups in answers, code texts and the first row of paged queries.
#include <gtest/gtest.h>

#include "Classes/Net/TradeLink/TradeAnswers.h"
#include "tests/Classes/Model/ModelTestSupport.h"
#include "tests/Classes/Net/TradeLink/TradeAnswersTestSupport.h"

namespace {

using answers::Table;
using namespace trade_answers;

// Checks the small lookups that pull one value out of an answer or turn a code into words. Each
// table built on these columns is searched row by row for a security code, and the first match
// decides the result. Quantities come back as text with "0" for nothing found, so callers always
// receive a number. The code texts and the start index need no answer: they depend only on the
// value or the broker passed in. Cells are matched to the columns by position.
const std::vector<int> kColumns{140, 141, 123, 121, 173, 201, 5540};

TEST(TradeAnswersLookups, SellableQuantityMatchesCodeHolderAccountAndSeat) {
    // The first two rows differ only in account and seat, so 100 or 200 tells which row was
    // picked. The last two hold the dash or an empty cell in place of account and seat.
    auto answer = Table(kColumns, {{"600000", "浦发银行", "A1", "Z1", "S1", "100", ""},
                                   {"600000", "浦发银行", "A1", "Z2", "S2", "200", ""},
                                   {"000001", "平安银行", "B1", "－", "－", "300", ""},
                                   {"000002", "万科A", "B1", "", "", "－", ""}});
    // The initialisers follow the argument order of GetKmsl: code, holder, seat, account. An empty
    // seat or an account as short as "Z" does not restrict the search, but the code and the holder
    // have to match.
    struct Case {
        const char *zqdm, *gddm, *xwdm, *zjzh, *want;
    } cases[] = {
        {"600000", "A1", "S2", "Z2", "200"},
        {"600000", "A1", "", "Z2", "200"},     // any seat
        {"600000", "A1", "S2", "Z", "200"},    // short account: any account
        {"600000", "A1", "S3", "Z2", "0"},
        {"600000", "B1", "", "", "0"},
        {"000001", "B1", "S9", "Z9", "300"},   // "－" matches anything
        {"000002", "B1", "", "", "0"},         // "－" quantity
        {"999999", "A1", "", "", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.zqdm) + " " + c.xwdm + " " + c.zjzh);
        EXPECT_EQ(GetKmsl(answer.get(), c.zqdm, c.gddm, c.xwdm, c.zjzh), c.want);
    }
    EXPECT_EQ(GetKmsl(nullptr, "600000", "A1", "", ""), "0");
    EXPECT_EQ(GetKmsl(answers::Failed().get(), "600000", "A1", "", ""), "0");
}

TEST(TradeAnswersLookups, SearchEndsAtTheFirstMatchingRowEvenWithoutQuantity) {
    // The first row has no quantity in field 201, and the second has 500. Both lookups stop at the
    // first row: GetKmsl gives "0", while GetKmsl2 falls back to field 5540.
    auto answer = Table(kColumns, {{"600000", "", "A1", "", "", "", "9"}, {"600000", "", "A1", "", "", "500", ""}});
    EXPECT_EQ(GetKmsl(answer.get(), "600000", "A1", "", ""), "0");
    EXPECT_EQ(GetKmsl2(answer.get(), "600000"), "9");  // the second field stands in
}

TEST(TradeAnswersLookups, SecondQuantityDropsThousandsSeparators) {
    auto answer = Table(kColumns, {{"600000", "", "", "", "", "1,234,500", ""},
                                   {"600001", "", "", "", "", "－", ""},
                                   {"600002", "", "", "", "", "", ""}});
    // The commas go, so "1,234,500" can be read as a plain number.
    EXPECT_EQ(GetKmsl2(answer.get(), "600000"), "1234500");
    EXPECT_EQ(GetKmsl2(answer.get(), "600001"), "0");
    EXPECT_EQ(GetKmsl2(answer.get(), "600002"), "0");
    EXPECT_EQ(GetKmsl2(answer.get(), "600003"), "0");
    EXPECT_EQ(GetKmsl2(nullptr, "600000"), "0");
}

TEST(TradeAnswersLookups, NameOfACode) {
    auto answer = Table(kColumns, {{"600000", "浦发银行"}});
    EXPECT_EQ(GetZqmc(answer.get(), "600000"), "浦发银行");
    EXPECT_EQ(GetZqmc(answer.get(), "600001"), "");
    // No answer at all gives "0", whereas a failed answer or an unknown code gives an empty name.
    EXPECT_EQ(GetZqmc(nullptr, "600000"), "0");
    EXPECT_EQ(GetZqmc(answers::Failed().get(), "600000"), "");
}

TEST(TradeAnswersLookups, CodeTexts) {
    // Values outside the known codes give an empty text, except for the currency, which falls back
    // to the text of code 0.
    struct Case {
        std::string (*text)(int32_t);
        const char* want[5];  // values 0, 1, 2, 3, -1
    } cases[] = {
        {GetBzStr, {"人民币", "美元", "港币", "人民币", "人民币"}},
        {GetGdStr, {"不可改单", "可改单", "", "", ""}},
        {GetCdStr, {"不可撤单", "可撤单", "", "", ""}},
        {GetZzhStr, {"(辅)", "(主)", "(其他)", "", ""}},
    };
    const int32_t values[5] = {0, 1, 2, 3, -1};
    for (const Case& c : cases)
        for (int i = 0; i < 5; ++i) EXPECT_EQ(c.text(values[i]), c.want[i]) << values[i];
    EXPECT_EQ(GetBzStr(5), "人民币");
}

class TradeAnswersStartIndex : public modeltest::ModelTest {};

TEST_F(TradeAnswersStartIndex, Broker50PagesStartAtRowZero) {
    ClientInfo client;
    client.m_nQsbs = 50;
    // The start index is 0 for broker 50 and 1 for broker 16. With 16 rows to a page, the third
    // page starts at row 32 or 33.
    EXPECT_EQ(GetStartIndex(client) + 16 * 2, 32);
    client.m_nQsbs = 16;
    EXPECT_EQ(GetStartIndex(client) + 16 * 2, 33);
}

}  // namespace
