// The side panel, the bank form and the password form against the sandbox broker's account desk:
// every request the screens send is answered by the desk's own text, as the sandbox answers a
// person in the window.
#include <gtest/gtest.h>

#include <utility>

#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Trade/Main/EHkXgmmEx.h"
#include "Classes/Trade/Main/RIvoduView.h"
#include "tests/Classes/Trade/SandboxServe.h"
#include "tests/peers/trade/TradeAccountDesk.h"
#include "tests/support/ScreenFixture.h"

namespace {

class SandboxDeskTest : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        auto& ci = *hub->clientinfos;
        ci.m_bgpflag = true;
        ci.m_bggflag = false;
        ci.m_bqhflag = false;
        ci.m_bxyjyflag = false;
        ci.m_nQsbs = 5;
        ci.m_zjzh = "10086";
        ci.tradeccf = std::make_shared<Tradeccf>();
        ci.yhxxs = std::make_shared<YhxxInfo>();
        hub->tradeLoginFlag = true;
        hub->inputSave->accout = "88000001";
    }
    // Answers every waiting request from the desk, as the sandbox's trade site does.
    void serve() { tradekit::serveFrom(desk, *trades, loop); }
    peers::TradeAccountDesk desk;
};

TEST_F(SandboxDeskTest, TransferMovesMoneyAndTheFundsLineShowsIt) {
    auto panel = RIvoduView::make(cg::Rect(0, 0, 320, 700), hub);
    window->addSubview(panel);
    auto node = std::make_shared<TradeNode>();
    node->funcID = 6100;
    panel->dealTradeFuncID(node);
    serve();
    ASSERT_EQ(panel->shownView(), panel->bankView.get());
    auto& form = *panel->bankView;
    EXPECT_EQ(form.bankNameLabel1->text().find("工商银行") != std::string::npos, true) << form.bankNameLabel1->text();
    EXPECT_EQ(form.rows()[2], banktransfer::Row::BankPassword) << "money in asks the bank password";

    ui::test::type(*form.bankPasswordText, "654321");
    ui::test::type(*form.moneyNumText, "100.5");
    form.doneButtonClick();
    loop.runUntilIdle();
    ui::test::answer(0);
    serve();
    EXPECT_EQ(ui::test::topAlert()->message(), "转账请求已提交,请在转账查询中查看转账结果!流水号:YZ000001");
    EXPECT_EQ(desk.Snapshot().ledger.cashThousandths, 100'100'500);
    EXPECT_EQ(desk.Snapshot().bankThousandths, 49'899'500);
    // The accepted transfer refreshed the funds line: positions, then funds.
    EXPECT_EQ(panel->subzclabel->text().rfind("余额 100100.50 可用 100100.50", 0), 0u) << panel->subzclabel->text();
    ui::test::answer(0);

    // A wrong password is the broker's refusal, shown with its reason.
    ui::test::type(*form.bankPasswordText, "111111");
    ui::test::type(*form.moneyNumText, "1");
    form.doneButtonClick();
    loop.runUntilIdle();
    ui::test::answer(0);
    serve();
    EXPECT_EQ(ui::test::topAlert()->message(), "转账请求已提交,证券系统返回的原因:\r密码错误");
    EXPECT_EQ(desk.Snapshot().ledger.cashThousandths, 100'100'500);
}

TEST_F(SandboxDeskTest, PasswordChangeReachesTheAccount) {
    hub->EncryptJymm(peers::SandboxAccounts::kPassword);
    auto form = EHkXgmmEx::make(cg::Rect(0, 0, 760, 400), 115, 225, 1, false, hub);
    form->windindex = hub->g_TradeComm()->areceiver().SetWinobjs(form);
    form->onviewWillAppear(false);
    window->addSubview(form);
    loop.runUntilIdle();
    const char* typed[] = {peers::SandboxAccounts::kPassword, "z9x8c7v6", "z9x8c7v6"};
    for (int i = 0; i < 3; ++i) ui::test::type(*form->fields[static_cast<size_t>(i)], typed[i]);
    form->DoXgloginmm();
    serve();
    EXPECT_EQ(ui::test::topAlert()->message(), "登录密码已经更改,请记住新登录密码!");
    EXPECT_TRUE(hub->GetJymmString().equals("z9x8c7v6"));

    // The login desk now takes the new password and refuses the old one with its usual answer.
    auto login = [&](const char* account, const char* password) {
        peers::TradeRequest request;
        request.text = std::string("FuncID=100&F120=") + account + "&F134=" + password + "&";
        return desk.logins()->Answer(request)->text;
    };
    const std::string refused = std::string("-1\x01") + peers::SandboxAccounts::kRefusalNumber + "\x01" +
                                peers::SandboxAccounts::kRefusalText;
    EXPECT_EQ(login("88000001", peers::SandboxAccounts::kPassword), refused);
    EXPECT_NE(login("88000001", "z9x8c7v6"), refused);
    EXPECT_NE(login("880000001", "z9x8c7v6"), refused) << "the other login of the same fund account";
    EXPECT_NE(login("88090001", peers::SandboxAccounts::kPassword), refused) << "other accounts keep theirs";
}

// Each account keeps its own holdings: the A-share account starts with its shares, the futures
// account with none (its contracts are the futures desk's).
TEST_F(SandboxDeskTest, HoldingsBelongToTheirAccount) {
    for (auto [account, holdsShares] : {std::pair{"88000001", true}, std::pair{"88000004", false}}) {
        SCOPED_TRACE(account);
        peers::TradeRequest request;
        request.text = std::string("FuncID=1114&F120=") + account + "&F121=" + account + "&";
        const auto answer = desk.Answer(request);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->text.rfind("0\x01", 0), 0u) << answer->text;
        EXPECT_EQ(answer->text.find("浦发银行") != std::string::npos, holdsShares) << answer->text;
    }
}

// Every position is valued at the latest price of its quote (a Hong Kong one at the Hong Kong
// desk's, not at the previous close), and the funds answer's total is the balance and that value:
// money held by an open order is still the account's.
TEST_F(SandboxDeskTest, PositionsAtTheLatestPriceAndAssetsAsBalancePlusValue) {
    auto ask = [&](const std::string& text) {
        peers::TradeRequest request;
        request.text = text;
        auto parsed = std::make_shared<ParseRecv>();
        if (auto answer = desk.Answer(request)) parsed->parseText(answer->text);
        return parsed;
    };
    const auto tencent = peers::TradeHkDesk::QuoteOf("00700");
    ASSERT_TRUE(tencent);
    ASSERT_NE(tencent->last, tencent->close) << "the fixture's day moved the price";
    // An open buy of the A-share account: under the ask, so it stays open and holds its money.
    const auto pufa = peers::TradeOrderBook::QuoteOf("600000");
    ASSERT_TRUE(pufa);
    const std::string under = peers::TradeOrderBook::Price(pufa->bid - 10);
    ASSERT_TRUE(ask("FuncID=202&F120=88000001&F121=88000001&F140=600000&F130=0&F144=100&F145=" + under + "&")->bsucflag);
    ASSERT_GT(desk.Snapshot("88000001").ledger.heldThousandths, 0);
    for (const char* account : {"88000001", "88090001"}) {
        SCOPED_TRACE(account);
        const std::string who = std::string("F120=") + account + "&F121=" + account + "&";
        auto held = ask("FuncID=1114&" + who);
        ASSERT_TRUE(held->bsucflag);
        const auto ledger = desk.Snapshot(account).ledger;
        for (int row = 0; row < int(ledger.holdings.size()); ++row) {
            const peers::Holding& h = ledger.holdings[size_t(row)];
            EXPECT_EQ(held->getFieldData(row, 205), peers::Money(peers::LatestPrice(h) * h.quantity)) << h.code;
        }
        auto funds = ask("FuncID=504&" + who);
        ASSERT_TRUE(funds->bsucflag);
        // The A-share account's assets count its funds and wealth products too; the Hong Kong
        // account's are its Hong Kong dollars and shares.
        const int64_t assets = std::string(account) == "88000001" ? desk.AssetsThousandths(account)
                                                                   : ledger.cashThousandths + peers::MarketValue(ledger);
        EXPECT_EQ(funds->getFieldData(0, 310), peers::Money(assets));
    }
    const auto hk = desk.Snapshot("88090001").ledger;
    ASSERT_FALSE(hk.holdings.empty());
    EXPECT_EQ(hk.holdings[0].code, "00700");
    EXPECT_EQ(peers::LatestPrice(hk.holdings[0]), tencent->last);
}

}  // namespace
