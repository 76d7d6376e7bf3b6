// A person's trade journey on the main screen against the sandbox broker over loopback, the way the
// README tells it: the trade tab asks for the login, the A-share account logs in, the side panel
// shows the funds, money moves from the bank into the account and the funds line follows, the
// person logs out; the Hong Kong account logs in and changes its login password on the full-width
// trade screen, logs out, the old password is refused and the new one logs in. A PNG of every step.
#include <gtest/gtest.h>

#include "Classes/Trade/Login/TradeLoginState.h"
#include "Classes/Trade/Funds/FundForm.h"
#include "Classes/Trade/Main/EHkXgmmEx.h"
#include "SandboxFixture.h"
#include "platform/foundation/Bundle.h"
#include "tests/peers/trade/SandboxAccounts.h"
#include "tests/peers/trade/TradeAccountDesk.h"
#include "tests/peers/trade/TradeHkDesk.h"

namespace {

using mainscreentest::SandboxFixture;
using ui::test::Query;

constexpr const char* kNewPassword = "q7w8e9r0";

class TradeJourneySandboxTest : public SandboxFixture {
protected:
    void SetUp() override {
        SandboxFixture::SetUp();
        ns::Bundle::main().setResourcePath(std::string(QOR_SOURCE_DIR) + "/resources/bundle");  // the function menu
        useSandboxTrade(2);
        if (HasFatalFailure()) return;
        hub->clientinfos->yhxxs = std::make_shared<YhxxInfo>();
    }
    bool waitFor(const std::function<bool()>& done) { return loop.waitFor(done, 30); }
    // The trade tab's login pop-up, filled in and confirmed.
    void logIn(const char* account, const char* password) {
        keepSandboxTradeSites(2);
        tapTab(3);
        loop.runUntilIdle();
        auto pop = main->tradePop();
        ASSERT_TRUE(pop && pop->loginView);
        ASSERT_TRUE(main->presentedViewController() == pop);
        fillIn(*pop->loginView, account, password);
    }
    void fillIn(ETLoginView& form, const char* account, const char* password) {
        ui::test::clear(*form.userText);
        ui::test::clear(*form.passwordText);
        ui::test::clear(*form.yzmText);
        ASSERT_TRUE(ui::test::type(*form.userText, account, true));
        ui::test::type(*form.passwordText, password, true);
        ASSERT_TRUE(ui::test::type(*form.yzmText, form.m_yzmview->GetYzmstr(), true));
        ui::test::tap(*ui::test::findOne(form, Query::byTag(ETLoginView::kOkTag)));
    }
    bool loggedIn() {
        return waitFor([&] { return hub->tradeLoginFlag && !hub->m_bjyloginflag; });
    }
    std::string funds() const { return main->tradeView->subzclabel->text(); }
    void tapFunction(const std::string& name) {
        auto& panel = *main->tradeView;
        ASSERT_TRUE(panel.myTabView) << "the login fills the function tab bar";
        for (size_t i = 0; i < panel.funcInfoArray.size(); ++i)
            if (panel.funcInfoArray[i]->theName.value_or("") == name) {
                const cg::Rect& r = panel.myTabView->rectArray.at(i).frame();
                ui::test::tapAt(panel.myTabView->convertPointToView(cg::Point{r.midX(), r.midY()}, nullptr));
                return;
            }
        FAIL() << "no function " << name;
    }
    // 系统 › 退出交易: the bottom bar's system button, then the menu's row.
    void logOut() {
        ui::test::tap(*main->barView->rightView());
        loop.runUntilIdle();
        ASSERT_TRUE(main->systemPopover->isPopoverVisible());
        auto rows = ui::test::find(*main->systemlist->myTableView, Query::byText("退出交易"));
        ASSERT_FALSE(rows.empty());
        ui::test::tap(*rows.front());
        loop.runUntilIdle();
        EXPECT_FALSE(trade::TradeLoginState::isLoggedIn(*hub));
    }
    // Logged in as the A-share account and its funds line in, the button at the top right opens
    // the full-width trade screen.
    void openTradeScreenAsAShareAccount() {
        logIn("88000001", peers::SandboxAccounts::kPassword);
        ASSERT_TRUE(loggedIn()) << alertText();
        ASSERT_TRUE(waitFor([&] { return funds().rfind("余额 100000.00", 0) == 0; })) << funds();
        ui::test::tap(*main->extendBtn);
        loop.runUntilIdle();
        ASSERT_TRUE(main->tradeDetailShowFlag());
    }
    void picture(const char* name) {
        loop.runUntilIdle();
        ui::test::snapshot(*main->view(), name);
    }
};

TEST_F(TradeJourneySandboxTest, LoginFundsTransferPasswordLogoutAndLoginAgain) {
    usePangoMetrics();
    build();
    logIn("88000001", peers::SandboxAccounts::kPassword);
    picture("journey_1_login");
    ASSERT_TRUE(loggedIn()) << alertText();

    // The login leads to the trade tab: the side panel with its funds line.
    ASSERT_TRUE(waitFor([&] { return funds().rfind("余额 100000.00", 0) == 0; })) << funds();
    EXPECT_EQ(main->funcIndex(), 6);
    EXPECT_TRUE(onScreen(main->tradeView));
    picture("journey_2_funds");

    // Bank to account: the bank password, the amount, the confirmation, the broker's answer.
    tapFunction("银证转账");
    ASSERT_TRUE(waitFor([&] { return main->tradeView->shownView() == main->tradeView->bankView.get(); }));
    auto& bank = *main->tradeView->bankView;
    ASSERT_TRUE(waitFor([&] { return bank.bankNameLabel1->text().find("工商银行") != std::string::npos; }))
        << "the bank list arrives";
    // The bank row opens the screen's choice pop-over, from which the person may pick another bank.
    ui::test::selectRow(*bank.myTableView, ui::IndexPath{0, 1});
    loop.runUntilIdle();
    ASSERT_TRUE(main->actionPopover->isPopoverVisible());
    loop.runUntilIdle();
    ui::test::snapshot(*window, "journey_3_bank_choice");
    main->actionPopover->dismiss(false);
    loop.runUntilIdle();
    ui::test::type(*bank.bankPasswordText, "654321");
    ui::test::type(*bank.moneyNumText, "100.5");
    picture("journey_3_transfer");
    ui::test::tap(*ui::test::findOne(bank, Query::byText("确 定")));
    loop.runUntilIdle();
    ui::test::answer(0);
    ASSERT_TRUE(waitFor([&] { return alertText().find("流水号:YZ") != std::string::npos; })) << alertText();
    ui::test::answer(0);
    ASSERT_TRUE(waitFor([&] { return funds().rfind("余额 100100.50 可用 100100.50", 0) == 0; })) << funds();
    tapFunction("股份查询");
    picture("journey_4_funds_after_transfer");

    // Log out from the system menu: the side panel forgets.
    logOut();
    EXPECT_EQ(funds(), "");

    // The password form is the Hong Kong account's, on the full-width trade screen's menu.
    logIn("88090001", peers::SandboxAccounts::kPassword);
    ASSERT_TRUE(loggedIn()) << alertText();
    loop.runUntilIdle();
    ui::test::tap(*main->extendBtn);
    loop.runUntilIdle();
    auto screen = main->tradeDetailView;
    ASSERT_TRUE(onScreen(screen));
    auto entry = ui::test::find(*screen->myTableView, Query::byText("修改密码"));
    ASSERT_FALSE(entry.empty());
    ui::test::tap(*entry.front());
    loop.runUntilIdle();
    auto& form = *screen->hkXgmmView;
    ASSERT_TRUE(ui::test::isVisible(form));
    const char* typed[] = {peers::SandboxAccounts::kPassword, kNewPassword, kNewPassword};
    for (size_t i = 0; i < 3; ++i) ui::test::type(*form.fields[i], typed[i]);
    picture("journey_5_password");
    ui::test::tap(*ui::test::findOne(form, Query::byTag(EHkXgmmEx::kLoginOnlyTag)));
    ASSERT_TRUE(waitFor([&] { return alertText() == "登录密码已经更改,请记住新登录密码!"; })) << alertText();
    ui::test::answer(0);

    logOut();
    picture("journey_6_logged_out");

    // The old password is now the wrong one; the new one logs in.
    logIn("88090001", peers::SandboxAccounts::kPassword);
    ASSERT_TRUE(waitFor([&] { return alertText().find(peers::SandboxAccounts::kRefusalText) != std::string::npos; }));
    picture("journey_7_old_password_refused");
    ui::test::answer(0);
    // The pop-up stays open for another try.
    ASSERT_TRUE(main->presentedViewController() == main->tradePop());
    fillIn(*main->tradePop()->loginView, "88090001", kNewPassword);
    ASSERT_TRUE(loggedIn()) << alertText();
    ASSERT_TRUE(waitFor([&] { return !funds().empty(); }));
    picture("journey_8_logged_in_again");
}

// A log-out leaves nothing of the account on the trade screens: the order typed on the side panel
// is not offered to the next login, and the login of the next account stands over an empty panel,
// with no currency or column titles of the account before.
TEST_F(TradeJourneySandboxTest, ALogOutLeavesNothingOfTheAccountOnTheTradeScreens) {
    usePangoMetrics();
    build();
    auto& panel = *main->tradeView;
    auto& form = *panel.wtView;
    ASSERT_FALSE(panel.myTabView) << "no function tabs before the first login";
    logIn("88000001", peers::SandboxAccounts::kPassword);
    ASSERT_TRUE(loggedIn()) << alertText();
    ASSERT_TRUE(waitFor([&] { return funds().rfind("余额 100000.00", 0) == 0; })) << funds();
    // An order typed on the side panel's 买入, not sent.
    tapFunction("买入");
    ASSERT_TRUE(waitFor([&] { return panel.shownView() == &form; }));
    ASSERT_TRUE(ui::test::type(*form.gpcodeText, "600000"));
    loop.advance(0.5);
    ASSERT_TRUE(waitFor([&] { return form.gpnameLabel->text() == "浦发银行" && !form.maxbuysellLabel->text().empty(); }));
    ui::test::clear(*form.gppriceText);
    ui::test::type(*form.gppriceText, "10.03");
    ui::test::type(*form.gpnumText, "150");
    picture("logout_1_order_typed");
    logOut();

    // The Hong Kong account: its currency and its positions' columns.
    logIn(peers::TradeHkDesk::kHongKongAccount, peers::SandboxAccounts::kPassword);
    ASSERT_TRUE(loggedIn()) << alertText();
    ASSERT_TRUE(waitFor([&] { return !funds().empty() && panel.userInfoView->baddflag; })) << funds();
    loop.runUntilIdle();
    EXPECT_EQ(panel.zcButton->titleForState(ui::StateNormal), "港币");
    const std::vector<std::string> columns = panel.userInfoView->ds->titles;
    ASSERT_FALSE(columns.empty());
    picture("logout_2_hong_kong_account");
    logOut();

    // The trade tab's login stands over the side panel, empty.
    keepSandboxTradeSites(2);
    tapTab(3);
    loop.runUntilIdle();
    ASSERT_TRUE(main->tradePop() && main->tradePop()->loginView);
    EXPECT_EQ(funds(), "");
    EXPECT_EQ(panel.zcButton->titleForState(ui::StateNormal), "人民币") << "as before the first login";
    for (const std::string& column : columns)
        EXPECT_TRUE(ui::test::find(panel, Query::byText(column).includingHidden()).empty()) << column;
    // Nor the function tabs along the bottom: the panel has none, as before the first login.
    EXPECT_TRUE(ui::test::find(panel, Query::byClass("CustomTabView").includingHidden()).empty());
    EXPECT_TRUE(ui::test::find(panel, Query::byClass("WTInfoComponent")).empty()) << "not even an empty title strip";
    EXPECT_TRUE(panel.funcInfoArray.empty());
    ui::test::snapshot(*window, "logout_3_login_over_the_empty_trade_screen");

    // The A-share account again: its 买入 opens empty.
    fillIn(*main->tradePop()->loginView, "88000001", peers::SandboxAccounts::kPassword);
    ASSERT_TRUE(loggedIn()) << alertText();
    ASSERT_TRUE(waitFor([&] { return funds().rfind("余额 100000.00", 0) == 0; })) << funds();
    tapFunction("买入");
    ASSERT_TRUE(waitFor([&] { return panel.shownView() == &form; }));
    loop.runUntilIdle();
    EXPECT_EQ(form.gpcodeText->text(), "");
    EXPECT_EQ(form.gppriceText->text(), "");
    EXPECT_EQ(form.gpnumText->text(), "");
    EXPECT_EQ(form.gpnameLabel->text(), "");
    picture("logout_4_order_form_empty");
}

// Both hosts show the session's one funds record: money moved on the full-width trade screen shows
// on the side panel's line as soon as the panel is back, not at its next refresh.
TEST_F(TradeJourneySandboxTest, TheSidePanelComesBackWithTheFundsTheTradeScreenLeft) {
    usePangoMetrics();
    build();
    ASSERT_NO_FATAL_FAILURE(openTradeScreenAsAShareAccount());
    auto screen = main->tradeDetailView;
    tapMenu("银证业务");
    tapMenu("银证转账");
    auto& bank = *screen->bankView;
    ASSERT_TRUE(waitFor([&] { return bank.bankNameLabel1->text().find("工商银行") != std::string::npos; }));
    ui::test::type(*bank.bankPasswordText, "654321");
    ui::test::type(*bank.moneyNumText, "100.5");
    ui::test::tap(*ui::test::findOne(bank, Query::byText("确 定")));
    loop.runUntilIdle();
    ui::test::answer(0);
    ASSERT_TRUE(waitFor([&] { return alertText().find("流水号:YZ") != std::string::npos; })) << alertText();
    ui::test::answer(0);
    ASSERT_TRUE(waitFor([&] { return screen->subzclabel->text().rfind("余额 100100.50", 0) == 0; }))
        << screen->subzclabel->text();
    EXPECT_EQ(funds().rfind("余额 100000.00", 0), 0u) << "the panel, out of sight, asked nothing";

    ui::test::tap(*main->extendBtn);  // back to the side panel
    loop.runUntilIdle();
    ASSERT_FALSE(main->tradeDetailShowFlag());
    EXPECT_TRUE(onScreen(main->tradeView));
    EXPECT_EQ(funds().rfind("余额 100100.50 可用 100100.50", 0), 0u) << funds();
    picture("journey_side_panel_after_trade_screen");
}

// The fund forms on the trade screen's fund tab move the account's money: back on the side panel
// the line shows the balance as the account now holds it, not the one from before the orders.
TEST_F(TradeJourneySandboxTest, TheSidePanelShowsTheMoneyTheFundFormsMoved) {
    usePangoMetrics();
    build();
    ASSERT_NO_FATAL_FAILURE(openTradeScreenAsAShareAccount());
    auto screen = main->tradeDetailView;
    // An order of each form: the code, the amount or shares, 确 定, the confirmation, the answer.
    auto order = [&](FundForm& form, KBCustomTextField& amount, const char* value) {
        ASSERT_TRUE(waitFor([&] { return form.baddflag; })) << "once the fund list is in";
        loop.runUntilIdle();
        ASSERT_TRUE(ui::test::isVisible(form));
        ui::test::type(*form.jjdmText, "000001");
        loop.advance(1);
        ASSERT_TRUE(waitFor([&] { return form.jjnameLable->text() == "华夏成长"; })) << form.jjnameLable->text();
        ui::test::type(amount, value);
        ui::test::tap(*ui::test::findOne(form, Query::byTag(FundForm::kDoneTag)));
        loop.runUntilIdle();
        ui::test::answer(0);
        ASSERT_TRUE(waitFor([&] { return alertText().find("JJ") != std::string::npos; })) << alertText();
        ui::test::answer(0);
        loop.advance(5);  // past the funds line's guard
    };
    tapMenu("查询");  // closes the open query group: the groups below come into view
    tapMenu("基金");
    tapMenu("基金认购");  // the fund menu, whose groups are all open
    ASSERT_TRUE(waitFor([&] { return screen->jjrgView->baddflag; })) << "once the fund list is in";
    tapMenu("基金申购");
    order(*screen->jjsgView, *screen->jjsgView->sgValueText, "1000");
    if (HasFatalFailure()) return;
    tapMenu("基金赎回");
    order(*screen->jjshView, *screen->jjshView->shValueText, "500");
    if (HasFatalFailure()) return;
    const std::string held = "余额 " + peers::Money(broker.desk().Snapshot("88000001").ledger.cashThousandths) + " ";
    ASSERT_NE(held, "余额 100000.00 ");
    ASSERT_TRUE(waitFor([&] { return screen->subzclabel->text().rfind(held, 0) == 0; })) << screen->subzclabel->text();
    // Cash moved into fund shares and back is still the account's: the assets count the funds.
    const std::string assets = "资产 " + peers::Money(broker.desk().AssetsThousandths("88000001")) + " ";
    EXPECT_NE(screen->subzclabel->text().find(assets), std::string::npos) << screen->subzclabel->text() << " has not " << assets;
    picture("journey_fund_orders_on_the_trade_screen");

    ui::test::tap(*main->extendBtn);  // back to the side panel
    loop.runUntilIdle();
    ASSERT_FALSE(main->tradeDetailShowFlag());
    EXPECT_TRUE(waitFor([&] { return funds().rfind(held, 0) == 0; })) << funds() << " is not " << held;
    picture("journey_side_panel_after_fund_orders");
}

}  // namespace
