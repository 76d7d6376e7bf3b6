// The hub's side of the trade link against the fake trade server: a login and a query from the
// hub's senders through the link and back to the view, the heartbeat, the held-frame opener, the
// link's alerts, and what the trade logout releases.
#include <gtest/gtest.h>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/QsConfig.h"
#include "Classes/Model/TradeSite.h"
#include "Classes/Model/Tables/VeskTables.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Net/TradeLink/TradeAnswers.h"
#include "Classes/Net/TradeLink/TradeCipher.h"
#include "Classes/Net/TradeLink/TradeFrame.h"
#include "Classes/Net/TradeLink/TradeSenders.h"
#include "platform/foundation/Bundle.h"
#include "platform/sys/Settings.h"
#include "platform/testkit/PlatformFixture.h"
#include "tests/peers/trade/FakeTradeServer.h"
#include "TradeLinkFixture.h"

namespace {

// Runs the hub, the trade link and a fake trade server together. A request starts at the hub's
// senders, travels through the link, is answered with what the test put on the server, and comes
// back to a HubView registered as a window, which records it and lets a login answer write into
// hub and link. Login state lives in both places, as a flag and a session id each, so tests that
// skip the login set what they need by hand. Server answers have to be queued before the request
// that uses them.
struct Got {
    int32_t kind;
    std::string num, text;
    std::shared_ptr<ParseRecv> answer;
};

// A view of the trade screens: records every answer; the login answer is taken over the way the
// login screen does it.
struct HubView : TradeReceiver {
    // Weak, so that the view does not keep the hub alive: the last test releases the fixture's hub
    // and needs it to be gone.
    std::weak_ptr<EGetData> hub;
    std::vector<Got> got;
    bool OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& p) override {
        got.push_back({kind, p->psErrorNum, p->psErrorData, p});
        auto h = hub.lock();
        // A view whose hub was never set, such as the relogin test's reconView, only records:
        // lock() gives null and no login state changes.
        if (kind == 1 && h && h->clientinfos) {
            // References into the hub's records and pointers into the link let one login answer
            // update both ends, which is why the tests can expect 4242 in inputSave and in comm.
            trade_answers::LoginTargets targets{*h->clientinfos, *h->inputSave, h->tradeLoginFlag};
            targets.linkLoginFlag = &h->g_TradeComm()->tradeLoginFlag;
            targets.linkSessionID = &h->g_TradeComm()->sessionID;
            targets.margin = h->m_veskrzrq.get();
            targets.passwords = &h->passwords();
            trade_answers::getKHJYInfo(targets, p.get());
        }
        return true;
    }
};

// The reconnection object: counts its starts; the test connects and asks for the relogin.
struct Reconnector : ReconnectDelegate {
    int asked = 0;
    // Only counts and agrees. It opens no connection, so a test that wants to go on after a lost
    // session must call Connect() and relogin2() itself.
    bool AsyncReconnect() override {
        ++asked;
        return true;
    }
    void stopreconnect() override {}
};

class EGetDataTradeTest : public TradeLinkFixture {
protected:
    void SetUp() override {
        // The hub replaces whatever key is set with the setting's when it is created.
        Des3SetKeyText("some other key");
        TradeLinkFixture::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the lines below would use a hub and link that may not exist.
        if (HasFatalFailure()) return;
        auto config = std::make_shared<JyConfig>();
        // The broker's name is what the connection alerts are expected to carry as their title.
        config->qsname = "Vesk证券";
        hub->clientinfos->qsconfigs = std::make_shared<QsConfig>();
        hub->clientinfos->qsconfigs->jyconfigs.push_back(config);
        hub->setShowAlert([this](const std::string& title, const std::string& text) { alerts.push_back({title, text}); });
        view->hub = hub;
        // The returned number is the address of the view: requests carry it, and their answers are
        // delivered by it. It is narrowed to 16 bits because the frame head packs it into one word
        // with the kind.
        window = static_cast<int16_t>(comm->areceiver().SetWinobjs(view));
    }
    // Counts the answers recorded since got was last cleared, not the new ones since the previous
    // wait.
    bool WaitGot(size_t n) { return loop.waitFor([&] { return view->got.size() >= n; }); }

    // A trade login through the hub's senders; the answer names the relogin token "tok1".
    void LogIn() {
        hub->inputSave->accout = "880001";
        hub->inputSave->branchId = "B01";
        hub->inputSave->accoutType = 1;
        ASSERT_TRUE(hub->EncryptJymm("pw1"));
        Connect();
        peers::TradeAnswer login;
        // Field 1248 is the relogin token. The relogin test later expects it back in the request
        // text as "F1248=tok1".
        login.text = peers::TradeTable(
            "登录成功", {{"N1224", "角色"}, {"N120", "资金账号"}, {"N281", "融资"}, {"N1248", "令牌"}},
            {{"1", "880001", "0", "tok1"}});
        login.session = 4242;
        login.compress = true;
        server->Queue(login);
        hub->tradeSenders().sendTradeQueryData(RIvoduComm::kLogin, window, 0);
        ASSERT_TRUE(WaitGot(1));
        ASSERT_TRUE(hub->tradeLoginFlag);
        // Forgets the login answer so that a following WaitGot(1) waits for the test's own first
        // request.
        view->got.clear();
    }

    std::shared_ptr<HubView> view = std::make_shared<HubView>();
    std::vector<std::pair<std::string, std::string>> alerts;
    int16_t window = 0;
};

TEST_F(EGetDataTradeTest, HubKeysTheCipherWithTheDefaultKeyAtCreation) {
    const sys::SecretString key = sys::Settings::shared().secret("Tokens.trade_key_text");
    // Builds the expected 24 bytes, three 8-byte DES keys, from the setting and compares them with
    // the key in force. SetUp had put another key there first, so a match shows that creating the
    // hub replaced it.
    uint8_t expected[24];
    Des3MakeKey(reinterpret_cast<const uint8_t*>(key.reveal().data()), key.size(), expected);
    const TradeKeyBlock block = Des3CurrentKeyBlock();
    EXPECT_TRUE(std::equal(block.begin(), block.end(), expected));
    // The first argument is the low 16 bits and the second the high ones: 2 * 65536 + 1 = 131073.
    EXPECT_EQ(EGetData::makedword(1, 2), 2u * 65536 + 1);
}

TEST_F(EGetDataTradeTest, LoginAndQueryTravelThroughTheLinkAndBack) {
    hub->inputSave->accout = "880001";
    hub->inputSave->branchId = "B01";
    hub->inputSave->accoutType = 1;
    ASSERT_TRUE(hub->EncryptJymm("pw1"));
    Connect();
    peers::TradeAnswer login;
    login.text = peers::TradeTable("登录成功", {{"N1224", "角色"}, {"N120", "资金账号"}, {"N281", "融资"}},
                                   {{"1", "880001", "0"}});
    login.session = 4242;
    // A compressed answer takes the link through unpacking as well as deciphering.
    login.compress = true;
    server->Queue(login);
    // The session is 0 because none exists before the login; the answer brings 4242, which the
    // query below then sends.
    hub->tradeSenders().sendTradeQueryData(RIvoduComm::kLogin, window, 0);
    ASSERT_TRUE(WaitGot(1));
    EXPECT_EQ(view->got[0].kind, 1);
    EXPECT_EQ(view->got[0].text, "登录成功");
    EXPECT_TRUE(hub->tradeLoginFlag);
    EXPECT_TRUE(comm->tradeLoginFlag);
    EXPECT_EQ(hub->inputSave->sessionID, 4242u);
    EXPECT_EQ(comm->sessionID, 4242u);

    // A query of the logged-in session: the stored password goes out in the text, the session id
    // in the head, and the answer's rows reach the view.
    peers::TradeAnswer rows;
    rows.text = peers::TradeTable("", {{"N123", "股东代码"}, {"N125", "类别"}}, {{"A123", "1"}, {"0456", "0"}});
    server->Queue(rows);
    hub->tradeSenders().sendTradeQueryData(2, window, hub->inputSave->sessionID);
    ASSERT_TRUE(WaitGot(2));
    EXPECT_EQ(view->got[1].kind, 2);
    EXPECT_EQ(view->got[1].answer->nrownum, 2);
    // Rows count from 0 and the column is found by field number, so (1, 123) is the second row's
    // "0456".
    EXPECT_EQ(view->got[1].answer->getFieldData(1, 123), "0456");
    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_NE(requests[0].text.find("F120=880001&"), std::string::npos) << requests[0].text;
    EXPECT_NE(requests[0].text.find("F134=pw1&"), std::string::npos);
    EXPECT_EQ(requests[1].session, 4242u);
    EXPECT_EQ(requests[1].kind, 2);
    EXPECT_NE(requests[1].text.find("F134=pw1&"), std::string::npos) << requests[1].text;
    EXPECT_NE(requests[1].text.find("FuncID=1122&"), std::string::npos);
}

TEST_F(EGetDataTradeTest, LostSessionIsReloggedInWithTheHubsReloginFrameAndTheQueryResent) {
    LogIn();
    auto recon = std::make_shared<Reconnector>();
    comm->setReconnectDelegate(recon);
    auto reconView = std::make_shared<HubView>();
    // Answers to the relogin go to this window, apart from the query's view. The frame sent has to
    // name it, as the check on requests[2].window shows.
    comm->loginwindindex = comm->areceiver().SetWinobjs(reconView);
    // The literal is split after \x01 because a hex escape takes in every hex digit that follows;
    // "\x01423" would be read as one escape.
    server->Queue(peers::TradeAnswer{.text = "-1\x01" "423\x01" "SESSION无效"});
    server->Queue(peers::TradeAnswer{.text = peers::TradeTable("重新登录成功", {}, {})});
    server->Queue(peers::TradeAnswer{.text = peers::TradeTable("", {{"N123", "股东代码"}}, {{"A123"}})});
    hub->tradeSenders().sendTradeQueryData(2, window, hub->inputSave->sessionID);
    ASSERT_TRUE(WaitGot(1));
    EXPECT_EQ(view->got[0].num, "423");
    loop.runUntilIdle();
    // The reconnection is checked after the loop has run idle, since the view's 423 answer alone
    // does not show that it was asked for.
    ASSERT_EQ(recon->asked, 1);
    // The reconnection object has connected and run its key exchange; the relogin follows, and
    // once its answer is in the link goes on with the waiting query.
    Connect();
    comm->relogin2();
    ASSERT_TRUE(loop.waitFor([&] { return !reconView->got.empty(); }));
    EXPECT_EQ(reconView->got[0].kind, 1);
    EXPECT_EQ(reconView->got[0].text, "重新登录成功");
    // The test does here what the reconnection object does at the end of its work: it lowers the
    // flag first, then lets the queue move on.
    comm->breloginflag = false;
    comm->sendnextreq();
    ASSERT_TRUE(WaitGot(2));
    EXPECT_EQ(view->got[1].answer->getFieldData(0, 123), "A123");
    const auto requests = server->Requests();
    // In order: login, the query refused with 423, the relogin, and the same query again.
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[2].kind, 1);
    EXPECT_EQ(requests[2].window, comm->loginwindindex);
    EXPECT_NE(requests[2].text.find("F134=pw1&"), std::string::npos) << requests[2].text;
    EXPECT_NE(requests[2].text.find("F1248=tok1&F1214=1&"), std::string::npos);
    // The view did not ask twice; the link kept the request, so the text is identical.
    EXPECT_EQ(requests[3].text, requests[1].text);
}

TEST_F(EGetDataTradeTest, HeartbeatEvery30SecondsCarriesTheSessionAndStopsAtLogout) {
    Connect();
    hub->tradeLoginFlag = true;
    comm->tradeLoginFlag = true;
    hub->inputSave->sessionID = 4242;
    peers::TradeAnswer beat;
    beat.text = peers::TradeTable("", {}, {});
    beat.session = 5151;
    // A handler instead of a queued answer, so that every beat would be answered, however many
    // were sent.
    server->SetHandler([beat](const peers::TradeRequest&) { return beat; });
    hub->initCHBThread();
    EXPECT_TRUE(hub->heartbeatRunning());
    // No beat goes out at the start: the first one is due after a full 30 seconds, so 29 leave the
    // server without requests.
    loop.advance(29);
    EXPECT_TRUE(server->Requests().empty());
    loop.advance(1);
    ASSERT_TRUE(loop.waitFor([&] { return hub->inputSave->sessionID == 5151; }));
    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].kind, 0);
    EXPECT_EQ(requests[0].window, 0);
    EXPECT_EQ(requests[0].session, 4242u);
    // The beat went out with 4242 and its answer brought 5151, which both the hub and the link
    // take over.
    EXPECT_EQ(comm->sessionID, 5151u);
    EXPECT_TRUE(view->got.empty());

    // The trade logout stops the heartbeat and releases every password (C10), the funds and
    // counter-party ones included.
    ASSERT_TRUE(hub->EncryptJymm("pw1"));
    ASSERT_TRUE(hub->EncryptauthPass("auth"));
    ASSERT_TRUE(hub->EncryptZjmm("funds"));
    ASSERT_TRUE(hub->EncryptDfjymm("other"));
    hub->EncryptReloginSession("token");
    hub->logoutTradeLink();
    EXPECT_FALSE(hub->heartbeatRunning());
    EXPECT_FALSE(hub->tradeLoginFlag);
    EXPECT_TRUE(comm->m_blogout);
    EXPECT_EQ(hub->inputSave->sessionID, 0u);
    for (const sys::SecretString& left :
         {hub->GetJymmString(), hub->GetauthpassString(), hub->GetZjmmString(), hub->GetDfjymmString()})
        EXPECT_TRUE(left.empty());
    EXPECT_EQ(hub->GetReloginSessionString(), "");
    // Two more periods pass, so a timer still running would have raised the count above 1.
    loop.advance(60);
    EXPECT_EQ(server->Requests().size(), 1u);
}

TEST_F(EGetDataTradeTest, PasswordsSurviveTheKeySwitchesOfAKeyExchange) {
    ASSERT_TRUE(hub->EncryptJymm("pw1"));
    ASSERT_TRUE(hub->EncryptZjmm("funds"));
    SecretBytes saved;
    ASSERT_TRUE(EGetData::Encryptmm2("saved", saved));
    // A login saved in the list is sealed with the same key as the current input, so a key switch
    // has to seal it again too.
    hub->multizhlogin->AddLoginZh(LoginInfo(), saved, SecretBytes(), 0);
    const SecretBytes before = hub->inputSave->password;
    hub->SetDesKey("session key of the exchange");
    // The stored bytes must differ under the new key while the text read back stays the same;
    // equal bytes would mean that the password had not been sealed again.
    EXPECT_FALSE(hub->inputSave->password.equals(before));
    EXPECT_EQ(hub->GetJymmString().reveal(), "pw1");
    EXPECT_EQ(hub->GetZjmmString().reveal(), "funds");
    EXPECT_EQ(EGetData::GetMmString2(hub->multizhlogin->zhinfo[0]->password).reveal(), "saved");
    ASSERT_TRUE(hub->ResetDesKey());
    // The same key and text give the same bytes, so going back to the default key restores the
    // first ones exactly.
    EXPECT_TRUE(hub->inputSave->password.equals(before));
    EXPECT_EQ(hub->GetJymmString().reveal(), "pw1");
}

TEST_F(EGetDataTradeTest, DealTheDataOpensAHeldFrameAndTakesItsSessionId) {
    peers::TradeAnswer a;
    a.text = "0\x01" "0\x01" "成功";
    a.compress = true;
    const std::string whole = peers::BuildTradeAnswer(a, server->Cipher(), trade_frame::makedword(5, 1), 9001);
    // The frame starts after the blank line that ends the HTTP head; 4 is the length of
    // "\r\n\r\n".
    const size_t body = whole.find("\r\n\r\n") + 4;
    const std::vector<uint8_t> frame(whole.begin() + static_cast<long>(body), whole.end());
    EXPECT_EQ(hub->dealTheData(frame), "0\x01" "0\x01" "成功");
    EXPECT_EQ(hub->inputSave->sessionID, 9001u);
    // A frame cut inside its head has no text and no session.
    EXPECT_EQ(hub->dealTheData({0, 1, 0, 0, 0, 5}), "");
    // The 9001 taken from the frame before is replaced by 0, not kept.
    EXPECT_EQ(hub->inputSave->sessionID, 0u);
}

TEST_F(EGetDataTradeTest, ConnectFailuresAreShownTitledWithTheBroker) {
    hub->setNetStat(0);
    EXPECT_EQ(comm->connect(true, false), -1);
    hub->setNetStat(1);
    hub->clientinfos->localjysites->tradesites->clear();
    EXPECT_EQ(comm->connect(true, false), -1);
    // The first argument decides whether a failure is shown. This call fails like the one before
    // it but adds no alert, so three failures leave two alerts.
    EXPECT_EQ(comm->connect(false, false), -1);  // no alert asked for
    ASSERT_EQ(alerts.size(), 2u);
    EXPECT_EQ(alerts[0], (std::pair<std::string, std::string>{"Vesk证券", "网络已断开,请检查网络环境!"}));
    EXPECT_EQ(alerts[1].second, "没有可用的交易中心,请检查交易中心设置!");
}

TEST_F(EGetDataTradeTest, RefusedRequestIsAnsweredAtOnce) {
    Connect();
    hub->tradeLoginFlag = true;
    comm->tradeLoginFlag = true;
    hub->inputSave->gddm = "A1&F134=x";  // a value that would add a field
    hub->tradeSenders().sendTradeQueryData(95, window, 1);
    // Checked without running the loop: the refusal reaches the view inside the send call itself.
    ASSERT_EQ(view->got.size(), 1u);
    EXPECT_EQ(view->got[0].kind, 95);
    EXPECT_EQ(view->got[0].num, "-104");
    EXPECT_TRUE(server->Requests().empty());
}

TEST_F(EGetDataTradeTest, TheLinkOutlivesNoHub) {
    // The link holds the hub weakly: with the hub gone it has no network and refuses.
    hub.reset();
    // A missing hub gives the same "-102" as a missing network. The view still records the answer,
    // because its own weak pointer is tested before use.
    comm->AsyncSendData({}, window, 2);
    ASSERT_EQ(view->got.size(), 1u);
    EXPECT_EQ(view->got[0].num, "-102");
}

}  // namespace
