// A person logs in to trade from the main screen against the sandbox broker over loopback: the
// quick-trade button opens the trade pop-up, its login form takes the sandbox's documented account,
// the login completes, the main screen hears it and the pop-up closes; the logout ends the login.
#include <gtest/gtest.h>

#include "Classes/Model/TradeSite.h"
#include "Classes/Net/RIvoduComm.h"
#include "Classes/Trade/Login/TradeLoginState.h"
#include "MainScreenTestSupport.h"
#include "tests/peers/sandbox/SandboxBroker.h"
#include "tests/peers/trade/SandboxAccounts.h"

namespace {

using mainscreentest::MainScreenFixture;

class TradeLoginSandboxTest : public MainScreenFixture {
protected:
    void SetUp() override {
        MainScreenFixture::SetUp();
        std::string error;
        ASSERT_TRUE(broker.start({}, &error)) << error;
        trades.reset();  // the hub's own trade link talks to the sandbox
        hub->m_strphone = "13912345678";
        auto sites = std::make_shared<TradeSiteInfo>();
        sites->tradesites = makeList<TradeSite>();
        for (uint16_t port : {broker.ports().trade1, broker.ports().trade2}) {
            auto site = std::make_shared<TradeSite>();
            site->sname = "沙盒交易";
            site->ip = "127.0.0.1";
            site->nport = port;
            sites->tradesites->push_back(site);
        }
        hub->clientinfos->localjysites = sites;
        auto& config = *hub->clientinfos->qsconfigs->jyconfigs.front();
        config.qsname = "Vesk证券";
        auto mode = std::make_shared<LoginMode>();
        mode->zhlx = 8;
        mode->zhdesc = "资金账号";
        config.loginmode = makeList<LoginMode>();
        config.loginmode->push_back(mode);
    }
    void TearDown() override {
        if (hub) hub->logoutTradeLink();
        MainScreenFixture::TearDown();
        broker.stop();
    }

    qor::peers::SandboxBroker broker;
};

TEST_F(TradeLoginSandboxTest, TheQuickTradeButtonLogsTheSandboxAccountIn) {
    build();
    main->hqView->gpcode = "600000";
    main->hqView->setcode = 1;
    ui::test::tap(*main->TradeBtn);
    loop.runUntilIdle();
    auto pop = main->tradePop();
    ASSERT_TRUE(pop);
    ASSERT_TRUE(pop->loginView);
    auto& form = *pop->loginView;
    ASSERT_TRUE(ui::test::type(*form.userText, "88000001"));
    ui::test::type(*form.passwordText, peers::SandboxAccounts::kPassword);
    ASSERT_TRUE(ui::test::type(*form.yzmText, form.m_yzmview->GetYzmstr()));
    usePangoMetrics();
    ui::test::snapshot(*pop->view(), "trade-pop-login");
    ui::test::tap(*ui::test::findOne(form, ui::test::Query::byTag(ETLoginView::kOkTag)));

    ASSERT_TRUE(loop.waitFor([&] { return hub->tradeLoginFlag && !hub->m_bjyloginflag; }, 30))
        << (ui::test::topAlert() ? ui::test::topAlert()->message() : std::string("no alert"));
    loop.runUntilIdle();
    EXPECT_EQ(trade::TradeLoginState::account(*hub)->fundAccount, "88000001");
    EXPECT_FALSE(ui::test::topAlert());

    trade::TradeLoginState::logout(*hub);
    EXPECT_FALSE(trade::TradeLoginState::isLoggedIn(*hub));
}

}  // namespace
