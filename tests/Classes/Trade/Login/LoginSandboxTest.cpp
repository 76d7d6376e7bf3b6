// A person's trade login against the sandbox broker over loopback: the documented account logs in
// through the form's touch path, the follow-up chain completes, and the logout ends the login; a
// wrong password is refused with the server's text.
#include <gtest/gtest.h>

#include "Classes/Net/RIvoduComm.h"
#include "Classes/Trade/Login/TradeLoginState.h"
#include "tests/Classes/Trade/Login/LoginTestSupport.h"
#include "tests/peers/sandbox/SandboxBroker.h"
#include "platform/sys/Settings.h"
#include "tests/peers/trade/FakeTradeServer.h"
#include "tests/peers/trade/SandboxAccounts.h"

namespace {

using logintest::LoginFixture;
using trade::TradeLoginState;

class LoginSandboxTest : public LoginFixture {
protected:
    void SetUp() override {
        LoginFixture::SetUp();
        std::string error;
        ASSERT_TRUE(broker.start({}, &error)) << error;
        trades.reset();  // the hub's own trade link talks to the sandbox
        sites({logintest::site("沙盒交易一", broker.ports().trade1), logintest::site("沙盒交易二", broker.ports().trade2)});
    }
    void TearDown() override {
        if (hub) hub->logoutTradeLink();
        LoginFixture::TearDown();
        broker.stop();
    }
    void openLive() {
        open();
        form->connectLink = [this](bool alert, bool last) { return hub->g_TradeComm()->connect(alert, last); };
    }

    qor::peers::SandboxBroker broker;
};

TEST_F(LoginSandboxTest, TheDocumentedAccountLogsInAndOut) {
    openLive();
    auto observer = std::make_shared<ns::Object>();
    std::vector<bool> finished;
    TradeLoginState::observeLoginFinished(observer, *hub, [&](bool ok) { finished.push_back(ok); });

    fill("88000001", peers::SandboxAccounts::kPassword);
    tapOk();
    ASSERT_TRUE(loop.waitFor([&] { return !host->calls.empty(); }, 30)) << ui::test::dump(*form);
    EXPECT_EQ(host->calls, std::vector<std::string>{"doAfterLogin:YES"});
    EXPECT_EQ(finished, std::vector<bool>{true});
    EXPECT_FALSE(ui::test::topAlert());

    const auto account = TradeLoginState::account(*hub);
    ASSERT_TRUE(account);
    EXPECT_EQ(account->fundAccount, "88000001");
    EXPECT_EQ(account->name, "沙盒客户");
    EXPECT_EQ(account->branchId, "0001");
    EXPECT_TRUE(account->stock);
    EXPECT_FALSE(account->futures);
    EXPECT_NE(account->session, 0u);
    ASSERT_TRUE(hub->clientinfos->gdinfos && hub->clientinfos->gdinfos->gddms);
    EXPECT_EQ(hub->clientinfos->gdinfos->gddms->size(), 2u);  // the shareholder codes of kind 2
    EXPECT_EQ(form->passwordCount(), 0u);
    EXPECT_EQ(hub->clientinfos->logininfos->m_rawzjzh, "88000001");

    TradeLoginState::logout(*hub);
    EXPECT_FALSE(TradeLoginState::isLoggedIn(*hub));
    EXPECT_TRUE(hub->GetJymmString().empty());
}

TEST_F(LoginSandboxTest, AWrongPasswordIsRefusedWithTheServersText) {
    openLive();
    fill("88000001", "135790");
    tapOk();
    ASSERT_TRUE(loop.waitFor([&] { return !host->calls.empty(); }, 30));
    EXPECT_EQ(host->calls, std::vector<std::string>{"doAfterLogin:NO"});
    EXPECT_EQ(topAlertText(), std::string("错误信息:") + peers::SandboxAccounts::kRefusalNumber +
                                  peers::SandboxAccounts::kRefusalText);
    EXPECT_FALSE(TradeLoginState::isLoggedIn(*hub));
    EXPECT_TRUE(form->IsCanQueryOther());
}

TEST_F(LoginSandboxTest, AServerAnsweringGarbageEndsTheAttemptWithAMessage) {
    peers::FakeTradeServer server(std::string(sys::Settings::shared().secret("Tokens.trade_key_text").reveal()));
    server.SetHandler([](const peers::TradeRequest&) { return peers::TradeAnswer{.text = "\x01\x01\x01\r\n\x01"}; });
    ASSERT_TRUE(server.Start());
    sites({logintest::site("坏站点", server.Port())});
    openLive();
    fill("88000001", peers::SandboxAccounts::kPassword);
    tapOk();
    ASSERT_TRUE(loop.waitFor([&] { return !host->calls.empty(); }, 30));
    EXPECT_EQ(host->calls, std::vector<std::string>{"doAfterLogin:NO"});
    EXPECT_EQ(server.Requests().size(), 1u);  // one login, no retry behind the person's back
    EXPECT_FALSE(TradeLoginState::isLoggedIn(*hub));
    EXPECT_TRUE(form->IsCanQueryOther());
    hub->logoutTradeLink();
    server.Stop();
}

}  // namespace
