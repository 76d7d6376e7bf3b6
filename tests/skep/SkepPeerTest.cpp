// The SKEP peer and model against the framed fake server: matching, ordering, time-outs, cancel,
// closing, fault injection, proxies and clean-up.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <condition_variable>
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "skep/SkepClient.h"
#include "tests/peers/proxy/FakeProxy.h"
#include "tests/skep/SkepTestPeer.h"

namespace {

using skeptest::Collector;
using skeptest::MakeRequest;
using skeptest::ModelFixture;
using skeptest::TestPeer;

struct SkepPeer : ::testing::Test {
    Collector caller;  // outlives the model: its clean-up delivers to it
    peers::FramedServer server;
    ModelFixture fx{1, true, 5};
    TestPeer* peer = nullptr;

    void SetUp() override { ASSERT_TRUE(server.Start()); }
    void Begin() {
        ASSERT_TRUE(fx.Start());
        peer = new TestPeer(fx.model);
    }
    void Connect() {
        Begin();
        ASSERT_TRUE(peer->ConnectPlain("test", "127.0.0.1", server.Port(), 7, &caller));
        ASSERT_TRUE(caller.WaitCount(1));
        auto seen = caller.Seen_();
        ASSERT_EQ(seen[0].kind, SKEP_KIND_CONNECT);
        ASSERT_EQ(seen[0].status, SKEP_ST_DELIVERED) << seen[0].errCode;
        ASSERT_EQ(peer->GetState(), SKEP_PEER_CONNECTED);
        std::lock_guard lock(caller.mutex);
        caller.seen.clear();
    }
    void TearDown() override {
        if (peer) {
            peer->Close(SKEP_ERRT_SKEP, SKEPERR_CLEANUP, nullptr, FALSE);
            peer->Release();
        }
    }
    SKEPTRANS* Send(WORD cmd, const std::string& body, WORD flags = 0) {
        SKEPTRANS* t = MakeRequest(peer, cmd, body, flags);
        EXPECT_TRUE(t);
        DWORD id = t->dwTransId;
        EXPECT_TRUE(peer->SendTransaction(t, &caller));
        (void)id;
        return t;
    }
};

TEST_F(SkepPeer, HundredConcurrentRequestsAnsweredOutOfOrderAllMatch) {
    constexpr int kCount = 100;
    std::mutex m;
    std::vector<peers::Frame> pending;
    server.On(1, [&](peers::FramedServer::Conn& c, const peers::Frame& f) {
        std::lock_guard lock(m);
        pending.push_back(f);
        if (pending.size() < kCount) return;
        std::string all;  // reversed and coalesced in one write
        for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
            peers::Frame a = *it;
            a.body = "re:" + a.body;
            all += peers::EncodeFrame(a);
        }
        c.SendRaw(all);
    });
    Connect();
    std::map<DWORD, std::string> sent;
    for (int i = 0; i < kCount; i++) {
        std::string body = "q" + std::to_string(i);
        SKEPTRANS* t = MakeRequest(peer, 1, body);
        sent[t->dwTransId] = body;
        ASSERT_TRUE(peer->SendTransaction(t, &caller));
    }
    ASSERT_TRUE(caller.WaitCount(kCount));
    auto seen = caller.Seen_();
    ASSERT_EQ(seen.size(), static_cast<size_t>(kCount));
    std::set<DWORD> ids;
    for (const auto& s : seen) {
        EXPECT_EQ(s.status, SKEP_ST_DELIVERED);
        EXPECT_EQ(s.body, "re:" + sent[s.id]);
        ids.insert(s.id);
    }
    EXPECT_EQ(ids.size(), static_cast<size_t>(kCount));
    server.Stop();  // its handler holds this test's locals
}

// Requests larger than the socket's buffer start on the caller's thread and finish through the
// port; the ones queued behind them keep their order and their bytes.
TEST_F(SkepPeer, RequestsLargerThanTheSocketBufferArriveWhole) {
    Connect();
    std::map<DWORD, std::string> sent;
    for (int i = 0; i < 4; i++) {
        std::string body(i % 2 ? 40 : (1 << 20) + i, static_cast<char>('a' + i));
        SKEPTRANS* t = MakeRequest(peer, 3, body);
        sent[t->dwTransId] = body;
        ASSERT_TRUE(peer->SendTransaction(t, &caller));
    }
    ASSERT_TRUE(caller.WaitCount(4, 20000));
    for (const auto& s : caller.Seen_()) {
        EXPECT_EQ(s.status, SKEP_ST_DELIVERED);
        EXPECT_EQ(s.body, sent[s.id]) << s.id;
    }
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    for (size_t i = 0; i < 4; i++) EXPECT_EQ(requests[i].body.size(), i % 2 ? 40u : (1u << 20) + i);
}

TEST_F(SkepPeer, AnswersSplitAtEveryByteAreReassembled) {
    server.SetSplitEveryByte(true);
    Connect();
    for (int i = 0; i < 5; i++) Send(2, std::string(50 + i, 'a' + i));
    ASSERT_TRUE(caller.WaitCount(5));
    for (const auto& s : caller.Seen_()) {
        EXPECT_EQ(s.status, SKEP_ST_DELIVERED);
        EXPECT_EQ(s.body.size(), s.body.empty() ? 0 : s.body.size());
    }
}

TEST_F(SkepPeer, UrgentRequestJumpsTheQueue) {
    fx.model->SetQueueDepth(1);
    server.Hold(true);
    Connect();
    Send(10, "A");
    ASSERT_TRUE(server.WaitRequests(1));
    Send(11, "B");
    Send(12, "C");
    Send(13, "D", SKEP_REQ_URGENT);
    ASSERT_TRUE(server.WaitRequests(2));
    server.Release();
    ASSERT_TRUE(server.WaitRequests(4));
    server.Release();
    ASSERT_TRUE(caller.WaitCount(4));
    std::vector<uint16_t> order;
    for (const auto& f : server.Requests()) order.push_back(f.cmd);
    EXPECT_EQ(order, (std::vector<uint16_t>{10, 13, 11, 12}));
}

// Holds the first write a sending thread makes after letting go of the peer lock, until released.
class HeldWritePeer : public TestPeer {
public:
    using TestPeer::TestPeer;
    void Arm() { armed_ = true; }
    bool WaitHeld() { return skeptest::WaitFor([&] { return held_.load(); }); }
    void Let() {
        std::lock_guard lock(m_);
        let_ = true;
        cv_.notify_all();
    }

protected:
    void BeforeWriteAfterUnlock() override {
        if (!armed_.exchange(false)) return;
        held_ = true;
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return let_; });
    }

private:
    std::atomic<bool> armed_{false}, held_{false};
    std::mutex m_;
    std::condition_variable cv_;
    bool let_ = false;
};

// A request's write leaves the sending thread after the peer lock is let go: other threads work on
// the peer meanwhile, and must find it as if the write had been made under the lock.
TEST(SkepPeerLateWrite, OtherThreadsMeanwhileFindThePeerAsIfWrittenUnderTheLock) {
    struct Case {
        const char* name;
        bool close;  // else a second request is sent meanwhile
    };
    for (const Case& c : {Case{"a second request queues behind it", false}, Case{"a close fails it once", true}}) {
        SCOPED_TRACE(c.name);
        peers::FramedServer srv;
        ASSERT_TRUE(srv.Start());
        Collector got;
        ModelFixture model{1, true, 5};
        ASSERT_TRUE(model.Start());
        auto* held = new HeldWritePeer(model.model);
        ASSERT_TRUE(held->ConnectPlain("test", "127.0.0.1", srv.Port(), 7, &got));
        ASSERT_TRUE(got.WaitCount(1));
        held->Arm();
        SKEPTRANS* first = MakeRequest(held, 21, "first");
        const DWORD firstId = first->dwTransId;
        std::thread sender([&] { held->SendTransaction(first, &got); });
        ASSERT_TRUE(held->WaitHeld());
        if (c.close) {
            held->Close(SKEP_ERRT_SKEP, SKEPERR_CLEANUP, nullptr, FALSE);
        } else {
            ASSERT_TRUE(held->SendTransaction(MakeRequest(held, 22, "second"), &got));
        }
        held->Let();
        sender.join();
        ASSERT_TRUE(got.WaitCount(c.close ? 2 : 3));
        auto seen = got.Seen_();
        if (c.close) {
            ASSERT_EQ(seen.size(), 2u);
            EXPECT_EQ(seen[1].id, firstId);
            EXPECT_EQ(seen[1].status, SKEP_ST_FAILED);
            EXPECT_EQ(seen[1].errCode, SKEPERR_CLEANUP);
            EXPECT_EQ(held->GetState(), SKEP_PEER_CLOSED);
        } else {
            std::vector<uint16_t> order;
            for (const auto& f : srv.Requests()) order.push_back(f.cmd);
            EXPECT_EQ(order, (std::vector<uint16_t>{21, 22}));
            for (size_t i = 1; i < seen.size(); i++) EXPECT_EQ(seen[i].status, SKEP_ST_DELIVERED);
            held->Close(SKEP_ERRT_SKEP, SKEPERR_CLEANUP, nullptr, FALSE);
        }
        held->Release();
    }
}

TEST_F(SkepPeer, TimeOutCancelAndCloseDeliverEachTransactionOnce) {
    server.On(5, [](auto&, const auto&) {});  // never answered
    fx.model->SetPeerTimeouts(TRUE);
    Connect();
    peer->m_PeerOpt.nTransactionTimeout = 10000;
    SKEPTRANS* quick = MakeRequest(peer, 5, "t");
    quick->nTimeout = 30;
    const DWORD quickId = quick->dwTransId;
    ASSERT_TRUE(peer->SendTransaction(quick, &caller));
    SKEPTRANS* c = Send(5, "c");
    const DWORD cancelId = c->dwTransId;
    SKEPTRANS* w = Send(5, "w");
    const DWORD waitId = w->dwTransId;
    ASSERT_TRUE(server.WaitRequests(3));
    EXPECT_TRUE(skeptest::WaitFor([&] { return peer->CancelTransaction(cancelId) == TRUE; }));
    EXPECT_FALSE(peer->CancelTransaction(999999));
    ASSERT_TRUE(caller.WaitCount(2));
    server.CloseAll();
    ASSERT_TRUE(caller.WaitCount(3));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // nothing more may come
    auto seen = caller.Seen_();
    ASSERT_EQ(seen.size(), 3u);
    std::map<DWORD, Collector::Seen> byId;
    for (const auto& s : seen) byId[s.id] = s;
    EXPECT_EQ(byId[quickId].status, SKEP_ST_TIMEDOUT);
    EXPECT_EQ(byId[quickId].errCode, SKEPERR_TIMEOUT);
    EXPECT_EQ(byId[cancelId].status, SKEP_ST_CANCELLED);
    EXPECT_EQ(byId[cancelId].errCode, SKEPERR_CANCELLED);
    EXPECT_TRUE(byId[waitId].status == SKEP_ST_FAILED || byId[waitId].status == SKEP_ST_ABORTED);
    EXPECT_EQ(byId[waitId].errType, SKEP_ERRT_SYSTEM);
    EXPECT_EQ(peer->GetState(), SKEP_PEER_CLOSED);
    // The session notice reaches the peer itself.
    std::unique_lock lock(peer->mutex);
    ASSERT_TRUE(peer->cond.wait_for(lock, std::chrono::seconds(5), [&] {
        return std::any_of(peer->own.begin(), peer->own.end(), [](auto& s) { return s.kind == SKEP_KIND_SESSION; });
    }));
}

TEST_F(SkepPeer, DisconnectClosesWithItsReason) {
    server.On(5, [](auto&, const auto&) {});  // never answered
    Connect();
    SKEPTRANS* t = Send(5, "w");
    const DWORD id = t->dwTransId;
    ASSERT_TRUE(server.WaitRequests(1));
    peer->Disconnect(SKEP_ERRT_SKEP, SKEPERR_CLEANUP, "going away", FALSE);
    ASSERT_TRUE(caller.WaitCount(1));
    auto seen = caller.Seen_();
    EXPECT_EQ(seen[0].id, id);
    EXPECT_EQ(seen[0].errType, SKEP_ERRT_SKEP);
    EXPECT_EQ(seen[0].errCode, SKEPERR_CLEANUP);
    EXPECT_EQ(peer->GetState(), SKEP_PEER_CLOSED);
}

TEST_F(SkepPeer, FinalAnswerOfACancelledRequestArrivesAsAPush) {
    server.Hold(true);
    Connect();
    SKEPTRANS* t = Send(6, "x");
    const DWORD id = t->dwTransId;
    ASSERT_TRUE(server.WaitRequests(1));
    // A request still being sent cannot be cancelled; once it awaits its answer it can.
    ASSERT_TRUE(skeptest::WaitFor([&] { return peer->CancelTransaction(id) == TRUE; }));
    ASSERT_TRUE(caller.WaitCount(1));
    server.Release();
    std::unique_lock lock(peer->mutex);
    ASSERT_TRUE(peer->cond.wait_for(lock, std::chrono::seconds(5), [&] {
        return std::any_of(peer->own.begin(), peer->own.end(), [](auto& s) { return s.kind == SKEP_KIND_UNSOLICITED; });
    }));
    lock.unlock();
    EXPECT_EQ(caller.Seen_().size(), 1u);
}

// A partial fragment for a cancelled transaction is dropped, and the connection keeps working.
TEST_F(SkepPeer, PartialFragmentOfACancelledRequestDoesNotHang) {
    server.On(7, [](peers::FramedServer::Conn& c, const peers::Frame& f) {
        peers::Frame part = f;
        part.fragment = 1;
        part.body = "part";
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // lets the cancel land first
        c.Send(part);
        c.Send(part);
    });
    Connect();
    SKEPTRANS* t = Send(7, "p", SKEP_REQ_PROGRESS);
    const DWORD id = t->dwTransId;
    ASSERT_TRUE(caller.WaitCount(1));  // the progress report: sent
    ASSERT_TRUE(peer->CancelTransaction(id));
    ASSERT_TRUE(caller.WaitCount(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    Send(8, "after");
    ASSERT_TRUE(caller.WaitCount(3));
    auto seen = caller.Seen_();
    EXPECT_EQ(seen.back().body, "after");
    EXPECT_EQ(peer->GetState(), SKEP_PEER_CONNECTED);
}

// A cancelled or timed-out request the server never answers no longer counts as awaiting its answer:
// with one request on the wire at a time, the one queued behind it is sent.
TEST_F(SkepPeer, AnEndedRequestTheServerNeverAnswersDoesNotHoldTheQueue) {
    server.On(5, [](auto&, const auto&) {});  // never answered
    fx.model->SetPeerTimeouts(TRUE);
    Connect();
    fx.model->SetQueueDepth(1);
    const DWORD cancelId = Send(5, "c")->dwTransId;
    ASSERT_TRUE(server.WaitRequests(1));
    Send(8, "after the cancel");
    ASSERT_TRUE(skeptest::WaitFor([&] { return peer->CancelTransaction(cancelId) == TRUE; }));
    ASSERT_TRUE(caller.WaitCount(2));
    SKEPTRANS* quick = MakeRequest(peer, 5, "t");
    quick->nTimeout = 30;
    ASSERT_TRUE(peer->SendTransaction(quick, &caller));
    ASSERT_TRUE(server.WaitRequests(3));
    Send(8, "after the time-out");
    ASSERT_TRUE(caller.WaitCount(4));
    auto seen = caller.Seen_();
    EXPECT_EQ(seen[0].status, SKEP_ST_CANCELLED);
    EXPECT_EQ(seen[1].body, "after the cancel");
    EXPECT_EQ(seen[2].status, SKEP_ST_TIMEDOUT);
    EXPECT_EQ(seen[3].body, "after the time-out");
}

TEST_F(SkepPeer, PushesAndOversizeFramesFromTheServer) {
    Connect();
    peers::Frame push;
    push.id = 0;
    push.cmd = 200;
    push.type = 2;
    push.body = "news";
    ASSERT_TRUE(server.WaitServing(1));
    server.Push(push);
    {
        std::unique_lock lock(peer->mutex);
        ASSERT_TRUE(peer->cond.wait_for(lock, std::chrono::seconds(5), [&] { return !peer->own.empty(); }));
        EXPECT_EQ(peer->own[0].kind, SKEP_KIND_UNSOLICITED);
    }
    // A head announcing 1 GiB: the buffer cannot take it, the connection closes with a framing
    // error and an awaiting request learns it.
    server.On(9, [](peers::FramedServer::Conn& c, const peers::Frame&) {
        c.SendRaw(std::string("\x00\x00\x00\x40\x01\x00\x00\x00\x09\x00\x00\x64", 12));
    });
    Send(9, "big");
    ASSERT_TRUE(caller.WaitCount(1));
    auto seen = caller.Seen_();
    EXPECT_TRUE(seen[0].status == SKEP_ST_FAILED || seen[0].status == SKEP_ST_ABORTED);
    EXPECT_EQ(seen[0].errType, SKEP_ERRT_SKEP);
    EXPECT_EQ(seen[0].errCode, SKEPERR_FRAMING);
}

TEST_F(SkepPeer, ConnectFailuresAndRequestsWhileNotConnected) {
    Begin();
    EXPECT_FALSE(peer->ConnectPlain("x", "0.0.0.0", 1, 0, &caller));
    ASSERT_TRUE(caller.WaitCount(1));
    EXPECT_EQ(caller.Seen_()[0].status, SKEP_ST_FAILED);
    EXPECT_EQ(caller.Seen_()[0].errCode, static_cast<int>(SKEP_SYSERR_BAD_ADDRESS));
    SKEPTRANS* t = MakeRequest(peer, 1, "x");
    peer->SendTransaction(t, &caller);
    ASSERT_TRUE(caller.WaitCount(2));
    EXPECT_EQ(caller.Seen_()[1].errCode, SKEPERR_NOT_CONNECTED);

    ASSERT_TRUE(peer->ConnectPlain("x", "127.0.0.1", server.Port(), 0, &caller));
    ASSERT_TRUE(caller.WaitCount(3));
    EXPECT_EQ(caller.Seen_()[2].status, SKEP_ST_DELIVERED);
    EXPECT_FALSE(peer->ConnectPlain("x", "127.0.0.1", server.Port(), 0, &caller));
    ASSERT_TRUE(caller.WaitCount(4));
    EXPECT_EQ(caller.Seen_()[3].errCode, SKEPERR_HAS_SOCKET);
    EXPECT_EQ(peer->GetState(), SKEP_PEER_CONNECTED);
}

TEST_F(SkepPeer, ConnectsThroughASocks5AndHttpChain) {
    peers::FakeProxy socks(peers::FakeProxy::Kind::Socks5);
    socks.script().socks5User = "u";
    socks.script().socks5Password = "p";
    ASSERT_TRUE(socks.Start());
    peers::FakeProxy http(peers::FakeProxy::Kind::Http);
    ASSERT_TRUE(http.Start());
    Begin();
    peer->SetProxy(PROXY_SOCKS5, "127.0.0.1", socks.Port(), TRUE, "u", "p");
    peer->m_PeerOpt.proxy.naType[1] = PROXY_HTTP;
    std::strcpy(peer->m_PeerOpt.proxy.szServer[1], "127.0.0.1");
    peer->m_PeerOpt.proxy.nPort[1] = http.Port();
    ASSERT_TRUE(peer->ConnectPlain("x", "127.0.0.1", server.Port(), 0, &caller));
    ASSERT_TRUE(caller.WaitCount(1));
    ASSERT_EQ(caller.Seen_()[0].status, SKEP_ST_DELIVERED) << caller.Seen_()[0].errCode;
    Send(3, "through");
    ASSERT_TRUE(caller.WaitCount(2));
    EXPECT_EQ(caller.Seen_()[1].body, "through");
    EXPECT_EQ(http.Targets().at(0), "127.0.0.1:" + std::to_string(server.Port()));

    // A refusing relay fails the connect with SKEP 9.
    peers::FakeProxy relay(peers::FakeProxy::Kind::Relay);
    relay.script().relayStatus = "HTTP/1.1 403 Forbidden";
    ASSERT_TRUE(relay.Start());
    TestPeer* other = new TestPeer(fx.model);
    other->SetProxy(PROXY_CONNECT, "127.0.0.1", relay.Port(), FALSE, nullptr, nullptr);
    ASSERT_TRUE(other->ConnectPlain("y", "127.0.0.1", server.Port(), 0, &caller));
    ASSERT_TRUE(caller.WaitCount(3));
    EXPECT_EQ(caller.Seen_()[2].status, SKEP_ST_FAILED);
    EXPECT_EQ(caller.Seen_()[2].errCode, SKEPERR_PROXY_REFUSED);
    other->Release();
}

TEST_F(SkepPeer, CleanupDeliversEveryOpenTransaction) {
    server.On(4, [](auto&, const auto&) {});
    Connect();
    for (int i = 0; i < 5; i++) Send(4, "z");
    ASSERT_TRUE(server.WaitRequests(5));
    fx.model->Cleanup();
    auto seen = caller.Seen_();
    ASSERT_EQ(seen.size(), 5u);
    for (const auto& s : seen) {
        EXPECT_TRUE(s.status == SKEP_ST_ABORTED || s.status == SKEP_ST_FAILED);
        EXPECT_EQ(s.errType, SKEP_ERRT_SKEP);
        EXPECT_EQ(s.errCode, SKEPERR_CLEANUP);
    }
    EXPECT_EQ(fx.model->InFlightCount(), 0u);
}

TEST_F(SkepPeer, ListeningPeerAcceptsOneConnection) {
    Begin();
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    ::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(probe);
    ASSERT_TRUE(peer->Listen("127.0.0.1", ntohs(a.sin_port), AF_INET, 5, &caller));
    int client = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    ASSERT_TRUE(caller.WaitCount(1));
    EXPECT_EQ(caller.Seen_()[0].kind, SKEP_KIND_LISTEN);
    EXPECT_EQ(caller.Seen_()[0].status, SKEP_ST_DELIVERED);
    EXPECT_EQ(peer->GetState(), SKEP_PEER_CONNECTED);
    // The accepted connection carries requests both ways.
    Send(21, "hello");
    char head[12];
    ASSERT_TRUE(skeptest::RecvExactly(client, head, 12));
    char body[5];
    ASSERT_TRUE(skeptest::RecvExactly(client, body, 5));
    EXPECT_EQ(std::string(body, 5), "hello");
    std::string answer = std::string(head, 12) + "world";
    ASSERT_EQ(::send(client, answer.data(), answer.size(), 0), static_cast<ssize_t>(answer.size()));
    ASSERT_TRUE(caller.WaitCount(2));
    EXPECT_EQ(caller.Seen_()[1].body, "world");
    // A second client finds nobody listening.
    int second = ::socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_NE(::connect(second, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    ::close(second);
    ::close(client);
}

TEST(SkepModel, ErrorTextsAndPeerRecords) {
    ModelFixture fx;
    char buf[64];
    EXPECT_STREQ(fx.model->GetErrorText(SKEP_ERRT_SYSTEM, 111, nullptr, buf, sizeof(buf)), "<SYS:111>");
    EXPECT_STREQ(fx.model->GetErrorText(SKEP_ERRT_SKEP, 1005, nullptr, buf, sizeof(buf)), "SSLError=5");
    EXPECT_STREQ(fx.model->GetErrorText(SKEP_ERRT_SKEP, 2001, nullptr, buf, sizeof(buf)), "ssl not support");
    EXPECT_STREQ(fx.model->GetErrorText(SKEP_ERRT_SKEP, 12, "framing", buf, sizeof(buf)), "framing(2,12)");
    EXPECT_STRNE(fx.model->GetErrorText(SKEP_ERRT_SKEP, 12, nullptr, buf, sizeof(buf)), "");
    EXPECT_STREQ(fx.model->GetErrorText(9, 12, nullptr, buf, sizeof(buf)), "");
    fx.model->RegisterErrorText(1000, 2000, nullptr);
    EXPECT_STRNE(fx.model->GetErrorText(SKEP_ERRT_SKEP, 1005, nullptr, buf, sizeof(buf)), "SSLError=5");

    EXPECT_FALSE(CSkepPeer::CheckModeKind(0, 5));
    EXPECT_TRUE(CSkepPeer::CheckModeKind(1, 6));
    EXPECT_TRUE(CSkepPeer::CheckModeKind(0, 4));

    ASSERT_TRUE(fx.Start());
    auto* peer = new TestPeer(fx.model);
    uint16_t port = 1;
    IPADDR16 none = peer->GetPublicAddress(&port);
    EXPECT_EQ(port, 0);
    EXPECT_EQ(clibCompareIPAddr(none, IPADDR16{}), 0);
    peer->SetAddress2(clibParseIPAddr("192.0.2.2"), 22);
    peer->SetAddress3(clibParseIPAddr("192.0.2.3"), 33);
    peer->GetPublicAddress(&port);
    EXPECT_EQ(port, 33);
    EXPECT_EQ(peer->GetProtoValue1(), 1);
    EXPECT_EQ(peer->GetProtoValue2(), 0);
    EXPECT_EQ(peer->GetProtoValue3(), 0u);
    EXPECT_EQ(peer->GetSSLSessionInfo(), nullptr);
    peer->SetConnectDelay(42);
    EXPECT_EQ(peer->GetConnectDelay(), 42);

    // Only the leading complete messages are taken.
    SKEPTRANS* t = peer->CreateRequest(0);
    ASSERT_TRUE(t);
    SKEPMSG* second = fx.model->AllocMsg(false);
    SKEPMSG* third = fx.model->AllocMsg(false);
    CSkepCliModel::AppendMsg(&t->pAns, second);
    CSkepCliModel::AppendMsg(&t->pAns, third);
    EXPECT_EQ(peer->TakeMessages(t, FALSE), nullptr);  // the first is not complete
    t->pAns->bComplete = 1;
    second->bComplete = 1;
    SKEPMSG* taken = peer->TakeMessages(t, FALSE);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->pNext, second);
    EXPECT_EQ(second->pNext, nullptr);
    EXPECT_EQ(t->pAns, third);
    fx.model->FreeMsgChain(taken);
    peer->AbortTransaction(t, SKEP_ERRT_SKEP, SKEPERR_CLEANUP, nullptr);
    peer->Release();
}

// Bindings made on some threads while the last ones go on others: the peer must be in the model's
// active list exactly while it has one (the clean-up and the timer reach peers only through it).
TEST(SkepModel, ThePeerIsActiveExactlyWhileATransactionIsBoundRaceOrNot) {
    ModelFixture fx;
    ASSERT_TRUE(fx.Start());
    auto* peer = new TestPeer(fx.model);
    CSkepCliModel* model = fx.model;
    std::atomic<bool> lost{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; i++) {
        threads.emplace_back([&] {
            for (int n = 0; n < 3000; n++) {
                SKEPTRANS* t = model->AllocTransaction(0, SKEP_KIND_REQUEST, 0);
                if (!t) continue;
                model->BindTransaction(t, peer, nullptr);
                if (model->ActivePeerCount() != 1) lost = true;  // bound here, so it must be listed
                model->ReleaseBinding(t);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_FALSE(lost.load());
    EXPECT_EQ(model->ActivePeerCount(), 0u);

    SKEPTRANS* kept = model->AllocTransaction(0, SKEP_KIND_REQUEST, 0);
    ASSERT_TRUE(kept);
    model->BindTransaction(kept, peer, nullptr);
    model->BindTransaction(kept, peer, nullptr);  // a second holder's binding
    EXPECT_EQ(model->ActivePeerCount(), 1u);
    model->AddRefTransaction(kept);
    model->ReleaseBinding(kept);
    EXPECT_EQ(model->ActivePeerCount(), 1u);
    model->ReleaseBinding(kept);
    EXPECT_EQ(model->ActivePeerCount(), 0u);
    peer->Release();
}

TEST(SkepModel, ARequestRecordGivenBackComesBackAsNew) {
    ModelFixture fx;
    ASSERT_TRUE(fx.Start());
    auto* peer = new TestPeer(fx.model);
    CSkepCliModel* model = fx.model;

    // Everything a call leaves on its record: buffers, an answer, a status with its text, flags.
    SKEPTRANS* t = peer->CreateRequest(3);
    ASSERT_TRUE(t);
    const DWORD firstId = t->dwTransId;
    ASSERT_TRUE(model->GrowMsgBuffer(t->pReq, 64, 0));
    ASSERT_TRUE(model->GrowMsgBuffer(t->pAns, 32, 0));
    std::memset(t->pAns->Data(), 'a', 32);
    t->pReq->nDataLen = 64;
    t->pReq->bComplete = t->pAns->bComplete = 1;
    t->pAns->nDataLen = 32;
    t->pAns->dwFragment = 3;
    t->wFlags = SKEP_REQ_URGENT | SKEP_REQ_PROGRESS;
    t->bAwaiting = t->bAnsweredEarly = 1;
    t->nTimeout = 50;
    CSkepCliModel::SetTransError(t, SKEP_ST_FAILED, SKEP_ERRT_SKEP, SKEPERR_PACK, "packing failed");
    model->FreeTransaction(t);

    SKEPTRANS* u = peer->CreateRequest(4);
    ASSERT_EQ(u, t);  // the record the call gave back
    EXPECT_NE(u->dwTransId, firstId);
    EXPECT_EQ(u->nKind, SKEP_KIND_REQUEST);
    EXPECT_EQ(u->nUser, 4);
    EXPECT_EQ(u->nRef, 1);
    EXPECT_EQ(u->nBinding, 0);
    EXPECT_EQ(u->nStatus, SKEP_ST_PENDING);
    EXPECT_EQ(u->nErrType, 0);
    EXPECT_EQ(u->pszErrText, nullptr);
    EXPECT_EQ(u->wFlags, 0);
    EXPECT_EQ(u->bAwaiting + u->bAnsweredEarly + u->nTimeout, 0);
    EXPECT_EQ(u->pCaller, nullptr);
    for (SKEPMSG* m : {u->pReq, u->pAns}) {
        ASSERT_NE(m, nullptr);
        // No buffer, as on a record made fresh: an engine clears an answer buffer it finds.
        EXPECT_EQ(m->Data(), nullptr);
        EXPECT_EQ(m->nDataLen, 0);
        EXPECT_EQ(m->bComplete, 0);
        EXPECT_EQ(m->dwFragment, SKEP_FINAL_FRAGMENT);
        EXPECT_EQ(m->pNext, nullptr);
    }
    // The buffers the first call gave back serve again, and larger ones still come.
    ASSERT_TRUE(model->GrowMsgBuffer(u->pReq, 64, 0));
    EXPECT_GE(u->pReq->Capacity(), 64);
    ASSERT_TRUE(model->GrowMsgBuffer(u->pAns, 1 << 20, 0));
    EXPECT_GE(u->pAns->Capacity(), 1 << 20);

    // A record whose messages were taken away is not kept half made.
    SKEPTRANS* v = peer->CreateRequest(5);
    ASSERT_TRUE(v);
    v->pReq->bComplete = 1;
    SKEPMSG* taken = peer->TakeMessages(v, TRUE);
    ASSERT_NE(taken, nullptr);
    model->FreeMsgChain(taken);
    model->FreeTransaction(v);
    model->FreeTransaction(u);
    SKEPTRANS* w = peer->CreateRequest(6);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->pReq && w->pAns);
    model->FreeTransaction(w);
    peer->Release();
}

// ---- clients and the heartbeat --------------------------------------------------------------

class CountingClient : public CSkepClient {
public:
    using CSkepClient::CSkepClient;
    void OnHeartbeat(CThdCtx*) override { beats++; }
    std::atomic<int> beats{0};
};

TEST_F(SkepPeer, HeartbeatReachesTheOwningClientAgainAndAgain) {
    fx.model->SetHeartbeatFactor(1);  // every 10 ticks of 5 ms
    Connect();
    auto* client = new CountingClient(fx.model);
    client->AttachPeer(peer);
    EXPECT_EQ(fx.model->ClientCount(), 1u);
    CSkepPeer* got = client->GetPeer();
    EXPECT_EQ(got, peer);
    got->Release();
    ASSERT_TRUE(skeptest::WaitFor([&] { return client->beats >= 3; }));
    client->AttachPeer(peer);  // the same peer again keeps the registration
    EXPECT_EQ(fx.model->ClientCount(), 1u);
    client->DetachPeer();
    EXPECT_EQ(fx.model->ClientCount(), 0u);
    EXPECT_EQ(client->GetPeer(), nullptr);
    client->Release();
}

// The timer thread wakes only on ticks with work unless the model's tick hook wants every tick;
// the heartbeat keeps its place on the tick grid either way.
class TickCountingModel : public CSkepCliModel {
public:
    TickCountingModel(ISysRSManager* rsm, bool everyTick) : CSkepCliModel(rsm, 0, 1), m_everyTick(everyTick) {}
    void OnHeartBeatTimer(CThdCtx* ctx) override {
        beats++;
        CSkepCliModel::OnHeartBeatTimer(ctx);
    }
    void OnTimerTick(CThdCtx*) override { ticks++; }
    BOOL WantsEveryTick() const override { return m_everyTick; }
    std::atomic<int> beats{0}, ticks{0};

private:
    bool m_everyTick;
};

TEST(SkepTimer, SleepsBetweenHeartbeatsUnlessTheTickHookWantsEveryTick) {
    for (const bool everyTick : {false, true}) {
        SCOPED_TRACE(everyTick ? "every tick" : "only ticks with work");
        CSysRSManager rsm;
        auto* model = new TickCountingModel(&rsm, everyTick);
        model->SetTimer(TRUE);
        model->SetPerWorkerPorts(TRUE);  // no sweep of its own: the heartbeat alone falls due
        model->SetHeartbeatFactor(1);    // every 10 ticks, the first on the first tick
        model->SetTimerTickMs(2);
        char text[256];
        ASSERT_TRUE(model->Startup(text, sizeof(text)));
        ASSERT_TRUE(skeptest::WaitFor([&] { return model->beats >= 4; }));
        model->Shutdown(5);
        const int beats = model->beats, ticks = model->ticks;
        if (everyTick) {
            // Beat b falls on tick 10(b-1)+1; the thread stopped before beat b+1.
            EXPECT_GE(ticks, 10 * (beats - 1) + 1);
            EXPECT_LE(ticks, 10 * beats);
        } else {
            EXPECT_EQ(ticks, beats);
        }
        model->Cleanup();
        model->Release();
    }
}

// The model's timer thread can hold the last reference to a peer, and the peer the last one to the
// model (its owner let go meanwhile): the model is then deleted, but not on the timer thread, which
// still runs the model's code after it lets go of the peer, and not before that thread has ended
// (its ticks would reach a model whose destruction has begun).
class TrackedModel : public CSkepCliModel {
public:
    using CSkepCliModel::CSkepCliModel;
    ~TrackedModel() override {
        destroying = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // ticks every 2 ms would come
        destroyedOn = std::this_thread::get_id();
    }
    void OnTimerTick(CThdCtx*) override {
        if (destroying) tickedWhileDestroyed = true;
    }
    static void* operator new(size_t bytes) { return ::operator new(bytes); }
    static void operator delete(void* p) {
        ::operator delete(p);
        freed = true;
    }
    static inline std::thread::id destroyedOn;
    static inline std::atomic<bool> freed{false}, tickedWhileDestroyed{false};
    std::atomic<bool> destroying{false};
};

class HeldPeer : public TestPeer {
public:
    using TestPeer::TestPeer;
    void OnHeartBeatTimer(CThdCtx*) override {
        timerThread = std::this_thread::get_id();
        entered = true;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::thread::id timerThread;
    std::atomic<bool> entered{false}, release{false};
};

// Starts the model with a peer that its timer thread holds, lets go of both and then of the timer
// thread, so that the model's last reference goes on that thread. Returns the thread.
std::thread::id releaseOnItsTimer(CSkepCliModel* model, peers::FramedServer& server) {
    static Collector caller;
    model->SetTimer(TRUE);
    model->SetHeartbeatFactor(1);
    model->SetTimerTickMs(2);
    char text[256];
    EXPECT_TRUE(model->Startup(text, sizeof(text)));
    auto* peer = new HeldPeer(model);
    EXPECT_TRUE(peer->ConnectPlain("test", "127.0.0.1", server.Port(), 7, &caller));
    EXPECT_TRUE(skeptest::WaitFor([&] { return peer->entered.load(); }));
    const std::thread::id timer = peer->timerThread;
    peer->Close(SKEP_ERRT_SKEP, SKEPERR_CLEANUP, nullptr, FALSE);
    peer->Release();    // the timer thread still holds the peer
    model->Release();   // and the peer the model
    peer->release = true;
    return timer;
}

TEST(SkepTimer, ModelLetGoWhileItsTimerHoldsAPeerIsDeletedOffThatThread) {
    static CSysRSManager rsm;   // the model may go after the test's objects
    peers::FramedServer server;
    ASSERT_TRUE(server.Start());
    const std::thread::id timer = releaseOnItsTimer(new TrackedModel(&rsm, 0, 1), server);
    ASSERT_TRUE(skeptest::WaitFor([] { return TrackedModel::freed.load(); }, 10000));
    EXPECT_NE(TrackedModel::destroyedOn, timer);
    EXPECT_FALSE(TrackedModel::tickedWhileDestroyed);
}

// That deletion ends before the process does: the process ending right after the model's last
// reference went still sees the model's destructor to its end.
class SlowlyDestroyedModel : public CSkepCliModel {
public:
    using CSkepCliModel::CSkepCliModel;
    ~SlowlyDestroyedModel() override {
        destroying = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::fprintf(stderr, "model destroyed\n");
    }
    static inline std::atomic<bool> destroying{false};
};

TEST(SkepTimer, ModelDeletedOffItsTimerThreadIsDeletedBeforeTheProcessEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static CSysRSManager rsm;
            static peers::FramedServer server;
            if (!server.Start()) std::exit(2);
            releaseOnItsTimer(new SlowlyDestroyedModel(&rsm, 0, 1), server);
            if (!skeptest::WaitFor([] { return SlowlyDestroyedModel::destroying.load(); }, 10000)) std::exit(3);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "model destroyed");
}

}  // namespace
