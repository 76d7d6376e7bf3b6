/*
 * Implements a scripted client and a fixture that run engine jobs against a server on loopback.
 * The client's builders send short text bodies, and its answer handlers count calls and read loads
 * written as "current/maximum". The fixture constructor opens the log and starts the server.
 * StartEngine then builds the engine, and NewClient, Connect and NewJob need it to have succeeded.
 * Finished jobs reach a test through the queues, while an atomic counter records the
 * notifications.
 */
#include "tests/taapi/JobTestFamily.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "clib/CSingleEvent.h"
#include "clib/Interlocked.h"
#include "skep/SiteFinder.h"
#include "taapi/TABinaryJob.h"
#include "taapi/TAJob_Open.h"
#include "taapi/TAPrintLog.h"

namespace taapi_test {

RT_IMPLEMENT_CLASS(LinkClient, CTAClient)
RT_IMPLEMENT_CLASS(CTAClientMC, LinkClient)

namespace {

// Null means no peer or no transaction, and the builders pass it on as their own failure. The body
// goes straight into the request's buffer without its terminating zero, so SetRequestBodyLength
// has to state the length: "beat" gives 4.
SKEPTRANS* SmallRequest(CTAPeer* peer, int user, uint16_t request, const char* body) {
    if (!peer) return nullptr;
    SKEPTRANS* t = peer->CreateTransaction(user, request, kTABufferClass0, 0, 0);
    if (!t) return nullptr;
    BYTE *option, *data;
    int optionLength, room;
    peer->GetRequestBuffers(t->pReq, &option, &optionLength, &data, &room);
    std::memcpy(data, body, std::strlen(body));
    peer->SetRequestBodyLength(t->pReq, static_cast<int>(std::strlen(body)));
    return t;
}

// The pointer is cast back from void, so whoever registers this must pass a std::atomic<int>, as
// StartEngine does with notified.
void CountNotify(void* data) { ++*static_cast<std::atomic<int>*>(data); }

}  // namespace

std::atomic<int> LinkClient::alive{0};

LinkClient::LinkClient() {
    m_nFamily = 11;
    m_nFamilyValue = 4;
    m_cHeadVersion = 11;
    ++alive;
}

LinkClient::~LinkClient() { --alive; }

SKEPTRANS* LinkClient::HeartBeatRequestBuilder(CTAPeer* peer, int user) {
    return failHeartbeatBuild ? nullptr : SmallRequest(peer, user, kHeartbeatRequest, "beat");
}

BOOL LinkClient::HeartBeatAnswerHandler(CTAPeer*, SKEPMSG*) {
    ++heartbeatAnswers;
    return TRUE;
}

SKEPTRANS* LinkClient::CloseRequestBuilder(CTAPeer* peer, int user) {
    ++closeBuilds;
    return SmallRequest(peer, user, kCloseRequest, "bye");
}

BOOL LinkClient::CloseAnswerHandler(CTAPeer*, SKEPMSG*) {
    ++closeAnswers;
    return TRUE;
}

SKEPTRANS* LinkClient::LoaderRequestBuilder(CTAPeer* peer, int user) {
    return SmallRequest(peer, user, kLoaderRequest, "load");
}

// The test family's loader answer is the text "current/maximum".
BOOL LinkClient::LoaderAnswerHandler(CTAPeer* peer, SKEPMSG* answer, TAOpenCandidate* candidate) {
    // The body comes with a length, so it is copied into a string to give sscanf a terminated
    // text. "12/100" sets current 12 and maximum 100. If either number is missing the candidate
    // keeps its values, yet the answer is still counted and accepted.
    const BYTE *option = nullptr, *body = nullptr;
    int optionLength = 0, bodyLength = 0;
    if (peer && answer && candidate && peer->GetAnswerBuffers(answer, &option, &optionLength, &body, &bodyLength)) {
        std::string text(reinterpret_cast<const char*>(body), static_cast<size_t>(bodyLength));
        unsigned current = 0, maximum = 0;
        if (std::sscanf(text.c_str(), "%u/%u", &current, &maximum) == 2) {
            candidate->current = current;
            candidate->maximum = maximum;
        }
    }
    ++loaderAnswers;
    return TRUE;
}

BOOL LinkClient::BalanceRequestBuilder(BYTE* body, int room, const IPADDR16&, UINT64, uint16_t* request,
                                       int* length) {
    static const char kProbe[] = "probe";
    // The probe takes 5 bytes, its terminating zero left out. With room for 4 nothing is written
    // and the builder fails.
    if (room < static_cast<int>(sizeof(kProbe) - 1)) return FALSE;
    std::memcpy(body, kProbe, sizeof(kProbe) - 1);
    *request = kBalanceRequest;
    *length = static_cast<int>(sizeof(kProbe) - 1);
    return TRUE;
}

BOOL LinkClient::BalanceAnswerHandler(const BYTE* body, int length, FINDINFO* info) {
    std::string text(reinterpret_cast<const char*>(body), static_cast<size_t>(length));
    int current = 0, maximum = 0;
    // Unlike the loader answer, a text without both numbers is refused here, and info stays
    // untouched.
    if (std::sscanf(text.c_str(), "%d/%d", &current, &maximum) != 2) return FALSE;
    info->nCur = current;
    info->nMax = maximum;
    info->nBackDelay = 0;
    return TRUE;
}

void AnswerBalance(peers::SkepFamilyServer& server, const std::string& load, int delayMs) {
    // The handler runs after this function has returned, so it captures the load text and the
    // delay by value.
    server.On(kBalanceRequest, [load, delayMs](peers::SkepFamilyServer::Conn& c, const peers::SkepPacket& r) {
        if (delayMs) std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        c.Answer(r, load);
    });
}

EngineJobTest::EngineJobTest() {
    // Closes a log that may still be open from elsewhere, so that the lines of this test go to its
    // own directory.
    TAPrintLogClose();
    TAPrintLogOpen((dir / "taapi.log").c_str(), 5, FALSE, 1 << 24);
    server.Start();
}

EngineJobTest::~EngineJobTest() {
    // The engine goes first, while its server still runs and the log is open for what it writes on
    // the way down.
    taapi_test::ReleaseEngine(facade, client, {sync, defaultQueue});
    server.Stop();
    TAPrintLogClose();
}

std::string EngineJobTest::ConfigFor(std::initializer_list<uint16_t> ports, const std::string& extra) {
    std::string hosts;
    // Host IDs count from 1 in the order of the ports: two ports give hosts 1 and 2, named h1 and
    // h2.
    int id = 1;
    for (uint16_t port : ports) {
        hosts += "<Host ID=\"" + std::to_string(id) + "\" Name=\"h" + std::to_string(id) +
                 "\" Addr=\"127.0.0.1\" Port=\"" + std::to_string(port) + "\"/>";
        ++id;
    }
    return "<Config><TAEngine>" + extra + "<ClusterGroup><Cluster ID=\"1\" Name=\"main\">" + hosts +
           "</Cluster></ClusterGroup></TAEngine></Config>";
}

void EngineJobTest::StartEngine(const std::string& xml) {
    // The default configuration holds the fixture server's port, which is why the server is
    // started in the constructor.
    std::string text = xml.empty() ? ConfigFor({server.Port()}) : xml;
    facade = CTAEngine::CreateInstance(text.c_str(), static_cast<int>(text.size()), dir.path().c_str(), "");
    engine = facade->GetEngine();
    // The class is bound before any client is created. A failed assertion returns from this method
    // only, leaving the later members null.
    ASSERT_TRUE(engine->SetClientClass("CT_INET", clientClass));
    char message[128] = {};
    ASSERT_TRUE(facade->StartupEx(message, sizeof(message))) << message;
    facade->Set("JobNotify", &CountNotify, &notified);
    defaultQueue = facade->QueryJobQueue(nullptr);
    sync = facade->CreateJobQueue("Sync", nullptr, nullptr, FALSE, TRUE);
    client = NewClient();
}

LinkClient* EngineJobTest::NewClient() {
    return dynamic_cast<LinkClient*>(CTAClient::FromIClient(facade->CreateClient("CT_INET", 1)));
}

bool EngineJobTest::Connect(LinkClient* c) {
    CTAPeer* peer = engine->CreatePeer(c);
    if (!peer) return false;
    auto* waiter = new ConnectWaiter();
    // The result is read only after the event was signalled; a refused start or a wait of over 5
    // seconds skips it and counts as failure.
    bool ok = peer->ConnectPlain("test", "127.0.0.1", server.Port(), 0, waiter) && waiter->done.WaitEvent(5000) &&
              waiter->ok;
    waiter->Release();
    if (ok) {
        c->AttachPeer(peer);
        c->SetConnState(TACLIENT_ESTABLISHED);
    }
    // The reference from CreatePeer is given back on success and failure alike.
    peer->Release();
    return ok;
}

qor::taapi::IJob* EngineJobTest::NewJob(const char* cls, bool withSync, LinkClient* c) {
    // Without a client the fixture's own is used. With withSync false no queue is passed, and
    // tests fetch such jobs through NextDefault.
    if (!c) c = client;
    return facade->CreateJob(c->ToIClient(), cls, 0, 0, nullptr, withSync ? sync : nullptr);
}

qor::taapi::IJob* EngineJobTest::NextDefault(int ms) {
    int error = 0;
    return defaultQueue->GetCompletedJob(ms, &error);
}

}  // namespace taapi_test
