// A person's trade login against the sandbox broker over loopback: the documented account logs in
// through the form's touch path, the follow-up chain completes, and the logout ends the login; a
// wrong password is refused with the server's text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Net/TradeLink/TradeCipher.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "Classes/Trade/Login/NSReconnObject.h"
#include "Classes/Trade/Login/TradeLoginState.h"
#include "tests/Classes/Trade/Login/LoginTestSupport.h"
#include "tests/peers/sandbox/SandboxBroker.h"
#include "platform/sys/Settings.h"
#include "platform/uikit/Application.h"
#include "tests/peers/trade/FakeTradeServer.h"
#include "tests/peers/trade/SandboxAccounts.h"
#include "tests/support/LogCapture.h"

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
    screentest::LogCapture log;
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
    EXPECT_EQ(hub->clientinfos->gdinfos->gddms->size(), 3u);  // the shareholder codes of kind 2
    // A Shenzhen A share's order takes the Shenzhen A account (class 0).
    const auto sz = hub->clientinfos->AutoChangeGddm(nullptr, "000001", false, 0);
    ASSERT_TRUE(sz);
    EXPECT_EQ(sz->gddm.value_or("").substr(0, 2), "00");
    EXPECT_EQ(form->passwordCount(), 0u);
    EXPECT_EQ(hub->clientinfos->logininfos->m_rawzjzh, "88000001");
    // The login went out under the key the site agreed in the exchange before it.
    auto& site = broker.trade(hub->clientinfos->localjysites->nlastindex == 1 ? 1 : 0);
    ASSERT_EQ(site.KeyRequests().size(), 2u);
    EXPECT_EQ(site.KeyRequests()[0].kind, 183);
    EXPECT_EQ(site.KeyRequests()[1].kind, 184);
    ASSERT_FALSE(site.KeyText().empty());
    EXPECT_EQ(Des3CurrentKeyBlock(), peers::TradeServerCipher::DeriveKey(site.KeyText()));
    // Nothing but the exchange itself went out under the shipped key.
    EXPECT_EQ(log.lines("WARN", "default key"), std::vector<std::string>{});

    // What the login recorded (saved login, history, caches) holds no password in the clear.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tempDir())) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(bytes.find(peers::SandboxAccounts::kPassword), std::string::npos) << entry.path();
    }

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
    EXPECT_EQ(alertText(), std::string("错误信息:") + peers::SandboxAccounts::kRefusalNumber +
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

TEST_F(LoginSandboxTest, AKeyExchangeThatNeverAnswersEndsTheAttemptAtTheLinksTimeOut) {
    peers::FakeTradeServer server(std::string(sys::Settings::shared().secret("Tokens.trade_key_text").reveal()));
    server.SetKeyExchange(false);
    server.Queue(peers::TradeAnswer{.text = "", .fault = peers::TradeAnswer::Fault::Drop});
    ASSERT_TRUE(server.Start());
    sites({logintest::site("沉默站点", server.Port())});
    openLive();
    fill("88000001", peers::SandboxAccounts::kPassword);
    tapOk();
    ASSERT_TRUE(loop.waitFor([&] { return server.Requests().size() == 1; }, 30));
    EXPECT_EQ(server.Requests()[0].kind, 183);
    loop.advance(30);
    ASSERT_TRUE(loop.waitFor([&] { return !host->calls.empty(); }, 30));
    EXPECT_EQ(host->calls, std::vector<std::string>{"doAfterLogin:NO"});
    EXPECT_EQ(alertText(), "连接交易中心超时或网络已断开.");
    EXPECT_EQ(server.Requests().size(), 1u) << "no login without an agreed key";
    hub->logoutTradeLink();
    server.Stop();
}

// The trade link breaking after a login: the reconnection object walks the sites, agrees a new key
// and logs in again without the person; the request that was in flight fails once and is not sent
// again behind the person's back.
struct Recorder : TradeReceiver {
    std::vector<std::shared_ptr<ParseRecv>> answers;
    bool OnReceiveData(int32_t, const std::shared_ptr<ParseRecv>& p) override {
        answers.push_back(p);
        return true;
    }
};

class ReconnectSandboxTest : public LoginSandboxTest {
protected:
    void loggedIn() {
        openLive();
        recon = NSReconnObject::initWithGetData(hub);
        recon->systemFunc = [this](int32_t f) { system.push_back(f); };
        fill("88000001", peers::SandboxAccounts::kPassword);
        tapOk();
        ASSERT_TRUE(loop.waitFor([&] { return !host->calls.empty(); }, 30));
        ASSERT_EQ(host->calls, std::vector<std::string>{"doAfterLogin:YES"});
        recorder = std::make_shared<Recorder>();
        recvWindow = hub->g_TradeComm()->areceiver().SetWinobjs(recorder);
    }
    // Walks the reconnection, taking the next site each time it is offered, until the final alert
    // shows; false when it never does. Each attempt is a connect, or an exchange that the link times
    // out, then the next site: time moves in steps of a few seconds so that the final alert is
    // caught before the heartbeat.
    bool reconnectUntilTheFinalAlert() {
        auto finalShown = [&] {
            auto alert = ui::test::topAlert();
            return alert && alert->message() == NSReconnObject::kFailedText;
        };
        for (int step = 0; step < 40 && !finalShown(); ++step) {
            loop.runUntilIdle();
            if (auto alert = ui::test::topAlert(); alert && alert->tag() == NSReconnObject::kNextSiteTag)
                ui::test::answer(*alert, 0);
            loop.advance(3);
        }
        return finalShown();
    }
    void bankList() { hub->tradeSenders().sendTradeQueryData(3, static_cast<int16_t>(recvWindow), hub->inputSave->sessionID); }
    peers::FakeTradeServer& site() { return broker.trade(hub->clientinfos->localjysites->nlastindex == 1 ? 1 : 0); }
    size_t requestsOf(int16_t kind) {
        size_t n = 0;
        for (int s = 0; s < 2; ++s)
            for (const auto& r : broker.trade(s).Requests()) n += r.kind == kind;
        return n;
    }

    std::shared_ptr<NSReconnObject> recon;
    std::shared_ptr<Recorder> recorder;
    int32_t recvWindow = 0;
    std::vector<int32_t> system;
};

TEST_F(ReconnectSandboxTest, TheLinkDropsAndComesBackUnderANewKey) {
    screentest::LogCapture log;
    loggedIn();
    const std::string firstKey = site().KeyText();
    const uint64_t firstSession = hub->inputSave->sessionID;
    site().Queue(peers::TradeAnswer{.text = "", .fault = peers::TradeAnswer::Fault::Disconnect});
    bankList();
    ASSERT_TRUE(loop.waitFor([&] { return recon->IsReconning() || !recorder->answers.empty(); }, 30));
    loop.advance(0.5);
    ASSERT_TRUE(loop.waitFor([&] { return !recon->IsReconning(); }, 30)) << "the reconnection ends";
    ASSERT_EQ(recorder->answers.size(), 1u);
    EXPECT_EQ(recorder->answers[0]->psErrorNum, "-100");
    EXPECT_EQ(site().KeyRequests().size(), 4u) << "a second key exchange";
    EXPECT_NE(site().KeyText(), firstKey);
    EXPECT_EQ(Des3CurrentKeyBlock(), peers::TradeServerCipher::DeriveKey(site().KeyText()));
    EXPECT_FALSE(hub->g_TradeComm()->breloginflag);
    EXPECT_NE(hub->inputSave->sessionID, firstSession) << "the relogin's session";
    EXPECT_TRUE(system.empty());
    EXPECT_EQ(requestsOf(3), 1u) << "the broken request is not sent again";

    // The link works again under the new key.
    bankList();
    ASSERT_TRUE(loop.waitFor([&] { return recorder->answers.size() == 2; }, 30));
    EXPECT_TRUE(recorder->answers[1]->bsucflag) << recorder->answers[1]->psErrorData;
    EXPECT_EQ(log.lines("WARN", "default key"), std::vector<std::string>{}) << "the relogin went out under the new key";
}

TEST_F(ReconnectSandboxTest, EverySiteClosingEndsWithOneAlertAndNoRetryLoop) {
    loggedIn();
    const size_t alertsBefore = ui::Application::shared().alerts().size();
    broker.trade(0).Stop();
    broker.trade(1).Stop();
    bankList();
    ASSERT_TRUE(reconnectUntilTheFinalAlert());
    EXPECT_FALSE(recon->IsReconning());
    auto alerts = ui::Application::shared().alerts();
    std::vector<std::string> texts;
    for (size_t i = alertsBefore; i < alerts.size(); ++i) texts.push_back(alerts[i]->message());
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), NSReconnObject::kFailedText);
    EXPECT_LE(texts.size(), 2u) << "one question for the second site, then the final alert";
    EXPECT_TRUE(hub->g_TradeComm()->bneedreloginflag) << "the next request asks for a login";
    EXPECT_EQ(requestsOf(3), 0u);
}

// A reconnect storm: both sites close every connection at once and then each new one at its first
// request, the key exchange's included. The reconnection stays bounded (one question, one final
// alert), and the request the break caught reached a site once, never again.
TEST_F(ReconnectSandboxTest, SitesClosingEveryConnectionEndInOneAlertAndNoRequestTwice) {
    loggedIn();
    const size_t alertsBefore = ui::Application::shared().alerts().size();
    for (int s = 0; s < 2; ++s) {
        broker.trade(s).SetKeyExchange(false);
        broker.trade(s).SetHandler([](const peers::TradeRequest&) {
            return peers::TradeAnswer{.text = "", .fault = peers::TradeAnswer::Fault::Disconnect};
        });
    }
    broker.dropTradeConnections();
    bankList();
    ASSERT_TRUE(reconnectUntilTheFinalAlert());
    EXPECT_FALSE(recon->IsReconning());
    auto alerts = ui::Application::shared().alerts();
    EXPECT_LE(alerts.size() - alertsBefore, 2u) << "one question for the second site, then the final alert";
    EXPECT_LE(requestsOf(3), 1u) << "the broken request is not sent again";
    ASSERT_EQ(recorder->answers.size(), 1u);
    EXPECT_EQ(recorder->answers[0]->psErrorNum, "-100");
    // The sites record a request on their own threads, which may lag behind the walk on a busy
    // machine: the exchange the client sent can still be on its way.
    size_t exchanges = 0;
    loop.waitFor([&] { return (exchanges = requestsOf(183)) >= 1; }, 10);
    auto kinds = [&] {
        std::string seen;
        for (int s = 0; s < 2; ++s) {
            seen += " site " + std::to_string(s) + ":";
            for (const auto& r : broker.trade(s).Requests()) seen += " " + std::to_string(r.kind);
        }
        return seen;
    };
    EXPECT_GE(exchanges, 1u) << kinds();
    EXPECT_LE(exchanges, 4u) << "each site tried a bounded number of times";
    EXPECT_TRUE(system.empty()) << "no logout";
    EXPECT_TRUE(hub->g_TradeComm()->bneedreloginflag) << "the next request asks for a login";
}

}  // namespace
