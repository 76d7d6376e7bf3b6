// A person logs in to trade from the main screen against the sandbox broker over loopback: the
// quick-trade button, or a price row of the single-stock screen's quote panel, opens the trade
// pop-up; its login form takes the sandbox's documented account, the login completes, the main
// screen hears it and the pop-up goes on to the order form with the stock's code and price; the
// logout ends the login.
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>

#include "Classes/Model/TradeSite.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Quote/Single/QuoteText.h"
#include "Classes/Trade/Login/TradeLoginState.h"
#include "SandboxFixture.h"
#include "tests/peers/trade/SandboxAccounts.h"

namespace {

class TradeLoginSandboxTest : public mainscreentest::SandboxFixture {
protected:
    void SetUp() override {
        SandboxFixture::SetUp();
        useSandbox();
        useSandboxTrade(2);
    }
    // Types the sandbox account into the pop-up's login form and taps its OK button; true when
    // the login completed.
    bool logIn(TradePopController& pop, const char* picture = nullptr) {
        auto& form = *pop.loginView;
        if (!ui::test::type(*form.userText, "88000001")) return false;
        ui::test::type(*form.passwordText, peers::SandboxAccounts::kPassword);
        if (!ui::test::type(*form.yzmText, form.m_yzmview->GetYzmstr())) return false;
        if (picture) {
            loop.runUntilIdle();
            ui::test::snapshot(*pop.view(), picture);
        }
        ui::test::tap(*ui::test::findOne(form, ui::test::Query::byTag(ETLoginView::kOkTag)));
        const bool done = loop.waitFor([&] { return hub->tradeLoginFlag && !hub->m_bjyloginflag; }, 30);
        loop.runUntilIdle();
        return done;
    }
};

TEST_F(TradeLoginSandboxTest, TheQuickTradeButtonLogsTheSandboxAccountInAndOpensTheBuyForm) {
    build();
    main->hqView->gpcode = "600000";
    main->hqView->setcode = 1;
    ui::test::tap(*main->TradeBtn);
    loop.runUntilIdle();
    auto pop = main->tradePop();
    ASSERT_TRUE(pop);
    ASSERT_TRUE(pop->loginView);
    usePangoMetrics();
    ASSERT_TRUE(logIn(*pop, "trade-pop-login"))
        << (ui::test::topAlert() ? ui::test::topAlert()->message() : std::string("no alert"));
    EXPECT_EQ(trade::TradeLoginState::account(*hub)->fundAccount, "88000001");
    EXPECT_FALSE(ui::test::topAlert());
    EXPECT_EQ(main->presentedViewController(), pop) << "a quick order stays open for the order";
    EXPECT_EQ(pop->processType, TradePopController::kBuy);
    EXPECT_EQ(pop->wtView->superview(), pop->aView->view().get());
    EXPECT_EQ(pop->wtView->gpcodeText->text(), "600000");
    // The form's cancel closes the pop-up; the login stays.
    ui::test::tap(*ui::test::findOne(*pop->wtView, ui::test::Query::byText("取 消")));
    loop.runUntilIdle();
    EXPECT_FALSE(main->presentedViewController());
    EXPECT_TRUE(trade::TradeLoginState::isLoggedIn(*hub));

    trade::TradeLoginState::logout(*hub);
    EXPECT_FALSE(trade::TradeLoginState::isLoggedIn(*hub));
}

TEST_F(TradeLoginSandboxTest, ABidRowOfTheQuotePanelLogsInAndOpensTheSellFormWithCodeAndPrice) {
    usePangoMetrics();
    build();
    main->showStockDetail("600000", 1);
    auto& hq = *main->hqView;
    ASSERT_TRUE(loop.waitFor([&] { return hq.currInfo && hq.hq->dName->text().rfind("600000", 0) == 0; }, 30))
        << hq.hq->dName->text();
    loop.runUntilIdle();
    // The first bid row: selling at that price.
    float price = quote::levelPrice(hq.currInfo->buyP, 0);
    if (price < 0.01f) price = hq.currInfo->nowP;
    if (price < 0.01f) price = hq.currInfo->closeP;
    auto cell = hq.hq->myTableView->cellForRow(ui::IndexPath{0, 5});
    ASSERT_TRUE(cell);
    ui::test::tap(*cell);
    loop.runUntilIdle();
    auto pop = main->tradePop();
    ASSERT_TRUE(pop);
    ASSERT_EQ(main->presentedViewController(), pop);
    EXPECT_EQ(pop->processType, TradePopController::kLoginThenSell);
    EXPECT_EQ(pop->aView->title(), "交易登录");

    ASSERT_TRUE(logIn(*pop)) << (ui::test::topAlert() ? ui::test::topAlert()->message() : std::string("no alert"));
    EXPECT_EQ(pop->processType, TradePopController::kSell);
    auto& form = *pop->wtView;
    EXPECT_EQ(form.superview(), pop->aView->view().get());
    EXPECT_FALSE(pop->loginView->superview());
    EXPECT_EQ(form.tag(), 1);
    EXPECT_EQ(form.gpcodeText->text(), "600000");
    EXPECT_FLOAT_EQ(static_cast<float>(form.wtPrice), price);
    // The form looks the stock up at the sandbox and puts the row's price into its price field.
    char priceText[32];
    std::snprintf(priceText, sizeof priceText, "%.2f", price);
    EXPECT_TRUE(loop.waitFor([&] { return form.gppriceText->text() == priceText; }, 30)) << form.gppriceText->text();
    EXPECT_FALSE(form.bsdmmflag) << "the preset price is used once";
    EXPECT_EQ(pop->segmentedControl2->alpha(), 1);
    EXPECT_TRUE(main->tradeView->myTabView) << "the main screen heard loginGotoTrade2";
    ui::test::snapshot(*pop->view(), "trade-pop-order");

    // The swipe to buying and the close.
    ui::test::drag(form, cg::Point{300, 250}, cg::Point{40, 250});
    loop.runUntilIdle();
    EXPECT_EQ(form.tag(), 0);
    main->cancelBtnClick();
    loop.runUntilIdle();
    EXPECT_FALSE(main->presentedViewController());
}

}  // namespace
