// The trade connection against the fake trade server: refusals, queue order, heartbeat, time-out,
// lost session and relogin, split and surplus answers, logout.
#include "Classes/Net/TradeLink/RIvoduComm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

#include "Classes/Net/TradeLink/ParseRecv.h"
#include "Classes/Net/TradeLink/TradeCipher.h"
#include "Classes/Net/TradeLink/TradeFrame.h"
#include "platform/foundation/Date.h"
#include "platform/testkit/PlatformFixture.h"
#include "tests/peers/trade/FakeTradeServer.h"

namespace {

// Tests the trade connection without the real hub: a stub answers its questions, recorders stand
// for views, a counter stands for the reconnection object, and a fake server plays the site. A
// request passes the refusal checks in AsyncSendData, waits in the send queue, is written when the
// one before it is done, and its answer goes to the view of its window. When the link is lost the
// connection only asks for a reconnection; the tests then connect, call relogin2, lower
// breloginflag and call sendnextreq in that order. Client and server must hold the same cipher
// key, so both take this constant.
const char* kSessionKey = "agreed-session-key";

// The parts of an answer that the tests compare, copied at delivery. cell is row 0 of field 120
// and is empty when the answer has no such field; neverSent tells a request that was still queued
// from one already written.
struct CommGot {
    int32_t kind;
    std::string sign, num, text;
    bool tip;
    std::string cell;
    bool neverSent;
};

struct CommRecorder : TradeReceiver {
    std::vector<CommGot> got;
    // Runs inside the delivery, after the answer is recorded, so a test can act at the point where
    // a real view would.
    std::function<void(int32_t)> after;
    bool OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& p) override {
        got.push_back(
            {kind, p->psErrorSign, p->psErrorNum, p->psErrorData, p->btipflag, p->getFieldData(0, 120), p->bneversent});
        if (after) after(kind);
        return true;
    }
};

// Every question the link asks is answered from a plain member, so a test changes the network or
// the page window by assignment, even in the middle of a run.
struct Hub : RIvoduCommHub {
    uint16_t port = 0;
    bool network = true;
    bool locking = false;
    // -1 matches no window, so requests are not treated as a page's until a test sets this.
    int32_t pageWindow = -1, pageStart = 0;
    std::vector<uint64_t> sessions;
    // Has to be set before relogin2 runs, because calling an empty std::function throws. SetUp
    // installs one that frames the text "relogin".
    std::function<std::vector<uint8_t>(int32_t)> relogin;
    std::optional<std::pair<std::string, uint16_t>> GetJyLoginSite(bool) override {
        return std::make_pair(std::string("127.0.0.1"), port);
    }
    bool IsNetWorkOk() override { return network; }
    bool IsJyLocking() override { return locking; }
    int32_t GetSafariWindIndex() override { return pageWindow; }
    int32_t GetSafariStartIndex() override { return pageStart; }
    std::vector<uint8_t> genReloginData(int32_t window) override { return relogin(window); }
    // Collects the ids that heartbeat answers bring, so a test can see that one came even though
    // no view is told.
    void SetCHBSessionID(uint64_t s) override { sessions.push_back(s); }
};

struct CommReconnector : ReconnectDelegate {
    int asked = 0, stopped = 0;
    bool accept = true;
    // Agrees but connects nothing; the test decides when the link comes back.
    bool AsyncReconnect() override {
        ++asked;
        return accept;
    }
    void stopreconnect() override { ++stopped; }
};

// A scripted answer.
struct Ans : peers::TradeAnswer {
    explicit Ans(std::string t = {}) { text = std::move(t); }
    // Real milliseconds on the server's side, unlike loop.advance, which moves the test's own
    // clock by seconds. The setters return the object so that a script fits on one line.
    Ans& delay(int ms) { delayMs = ms; return *this; }
    Ans& withFault(Fault f, std::string extra = {}) { fault = f; surplus = std::move(extra); return *this; }
    Ans& compressed() { compress = true; return *this; }
    Ans& sessionId(uint64_t s) { session = s; return *this; }
};

// Builds a request the way the link expects it: the head with session, kind and window, then the
// sealed text. The body is sealed with the key in force at the call, so the key must be set before
// a frame is made.
std::vector<uint8_t> Frame(int16_t kind, int16_t window, const std::string& text, uint64_t session = 0) {
    std::vector<uint8_t> f;
    trade_frame::setExtendHead(f, session, trade_frame::makedword(kind, window));
    std::vector<uint8_t> body = trade_frame::sealBody(text);
    f.insert(f.end(), body.begin(), body.end());
    return f;
}

class RIvoduCommTest : public ns::test::PlatformFixture {
protected:
    void SetUp() override {
        PlatformFixture::SetUp();
        // Comes before anything is sealed; a frame made under another key could not be read by the
        // server.
        Des3SetKeyText(kSessionKey);
        ASSERT_TRUE(server.Start());
        hub->port = server.Port();
        hub->relogin = [](int32_t window) { return Frame(RIvoduComm::kLogin, static_cast<int16_t>(window), "relogin"); };
        comm = RIvoduComm::make(hub);
        comm->setReconnectDelegate(recon);
        view = std::make_shared<CommRecorder>();
        window = static_cast<int16_t>(comm->areceiver().SetWinobjs(view));
    }
    void TearDown() override {
        // The link goes before the server stops, so the stop cannot reach it as a lost connection.
        comm.reset();
        server.Stop();
        PlatformFixture::TearDown();
    }
    void Connect() {
        // 1 only says that the attempt has started. The link is usable once m_bconokflag is up,
        // which takes turns of the loop.
        ASSERT_EQ(comm->connect(false, false), 1);
        ASSERT_TRUE(loop.waitFor([&] { return comm->m_bconokflag; }));
    }
    void LoggedIn() {
        Connect();
        // Sets the flag without a login request, so the server's list starts empty and no queued
        // answer is used up.
        comm->tradeLoginFlag = true;
    }
    bool WaitGot(size_t n) { return loop.waitFor([&] { return view->got.size() >= n; }); }

    peers::FakeTradeServer server{kSessionKey};
    std::shared_ptr<Hub> hub = std::make_shared<Hub>();
    std::shared_ptr<CommReconnector> recon = std::make_shared<CommReconnector>();
    std::shared_ptr<RIvoduComm> comm;
    std::shared_ptr<CommRecorder> view;
    int16_t window = 0;
};

TEST_F(RIvoduCommTest, RequestGoesOutAsHttpAndTheAnswerReachesTheView) {
    Connect();
    // "sKHH" is the name under which field 120 travels here, which is why the recorder's cell
    // holds "880001".
    server.Queue(Ans(peers::TradeTable("登录成功", {{"sKHH", "客户号"}}, {{"880001"}})).compressed().sessionId(4242));
    comm->AsyncSendData(Frame(RIvoduComm::kLogin, window, "F120=880001&F134=pw&"), window, RIvoduComm::kLogin);
    ASSERT_TRUE(WaitGot(1));
    EXPECT_EQ(view->got[0].kind, 1);
    EXPECT_EQ(view->got[0].num, "0");
    EXPECT_EQ(view->got[0].text, "登录成功");
    EXPECT_EQ(view->got[0].cell, "880001");
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].text, "F120=880001&F134=pw&");
    EXPECT_EQ(requests[0].window, window);
    // The head is compared byte for byte, spelling and spacing included. The length of 44 covers
    // the whole frame, head and sealed body, not just the 20 characters of text.
    const std::string head = "POST /trade.dll HTTP/1.1\r\nHost:test\r\nReferer:500\r\nAccpet: */*\r\nAccpet-Language: zh-cn\r\n"
                             "Accpet-Encoding: zip\r\nUser-Agent: NT 5.1\r\nConnection:Keep-Alive\r\nContent-Length:44\r\n\r\n";
    EXPECT_EQ(requests[0].rawHead, head);
    EXPECT_FALSE(comm->brecvingflag);
    // An answered request leaves the queue; until then it keeps the first place.
    EXPECT_EQ(comm->queuedCount(), 0u);

    // The key-exchange kinds use the session paths.
    for (auto [kind, line] : {std::pair{RIvoduComm::kKeyTouch, "POST /Session.dll?CMD=ssltouch HTTP/1.1"},
                              {RIvoduComm::kKeyShake, "POST /Session.dll?CMD=sslshake HTTP/1.1"}}) {
        // Built without a connection. Only the request line is compared, since that is where the
        // key-exchange kinds differ from the trade path.
        std::vector<uint8_t> m = RIvoduComm::httpMessage(kind, {});
        EXPECT_EQ(std::string(m.begin(), m.begin() + static_cast<long>(std::strlen(line))), line);
    }
}

TEST_F(RIvoduCommTest, RefusalsComeBackAsAnswers) {
    struct Case {
        std::function<void()> arrange;
        int16_t kind;
        const char *num, *text;
        bool tip;
    };
    // The steps build on each other: the network goes off; it comes back but the user has logged
    // out; the logout is undone, which leaves a link that never logged in. The order of the cases
    // therefore matters.
    const Case cases[] = {
        {[&] { hub->network = false; }, 2, "-102", "网络已断开,请检查网络环境!", true},
        {[&] { hub->network = true; comm->m_blogout = true; }, 2, "-102", "已经退出了交易系统", false},
        {[&] { comm->m_blogout = false; }, 2, "-103", "您还没有登录交易系统,请登录后再操作!", true},
    };
    for (const Case& c : cases) {
        c.arrange();
        view->got.clear();
        comm->AsyncSendData(Frame(c.kind, window, "x"), window, c.kind);
        comm->AsyncSendData(Frame(0, 0, "hb"), window, 0);  // the heartbeat is never answered locally
        ASSERT_EQ(view->got.size(), 1u) << c.num;
        EXPECT_EQ(view->got[0].sign, "R");
        EXPECT_EQ(view->got[0].num, c.num);
        EXPECT_EQ(view->got[0].text, c.text);
        EXPECT_EQ(view->got[0].tip, c.tip);
    }
    // A reconnection under way: only the key exchange passes.
    comm->tradeLoginFlag = true;
    comm->breloginflag = true;
    view->got.clear();
    comm->AsyncSendData(Frame(2, window, "x"), window, 2);
    ASSERT_EQ(view->got.size(), 1u);
    EXPECT_EQ(view->got[0].num, "-101");
    // rfind with position 0 tests for a beginning; what follows the fixed text is a status code
    // that depends on the state of the link.
    EXPECT_EQ(view->got[0].text.rfind("正在断线重连,请稍候重试!状态码: ", 0), 0u) << view->got[0].text;
    EXPECT_TRUE(view->got[0].tip);
    // With a request in flight the text carries the status code and the seconds left.
    const double t = ns::Date::now().timeIntervalSince1970();
    comm->brecvingflag = true;
    // The request is 3 seconds old, so the text must name 22 seconds left out of a limit of 25.
    comm->m_sendtime = t - 3;
    comm->m_nlastrecvtime = t - 5;
    view->got.clear();
    comm->AsyncSendData(Frame(2, window, "x"), window, 2);
    ASSERT_EQ(view->got.size(), 1u);
    EXPECT_EQ(view->got[0].text, "正在等待交易服务器登录应答,请稍候重试!\r\r状态码: 0_1110_2_05\r22秒后登录超时");
    // Every refusal was made locally: nothing was written to the server.
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(RIvoduCommTest, NewestWaitingRequestGoesNextAndHeartbeatsAreDroppedWhileBusy) {
    LoggedIn();
    // The delay keeps "first" in flight while the lines below fill the queue behind it.
    server.Queue(Ans(peers::TradeTable("a", {}, {})).delay(150));
    comm->AsyncSendData(Frame(2, window, "first"), window, 2);
    comm->AsyncSendData(Frame(3, window, "second"), window, 3);
    comm->AsyncSendData(Frame(4, window, "third"), window, 4);
    comm->AsyncSendData(Frame(0, 0, "heartbeat"), 0, 0);
    comm->AsyncSendData(Frame(RIvoduComm::kKeyTouch, window, "touch"), window, RIvoduComm::kKeyTouch);
    // One in flight and two waiting. The heartbeat and the key-exchange request are dropped while
    // the link is busy and do not join the queue.
    EXPECT_EQ(comm->queuedCount(), 3u);
    ASSERT_TRUE(WaitGot(3));
    auto r = server.Requests();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].text, "first");
    // A new request is placed right behind the one in flight, so "third" overtakes "second".
    EXPECT_EQ(r[1].text, "third");
    EXPECT_EQ(r[2].text, "second");
    EXPECT_EQ(view->got[1].kind, 4);
}

TEST_F(RIvoduCommTest, KindsFrom1000PruneWaitingOnesOfTheirRange) {
    LoggedIn();
    server.Queue(Ans(peers::TradeTable("a", {}, {})).delay(150));
    comm->AsyncSendData(Frame(2, window, "inflight"), window, 2);
    comm->AsyncSendData(Frame(50, window, "k50"), window, 50);
    comm->AsyncSendData(Frame(1100, window, "k1100"), window, 1100);
    // Puts itself at the front of the waiting ones and removes 1100. Kind 50 is below 1000 and
    // stays, which leaves 2, 1200, 50.
    comm->AsyncSendData(Frame(1200, window, "k1200"), window, 1200);
    ASSERT_EQ(comm->queuedCount(), 3u);
    EXPECT_EQ(comm->sendqueue()[1].nreqIndex, 1200);
    EXPECT_EQ(comm->sendqueue()[2].nreqIndex, 50);
    // Three answers for four requests: the removed 1100 gets none.
    ASSERT_TRUE(WaitGot(3));
}

// A page's request prunes only what its own window left waiting: a funds query or a list page of
// another view that waits behind the request in flight keeps its turn and gets its answer, where
// dropping it would leave that view waiting for an answer that never comes.
TEST_F(RIvoduCommTest, APageRequestPrunesOnlyItsOwnWindowsWaitingRequests) {
    LoggedIn();
    auto page = std::make_shared<CommRecorder>();
    const auto pageWindow = static_cast<int16_t>(comm->areceiver().SetWinobjs(page));
    hub->pageWindow = pageWindow;
    // Tells the link that the page's kinds start at 2005, the kind of the query sent last below.
    hub->pageStart = 2005;
    server.Queue(Ans(peers::TradeTable("a", {}, {})).delay(150));
    comm->AsyncSendData(Frame(2, window, "inflight"), window, 2);
    comm->AsyncSendData(Frame(10, window, "funds"), window, 10);
    comm->AsyncSendData(Frame(1006, window, "list page"), window, 1006);
    comm->AsyncSendData(Frame(2003, pageWindow, "earlier page"), pageWindow, 2003);
    comm->AsyncSendData(Frame(2005, pageWindow, "page query"), pageWindow, 2005);
    std::vector<int32_t> waiting;
    // Starts at 1 because slot 0 holds the request in flight.
    for (size_t i = 1; i < comm->queuedCount(); ++i) waiting.push_back(comm->sendqueue()[i].nreqIndex);
    // 2005 has removed the 2003 of its own window and stands in front; 1006 and 10 belong to the
    // other view and keep their order behind it.
    EXPECT_EQ(waiting, (std::vector<int32_t>{2005, 1006, 10}));

    // Waits for both views, since answers are delivered by window: three for the first view and
    // one for the page.
    ASSERT_TRUE(loop.waitFor([&] { return view->got.size() == 3 && page->got.size() == 1; }));
    std::vector<int32_t> answered;
    for (const auto& g : view->got) answered.push_back(g.kind);
    EXPECT_EQ(answered, (std::vector<int32_t>{2, 1006, 10}));
    EXPECT_EQ(page->got[0].kind, 2005);
    EXPECT_EQ(page->got[0].num, "0");
    // Four of the five requests reached the server; the removed 2003 was never written.
    EXPECT_EQ(server.Requests().size(), 4u);
}

TEST_F(RIvoduCommTest, HeartbeatAnswerSetsTheSessionIdAndReachesNoView) {
    LoggedIn();
    server.SetHandler([](const peers::TradeRequest&) {
        peers::TradeAnswer a;
        a.text = peers::TradeTable("", {}, {});
        a.session = 777;
        return a;
    });
    // Window 0 belongs to no view here. The kind makes the link pass the session id to the hub in
    // place of a delivery.
    comm->AsyncSendData(Frame(0, 0, "F1=heartbeat&"), 0, RIvoduComm::kHeartbeat);
    ASSERT_TRUE(loop.waitFor([&] { return !hub->sessions.empty(); }));
    EXPECT_EQ(hub->sessions[0], 777u);
    EXPECT_TRUE(view->got.empty());
    EXPECT_EQ(server.Requests()[0].kind, 0);
    // A heartbeat occupies the link like any request, so its answer has to free it again.
    EXPECT_FALSE(comm->brecvingflag);
}

TEST_F(RIvoduCommTest, UnansweredRequestTimesOutAfterTheJobTimeOut) {
    LoggedIn();
    comm->njobtimeout = 25;
    server.Queue(Ans().withFault(peers::TradeAnswer::Fault::Drop));
    comm->AsyncSendData(Frame(7, window, "order"), window, 7);
    // The clock is moved only after the request has arrived; otherwise the time-out could strike
    // before it was written.
    ASSERT_TRUE(loop.waitFor([&] { return !server.Requests().empty(); }));
    // Exactly the limit is not yet a time-out: at 25 seconds the view has heard nothing, and 2
    // seconds later it has.
    loop.advance(25);
    EXPECT_TRUE(view->got.empty());
    loop.advance(2);
    ASSERT_EQ(view->got.size(), 1u);
    EXPECT_EQ(view->got[0].sign, "T");
    EXPECT_EQ(view->got[0].num, "-100");
    EXPECT_EQ(view->got[0].text, "接收应答超时或网络已断开");
    EXPECT_TRUE(view->got[0].tip);
    EXPECT_EQ(comm->ntimeoutnum, 1);
    // A timed-out request is removed and not sent again, since an order may already have been
    // carried out.
    EXPECT_EQ(comm->queuedCount(), 0u);
}

TEST_F(RIvoduCommTest, LateAnswerToATimedOutRequestIsDropped) {
    // D11: the view was told of the time-out; the late answer must not reach it again, nor be
    // taken for the answer of the request now in flight.
    LoggedIn();
    server.Queue(Ans(peers::TradeTable("late", {}, {})).delay(150));
    server.Queue(Ans(peers::TradeTable("second", {}, {})));
    comm->AsyncSendData(Frame(7, window, "first"), window, 7);
    ASSERT_TRUE(loop.waitFor([&] { return !server.Requests().empty(); }));
    // The clock jumps past the limit while the real 150 ms of the answer are still running, so the
    // request is given up before its answer comes.
    loop.advance(27);
    ASSERT_EQ(view->got.size(), 1u);
    EXPECT_EQ(view->got[0].num, "-100");
    // Goes out while the answer to the first request may still be on its way. Were that one
    // matched to this request, the view would get kind 8 with the text "late".
    comm->AsyncSendData(Frame(8, window, "second"), window, 8);
    ASSERT_TRUE(WaitGot(2));
    EXPECT_EQ(view->got[1].kind, 8);
    EXPECT_EQ(view->got[1].text, "second");
    // Gives a delayed or doubled delivery the chance to show before the count is checked again.
    loop.runUntilIdle();
    EXPECT_EQ(view->got.size(), 2u);
    EXPECT_EQ(comm->queuedCount(), 0u);
}

TEST_F(RIvoduCommTest, StaleLinkStartsAReconnectionButLetsTheKeyExchangeThrough) {
    LoggedIn();
    // After 90 seconds without data the link no longer counts as alive, although the connection
    // was never closed.
    loop.advance(90);
    comm->AsyncSendData(Frame(2, window, "query"), window, 2);
    ASSERT_EQ(view->got.size(), 1u);
    EXPECT_EQ(view->got[0].num, "-101");
    // The same number as a refusal during a reconnection, but without the tip, because this
    // request is the one that sets the reconnection off.
    EXPECT_FALSE(view->got[0].tip);
    loop.runUntilIdle();
    EXPECT_EQ(recon->asked, 1);
    EXPECT_TRUE(comm->breloginflag);
    // The flag is up and would refuse other kinds; the key exchange has to pass, as the new
    // connection depends on it.
    comm->AsyncSendData(Frame(RIvoduComm::kKeyTouch, window, "touch"), window, RIvoduComm::kKeyTouch);
    // The fake site answers the exchange itself and lists it apart from the other requests.
    ASSERT_TRUE(loop.waitFor([&] { return !server.KeyRequests().empty(); }));
    EXPECT_EQ(server.KeyRequests()[0].requestLine, "POST /Session.dll?CMD=ssltouch HTTP/1.1");
}

// A dropped link reconnects, unless an earlier reconnection gave up: then the next request does.
TEST_F(RIvoduCommTest, ADroppedLinkReconnectsUnlessTheLastReconnectionGaveUp) {
    // Both rounds use the same link, so each has to leave it in a state from which LoggedIn can
    // connect again.
    for (const bool gaveUp : {false, true}) {
        SCOPED_TRACE(gaveUp);
        recon->asked = 0;
        LoggedIn();
        comm->bneedreloginflag = gaveUp;
        // The site may not have taken the connection in yet: drop until the link sees its end.
        ASSERT_TRUE(loop.waitFor([&] {
            server.DropConnections();
            return !comm->m_bconokflag;
        }));
        loop.runUntilIdle();
        // With the flag up the drop alone asks for nothing, so a reconnection that has failed does
        // not start over by itself.
        EXPECT_EQ(recon->asked, gaveUp ? 0 : 1);
        if (!gaveUp) {
            comm->relogin3();  // the reconnection ends
            continue;
        }
        // The next request finds the link down and is what asks for the reconnection.
        comm->AsyncSendData(Frame(2, window, "query"), window, 2);
        loop.runUntilIdle();
        EXPECT_EQ(recon->asked, 1);
    }
}

// The site holds an order's answer and the connection is cut: the order written may stand at the
// broker and its view is told; a cancel still queued never left and is told so; a query waiting
// behind them stays silent, as the heartbeat does.
TEST_F(RIvoduCommTest, ACutWhileAnOrderWaitsTellsTheRequestsThatChangeTheAccount) {
    LoggedIn();
    server.Queue(Ans().withFault(peers::TradeAnswer::Fault::Drop));
    comm->AsyncSendData(Frame(9, window, "order"), window, 9);
    // Once the server has the order it counts as written; the cut below must not come earlier, or
    // neverSent would be true for it.
    ASSERT_TRUE(loop.waitFor([&] { return !server.Requests().empty(); }));
    comm->AsyncSendData(Frame(8, window, "cancel"), window, 8);
    comm->AsyncSendData(Frame(7, window, "orders today"), window, 7);
    ASSERT_EQ(comm->queuedCount(), 3u);
    ASSERT_TRUE(loop.waitFor([&] {
        server.DropConnections();
        return !comm->m_bconokflag;
    }));
    loop.runUntilIdle();
    EXPECT_EQ(recon->asked, 1);
    EXPECT_EQ(comm->queuedCount(), 0u);
    struct Told {
        int32_t kind;
        bool tip, neverSent;
        // Lets whole lists be compared, so the order of the reports is checked along with their
        // contents.
        bool operator==(const Told&) const = default;
    };
    std::vector<Told> told;
    for (const CommGot& g : view->got) {
        EXPECT_EQ(g.sign, "T");
        EXPECT_EQ(g.num, "-100");
        EXPECT_EQ(g.text, "接收应答超时或网络已断开");
        told.push_back({g.kind, g.tip, g.neverSent});
    }
    // The queue was 9, 7, 8, as the newest waiting request stands right behind the one in flight,
    // and it is emptied from the back. All three are answered, but the query's tip is off, so only
    // the cancel and the order raise a notice.
    EXPECT_EQ(told, (std::vector<Told>{{8, true, true}, {7, false, true}, {9, true, false}}));
    // Nothing was sent again: the order reached the server once and the other two not at all.
    EXPECT_EQ(server.Requests().size(), 1u);
}

// A password change is told as an order is: the one written may have been made at the broker
// (its form says the new password may be in force), one still queued never left.
TEST_F(RIvoduCommTest, ACutWhileAPasswordChangeWaitsTellsItsForm) {
    LoggedIn();
    server.Queue(Ans().withFault(peers::TradeAnswer::Fault::Drop));
    comm->AsyncSendData(Frame(13, window, "trade password"), window, 13);
    ASSERT_TRUE(loop.waitFor([&] { return !server.Requests().empty(); }));
    comm->AsyncSendData(Frame(135, window, "login password"), window, 135);
    ASSERT_TRUE(loop.waitFor([&] {
        server.DropConnections();
        return !comm->m_bconokflag;
    }));
    loop.runUntilIdle();
    struct Told {
        int32_t kind;
        bool tip, neverSent;
        bool operator==(const Told&) const = default;
    };
    std::vector<Told> told;
    for (const CommGot& g : view->got) told.push_back({g.kind, g.tip, g.neverSent});
    // Kind 135 was still waiting and is reported first as never sent; kind 13 was written, so its
    // outcome is open.
    EXPECT_EQ(told, (std::vector<Told>{{135, true, true}, {13, true, false}}));
    EXPECT_EQ(server.Requests().size(), 1u);
}

TEST_F(RIvoduCommTest, SessionInvalidMarksTheOrderUnwrittenAndResendsItAfterRelogin) {
    LoggedIn();
    auto reconView = std::make_shared<CommRecorder>();
    comm->loginwindindex = comm->areceiver().SetWinobjs(reconView);
    // The reconnection object: once the relogin answer is in, the link goes on.
    reconView->after = [&](int32_t kind) {
        // This view serves the relogin, so only a login answer may set the queue going.
        if (kind != 1) return;
        // The flag goes down before the queue moves on, because requests are held off while it is
        // up.
        comm->breloginflag = false;
        comm->sendnextreq();
    };
    // Three answers in the order they will be needed: to the order, to the relogin, and to the
    // order sent again.
    server.Queue(Ans("-1\x01" "423\x01" "SESSION无效,请重新登录"));
    server.Queue(Ans(peers::TradeTable("relogin ok", {}, {})));
    server.Queue(Ans(peers::TradeTable("order ok", {}, {})));
    comm->AsyncSendData(Frame(6, window, "order"), window, 6);
    ASSERT_TRUE(WaitGot(1));
    EXPECT_EQ(view->got[0].sign, "F");
    EXPECT_EQ(view->got[0].num, "423");
    // The link puts its own short text in place of the server's longer one, so views see one fixed
    // wording for a lost session.
    EXPECT_EQ(view->got[0].text, "SESSION无效");
    EXPECT_FALSE(view->got[0].tip);
    ASSERT_EQ(comm->queuedCount(), 1u);
    // The order stays at the head of the queue, marked as not written, and so can go out again.
    // The server had turned it away for its session.
    EXPECT_FALSE(comm->sendqueue()[0].bsended);
    loop.runUntilIdle();
    EXPECT_EQ(recon->asked, 1);
    // The reconnection object connects again and asks for the relogin.
    Connect();
    comm->relogin2();
    ASSERT_TRUE(WaitGot(2));
    ASSERT_EQ(reconView->got.size(), 1u);
    EXPECT_EQ(reconView->got[0].text, "relogin ok");
    EXPECT_EQ(view->got[1].text, "order ok");
    auto r = server.Requests();
    ASSERT_EQ(r.size(), 3u);
    // The relogin passes in front of the waiting order, which would otherwise be refused for its
    // session again.
    EXPECT_EQ(r[1].text, "relogin");
    EXPECT_EQ(r[2].text, "order");
}

// D21: "423" with a text that does not sort before "SESSION无效" (UTF-16 units) means the session is
// gone; a text that sorts before it is an ordinary answer.
struct Code423Case {
    const char* text;
    bool gone;
};
class RIvoduComm423Test : public RIvoduCommTest, public ::testing::WithParamInterface<Code423Case> {};

TEST_P(RIvoduComm423Test, SessionIsGoneUnlessTheTextSortsBefore) {
    // Only the comparison counts, not what the text says. "AAA" sorts before because A comes
    // before S, "SESSION" because it is a shorter beginning of the mark, and the empty text before
    // everything. Chinese characters have higher code units than "S", so "资金不足" also counts as a
    // lost session.
    const Code423Case c = GetParam();
    LoggedIn();
    server.Queue(Ans(std::string("-1\x01" "423\x01") + c.text));
    comm->AsyncSendData(Frame(6, window, "order"), window, 6);
    ASSERT_TRUE(WaitGot(1));
    // An ordinary answer keeps the server's sign and text; a lost session gets the link's own "F".
    EXPECT_EQ(view->got[0].sign, c.gone ? "F" : "-1");
    EXPECT_EQ(view->got[0].text, c.gone ? "SESSION无效" : c.text);
    loop.runUntilIdle();
    EXPECT_EQ(recon->asked, c.gone ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Texts, RIvoduComm423Test,
                         ::testing::Values(Code423Case{"SESSION无效", true}, Code423Case{"SESSION无效x", true},
                                           Code423Case{"会话无效", true}, Code423Case{"资金不足", true},
                                           Code423Case{"AAA", false}, Code423Case{"SESSION", false},
                                           Code423Case{"", false}));

TEST_F(RIvoduCommTest, SplitAnswerIsProcessedOnceAndSurplusIsKept) {
    LoggedIn();
    // The answer arrives in pieces, so the link has to collect until it is whole; handling each
    // piece would give the view several answers or a broken one.
    server.Queue(Ans(peers::TradeTable("split", {}, {})).withFault(peers::TradeAnswer::Fault::Split));
    comm->AsyncSendData(Frame(2, window, "a"), window, 2);
    ASSERT_TRUE(WaitGot(1));
    EXPECT_EQ(view->got[0].text, "split");
    // Surplus: the start of an answer that no request asked for arrives behind the first one.
    server.Queue(Ans(peers::TradeTable("one", {}, {}))
                     .withFault(peers::TradeAnswer::Fault::Surplus, "HTTP/1.1 200 OK\r\nContent-Length:999\r\n\r\nxyz"));
    // The extra bytes announce 999 but bring 3, so they stay an unfinished answer and must neither
    // spoil "one" nor reach the view.
    comm->AsyncSendData(Frame(3, window, "b"), window, 3);
    ASSERT_TRUE(WaitGot(2));
    EXPECT_EQ(view->got[1].text, "one");
    loop.runUntilIdle();
    EXPECT_EQ(view->got.size(), 2u);
}

TEST_F(RIvoduCommTest, LateDataAfterLogoutIsIgnored) {
    LoggedIn();
    server.Queue(Ans(peers::TradeTable("late", {}, {})).delay(100));
    comm->AsyncSendData(Frame(2, window, "a"), window, 2);
    // The request must be at the server before the logout, or no late answer would be under way.
    ASSERT_TRUE(loop.waitFor([&] { return !server.Requests().empty(); }));
    comm->logout();
    EXPECT_EQ(comm->queuedCount(), 0u);
    // Waits in real time, since the server's 100 ms delay is real too; 300 ms let the answer
    // arrive while the loop is running and could still deliver it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    ASSERT_TRUE(loop.waitFor([&] { return std::chrono::steady_clock::now() > until; }));
    EXPECT_TRUE(view->got.empty());
}

}  // namespace
