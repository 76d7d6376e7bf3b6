// The transaction peer on a real connection to the fake SKEP server: request heads as the server
// receives them, answers and error answers, pushed messages, and the client options that read the
// connected peer.
#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>

#include "skep/SkepTrans.h"
#include "taapi/Engine.h"
#include "taapi/TAClient.h"
#include "taapi/TAEngine.h"
#include "taapi/TAPeer.h"
#include "tests/peers/http/LoopbackHttpServer.h"
#include "tests/peers/skep/SkepFamilyServer.h"
#include "tests/taapi/TaapiTestUtil.h"
#include "tests/taapi/TestFamily.h"

namespace {

using peers::SkepFamily;
using peers::SkepFamilyServer;
using peers::SkepPacket;
using taapi_test::TempDir;
using taapi_test::TestJob;

// The three client classes differ only in the family and head version set by their constructors.
// The tests hand their runtime class to the engine, which creates the objects itself, so each
// class needs the declare macro here and the matching implement macro below.
class Client11 : public CTAClient {
    RT_DECLARE_CLASS(Client11)
public:
    Client11() {
        m_nFamily = 11;
        m_nFamilyValue = 4;
        m_cHeadVersion = 11;
    }
};
class Client14 : public CTAClient {
    RT_DECLARE_CLASS(Client14)
public:
    Client14() {
        m_nFamily = 14;
        m_cHeadVersion = 14;
    }
};
class ClientHttp : public CTAClient {
    RT_DECLARE_CLASS(ClientHttp)
public:
    ClientHttp() {
        // This number is also the first key under which the HTTP test registers its push job
        // class, so the two have to stay equal.
        m_nFamily = 14000;
        m_cHeadVersion = 14;
    }
};
RT_IMPLEMENT_CLASS(ClientHttp, CTAClient)
RT_IMPLEMENT_CLASS(Client11, CTAClient)
RT_IMPLEMENT_CLASS(Client14, CTAClient)

// What a delivered transaction carried, copied while the delivery runs.
struct Delivered {
    int kind = 0;
    int status = 0;
    // These and the fields below keep their defaults when no answer came, as with a connect notice
    // or a request cut off by a close. A test should therefore look at status before it reads
    // anything into belongs.
    bool unpacked = false;
    bool belongs = false;
    int errType = 0, errCode = 0;
    std::string errText, body;
};

// Receives the peer's deliveries and queues copies for the test thread. The mutex guards the
// queue, and the condition variable wakes Wait. Transactions and answer buffers are not kept past
// the callback.
class Caller : public CSkepCaller {
public:
    void OnTransaction(CThdCtx*, CSkepPeer* peer, SKEPTRANS* t) override {
        Delivered d;
        d.kind = t->nKind;
        d.status = t->nStatus;
        auto* ta = dynamic_cast<CTAPeer*>(peer);
        // Only a request with an answer can be decoded. Connect notices and failed requests skip
        // this block but are still queued, so that a waiting test wakes up.
        if (t->nKind == SKEP_KIND_REQUEST && t->pAns && ta) {
            // Unpacking comes first, because CheckAnswer and GetAnswerBuffers read the message in
            // its unpacked form.
            d.unpacked = ta->UnpackAnswer(t, t->pAns) != FALSE;
            char text[128] = {};
            // The result is false for an error answer, and the type, code and text are filled in
            // from it. The text buffer starts zeroed, so errText is empty if nothing is written.
            d.belongs = ta->CheckAnswer(t->wReqNo, t->pAns->Data(), t->pAns->nDataLen, &d.errType, &d.errCode, text,
                                        sizeof(text));
            d.errText = text;
            const BYTE *option, *body;
            int optionLength = 0, bodyLength = 0;
            if (ta->GetAnswerBuffers(t->pAns, &option, &optionLength, &body, &bodyLength))
                d.body.assign(reinterpret_cast<const char*>(body), static_cast<size_t>(bodyLength));
        }
        // The lock is taken only after decoding, so a waiting test is held up just for the push
        // onto the queue.
        std::lock_guard<std::mutex> lock(mutex);
        delivered.push_back(d);
        cv.notify_all();
    }
    // Reference counting does nothing because the fixture owns this object as a plain member, and
    // a Release that deleted it would be wrong.
    void AddRef() override {}
    void Release() override {}
    bool Wait(Delivered* out) {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers spurious wakeups as well as a delivery that arrived before the wait
        // began. After five seconds without one the result is false and out is left untouched.
        if (!cv.wait_for(lock, std::chrono::seconds(5), [&] { return !delivered.empty(); })) return false;
        *out = delivered.front();
        // Deliveries leave in the order they came. One that a test does not collect would be
        // returned by its next wait.
        delivered.pop_front();
        return true;
    }

    std::mutex mutex;
    std::condition_variable cv;
    std::deque<Delivered> delivered;
};

class TAPeerWireTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* xml = "<C><TAEngine><ClusterGroup><Cluster ID=\"1\"/></ClusterGroup></TAEngine></C>";
        facade = CTAEngine::CreateInstance(xml, static_cast<int>(std::strlen(xml)), dir.path().c_str(), "");
        engine = facade->GetEngine();
        // Client and job classes are registered before StartupEx, so they are in place once the
        // engine runs. Connect depends on the client registrations, as it asks the engine for an
        // object by class.
        ASSERT_TRUE(engine->RegisterClient(RTCLASS(Client11)));
        ASSERT_TRUE(engine->RegisterClient(RTCLASS(Client14)));
        ASSERT_TRUE(engine->RegisterClient(RTCLASS(ClientHttp)));
        ASSERT_TRUE(engine->AddJobClass("TestJob", RTCLASS(TestJob)));
        char message[128] = {};
        ASSERT_TRUE(facade->StartupEx(message, sizeof(message))) << message;
    }
    void TearDown() override {
        // Taking down goes from the connection inwards: the client lets go of the peer, the peer
        // is closed and released, then the client, and the engine last. The null checks matter
        // when an assertion stopped the test before Connect had made both.
        if (peer) {
            client->DetachPeer();
            peer->Close(0, 0, nullptr, FALSE);
            peer->Release();
        }
        if (client) client->ToIClient()->Release();
        facade->ShutDown(1);
        facade->ClearupEx();
        facade->Release();
    }
    // A client of the class with a peer connected to the server.
    void Connect(const RTCLASS* cls, SkepFamilyServer& server) {
        ASSERT_TRUE(server.Start());
        Connect(cls, server.Port());
    }
    void Connect(const RTCLASS* cls, uint16_t port) {
        // The client is created first because the peer is made for it, and the two are attached
        // before connecting so that the peer has its client when events arrive.
        client = engine->CreateClientObject(cls);
        ASSERT_NE(client, nullptr);
        peer = engine->CreatePeer(client);
        ASSERT_NE(peer, nullptr);
        client->AttachPeer(peer);
        ASSERT_TRUE(peer->ConnectPlain("wire", "127.0.0.1", port, 0, &caller));
        Delivered connected;
        // The connect notice uses the same queue as the answers. Taking it off here means that the
        // first wait in Send returns the answer to its own request.
        ASSERT_TRUE(caller.Wait(&connected));
        ASSERT_EQ(connected.kind, SKEP_KIND_CONNECT);
        ASSERT_EQ(connected.status, SKEP_ST_DELIVERED);
    }
    // Sends a request and waits for its delivery.
    Delivered Send(uint16_t command, int encryptMode, const std::string& option, const std::string& body,
                   bool wait = true) {
        SKEPTRANS* t = peer->CreateTransaction(0, command, 4096, static_cast<int>(option.size()), encryptMode);
        EXPECT_NE(t, nullptr);
        if (!t) return {};
        BYTE *opt, *data;
        int optionLength, room;
        // CreateTransaction fixed the option length, so the option is copied only if there is one.
        // The body goes into the room behind it, and its length has to be set before sending.
        peer->GetRequestBuffers(t->pReq, &opt, &optionLength, &data, &room);
        if (optionLength) std::memcpy(opt, option.data(), option.size());
        std::memcpy(data, body.data(), body.size());
        EXPECT_TRUE(peer->SetRequestBodyLength(t->pReq, static_cast<int>(body.size())));
        // The id is saved before sending, because SendTransaction hands t over and nothing here
        // touches or releases it afterwards. Tests compare this id with the one in the received
        // head.
        id = t->dwTransId;
        EXPECT_TRUE(peer->SendTransaction(t, &caller));
        Delivered d;
        // With wait set to false the caller gets a default Delivered at once. That suits requests
        // whose answer goes to a job and not to this caller.
        if (wait) {
            EXPECT_TRUE(caller.Wait(&d));
        }
        return d;
    }

    TempDir dir;
    qor::taapi::Engine* facade = nullptr;
    CTAEngine* engine = nullptr;
    CTAClient* client = nullptr;
    CTAPeer* peer = nullptr;
    Caller caller;
    DWORD id = 0;
};

// Gives the low bytes of value, lowest first, as the heads carry them: Le(0x2345, 2) is 0x45
// followed by 0x23, and Le(5, 2) is 5 followed by 0.
std::string Le(uint32_t value, int bytes) {
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>(value >> (8 * i));
    return s;
}

TEST_F(TAPeerWireTest, Family11HeadsAndAnswers) {
    SkepFamilyServer server(SkepFamily::F11);
    // The handlers are installed before Connect starts the server, so no request can arrive ahead
    // of them. The echo prefix shows that the body went through the server and back.
    server.On(0x2345, [](SkepFamilyServer::Conn& c, const SkepPacket& r) { c.Answer(r, "echo:" + r.body); });
    server.On(0x2346, [](SkepFamilyServer::Conn& c, const SkepPacket& r) { c.Error(r, -7430, "busy now"); });
    Connect(RTCLASS(Client11), server);

    Delivered d = Send(0x2345, 0, "op", "hello");
    EXPECT_EQ(d.status, SKEP_ST_DELIVERED);
    EXPECT_TRUE(d.unpacked);
    EXPECT_TRUE(d.belongs);
    EXPECT_EQ(d.body, "echo:hello");
    std::vector<SkepPacket> seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    // version 11, no packing; id; option 2; packed and plain 5; command; type 0; last fragment.
    EXPECT_EQ(seen[0].head, "\x0B" + Le(id, 4) + "\x02" + Le(5, 2) + Le(5, 2) + Le(0x2345, 2) + std::string("\0d", 2));
    EXPECT_EQ(seen[0].option, "op");

    // Blowfish with the engine's peer key: the server reads it with the same key.
    d = Send(0x2345, 1, "", std::string(13, 'b'));
    // The answer can only contain the thirteen letters if the server deciphered the request
    // correctly.
    EXPECT_EQ(d.body, "echo:" + std::string(13, 'b'));
    seen = server.Requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].crypt, 2);
    // The two lengths differ here: Blowfish works in blocks of 8 bytes, so 13 bytes of body travel
    // as 16, while the plain length stays 13 and tells the reader where the body ends. The first
    // byte is 0x0B with the kind in its top bits, 0x8B.
    EXPECT_EQ(seen[1].head, std::string(1, char(0x0B | 0x80)) + Le(id, 4) + std::string(1, '\0') + Le(16, 2) +
                                Le(13, 2) + Le(0x2345, 2) + std::string("\0d", 2));

    d = Send(0x2346, 0, "", "x");
    // An error answer still arrives as a delivered transaction. CheckAnswer is what tells it
    // apart, giving false along with the server's code and text.
    EXPECT_FALSE(d.belongs);
    EXPECT_EQ(d.errType, 4);
    EXPECT_EQ(d.errCode, -7430);
    EXPECT_EQ(d.errText, "busy now");
}

TEST_F(TAPeerWireTest, Family14HeadsAndErrorAnswers) {
    SkepFamilyServer server(SkepFamily::F14);
    server.On(700, [](SkepFamilyServer::Conn& c, const SkepPacket& r) { c.Answer(r, "ok-" + r.body); });
    server.On(701, [](SkepFamilyServer::Conn& c, const SkepPacket& r) { c.Error(r, 123, "no such account"); });
    Connect(RTCLASS(Client14), server);

    Delivered d = Send(700, 0, "", "abc");
    EXPECT_TRUE(d.belongs);
    EXPECT_EQ(d.body, "ok-abc");
    std::vector<SkepPacket> seen = server.Requests();
    ASSERT_EQ(seen.size(), 1u);
    // This head stops after the command, without the type and fragment bytes of family 11. The
    // option length is again built with a count, since a zero byte in a literal would be lost.
    EXPECT_EQ(seen[0].head, "\x0E" + Le(id, 4) + std::string(1, '\0') + Le(3, 2) + Le(3, 2) + Le(700, 2));

    d = Send(701, 0, "", "q");
    EXPECT_FALSE(d.belongs);
    EXPECT_EQ(d.errType, 4);
    EXPECT_EQ(d.errCode, 123);
    // The same type 4 is reported as for family 11, so callers can treat error answers of both
    // families alike.
    EXPECT_EQ(d.errText, "no such account");
}

TEST_F(TAPeerWireTest, HttpRequestsGoOutAsTheyAreAndPlainAnswersArePushes) {
    qor::peers::LoopbackHttpServer server;
    ASSERT_TRUE(server.ok());
    qor::peers::LoopbackHttpServer::Response answer;
    answer.body = "plain answer";
    server.route("/q", answer);
    // The HTTP answer is not matched to the request but handled as a push, so a job class has to
    // be registered for this family or nothing would count the answer.
    ASSERT_TRUE(engine->RegisterPushingJobClass(14000, 0, 0, RTCLASS(TestJob)));
    Connect(RTCLASS(ClientHttp), server.port());
    // The counter is static and shared by the tests that use TestJob, so it has to be cleared
    // before the request goes out.
    TestJob::answers = 0;

    // The whole HTTP request is written by hand, as no head is added for this family.
    // Content-Length has to match the three bytes of "abc", because the server takes the body by
    // it.
    const std::string request = "POST /q HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 3\r\n\r\nabc";
    Send(0, 0, "", request, false);
    // The answer reaches the job on another thread, so the test polls up to 500 times with 10 ms
    // between, about five seconds, and stops as soon as the counter moves.
    for (int i = 0; i < 500 && TestJob::answers == 0; ++i) usleep(10000);
    ASSERT_EQ(TestJob::answers, 1);
    // Only the last 12 bytes, the length of "plain answer", are compared, so whatever precedes
    // them in the job's body does not matter.
    EXPECT_EQ(TestJob::lastBody.substr(TestJob::lastBody.size() - 12), "plain answer");
    auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].body, "abc");
}

TEST_F(TAPeerWireTest, PushesBecomeJobsOfTheirRegisteredClass) {
    SkepFamilyServer server(SkepFamily::F11);
    server.On(1, [](SkepFamilyServer::Conn& c, const SkepPacket& r) {
        SkepPacket push;
        push.id = 0x7777;  // no transaction of the client has it
        push.cmd = 200;
        // Type 2 and command 200 are the pair registered with the engine below, and together with
        // family 11 they select the job class.
        push.msgType = 2;
        push.body = "pushed:" + r.body;
        // The push is written before the answer. Both share one connection, so by the time the
        // answer is delivered the push has been handled, and the test can check the counter
        // without polling.
        c.Raw(peers::EncodeSkepAnswer(SkepFamily::F11, push, {}));
        c.Answer(r, "done");
    });
    ASSERT_TRUE(engine->RegisterPushingJobClass(11, 2, 200, RTCLASS(TestJob)));
    // A second registration for the same family, type and command is refused, even with the same
    // class.
    EXPECT_FALSE(engine->RegisterPushingJobClass(11, 2, 200, RTCLASS(TestJob)));
    Connect(RTCLASS(Client11), server);
    TestJob::answers = 0;

    Delivered d = Send(1, 0, "", "quote");
    EXPECT_EQ(d.body, "done");
    // The push was delivered first, on the same connection.
    EXPECT_EQ(TestJob::answers, 1);
    // The job sees the unsolicited kind, which distinguishes a push from an answer to one of its
    // own requests.
    EXPECT_EQ(TestJob::lastKind, SKEP_KIND_UNSOLICITED);
    EXPECT_NE(TestJob::lastBody.find("pushed:quote"), std::string::npos);
}

TEST_F(TAPeerWireTest, TheServersCloseLeavesTheClientIdleWithoutRoutes) {
    SkepFamilyServer server(SkepFamily::F11);
    // The handler closes without answering, so the request is still open when the connection ends.
    server.On(5, [](SkepFamilyServer::Conn& c, const SkepPacket&) { c.Close(); });
    Connect(RTCLASS(Client11), server);
    // The state and the route are set by hand so that there is something to undo. Without them the
    // final checks would pass on a client that had never been established.
    client->SetConnState(TACLIENT_ESTABLISHED);
    client->StoreRoute("trade", "node-1", 0);

    Delivered d = Send(5, 0, "", "bye");
    // The caller still gets a delivery for the lost request, only with a failing status, so the
    // wait in Send does not run out.
    EXPECT_NE(d.status, SKEP_ST_DELIVERED);
    // The closing notice reaches a closed job on the IO thread.
    for (int i = 0; i < 500 && client->GetConnState() != TACLIENT_IDLE; ++i) usleep(10000);
    // Becoming idle and dropping the routes belong together: a route left behind would point into
    // a connection that is gone.
    EXPECT_EQ(client->GetConnState(), static_cast<uint32_t>(TACLIENT_IDLE));
    EXPECT_EQ(client->RouteCount(), 0u);
}

TEST_F(TAPeerWireTest, ClientOptionsReadTheConnectedPeer) {
    SkepFamilyServer server(SkepFamily::F11);
    Connect(RTCLASS(Client11), server);
    qor::taapi::IClient* c = client->ToIClient();
    client->SetHostId(31);

    char host[64] = {}, name[64] = {};
    // The sizes work both ways: they go in as the buffer's capacity and come back as the text's
    // length. That is why size is set again before each later call.
    int size = sizeof(host), size2 = sizeof(name), port = 0;
    uint32_t hostId = 0;
    c->Get("CurrentConnectInfo", host, &size, &port);
    EXPECT_STREQ(host, "127.0.0.1");
    EXPECT_EQ(port, server.Port());
    size = sizeof(host);
    c->Get("CurrentConnectInfoEx", host, &size, &port, &hostId, name, &size2);
    EXPECT_EQ(hostId, 31u);
    EXPECT_STREQ(name, "wire");
    // The name is the first argument given to ConnectPlain, and its returned length of 4 leaves
    // out the terminating zero.
    EXPECT_EQ(size2, 4);

    // Starting at -1 lets the zeros expected in kind and session prove that Get wrote them, while
    // bits starts at 0 and has to come back positive.
    int kind = -1, bits = 0, cipher = -1, digest = -1, session = -1;
    c->Get("NetworkSecurity", &kind, &bits, &cipher, &digest, &session);
    EXPECT_EQ(kind, 0);
    EXPECT_GT(bits, 0);
    EXPECT_EQ(session, 0);
    char desc[32] = {};
    size = sizeof(desc);
    c->Get("ServDesc", desc, &size);
    // The description is built from the bit count just read: a value of 1024 would give
    // "(RSA-1024)".
    EXPECT_EQ(std::string(desc), "(RSA-" + std::to_string(bits) + ")");
    EXPECT_EQ(size, static_cast<int>(std::strlen(desc)));

    char local[64] = {};
    size = sizeof(local);
    c->Get("EthernetIp", local, &size);
    // Both ends of the connection are on the loopback interface, so the local address equals the
    // server's.
    EXPECT_STREQ(local, "127.0.0.1");
}

}  // namespace
