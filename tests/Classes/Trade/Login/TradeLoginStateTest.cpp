// The login state the trade screens read: the account comes from the hub's own session state, the
// end of a login attempt and the logout reach the observers of that hub only.
#include <gtest/gtest.h>

#include "Classes/Trade/Login/TradeLoginState.h"
#include "tests/support/ScreenFixture.h"

namespace {

using trade::TradeLoginState;

class TradeLoginStateTest : public screentest::ScreenFixture {
protected:
    void logIn() {
        hub->tradeLoginFlag = true;
        hub->inputSave->accout = "88000001";
        hub->inputSave->accoutType = 8;
        hub->inputSave->branchId = "0001";
        hub->inputSave->sessionID = 0x1122334455667788ull;
        hub->clientinfos->m_zjzh = "88000001";
        hub->clientinfos->m_username = "沙盒客户";
        hub->clientinfos->m_bqhflag = false;
    }
};

TEST_F(TradeLoginStateTest, AccountIsReadFromTheSessionStateOnlyWhileALoginHolds) {
    EXPECT_FALSE(TradeLoginState::isLoggedIn(*hub));
    EXPECT_FALSE(TradeLoginState::account(*hub));
    logIn();
    const auto a = TradeLoginState::account(*hub);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->account, "88000001");
    EXPECT_EQ(a->accountType, 8);
    EXPECT_EQ(a->branchId, "0001");
    EXPECT_EQ(a->name, "沙盒客户");
    EXPECT_EQ(a->session, 0x1122334455667788ull);
    EXPECT_TRUE(a->stock);
    EXPECT_FALSE(a->futures);
    EXPECT_EQ(TradeLoginState::session(*hub), 0x1122334455667788ull);

    withoutSession();  // a logout mid-way replaces the state: nothing is read from a stale one
    EXPECT_FALSE(TradeLoginState::account(*hub));
}

TEST_F(TradeLoginStateTest, LoginEndAndLogoutReachTheObserversOfThatHubOnly) {
    auto observer = std::make_shared<ns::Object>();
    std::vector<std::string> heard;
    TradeLoginState::observeLoginFinished(observer, *hub, [&](bool ok) { heard.push_back(ok ? "yes" : "no"); });
    TradeLoginState::observeLoggedOut(observer, *hub, [&] { heard.push_back("out"); });

    auto other = EGetData::initWithComm(nullptr, nullptr);
    TradeLoginState::postLoginFinished(*other, true);
    EXPECT_TRUE(heard.empty());

    TradeLoginState::postLoginFinished(*hub, false);
    logIn();
    TradeLoginState::postLoginFinished(*hub, true);
    TradeLoginState::logout(*hub);
    EXPECT_EQ(heard, (std::vector<std::string>{"no", "yes", "out"}));
    EXPECT_FALSE(TradeLoginState::isLoggedIn(*hub));
    EXPECT_EQ(TradeLoginState::session(*hub), 0u);

    observer.reset();  // gone observers are skipped
    TradeLoginState::postLoginFinished(*hub, true);
    EXPECT_EQ(heard.size(), 3u);
}

}  // namespace
