// The sandbox broker's side of the secondary forms: the questionnaire it hands out and judges, the
// ETF subscriptions and redemptions against the account's cash and holdings, and the money of the
// customer's two fund accounts moved and collected, each account keeping its own.
#include <gtest/gtest.h>

#include "Classes/Trade/Secondary/ETETFWTView.h"
#include "Classes/Trade/Secondary/RIvoduFundFxcp.h"
#include "tests/Classes/Trade/SandboxServe.h"
#include "tests/Classes/Trade/TradeKit.h"
#include "tests/peers/trade/TradeAccountDesk.h"
#include "tests/peers/trade/TradeSecondaryDesk.h"

namespace {

using peers::TradeSecondaryDesk;

// Checks the sandbox desk from two sides. Some tests run a real form and let settle() carry its
// requests to the desk and the answers back; others skip the form and send request text straight
// to the desk with ask(), then read the account's ledger from a snapshot. Orders and transfers
// change the desk's state, so the steps within a test build on each other and their order matters.
class SecondarySandboxDeskTest : public tradekit::SandboxFormFixture {
protected:
    // A request of the login 88000001 (fund account 10086), as the client's head starts it.
    std::string ask(const std::string& fields) {
        peers::TradeRequest r;
        r.text = "F120=88000001&F121=10086&" + fields;
        auto answer = desk.Answer(r);
        // No answer becomes a text of its own, so a search for an expected piece fails instead of
        // dereferencing null.
        return answer ? answer->text : std::string("(none)");
    }
    // The ledger counts money in thousandths: 98999500 reads as "98999.50".
    std::string cash() { return peers::Money(desk.Snapshot("10086").ledger.cashThousandths); }
};

// A valid set is exactly three answers, each 0 to 2; too few, too many, out of range or not a
// number refuses the whole set rather than judging part of it.
TEST(SecondarySandboxDeskRules, TheQuestionnaireIsJudgedWhole) {
    struct Case {
        const char* answers;
        const char* level;   // "" for a refusal
    } cases[] = {
        {"0;2;1;", "稳健型"}, {"0;0;0;", "保守型"}, {"2;2;2;", "积极型"}, {"0;2;", ""},
        {"0;3;1;", ""},      {"a;b;c;", ""},      {"0;2;1;0;", ""},    {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TradeSecondaryDesk::LevelOf(c.answers).value_or(""), c.level) << c.answers;
}

TEST_F(SecondarySandboxDeskTest, TheQuestionnaireFormAgainstTheDesk) {
    auto v = wire(RIvoduFundFxcp::make(cg::Rect(0, 0, 600, 500), 100, 250, 1, hub));
    show(v);
    settle();
    ASSERT_EQ(v->requestarr.size(), TradeSecondaryDesk::Questionnaire().size());
    EXPECT_EQ(v->titleview->text(), "您的年龄处于哪个区间?");
    // Option tags start at 1 while answers start at 0, so tags 1, 3, 2 match the answers "0;2;1;",
    // judged 稳健型 in the rules test above.
    for (int option : {1, 3, 2}) {
        auto found = ui::test::find(*v->myTableView, ui::test::Query::byTag(option));
        ASSERT_FALSE(found.empty());
        ui::test::tap(*found.front());
        ui::test::tap(*v->nextButton);
        loop.runUntilIdle();
    }
    settle();
    EXPECT_EQ(alertText(), "风险测评已完成,您的风险承受能力为:稳健型");
    EXPECT_EQ(hub->clientinfos->m_nriskflag, 1);
}

TEST_F(SecondarySandboxDeskTest, TheEtfFormLooksTheFundUpAtTheDesk) {
    auto v = wire(ETETFWTView::make(cg::Rect(0, 0, 374, 500), 100, 250, 0, 1, false, 2, hub));
    window->addSubview(v);
    v->onviewWillAppear(true);
    ui::test::type(*v->ETFCodeTextField, "510050");
    loop.advance(0.5);
    settle();
    EXPECT_EQ(v->ETFNameLabel->text(), "50ETF");
    EXPECT_EQ(v->KYZJLabel->text(), "100000.00");
    const auto quote = peers::TradeOrderBook::QuoteOf("510050");
    ASSERT_TRUE(quote);
    // The price is in thousandths, so this is the cost of one creation unit in thousandths,
    // comparable with the cash of 100000000 (100000.00).
    const int64_t unit = quote->last * TradeSecondaryDesk::kCreationUnit;
    // The division comes first to drop any part unit: were a unit to cost 30000000, 100000000 /
    // 30000000 gives 3, and the limit is three units' worth of shares.
    EXPECT_EQ(v->sgsxLabel->text(), std::to_string(100000000 / unit * TradeSecondaryDesk::kCreationUnit))
        << "whole creation units the money buys";
    // Redeeming: the units held, none yet.
    ui::test::selectSegment(*v->ETFStyleSeg, 1);
    settle();
    EXPECT_EQ(v->sgsxLabel->text(), "0");
}

TEST_F(SecondarySandboxDeskTest, EtfSubscriptionsAndRedemptionsMoveCashAndUnits) {
    // FuncID 3002 looks a fund up and 3000 places the order; F603 is 0 to subscribe and 1 to
    // redeem, F601 the code and F604 the quantity.
    EXPECT_NE(ask("FuncID=3002&F603=0&F601=510050&").find("50ETF"), std::string::npos);
    EXPECT_EQ(ask("FuncID=3002&F603=0&F601=600000&").find("浦发银行"), std::string::npos) << "not an ETF";
    EXPECT_NE(ask("FuncID=3000&F603=0&F601=600000&F604=1000&").find(TradeSecondaryDesk::kNotAnEtf), std::string::npos);
    EXPECT_NE(ask("FuncID=3000&F603=0&F601=510050&F604=1500&").find(TradeSecondaryDesk::kNotAUnit), std::string::npos);
    const auto quote = peers::TradeOrderBook::QuoteOf("510050");
    ASSERT_TRUE(quote);
    const int64_t before = desk.Snapshot("10086").ledger.cashThousandths;
    // The first number is still free, as the two refused orders above used none up.
    EXPECT_NE(ask("FuncID=3000&F603=0&F601=510050&F604=2000&").find("ETF000001"), std::string::npos);
    auto account = desk.Snapshot("10086");
    EXPECT_EQ(account.ledger.cashThousandths, before - quote->last * 2000);
    const peers::Holding* held = account.ledger.holding("510050");
    ASSERT_TRUE(held);
    EXPECT_EQ(held->quantity, 2000);
    // 3000 is more than the 2000 held; the refusal takes no number, so the next redemption is
    // ETF000002.
    EXPECT_NE(ask("FuncID=3000&F603=1&F601=510050&F604=3000&").find(TradeSecondaryDesk::kNoUnits), std::string::npos);
    EXPECT_NE(ask("FuncID=3000&F603=1&F601=510050&F604=2000&").find("ETF000002"), std::string::npos);
    // Both directions settle at the same quoted price without a fee, so the cash returns to the
    // exact starting figure.
    EXPECT_EQ(desk.Snapshot("10086").ledger.cashThousandths, before);
    // A position redeemed to nothing leaves the ledger instead of staying with quantity 0.
    EXPECT_FALSE(desk.Snapshot("10086").ledger.holding("510050"));
}

TEST_F(SecondarySandboxDeskTest, TheTwoFundAccountsKeepTheirOwnMoney) {
    const std::string list = ask("FuncID=922&F110=0&");
    EXPECT_NE(list.find("100862"), std::string::npos) << "the assistant account is listed";
    EXPECT_EQ(ask("FuncID=922&F132=-1&F1108=-1&F110=0&").find("100862"), std::string::npos)
        << "the bank list of the bank form is not the multi-account list";
    // FuncID 134 moves F1107 from account F228 to account F229. The three refusals come first, so
    // the successful transfer still gets number 1.
    EXPECT_NE(ask("FuncID=134&F228=10086&F229=10086&F135=&F1107=1&F132=0&").find(TradeSecondaryDesk::kSameAccount),
              std::string::npos);
    EXPECT_NE(ask("FuncID=134&F228=10086&F229=99999&F135=&F1107=1&F132=0&").find(TradeSecondaryDesk::kNotOurs),
              std::string::npos);
    // One cent more than the assistant account's opening 20000.00.
    EXPECT_NE(ask("FuncID=134&F228=100862&F229=10086&F135=&F1107=20000.01&F132=0&").find(TradeSecondaryDesk::kTooLittle),
              std::string::npos);
    // 100000.00 less 1000.50 leaves 98999.50 here and brings the assistant account to 21000.50.
    EXPECT_NE(ask("FuncID=134&F228=10086&F229=100862&F135=&F1107=1000.5&F132=0&").find("ZJ000001"), std::string::npos);
    EXPECT_EQ(cash(), "98999.50");
    // Everything into the main account: its cash and the assistant's 21,000.50.
    EXPECT_NE(ask("FuncID=132&F121=10086&F135=&F132=0&").find("GJ000002"), std::string::npos);
    EXPECT_EQ(cash(), "120000.00");
    // The smallest amount, one cent, is already too much, which shows the collection left nothing
    // behind.
    EXPECT_NE(ask("FuncID=134&F228=100862&F229=10086&F135=&F1107=0.01&F132=0&").find(TradeSecondaryDesk::kTooLittle),
              std::string::npos)
        << "the assistant account is empty now";
}

}  // namespace
