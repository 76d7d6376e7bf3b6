// A person on the full-width trade screen against the sandbox broker answers the risk
// questionnaire, changes the trade password and logs in again with the new one, subscribes to an
// ETF, and moves money between the two fund accounts and collects it, by taps and typing only.
#include <gtest/gtest.h>

#include <algorithm>

#include "Classes/Views/Popups/popSmsViewController.h"
#include "Classes/Trade/Main/RIvoduDetailView.h"
#include "SandboxFixture.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/ActivityIndicatorView.h"
#include "tests/Classes/Shell/ShellTestSupport.h"
#include "tests/peers/trade/SandboxAccounts.h"

namespace {

class SecondaryFormsSandboxTest : public mainscreentest::SandboxFixture {
protected:
    void SetUp() override {
        SandboxFixture::SetUp();
        ns::Bundle::main().setResourcePath(std::string(QOR_SOURCE_DIR) + "/resources/bundle");
        useSandboxTrade();
    }
    void onTheTradeScreen() {
        build();
        logIn();
        if (HasFatalFailure()) return;
        openTheTradeScreenWithItsFunds();
        if (HasFatalFailure()) return;
        auto& screen = *main->tradeDetailView;
        // The query group opens first; closed, the rest of the menu shows.
        tapMenu("查询");
        ASSERT_FALSE(ui::test::find(*screen.myTableView, ui::test::Query::byText("修改密码")).empty())
            << ui::test::dump(*screen.myTableView);
        usePangoMetrics();
    }
    void tapTag(ui::View& in, int tag) {
        auto found = ui::test::find(in, ui::test::Query::byTag(tag));
        ASSERT_FALSE(found.empty()) << tag;
        ui::test::tap(*found.front());
        loop.runUntilIdle();
    }
    // Drags the trade screen's menu up to its end (the fund menu's group 股票 is its last).
    void dragTheMenuToItsEnd() {
        auto& menu = *main->tradeDetailView->myTableView;
        const cg::Rect shown = menu.bounds();
        const double toEnd = menu.contentSize().height - shown.height() - menu.contentOffset().y;
        ui::test::drag(menu, {shown.midX(), shown.maxY() - 60}, {shown.midX(), shown.maxY() - 60 - toEnd});
    }
    // Where a view stands among the trade screen's subviews: a later one is in front.
    long depth(const ui::View& v) {
        const auto& stack = main->tradeDetailView->subviews();
        return std::find_if(stack.begin(), stack.end(), [&](const auto& s) { return s.get() == &v; }) - stack.begin();
    }
    std::string waitForAlert() {
        loop.waitFor([] { return ui::test::topAlert() && ui::test::topAlert()->visible(); }, 30);
        auto a = ui::test::topAlert();
        return a ? a->message() : std::string();
    }
};

TEST_F(SecondaryFormsSandboxTest, AnswerTheRiskQuestionnaire) {
    onTheTradeScreen();
    if (HasFatalFailure()) return;
    auto screen = main->tradeDetailView;
    auto& form = *screen->jjfxcp;
    // The screen opened on the positions list, under its title.
    ASSERT_TRUE(loop.waitFor([&] { return screen->userInfoView->baddflag; }, 30));
    const std::string listTitle = main->stockLabel->text();
    EXPECT_EQ(listTitle, "股份查询");
    // Two forms first, the first of them opening only after the banks load: neither names the list.
    tapMenu("多账户");
    tapMenu("资金调拨");
    ASSERT_TRUE(loop.waitFor([&] { return screen->dzhzjzzView->baddflag && ui::test::isVisible(*screen->dzhzjzzView); }, 30));
    loop.runUntilIdle();
    tapMenu("资金归集");
    ASSERT_TRUE(loop.waitFor([&] { return screen->dzhzjgjView->baddflag && ui::test::isVisible(*screen->dzhzjgjView); }, 30));
    loop.runUntilIdle();
    tapMenu("多账户");
    tapMenu("风险测评");
    ASSERT_TRUE(loop.waitFor([&] { return form.nextButton->alpha() == 1; }, 30));
    loop.runUntilIdle();
    EXPECT_TRUE(ui::test::isVisible(form));
    EXPECT_EQ(main->stockLabel->text(), "风险测评");
    ui::test::snapshot(*main->view(), "trade-screen-questionnaire");
    for (int option : {1, 3, 2}) {
        tapTag(*form.myTableView, option);
        ui::test::tap(*form.nextButton);
        loop.runUntilIdle();
    }
    EXPECT_EQ(waitForAlert(), "风险测评已完成,您的风险承受能力为:稳健型");
    EXPECT_EQ(hub->clientinfos->m_nriskflag, 1);
    ui::test::answer(0);
    loop.runUntilIdle();
    EXPECT_FALSE(form.baddflag && ui::test::isVisible(form));
    // The list the questionnaire covered shows again, under its own title.
    EXPECT_TRUE(ui::test::isVisible(*screen->userInfoView));
    EXPECT_EQ(main->stockLabel->text(), listTitle);
    ui::test::snapshot(*main->view(), "trade-screen-after-questionnaire");
}

// A form closes onto the list it covered, never onto one another menu left under the forms since:
// the fund menu's plan list, left for 股票 › 买入, does not come back when the questionnaire opened
// after it closes, and the positions list does not come back over the fund menu.
TEST_F(SecondaryFormsSandboxTest, AClosedFormBringsBackNoListOfAnotherMenu) {
    onTheTradeScreen();
    if (HasFatalFailure()) return;
    auto screen = main->tradeDetailView;
    ASSERT_TRUE(loop.waitFor([&] { return screen->userInfoView->baddflag; }, 30));
    tapMenu("基金");
    tapMenu("基金认购");   // the fund menu, whose rows all show, once the fund list is in
    ASSERT_TRUE(loop.waitFor([&] { return screen->jjrgView->baddflag; }, 30));
    tapMenu("定投撤单");
    ASSERT_TRUE(loop.waitFor([&] { return screen->wtCancelView->baddflag && ui::test::isVisible(*screen->wtCancelView); }, 30));
    EXPECT_EQ(main->stockLabel->text(), "定投撤单");
    // The fund menu's group 股票, at its end, leads back to the stock menu.
    dragTheMenuToItsEnd();
    loop.runUntilIdle();
    tapMenu("买入");
    ASSERT_TRUE(loop.waitFor([&] { return ui::test::isVisible(*screen->wtView); }, 30));
    tapMenu("风险测评");
    auto& questionnaire = *screen->jjfxcp;
    ASSERT_TRUE(loop.waitFor([&] { return questionnaire.nextButton->alpha() == 1; }, 30));
    tapTag(questionnaire, RIvoduFundFxcp::kCancelTag);
    EXPECT_TRUE(loop.waitFor([&] { return screen->userInfoView->baddflag; }, 30)) << "the positions are asked";
    loop.runUntilIdle();
    EXPECT_FALSE(ui::test::isVisible(questionnaire));
    // The positions stand in front of the plan list, which has no place on the stock menu.
    EXPECT_TRUE(ui::test::isVisible(*screen->userInfoView));
    EXPECT_GT(depth(*screen->userInfoView), depth(*screen->wtCancelView));
    EXPECT_EQ(main->stockLabel->text(), "股份查询");
    ui::test::snapshot(*main->view(), "trade-screen-questionnaire-closed-after-another-menu");

    tapMenu("基金认购");   // the fund menu again, over the stock menu's positions
    auto& subscription = *screen->jjrgView;
    ASSERT_TRUE(loop.waitFor([&] { return subscription.baddflag && ui::test::isVisible(subscription); }, 30));
    tapTag(subscription, FundForm::kCancelTag);
    EXPECT_FALSE(ui::test::isVisible(subscription));
    for (HostedTradeView* list : screen->lists()) EXPECT_GT(depth(*screen->m_blackview), depth(*list)) << list->className();
    EXPECT_EQ(main->stockLabel->text(), "");
    ui::test::snapshot(*main->view(), "trade-screen-fund-form-closed-over-the-positions");
}

// A list asked for under one menu whose answer comes after the screen moved to another stays out
// of sight: the fund menu's plan list, left at once for 股票 › 买入 and its 取 消, does not come up
// over the stock menu while the positions it shows instead are on their way.
TEST_F(SecondaryFormsSandboxTest, ALateListOfAMenuLeftStaysOutOfSight) {
    onTheTradeScreen();
    if (HasFatalFailure()) return;
    auto screen = main->tradeDetailView;
    ASSERT_TRUE(loop.waitFor([&] { return screen->userInfoView->baddflag; }, 30));
    tapMenu("基金");
    tapMenu("基金认购");
    ASSERT_TRUE(loop.waitFor([&] { return screen->jjrgView->baddflag; }, 30));
    loop.runUntilIdle();
    broker.setLateLookups(1500);
    tapMenu("定投撤单");
    auto& plans = *screen->wtCancelView;
    ASSERT_TRUE(plans.m_bbusy) << "the plans are asked";
    dragTheMenuToItsEnd();
    loop.runUntilIdle();
    tapMenu("买入");
    ASSERT_TRUE(ui::test::isVisible(*screen->wtView));
    ui::test::tap(*screen->wtView->cancelButton);
    loop.runUntilIdle();
    EXPECT_EQ(main->stockLabel->text(), "股份查询");
    ASSERT_TRUE(loop.waitFor([&] { return !plans.m_bbusy; }, 30)) << "the plans' answer came";
    loop.runUntilIdle();
    EXPECT_GT(depth(*screen->m_blackview), depth(plans)) << "the positions' wait stays in front of the plans";
    EXPECT_EQ(main->stockLabel->text(), "股份查询");
    EXPECT_EQ(screen->menu.tabSelectIndex, 0);
    ui::test::snapshot(*main->view(), "trade-screen-late-plans-after-the-stock-menu");
    broker.setLateLookups(0);
    ASSERT_TRUE(loop.waitFor([&] { return depth(*screen->userInfoView) > depth(*screen->m_blackview); }, 30));
    loop.runUntilIdle();
    EXPECT_GT(depth(*screen->userInfoView), depth(plans));
    ui::test::snapshot(*main->view(), "trade-screen-positions-after-the-late-plans");
}

// The lock takes the open form away; the unlock shows what closing it would: on the stock menu the
// positions it covered, under their title, and on the fund menu that menu's own empty page, never
// the stock menu's positions under the fund menu and a closed form's title.
TEST_F(SecondaryFormsSandboxTest, UnlockingShowsTheChosenMenusPage) {
    onTheTradeScreen();
    if (HasFatalFailure()) return;
    auto screen = main->tradeDetailView;
    ASSERT_TRUE(loop.waitFor([&] { return screen->userInfoView->baddflag && !screen->userInfoView->m_bbusy; }, 30));
    loop.runUntilIdle();
    hub->clientinfos->jyParams->nlockscreenspan = 1;
    struct Step {
        const char* form;
        int tab;
        const char* title;
        const char* picture;
    };
    for (const Step& step : {Step{"买入", 0, "股份查询", "trade-screen-unlocked-on-the-stock-menu"},
                             Step{"基金认购", 1, "", "trade-screen-unlocked-on-the-fund-menu"}}) {
        SCOPED_TRACE(step.form);
        if (step.tab == 1) tapMenu("基金");
        tapMenu(step.form);
        ASSERT_TRUE(loop.waitFor([&] { return main->stockLabel->text() == step.form && screen->menu.tabSelectIndex == step.tab; }, 30));
        loop.runUntilIdle();
        hub->clientinfos->jyhasoper();
        // The lock comes a minute after the last operation; the form's own requests do not count.
        for (int i = 0; i < 16 && !hub->clientinfos->m_blocking; ++i) ASSERT_NO_FATAL_FAILURE(advanceWithTheBroker(10));
        ASSERT_TRUE(hub->clientinfos->m_blocking);
        // An alert (a request's time-out) would take the taps that open the lock below.
        ASSERT_FALSE(ui::test::topAlert() && ui::test::topAlert()->visible()) << ui::test::topAlert()->message();
        tapTab(3);
        openTheTradeScreen();
        if (HasFatalFailure()) return;
        auto lock = screen->m_lockscreen;
        ASSERT_EQ(lock->alpha(), 1);
        ui::test::type(*lock->passwordText, peers::SandboxAccounts::kPassword);
        ui::test::tap(*lock->unlockButton);
        loop.runUntilIdle();
        ASSERT_FALSE(hub->clientinfos->m_blocking);
        EXPECT_EQ(screen->menu.tabSelectIndex, step.tab);
        EXPECT_EQ(main->stockLabel->text(), step.title);
        if (step.tab == 0) {
            EXPECT_GT(depth(*screen->userInfoView), depth(*screen->m_blackview)) << "the positions the form covered";
        } else {
            for (HostedTradeView* list : screen->lists()) EXPECT_GT(depth(*screen->m_blackview), depth(*list)) << list->className();
        }
        loop.runUntilIdle();
        ui::test::snapshot(*main->view(), step.picture);
    }
}

TEST_F(SecondaryFormsSandboxTest, ChangeTheTradePasswordAndLogInWithTheNewOne) {
    onTheTradeScreen();
    if (HasFatalFailure()) return;
    auto screen = main->tradeDetailView;
    auto& form = *screen->passwordView;
    tapMenu("修改密码");
    ASSERT_TRUE(ui::test::isVisible(form));
    ui::test::type(*form.oldPasswordText, peers::SandboxAccounts::kPassword);
    ui::test::type(*form.newPasswordText, "246810");
    ui::test::type(*form.newPasswordConfirmText, "246810");
    ui::test::snapshot(*main->view(), "trade-screen-password-change");
    tapTag(form, RowForm::kDoneTag);
    EXPECT_EQ(waitForAlert(), "交易密码已经更改,请记住新交易密码!\n是否重新登录?");
    EXPECT_TRUE(hub->GetJymmString().equals("246810")) << "later requests carry the new password";
    ui::test::answer(1);   // "取消": the session stays
    loop.runUntilIdle();
    EXPECT_TRUE(hub->tradeLoginFlag);
    // 系统 › 退出交易, then the trade tab's login with the new password.
    ui::test::tap(*main->barView->rightView());
    loop.runUntilIdle();
    auto rows = ui::test::find(*main->systemlist->myTableView, ui::test::Query::byText("退出交易"));
    ASSERT_FALSE(rows.empty());
    ui::test::tap(*rows.front());
    loop.runUntilIdle();
    ASSERT_FALSE(hub->tradeLoginFlag);
    keepSandboxTradeSites(1);
    tapTab(3);
    logInOnPopup("246810");
    if (HasFatalFailure()) return;
    EXPECT_TRUE(hub->tradeLoginFlag);
}

// Logging in again, after the password change's 重新登录 and after 系统 › 退出交易 and the trade tab,
// the login stands over the trade tab the person logs in from, not over the ranking; cancelled,
// it leaves for the ranking as a log-out does.
TEST_F(SecondaryFormsSandboxTest, TheLoginAfterALogOutOpensOverTheTradeTab) {
    onTheTradeScreen();
    if (HasFatalFailure()) return;
    auto loginOverTheTradeTab = [&](const char* picture) {
        ASSERT_TRUE(main->tradePop());
        ASSERT_TRUE(main->tradePop()->loginView);
        EXPECT_FALSE(hub->tradeLoginFlag);
        EXPECT_EQ(main->funcIndex(), 6);
        EXPECT_EQ(main->barView->midView()->highlightedButton(), 3) << "the trade tab stays lit";
        EXPECT_TRUE(onScreen(main->tradeView));
        EXPECT_FALSE(onScreen(main->sortView)) << "no ranking behind the login";
        EXPECT_FALSE(main->tradeDetailShowFlag());
        EXPECT_EQ(main->bakIndex(), 1);
        ui::test::snapshot(*window, picture);
        // Logged out, the trade screen waits for no answer.
        for (auto* v : ui::test::find(*main->tradeView, ui::test::Query::byClass("ActivityIndicatorView")))
            EXPECT_FALSE(static_cast<ui::ActivityIndicatorView*>(v)->isAnimating()) << v->superview()->className();
    };
    auto& form = *main->tradeDetailView->passwordView;
    tapMenu("修改密码");
    ASSERT_TRUE(ui::test::isVisible(form));
    ui::test::type(*form.oldPasswordText, peers::SandboxAccounts::kPassword);
    ui::test::type(*form.newPasswordText, "135790");
    ui::test::type(*form.newPasswordConfirmText, "135790");
    tapTag(form, RowForm::kDoneTag);
    EXPECT_EQ(waitForAlert(), "交易密码已经更改,请记住新交易密码!\n是否重新登录?");
    ui::test::answer(0);   // 重新登录
    loop.runUntilIdle();
    // The fixture's verified number and sites live in the session state the log-out replaced (the
    // window's run keeps them in its home): the number check that comes first is passed with them.
    ASSERT_TRUE(std::dynamic_pointer_cast<popSmsViewController>(main->presentedViewController()));
    EXPECT_EQ(main->funcIndex(), 6) << "the check stands over the trade tab too";
    keepSandboxTradeSites(1);
    main->donekhxyBtnClick(35);
    loop.advance(0.05);
    loop.runUntilIdle();
    loginOverTheTradeTab("relogin-after-password-change");
    if (HasFatalFailure()) return;

    // 取 消: the ranking, where a log-out leaves the person.
    ui::test::tap(*ui::test::findOne(*main->tradePop()->loginView, ui::test::Query::byTag(ETLoginView::kCancelTag)));
    loop.runUntilIdle();
    EXPECT_FALSE(main->presentedViewController());
    EXPECT_EQ(main->funcIndex(), 1);
    EXPECT_EQ(main->barView->midView()->highlightedButton(), 1);
    EXPECT_TRUE(onScreen(main->sortView));
    EXPECT_FALSE(onScreen(main->tradeView));

    // The trade tab: its login over itself, and in with the new password.
    keepSandboxTradeSites(1);
    tapTab(3);
    loginOverTheTradeTab("login-from-the-ranking");
    if (HasFatalFailure()) return;
    logInOnPopup("135790");
    if (HasFatalFailure()) return;
    EXPECT_TRUE(onScreen(main->tradeView));

    // 系统 › 退出交易 leaves for the ranking; the trade tab's login again stands over the trade tab.
    ui::test::tap(*main->barView->rightView());
    loop.runUntilIdle();
    auto rows = ui::test::find(*main->systemlist->myTableView, ui::test::Query::byText("退出交易"));
    ASSERT_FALSE(rows.empty());
    ui::test::tap(*rows.front());
    loop.runUntilIdle();
    ASSERT_FALSE(hub->tradeLoginFlag);
    EXPECT_EQ(main->funcIndex(), 1);
    EXPECT_TRUE(onScreen(main->sortView));
    keepSandboxTradeSites(1);
    tapTab(3);
    loginOverTheTradeTab("login-after-log-out");
}

TEST_F(SecondaryFormsSandboxTest, SubscribeToTheEtf) {
    onTheTradeScreen();
    if (HasFatalFailure()) return;
    auto& form = *main->tradeDetailView->etfWTView;
    tapMenu("ETF");
    tapMenu("ETF申购赎回");
    ASSERT_TRUE(ui::test::isVisible(form));
    ui::test::tap(*form.ETFCodeTextField);
    ui::test::type(*form.ETFCodeTextField, "510050");
    loop.advance(0.5);   // the lookup starts half a second after the sixth digit
    ASSERT_TRUE(loop.waitFor([&] { return form.ETFNameLabel->text() == "50ETF"; }, 30))
        << "code " << form.ETFCodeTextField->text() << ", name " << form.ETFNameLabel->text() << ", funds "
        << form.KYZJLabel->text() << ", account " << form.gddmLabel->text() << ", alert "
        << (ui::test::topAlert() ? ui::test::topAlert()->message() : std::string("none"));
    ui::test::tap(*form.sgfeTextFiled);
    ui::test::type(*form.sgfeTextFiled, "1000");
    ui::test::snapshot(*main->view(), "trade-screen-etf");
    tapTag(form, RowForm::kDoneTag);
    auto box = ui::test::topAlert();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->buttonTitle(0), "确认申购");
    ui::test::answer(0);
    EXPECT_EQ(waitForAlert(), "委托已提交,合同号是ETF000001");
    ui::test::answer(0);
    loop.runUntilIdle();
    // The money paid shows on the funds line without a refresh.
    const std::string available =
        "可用 " + peers::Money(broker.desk().Snapshot("88000001").ledger.availableThousandths()) + " ";
    ASSERT_NE(available, "可用 100000.00 ");
    EXPECT_TRUE(loop.waitFor([&] { return main->tradeDetailView->subzclabel->text().find(available) != std::string::npos; }, 30))
        << main->tradeDetailView->subzclabel->text() << " has not " << available;
    // The units are held now: redeeming more than them is refused.
    ui::test::selectSegment(*form.ETFStyleSeg, 1);
    loop.runUntilIdle();
    ui::test::tap(*form.sgfeTextFiled);
    ui::test::type(*form.sgfeTextFiled, "2000");
    tapTag(form, RowForm::kDoneTag);
    ui::test::answer(0);
    EXPECT_EQ(waitForAlert(), "委托已提交,证券系统返回的原因:\r可赎回份额不足");
}

TEST_F(SecondaryFormsSandboxTest, MoveMoneyBetweenTheFundAccountsAndCollectIt) {
    onTheTradeScreen();
    if (HasFatalFailure()) return;
    auto screen = main->tradeDetailView;
    auto& form = *screen->dzhzjzzView;
    tapMenu("多账户");
    tapMenu("资金调拨");
    ASSERT_TRUE(loop.waitFor([&] { return form.baddflag && ui::test::isVisible(form); }, 30));
    loop.runUntilIdle();
    // The in account: the second one, the assistant account.
    ui::test::tap(*form.zrzhLabel);
    EXPECT_EQ(main->actionController->titleLabel->text(), "转入账户选择");
    // The picker opens below the top bar: the screen's title stays in sight.
    const double barBottom =
        main->view()->convertRectToView(cg::Rect(0, 0, 1, main->topBarHeight()), nullptr).maxY();
    EXPECT_GE(main->actionPopover->container()->frame().minY(), barBottom);
    ui::test::snapshot(*main->view()->window(), "trade-screen-multi-transfer-picker");
    ui::test::pick(*main->actionController->pickview, 1);
    ui::test::tap(*main->actionController->confirmButton);
    loop.runUntilIdle();
    ui::test::tap(*form.zzjeText);
    ui::test::type(*form.zzjeText, "1000.5");
    EXPECT_EQ(form.dxjeLabel->text(), "壹仟元伍角");
    ui::test::snapshot(*main->view(), "trade-screen-multi-transfer");
    tapTag(form, RowForm::kDoneTag);
    ui::test::answer(0);
    EXPECT_EQ(waitForAlert(), "转账请求已提交,委托编号为: ZJ000001");
    ui::test::answer(0);
    // The funds line shows the main account's money less the amount.
    EXPECT_TRUE(loop.waitFor([&] { return screen->subzclabel->text().rfind("余额 98999.50", 0) == 0; }, 30))
        << screen->subzclabel->text();

    auto& collect = *screen->dzhzjgjView;
    tapMenu("资金归集");
    ASSERT_TRUE(loop.waitFor([&] { return collect.baddflag && ui::test::isVisible(collect); }, 30));
    ui::test::snapshot(*main->view(), "trade-screen-multi-collect");
    tapTag(collect, RowForm::kDoneTag);
    ui::test::answer(0);
    EXPECT_EQ(waitForAlert(), "转账请求已提交,委托编号为: GJ000002");
    ui::test::answer(0);
    EXPECT_TRUE(loop.waitFor([&] { return screen->subzclabel->text().rfind("余额 120000.00", 0) == 0; }, 30))
        << screen->subzclabel->text();
}

}  // namespace
