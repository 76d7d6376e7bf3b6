// Saved login, history, the run's accounts, automatic login, switching and the way back.
#include <gtest/gtest.h>

#include "tests/Classes/Trade/Login/LoginTestSupport.h"

namespace {

using logintest::LoginFixture;
using screentest::TradeLinkDouble;

// Drives the login form through complete logins against a scripted trade link, then checks what is
// left behind in the hub. The hub outlives each form, so a test logs in, removes the form and
// opens a new one to see how the saved login, the history and the run's account entries feed it.
// Automatic logins wait on a timer, so those tests note the request count first and then move the
// loop's clock past one second.
class LoginAccountsTest : public LoginFixture {
protected:
    // A complete login of an A-share account through the form.
    void logIn(const std::string& account, bool save = true) {
        // A toggle flips the switch, so it is tapped only when its state differs from the wanted
        // one. A form refilled from a saved login may already have it on.
        if (form->savezhSwitch1->isOn() != save) ui::test::toggle(*form->savezhSwitch1);
        form->userText->setText("");
        fill(account, "602815");
        tapOk();
        // The login takes three answers: the account row, a row with column 123, and an empty
        // table. The loop runs dry after each one so that the form has handled it before the next
        // is handed over.
        auto answer = TradeLinkDouble::table({120, 122, 500}, {{account, "客户", "0"}});
        trades->answerNext(answer);
        loop.runUntilIdle();
        trades->answerNext(TradeLinkDouble::table({123}, {{"0088000001"}}));
        loop.runUntilIdle();
        trades->answerNext(TradeLinkDouble::table({}, {}));
        loop.runUntilIdle();
    }
    size_t historySize() {
        // A missing history object and a missing list both count as 0, so a test can ask before
        // anything was ever saved.
        const auto& h = hub->clientinfos->multilogininfos;
        return h && h->zhinfos ? h->zhinfos->size() : 0;
    }
};

TEST_F(LoginAccountsTest, SaveSwitchOffKeepsTheAccountOnlyInTheRunsEntry) {
    open();
    logIn("88000001", false);
    ASSERT_EQ(host->calls, std::vector<std::string>{"doAfterLogin:YES"});
    EXPECT_EQ(hub->clientinfos->logininfos->m_rawzjzh, "");
    EXPECT_FALSE(hub->clientinfos->logininfos->bsavezh);
    EXPECT_EQ(historySize(), 0u);
    // Stops the test here if the entry is missing, because the next line indexes entry 0.
    ASSERT_EQ(hub->multizhlogin->multizhnum(), 1);
    EXPECT_EQ(hub->multizhlogin->zhinfo[0]->zhinfo->m_rawzjzh, "88000001");
}

TEST_F(LoginAccountsTest, TheSameAccountTwiceKeepsOneEntryAndTheFormRefillsFromTheSavedLogin) {
    open();
    logIn("88000001");
    logIn("88000001");
    EXPECT_EQ(historySize(), 1u);
    EXPECT_EQ(hub->multizhlogin->multizhnum(), 1);
    form->removeFromSuperview();

    // A new form takes the saved login: account, type and switch.
    open();
    EXPECT_EQ(form->userText->text(), "88000001");
    EXPECT_EQ(form->m_ploginmode->zhlx, 8);
    EXPECT_TRUE(form->savezhSwitch1->isOn());

    // The drop-down lists the history under its own title.
    form->selmorezh();
    ASSERT_EQ(pickers->asks.size(), 1u);
    EXPECT_EQ(pickers->asks[0].title, "历史登录账户");
    EXPECT_EQ(pickers->asks[0].tag, ETLoginView::kPickHistory);
}

TEST_F(LoginAccountsTest, AddingAnAccountThenCancellingGoesBackToTheLastOne) {
    open();
    logIn("88000001");
    form->removeFromSuperview();
    trades->requests();  // the first login's requests stay recorded
    // The baseline is taken after the first login, so later checks count only what the second form
    // sends.
    const size_t before = trades->requests().size();

    // The host asks for another account: nothing runs by itself.
    open();
    form->SetAutoLogin();
    // Two seconds is longer than the one-second delay of an automatic login, so a timer wrongly
    // started would have fired by now.
    loop.advance(2);
    EXPECT_EQ(trades->requests().size(), before);

    ui::test::tap(*ui::test::findOne(*form, ui::test::Query::byTag(ETLoginView::kCancelTag)));
    ASSERT_EQ(alertText(), "增加账户失败,点击确定后自动切换到上一个登录账户!");
    EXPECT_EQ(ui::test::topAlert()->tag(), ETLoginView::kTagAddFailed);
    ui::test::answer(0);
    loop.runUntilIdle();
    EXPECT_EQ(form->userText->text(), "88000001");
    EXPECT_EQ(form->passwordCount(), 6u);  // deciphered from the run's entry into the masked field
    // Accepting the alert only refills the form; the request waits for the timer.
    EXPECT_EQ(trades->requests().size(), before);
    loop.advance(1.1);
    ASSERT_EQ(trades->requests().size(), before + 1);  // logged in again after one second
    EXPECT_EQ(trades->requests().back().kind, 1);
    // F134 carries the password typed at the first login, which shows that the refilled field
    // holds the real text and not its mask.
    EXPECT_EQ(trades->requests().back().field("F134"), "602815");
}

TEST_F(LoginAccountsTest, OneAutomaticLoginAtATime) {
    open();
    logIn("88000001");
    form->removeFromSuperview();
    const size_t before = trades->requests().size();
    open();
    form->SetAutoLoginIndex(0);
    form->onviewWillAppearEx();
    form->autologin();           // one timer from autologin ...
    form->m_bfirstflag = true;
    form->reloadData();          // ... and one from the layout of the last row
    loop.advance(1.5);
    // Both triggers fall within the 1.5 seconds, so two independent timers would have given before
    // + 2.
    EXPECT_EQ(trades->requests().size(), before + 1);
}

TEST_F(LoginAccountsTest, AFailedSwitchGoesBackToThePreviousAccount) {
    open();
    logIn("88000001");
    logIn("88000003");
    ASSERT_EQ(hub->multizhlogin->multizhnum(), 2);
    // Indexes start at 0: 88000001 is entry 0 and 88000003, the last one logged in, is entry 1.
    // This is the entry the failed switch must return to.
    ASSERT_EQ(hub->m_nlastzhindex, 1);
    form->removeFromSuperview();
    const size_t before = trades->requests().size();

    open();
    form->SetAutoLoginIndex(0);
    form->autologin();
    loop.advance(1.1);
    ASSERT_EQ(trades->requests().size(), before + 1);
    EXPECT_EQ(trades->requests().back().field("F120"), "88000001");
    trades->answerNext(TradeLinkDouble::failed("-2", "账户已冻结"));
    loop.runUntilIdle();
    ASSERT_EQ(alertText(), "切换账户失败,点击确定后自动切换到上一个登录账户!");
    ui::test::answer(0);
    loop.advance(1.1);
    // F120 holds the account: 88000001 in the refused switch, 88000003 after the way back.
    EXPECT_EQ(trades->requests().back().field("F120"), "88000003");
}

TEST_F(LoginAccountsTest, CancelWhileALoginRunsDoesNothing) {
    open();
    fill("88000001", "602815");
    tapOk();
    ui::test::tap(*ui::test::findOne(*form, ui::test::Query::byTag(ETLoginView::kCancelTag)));
    EXPECT_TRUE(host->calls.empty());
    trades->answerNext(TradeLinkDouble::failed("-1", "x"));
    loop.runUntilIdle();
    // Dismisses the refusal's alert. The attempt is over by then, so the same cancel button now
    // reaches the host.
    ui::test::answer(0);
    ui::test::tap(*ui::test::findOne(*form, ui::test::Query::byTag(ETLoginView::kCancelTag)));
    EXPECT_EQ(host->calls.back(), "cancelBtnClick");
}

}  // namespace
