// Account reference lists and the Hong Kong customer answer taken over from trade answers.
#include <gtest/gtest.h>

#include "Classes/Net/TradeLink/TradeAnswers.h"
#include "tests/Classes/Model/ModelTestSupport.h"
#include "tests/Classes/Net/TradeLink/TradeAnswersTestSupport.h"

namespace {

using answers::Table;
using namespace trade_answers;

// Feeds small hand-built answer tables to the converters and checks what they leave in ClientInfo:
// shareholder codes, credit accounts, futures contracts, banks and Hong Kong customers. A table
// pairs column ids with rows of text cells, and a converter finds its values by those ids. Order
// matters for credit accounts: getxyglzhCXInfo builds the list that getXyPtGDCXInfo later indexes.
// The converters return false for a missing or failed answer, and several tests check what
// survives that.
class TradeAnswersAccounts : public modeltest::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // Built here rather than in a member initializer, so that the base SetUp has run before
        // ClientInfo is constructed.
        client = std::make_unique<ClientInfo>();
    }
    std::unique_ptr<ClientInfo> client;
    InputSave input;
};

const std::vector<int> kGdColumns{123, 124, 125, 121, 173, 116, 281, 1217};

// Type 0 in the first row makes it m_SZA_MainGd, and the credit code of type 1 becomes
// m_SHA_MainxyGd. Both are compared as pointers, so they must be the list's own entries, not
// copies. The login input takes the code and type of the first row.
TEST_F(TradeAnswersAccounts, ShareholderCodesFillTheListMainCodesAndLoginInput) {
    auto answer = Table(kGdColumns, {{"0001", "张三", "0", "880001", "S1", "2", "0", ""},
                                     {"A002", "张三", "1", "", "S2", "0", "1", "备注"},
                                     {"H003", "张三", "40", "", "", "0", "0", "信用"}});
    ASSERT_TRUE(getGDCXInfo(*client, input, answer.get()));
    const auto& list = *client->gdinfos->gddms;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->gddm, "0001");
    EXPECT_EQ(list[0]->gdmc, "张三");
    EXPECT_EQ(list[0]->zjzh, "880001");
    EXPECT_EQ(list[0]->xwdm, "S1");
    EXPECT_EQ(list[0]->specTrade, 2);
    EXPECT_FALSE(list[0]->bxyjygd);
    EXPECT_EQ(list[1]->wttype, 1);
    EXPECT_TRUE(list[1]->bxyjygd);
    EXPECT_EQ(list[1]->memo, "备注");
    EXPECT_TRUE(list[2]->bhgtgd);
    EXPECT_FALSE(list[2]->bxyjygd);  // "信用" marks credit codes of broker 32 only
    EXPECT_EQ(client->gdinfos->m_SZA_MainGd, list[0]);
    EXPECT_EQ(client->gdinfos->m_SHA_MainxyGd, list[1]);
    EXPECT_EQ(input.gddm, "0001");
    EXPECT_EQ(input.accoutType, 0);
}

// Column 281 holds 0 here, so the credit mark can come only from the memo together with broker 32.
// The same answer then goes into a credit account, where type 40 no longer sets bhgtgd.
TEST_F(TradeAnswersAccounts, Broker32MemoMakesACreditCodeAndConnectRuleIsMainListOnly) {
    client->m_nQsbs = 32;
    auto answer = Table(kGdColumns, {{"H003", "李四", "40", "", "", "0", "0", "信用"}});
    ASSERT_TRUE(getGDCXInfo(*client, input, answer.get()));
    EXPECT_TRUE(client->gdinfos->gddms->at(0)->bxyjygd);
    EXPECT_TRUE(client->gdinfos->gddms->at(0)->bhgtgd);

    // Creates the account at index 0 that the next call fills; without it that call would be
    // refused.
    ASSERT_TRUE(getxyglzhCXInfo(*client, Table({149}, {{"K1,"}}).get()));
    ASSERT_TRUE(getXyPtGDCXInfo(*client, answer.get(), 0));
    const auto& gd = client->xykhhInfos->xykhs->at(0)->gddms->at(0);
    EXPECT_TRUE(gd->bxyjygd);
    EXPECT_FALSE(gd->bhgtgd);
}

TEST_F(TradeAnswersAccounts, FailedMissingOrEmptyAnswersKeepTheLists) {
    ASSERT_TRUE(getGDCXInfo(*client, input, Table(kGdColumns, {{"0001", "a", "0", "", "", "0", "0", ""}}).get()));
    // Holding the old pointer lets the test tell a kept list from a replaced one with equal
    // content; the size check below rules out clearing in place.
    const auto before = client->gdinfos->gddms;
    EXPECT_FALSE(getGDCXInfo(*client, input, nullptr));
    EXPECT_FALSE(getGDCXInfo(*client, input, answers::Failed().get()));
    // An answer with no rows counts as success, unlike a failed one, yet it also leaves the
    // earlier list in place.
    EXPECT_TRUE(getGDCXInfo(*client, input, Table(kGdColumns, {}).get()));
    EXPECT_EQ(client->gdinfos->gddms, before);
    EXPECT_EQ(before->size(), 1u);
}

TEST_F(TradeAnswersAccounts, ShortRowsAndUnknownColumnsGiveEmptyValues) {
    // The first row has one cell for two columns and the second has none. Both still become
    // entries, with missing text read as empty and missing numbers as 0.
    auto answer = Table({123, 9999}, {{"0001"}, {}});
    ASSERT_TRUE(getGDCXInfo(*client, input, answer.get()));
    const auto& list = *client->gdinfos->gddms;
    ASSERT_EQ(list.size(), static_cast<size_t>(answer->nrownum));
    EXPECT_EQ(list[0]->gddm, "0001");
    EXPECT_EQ(list[0]->gdmc, "");
    EXPECT_EQ(list[0]->wttype, 0);
}

TEST_F(TradeAnswersAccounts, CreditAccountIdsEndAtCommas) {
    struct Case {
        const char* field;
        size_t added;
    } cases[] = {{"A,B,C,", 3}, {"A,B,C", 2}, {"A", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        // A fresh container for each case, because ids left from the previous one would be skipped
        // as known and distort the counts.
        client->xykhhInfos = std::make_shared<xyglkhInfo>();
        ASSERT_TRUE(getxyglzhCXInfo(*client, Table({149}, {{c.field}}).get()));
        ASSERT_TRUE(client->xykhhInfos->xykhs);
        EXPECT_EQ(client->xykhhInfos->xykhs->size(), c.added);
        EXPECT_EQ(client->xykhhInfos->xykhs->at(0)->strxykhh, "A");
    }
    // Known ids are not added twice; existing entries stay.
    ASSERT_TRUE(getxyglzhCXInfo(*client, Table({149}, {{"A,D,"}}).get()));
    // The last case left just A, so "A,D," adds D alone.
    ASSERT_EQ(client->xykhhInfos->xykhs->size(), 2u);
    EXPECT_EQ(client->xykhhInfos->xykhs->at(1)->strxykhh, "D");
    EXPECT_FALSE(getxyglzhCXInfo(*client, Table({149}, {{""}}).get()));
    EXPECT_EQ(client->xykhhInfos->xykhs->size(), 2u);
}

TEST_F(TradeAnswersAccounts, CreditAccountIndexOutsideTheListIsRefused) {  // D15
    auto answer = Table(kGdColumns, {{"0001", "a", "0", "", "", "0", "0", ""}});
    // No account has been loaded yet, so even index 0 is out of range. After K1 is added, 0
    // becomes the one valid index, and both 1 and -1 are refused.
    EXPECT_FALSE(getXyPtGDCXInfo(*client, answer.get(), 0));
    ASSERT_TRUE(getxyglzhCXInfo(*client, Table({149}, {{"K1"}}).get()));
    EXPECT_FALSE(getXyPtGDCXInfo(*client, answer.get(), 1));
    EXPECT_FALSE(getXyPtGDCXInfo(*client, answer.get(), -1));
    EXPECT_TRUE(getXyPtGDCXInfo(*client, answer.get(), 0));
    EXPECT_EQ(client->xykhhInfos->xykhs->at(0)->strxykhh, "K1");
}

TEST_F(TradeAnswersAccounts, FuturesContractsByTheTable) {
    // Two cells overflow on purpose. 3000000000 is above 2147483647 and is cut to that limit,
    // while 70000 wraps in 16 bits: 70000 - 65536 = 4464.
    auto answer = Table({100, 101, 140, 141, 542, 540, 544, 125},
                        {{"3", "上期所", "cu2601", "沪铜", "5", "3000000000", "10.5", "70000"}});
    ASSERT_TRUE(getKYHYCXInfo(*client, answer.get()));
    const auto& row = *client->qhxxs->qhmxs->at(0);
    EXPECT_EQ(row.njysdm, 3);
    EXPECT_EQ(row.jysName, "上期所");
    EXPECT_EQ(row.hycode, "cu2601");
    EXPECT_EQ(row.hyname, "沪铜");
    EXPECT_EQ(row.nMultiplier, 5);
    EXPECT_EQ(row.lDeliveryDate, static_cast<uint32_t>(INT32_MAX));  // the number clamps at 32 signed bits
    EXPECT_FLOAT_EQ(row.fminChangeUnit, 10.5f);
    EXPECT_EQ(row.nAccountType, static_cast<int16_t>(70000));  // low 16 bits
}

const std::vector<int> kBankColumns{121, 1101, 1102, 1103, 132, 1120, 1121, 1123, 246};

// Column 246 decides here: rows with 98 or 99 are dropped, other values land in nzzhbz. The fourth
// row therefore moves up to index 1.
TEST_F(TradeAnswersAccounts, BankRowsSkip98And99AndAllSkippedLeavesAnEmptyList) {
    auto answer = Table(kBankColumns, {{"Z1", "01", "工行", "6222", "0", "1", "1", "0", "1"},
                                       {"Z1", "02", "农行", "6228", "1", "0", "0", "0", "98"},
                                       {"Z1", "03", "中行", "6013", "2", "2", "2", "2", "99"},
                                       {"Z1", "04", "建行", "6217", "0", "0", "1", "1", "0"}});
    ASSERT_TRUE(getYHXXInfo(*client, answer.get()));
    const auto& list = *client->yhxxs->yhmxs;
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->yhmc, "工行");
    EXPECT_EQ(list[0]->yh_zjzh, "Z1");
    EXPECT_EQ(list[0]->nzzhbz, 1);
    EXPECT_EQ(list[1]->yhdm, "04");
    EXPECT_EQ(list[1]->nzcmmflag, 1);
    EXPECT_EQ(list[1]->nyemmflag, 1);

    ASSERT_TRUE(getYHXXInfo(*client, Table(kBankColumns, {{"Z1", "01", "x", "1", "0", "0", "0", "0", "98"}}).get()));
    // The list must exist and be empty; a null pointer would mean something different to code that
    // reads it.
    ASSERT_TRUE(client->yhxxs->yhmxs);
    EXPECT_TRUE(client->yhxxs->yhmxs->empty());
}

// Without column 246 the role follows the row position: 0 for the first row, 1 for the second.
TEST_F(TradeAnswersAccounts, BankRoleWithoutField246AndBrokerPasswordRules) {
    const answers::Rows rows{{"Z1", "01", "a", "1", "0", "1", "0", "1"}, {"Z1", "02", "b", "2", "0", "1", "0", "1"}};
    struct Case {
        int16_t broker;
        int32_t single[3], multi[3];
    } cases[] = {{1, {1, 0, 1}, {1, 0, 1}}, {104, {3, 3, 3}, {3, 3, 3}}, {50, {2, 1, 1}, {1, 0, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.broker);
        client->m_nQsbs = c.broker;
        auto answer = Table({121, 1101, 1102, 1103, 132, 1120, 1121, 1123}, rows);
        ASSERT_TRUE(getYHXXInfo(*client, answer.get()));
        ASSERT_TRUE(getMultiYHXXInfo(*client, answer.get()));
        // Both pairs need the same type for the braced list to compile. The arrays decay to
        // pointers into the case, which outlives the loop.
        for (const auto& [list, want] : {std::pair{client->yhxxs->yhmxs, c.single},
                                         std::pair{client->multiyhxxs->multiyhmxs, c.multi}}) {
            // Still two on the second and third pass, so a new answer replaces the bank rows
            // instead of appending to them.
            ASSERT_EQ(list->size(), 2u);
            EXPECT_EQ(list->at(0)->nzzhbz, 0);
            EXPECT_EQ(list->at(1)->nzzhbz, 1);
            for (const auto& row : *list) {
                EXPECT_EQ(row->nzrmmflag, want[0]);
                EXPECT_EQ(row->nzcmmflag, want[1]);
                EXPECT_EQ(row->nyemmflag, want[2]);
            }
        }
    }
}

// Unlike the converters above, a failed answer clears the caller's list here, while a null one
// leaves it untouched.
TEST_F(TradeAnswersAccounts, ContactMethodsAreEmptiedByAFailedAnswerOnly) {
    std::vector<GridItems> list(2);
    EXPECT_FALSE(getLXCXInfo(list, nullptr));
    EXPECT_EQ(list.size(), 2u);
    EXPECT_FALSE(getLXCXInfo(list, answers::Failed().get()));
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(getLXCXInfo(list, Table({1311, 1312}, {{"1", "电话"}, {"2", "邮件"}}).get()));
    EXPECT_EQ(list.size(), 2u);
}

const std::vector<int> kHkColumns{1101, 1102, 1103, 132, 1120, 1121, 1123, 246, 147, 122, 1130, 452, 454, 1118, 121};

// The row with 98 in column 246 must vanish from banks and customers alike. Otherwise index 1
// would pair one row's bank with another row's customer.
TEST_F(TradeAnswersAccounts, HongKongCustomerListsStayParallel) {
    client->m_nQsbs = 104;  // no broker rule applies to this answer
    auto answer = Table(kHkColumns, {{"01", "汇丰", "H1", "0", "1", "0", "1", "", "0", "王五", "K1", "0", "ID1", "中环", "Z1"},
                                     {"02", "中银", "H2", "0", "0", "0", "0", "98", "0", "x", "x", "x", "x", "x", "x"},
                                     {"03", "恒生", "H3", "1", "0", "1", "0", "", "1", "王五", "K3", "1", "ID3", "旺角", "Z1"}});
    ASSERT_TRUE(getGGKHXXInfo(*client, answer.get()));
    const auto& banks = *client->yhxxs->yhmxs;
    const auto& customers = *client->khxxs;
    ASSERT_EQ(banks.size(), 2u);
    ASSERT_EQ(customers.size(), 2u);
    EXPECT_EQ(banks[1]->yhmc, "恒生");
    EXPECT_EQ(customers[1]->khzh, "K3");
    EXPECT_EQ(customers[1]->bankyyb, "旺角");
    EXPECT_EQ(customers[0]->khmc, "王五");
    EXPECT_EQ(customers[0]->zjhm, "ID1");
    EXPECT_EQ(customers[0]->khzjzh, "Z1");
    for (const auto& bank : banks) {
        EXPECT_EQ(bank->nbz, 2);
        // The Z1 of column 121 goes to the customer's khzjzh; the bank entry's own account field
        // stays unset.
        EXPECT_EQ(bank->yh_zjzh, std::nullopt);
    }
    EXPECT_EQ(banks[0]->nzzhbz, 0);
    EXPECT_EQ(banks[1]->nzzhbz, 1);  // row 2 of the answer, not row 0
    EXPECT_EQ(banks[0]->nzrmmflag, 1);
    EXPECT_EQ(banks[1]->nzcmmflag, 1);

    EXPECT_FALSE(getGGKHXXInfo(*client, answers::Failed().get()));
    EXPECT_EQ(client->khxxs->size(), 2u);
    // Cleaning treats the two lists differently: the customer list stays allocated but empty,
    // while the bank list pointer is reset to null.
    cleanGGHKXXInfo(*client);
    EXPECT_TRUE(client->khxxs->empty());
    EXPECT_FALSE(client->yhxxs->yhmxs);
}

TEST_F(TradeAnswersAccounts, CleaningWithoutHongKongDataChangesNothing) {
    cleanGGHKXXInfo(*client);
    // Cleaning must cope with a null customer list and must not create one.
    EXPECT_FALSE(client->khxxs);
    EXPECT_FALSE(client->yhxxs->yhmxs);
}

}  // namespace
