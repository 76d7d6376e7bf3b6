// The trade lock screen through the touch path: wrong entries count down 4..1, the fifth logs out,
// a good entry unlocks and resets the count, cancel keeps the lock, leaving asks first; a picture.
#include "Classes/Trade/Main/LockScreen.h"

#include <gtest/gtest.h>

#include "Classes/Model/LoginInfo.h"
#include "platform/uikit/Application.h"
#include "tests/support/ScreenFixture.h"

namespace {

// Records each delegate call by name in order, so comparing the whole vector checks the number of
// calls as well as which ones came.
struct LockHost : lockscreenDelegate {
    std::vector<std::string> calls;
    void unlockscreen() override { calls.push_back("unlockscreen"); }
    void listdismiss() override { calls.push_back("listdismiss"); }
};

class LockScreenTest : public screentest::ScreenFixture {
protected:
    // The hub gets its password and its blocked state before the lock is built. systemFunc only
    // stores the function number it is given, so a test can see a logout or exit request without
    // one being carried out.
    void SetUp() override {
        ScreenFixture::SetUp();
        screentest::installShippedImages();
        hub->EncryptJymm("246810");
        hub->clientinfos->m_blocking = true;
        hub->clientinfos->m_bggflag = false;
        lock = LockScreen::initWithFram(cg::Rect(0, 0, 704, 600));
        lock->eGetData = hub;
        lock->lockDelegate = host;
        lock->systemFunc = [this](int32_t f) { system.push_back(f); };
        window->addSubview(lock);
        loop.runUntilIdle();
    }
    // A person first closes the alert of the last try, then types and taps "确 定".
    void enter(const std::string& password) {
        // The first try has no alert to close; dismissAlert then does nothing.
        dismissAlert();
        ui::test::type(*lock->passwordText, password);
        ui::test::tap(*lock->unlockButton);
        loop.runUntilIdle();
    }
    void dismissAlert() {
        if (auto alert = ui::test::topAlert()) ui::test::answer(*alert, 0);
    }
    // Needs at least one alert to have been raised, since back() on an empty list is undefined.
    std::shared_ptr<ui::AlertView> lastAlert() const { return ui::Application::shared().alerts().back(); }

    std::shared_ptr<LockScreen> lock;
    std::shared_ptr<LockHost> host = std::make_shared<LockHost>();
    std::vector<int32_t> system;
};

TEST_F(LockScreenTest, WrongEntriesCountDownAndTheFifthLogsOut) {
    // The number shown is 5 minus the wrong entries so far: the first gives 4, the fourth gives 1.
    for (int remaining : {4, 3, 2, 1}) {
        enter("111111");
        EXPECT_EQ(lastAlert()->message(), "密码输入错误,请重新输入(您还有" + std::to_string(remaining) + "次尝试机会)!");
        EXPECT_EQ(lastAlert()->buttonTitle(0), "确认");
        EXPECT_EQ(lock->passwordText->text(), "") << "the entry is cleared";
        ui::test::answer(*lastAlert(), 0);
        // This is after the second wrong entry. The next pass expects 2, which fails if taking the
        // view off the window resets the count.
        if (remaining == 3) {
            // Hiding and showing again keeps the count.
            lock->removeFromSuperview();
            window->addSubview(lock);
        }
    }
    EXPECT_TRUE(system.empty());
    enter("111111");
    EXPECT_EQ(system, std::vector<int32_t>{6});
    // The host gets unlockscreen on this forced logout too, so that call alone does not prove a
    // good password; function 6 tells the two apart.
    EXPECT_EQ(host->calls, std::vector<std::string>{"unlockscreen"});
    EXPECT_EQ(lastAlert()->message(), "您输入密码的错误次数超过5次,请重新登录!");
    EXPECT_EQ(lastAlert()->tag(), LockScreen::kTooManyTag);
    EXPECT_EQ(lock->m_nerrcount, 0);
}

TEST_F(LockScreenTest, AGoodEntryUnlocksResetsTheCountAndClearsTheAccountsLock) {
    auto entry = std::make_shared<loginzh>(LoginInfo{}, SecretBytes{}, SecretBytes{}, 0);
    entry->blockflag = true;
    // The list holds one account, so 0 is the only index that reaches it.
    hub->multizhlogin->zhinfo = {entry};
    hub->m_nlastzhindex = 0;
    for (int i = 0; i < 3; ++i) enter("111111");
    EXPECT_EQ(lock->m_nerrcount, 3);
    enter("246810");
    EXPECT_EQ(host->calls, std::vector<std::string>{"unlockscreen"});
    EXPECT_FALSE(hub->clientinfos->m_blocking);
    EXPECT_FALSE(entry->blockflag);
    EXPECT_EQ(lock->m_nerrcount, 0);
    // The next lock starts again at 4 tries.
    hub->clientinfos->m_blocking = true;
    // One wrong entry after the reset leaves 5 - 1 = 4; had the earlier three been kept, it would
    // leave 1.
    enter("1");
    EXPECT_NE(lastAlert()->message().find("您还有4次"), std::string::npos);

    // An account index outside the list: the session unlocks, the accounts stay as they are.
    entry->blockflag = true;
    hub->m_nlastzhindex = 3;
    enter("246810");
    EXPECT_FALSE(hub->clientinfos->m_blocking);
    EXPECT_TRUE(entry->blockflag);
    // Return in the entry unlocks too; a longer text holding the password does not.
    hub->clientinfos->m_blocking = true;
    dismissAlert();
    // The stored password plus one more digit, so a check of only the first six characters would
    // wrongly unlock.
    ui::test::type(*lock->passwordText, "2468100");
    ui::test::pressReturn(*lock->passwordText);
    loop.runUntilIdle();
    EXPECT_TRUE(hub->clientinfos->m_blocking);
}

TEST_F(LockScreenTest, CancelKeepsTheLockAndLeavingAsksFirst) {
    enter("111111");
    dismissAlert();
    ui::test::type(*lock->passwordText, "24");
    ui::test::tap(*lock->cancelButton);
    EXPECT_EQ(host->calls, std::vector<std::string>{"listdismiss"});
    EXPECT_TRUE(hub->clientinfos->m_blocking);
    // Cancel clears the typed text but not the count, so it can't be used to win back tries;
    // leaving, below, does set it to 0.
    EXPECT_EQ(lock->m_nerrcount, 1);
    EXPECT_EQ(lock->passwordText->text(), "");

    ui::test::tap(*lock->quitButton);
    auto question = lastAlert();
    EXPECT_EQ(question->message(), "你确定要退出交易系统吗?");
    // Button 1 declines, so no system function may run; button 0 then sends function 2.
    ui::test::answer(*question, 1);  // 否
    EXPECT_TRUE(system.empty());
    ui::test::tap(*lock->quitButton);
    ui::test::answer(*lastAlert(), 0);  // 是
    EXPECT_EQ(system, std::vector<int32_t>{2});
    EXPECT_EQ(lock->m_nerrcount, 0);
    EXPECT_EQ(host->calls.back(), "unlockscreen");
}

TEST_F(LockScreenTest, PromptByAccountKindAndPicture) {
    EXPECT_EQ(lock->prompt->text(), "交易界面已锁定,请输入交易密码解锁");
    hub->clientinfos->m_bggflag = true;
    // The prompt is read again after a layout pass, so changing the flag has to be followed by
    // one.
    lock->setNeedsLayout();
    loop.runUntilIdle();
    EXPECT_EQ(lock->prompt->text(), "交易界面已锁定,请输入登录密码解锁");
    ui::test::type(*lock->passwordText, "1357");
    EXPECT_EQ(lock->passwordText->text().find("1357"), std::string::npos) << "masked";
    const std::string path = ui::test::snapshot(*lock, "trade_lock_screen");
    std::printf("PNG %s\n", path.c_str());
}

}  // namespace
