// The INet family's answers, over any bytes. A flags byte picks the road (bits 3-5) and, for a
// named call, its kind (bits 0-1: TQL, TJS or IX):
//   0, 6, 7  a named call of the connected client: the fake packet-11 server answers it with the
//            fragments the input describes; the call joins their bodies and stores the route value
//            an option area may carry for its route (the engine routes "fuzz.*"), and a route
//            error code forgets it;
//   1        a RAW request (its own command number) answered with those fragments;
//   2        the client's heartbeat answered with them;
//   3        the close request of a fresh client answered with them (the close flag set);
//   4, 5     the touch (4) or the key exchange (5) of a fresh client on the INet server, whose
//            answer body is the rest of the input; the other step gets the server's own answer
//            (the flags byte alone: the server's own answer to both).
// For roads 0 to 3 bit 2 asks for an error answer after the fragments, whose code is the next 4
// bytes, little-endian; then the fragments, each a 2-byte little-endian option length (at most 255
// taken), a 2-byte body length, the option and the body, at most 16. Nothing may crash or hang; a
// connection an answer broke is made anew, and a fresh client's connection has ended on the
// server's side before the input returns.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include <unistd.h>

#include "fuzz/FuzzInputs.h"
#include "taapi/Engine.h"
#include "taapi/TABinaryJob.h"
#include "taapi/TAClient.h"
#include "taapi/TAEngine.h"
#include "taapi/TAPeer.h"
#include "taapi/TAPrintLog.h"
#include "tests/peers/sandbox/SandboxBroker.h"
#include "tests/peers/skep/InetServer.h"
#include "tests/peers/skep/JobHandlers.h"
#include "tests/peers/skep/SkepFamilyServer.h"
#include "tests/taapi/TaapiTestUtil.h"

// A family-11 client that is connected by hand, without the open job, with a heartbeat and a
// close request of one byte each.
class FuzzInetClient : public CTAClient {
    RT_DECLARE_CLASS(FuzzInetClient)
public:
    static constexpr uint16_t kHeartbeatRequest = 9905, kCloseRequest = 9906;
    FuzzInetClient() {
        m_nFamily = 11;
        m_nFamilyValue = 4;
        m_cHeadVersion = 11;
    }
    SKEPTRANS* HeartBeatRequestBuilder(CTAPeer* peer, int user) override { return OneByte(peer, user, kHeartbeatRequest); }
    BOOL HeartBeatAnswerHandler(CTAPeer*, SKEPMSG*) override { return TRUE; }
    SKEPTRANS* CloseRequestBuilder(CTAPeer* peer, int user) override { return OneByte(peer, user, kCloseRequest); }
    BOOL CloseAnswerHandler(CTAPeer*, SKEPMSG*) override { return TRUE; }

private:
    static SKEPTRANS* OneByte(CTAPeer* peer, int user, uint16_t request) {
        SKEPTRANS* trans = peer ? peer->CreateTransaction(user, request, kTABufferClass0, 0, 0) : nullptr;
        if (!trans) return nullptr;
        BYTE *option = nullptr, *body = nullptr;
        int optionLength = 0, room = 0;
        peer->GetRequestBuffers(trans->pReq, &option, &optionLength, &body, &room);
        body[0] = 0;
        peer->SetRequestBodyLength(trans->pReq, 1);
        return trans;
    }
};
RT_IMPLEMENT_CLASS(FuzzInetClient, CTAClient)

namespace inet_answers_fuzz {

constexpr uint16_t kRawRequest = 7001;

// One engine, servers and connected client for the whole run. It is shut down at exit before the
// statics its first job made, hence by an exit handler registered after that job.
struct InetLink {
    fuzz_inputs::ScratchFolder scratch{"qor_fuzz_inet_"};
    peers::SkepFamilyServer server{peers::SkepFamily::F11};
    peers::JobHandlers handlers;
    // The set-up steps' server, under the sandbox's own key, so the touch answers of the seeds
    // carry a key and signature the client holds a certificate for.
    std::unique_ptr<peers::InetServer> inet;
    std::mutex mutex;
    peers::JobHandlers::Reply reply;
    // The touch (4) or exchange (5) answer of the input, for the step `step` names (0: none).
    int step = 0;
    std::string stepAnswer;
    qor::taapi::Engine* facade = nullptr;
    qor::taapi::IJobQueue* sync = nullptr;
    // The default queue, where the closing notice of a fresh client's connection goes.
    qor::taapi::IJobQueue* notices = nullptr;
    FuzzInetClient* client = nullptr;
    bool ready = false;

    InetLink() {
        server.keepRequests = false;
        handlers.keepCalls = false;
        handlers.OnCall("fuzz.call", [this](const peers::NamedCall&) { return Reply(); });
        handlers.Install(server);
        for (uint16_t cmd : {kRawRequest, FuzzInetClient::kHeartbeatRequest, FuzzInetClient::kCloseRequest})
            server.On(cmd, [this](peers::SkepFamilyServer::Conn& conn, const peers::SkepPacket& request) {
                peers::JobHandlers::Send(conn, request, Reply());
            });
        const auto keys = peers::InetServer::KeyPair::Load(qor::peers::SandboxBroker::coreKeyFile());
        if (!keys) return;
        inet = std::make_unique<peers::InetServer>(*keys);
        inet->keepRequests = false;
        inet->touchAnswer = [this](const std::string& real) { return StepAnswer(4, real); };
        inet->shakeAnswer = [this](const std::string& real) { return StepAnswer(5, real); };
        if (!server.Start() || !inet->Start()) return;
        const std::string xml =
            // An answer cut short leaves its call waiting for the rest until the job's time-out: two
            // seconds, not the default half minute, keep such inputs from stalling the run.
            "<Config><TAEngine><CoreTimeout JobTimeout=\"2000\"/><JobOptionRIGroup><Route Call=\"fuzz.*\" Cluster=\"fuzz\" ExpireTime=\"600\"/>"
            "</JobOptionRIGroup><ClusterGroup><Cluster ID=\"1\" Name=\"main\"><Host ID=\"1\" Name=\"h1\" "
            "Addr=\"127.0.0.1\" Port=\"" + std::to_string(server.Port()) + "\"/></Cluster></ClusterGroup></TAEngine></Config>";
        facade = CTAEngine::CreateInstance(xml.c_str(), static_cast<int>(xml.size()), (scratch.dir.string() + "/").c_str(), "");
        CTAEngine* engine = facade->GetEngine();
        char message[128] = {};
        if (!engine->SetClientClass("CT_INET", RTCLASS(FuzzInetClient)) || !facade->StartupEx(message, sizeof message) ||
            !engine->AddCertificate("sandbox", 0, 7, reinterpret_cast<const BYTE*>(inet->PublicKey().data())))
            return;
        sync = facade->CreateJobQueue("Sync", nullptr, nullptr, FALSE, TRUE);
        notices = facade->QueryJobQueue(nullptr);
        client = Connected(server.Port());
        ready = client != nullptr;
    }
    ~InetLink() {
        taapi_test::ReleaseEngine(facade, client, {sync, notices});
        server.Stop();
        if (inet) inet->Stop();
        TAPrintLogClose();
    }
    peers::JobHandlers::Reply Reply() {
        std::lock_guard<std::mutex> lock(mutex);
        return reply;
    }
    std::string StepAnswer(int which, const std::string& real) {
        std::lock_guard<std::mutex> lock(mutex);
        return step == which ? stepAnswer : real;
    }
    // A new client with an established peer on the port, or null.
    FuzzInetClient* Connected(uint16_t port) {
        auto* made = dynamic_cast<FuzzInetClient*>(CTAClient::FromIClient(facade->CreateClient("CT_INET", 1)));
        if (!made) return nullptr;
        made->ToIClient()->Set("OEMName", "sandbox");
        CTAPeer* peer = facade->GetEngine()->CreatePeer(made);
        bool up = false;
        if (peer) {
            auto* waiter = new taapi_test::ConnectWaiter();
            up = peer->ConnectPlain("fuzz", "127.0.0.1", port, 0, waiter) && waiter->done.WaitEvent(5000) && waiter->ok;
            waiter->Release();
            if (up) {
                made->AttachPeer(peer);
                made->SetConnState(TACLIENT_ESTABLISHED);
            }
            peer->Release();
        }
        if (!up) made->CSkepClient::Release(nullptr, 0);
        return up ? made : nullptr;
    }
    qor::taapi::IJob* NewJob(FuzzInetClient* owner, const char* cls) {
        qor::taapi::IJob* job = facade->CreateJob(owner->ToIClient(), cls, 0, 0, nullptr, sync);
        if (!job) __builtin_trap();
        return job;
    }
    void Run(qor::taapi::IJob* job) {
        job->Execute();
        taapi_test::ReleaseAndWaitGone(facade->GetEngine(), job);
        fuzz_inputs::WaitServerIdle(server);
        fuzz_inputs::WaitServerIdle(*inet);
    }
    // The steps `jobs` on a fresh client of the server, then the client closed as a session closes
    // it; its connection has ended on the server's side before this returns.
    void Fresh(peers::LoopbackServer& on, uint16_t port, std::initializer_list<const char*> jobs, bool closeFlag) {
        const int open = on.OpenConnections();
        FuzzInetClient* fresh = Connected(port);
        if (!fresh) __builtin_trap();
        if (closeFlag) fresh->SetCloseFlag();
        for (const char* cls : jobs) Run(NewJob(fresh, cls));
        Run(NewJob(fresh, "CTAJob_CloseEx"));
        fuzz_inputs::TakeClosingNotice(notices);
        taapi_test::ReleaseClientAndWaitGone(facade->GetEngine(), fresh);
        for (int waited = 0; waited < 5000 && on.OpenConnections() > open; waited += 1) usleep(1000);
    }
};

InetLink* inetLink = nullptr;

}  // namespace inet_answers_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace inet_answers_fuzz;
    // A connection an answer broke is made anew.
    if (inetLink && inetLink->client->GetConnState() != static_cast<uint32_t>(TACLIENT_ESTABLISHED)) {
        delete inetLink;
        inetLink = nullptr;
    }
    if (!inetLink) inetLink = new InetLink();
    InetLink* link = inetLink;
    if (!link->ready) __builtin_trap();
    if (size == 0 || size > (1u << 18)) return 0;
    static const char* const kCalls[] = {"CTAJob_InetTQL", "CTAJob_InetTJS", "CTAJob_IX", "CTAJob_InetTQL"};
    const uint8_t flags = data[0];
    const int road = (flags >> 3) & 7;
    if (road == 4 || road == 5) {
        {
            std::lock_guard<std::mutex> lock(link->mutex);
            link->step = size > 1 ? road : 0;
            link->stepAnswer.assign(reinterpret_cast<const char*>(data) + 1, size - 1);
        }
        link->Fresh(*link->inet, link->inet->Port(), {"CTAJob_InetTouch", "CTAJob_InetSSLShake"}, false);
    } else {
        peers::JobHandlers::Reply reply;
        fuzz_inputs::ReadFragmentedReply(data, size, 1, (flags & 4) != 0, reply);
        {
            std::lock_guard<std::mutex> lock(link->mutex);
            link->reply = std::move(reply);
        }
        if (road == 3) {
            link->Fresh(link->server, link->server.Port(), {"CTAJob_Close"}, true);
        } else if (road == 2) {
            // One beat in flight, as the beat timer leaves it before the job is made.
            if (CSkepPeer* peer = link->client->GetPeer()) {
                InterlockedExchange(&peer->m_nHeartbeatInFlight, 1);
                peer->Release();
            }
            link->Run(link->NewJob(link->client, "CTAJob_HeartBeat"));
        } else {
            qor::taapi::IJob* job = link->NewJob(link->client, road == 1 ? "CTAJob_RAW" : kCalls[flags & 3]);
            if (road == 1) {
                job->Set("CmdNo", static_cast<int>(kRawRequest));
            } else {
                job->Set("Name", "fuzz.call");
            }
            const char body[] = "{\"q\":1}";
            job->Set("Body", body, static_cast<int>(sizeof body - 1));
            link->Run(job);
        }
    }
    static const bool dropAtExit = std::atexit([] {
        delete inetLink;
        inetLink = nullptr;
    }) == 0;
    (void)dropAtExit;
    return 0;
}
