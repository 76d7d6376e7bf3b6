// The RPC family's call answers, over any bytes: the fake packet-11 server answers an RPC call of a
// ready client with the fragments the input describes, and the call joins them, reads the route
// value the option area may carry and stores it for its route (the engine routes "fuzz.*").
// Input: a flags byte (bit 0: an error answer after the fragments, whose code is the next 4 bytes,
// little-endian; bit 1: the first fragment sent twice; bit 2: the first two sent swapped), then the
// fragments, each a 2-byte little-endian option length (at most 255 taken), a 2-byte body length,
// the option and the body, at most 16. Bits 4-5 of the flags (1 to 3) make the first fragment a
// push of command 200, 201 or 202 instead (bit 6: a command without a push class of its own), sent
// before the call's answer; the host takes the push job from the default queue and reads it. With
// bit 3 of the flags the input after them is instead the answer to one connection step (bits 4-5:
// the load query, the touch, the session key, the login) of a fresh client, which is then closed.
// A call whose answer was cut short times out as soon as the server has been quiet a moment.
// Nothing may crash or hang; a client an answer broke is made ready again.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "fuzz/FuzzInputs.h"
#include "fuzz/LiveJobs.h"
#include "taapi/Engine.h"
#include "taapi/TAEngine.h"
#include "taapi/TAPrintLog.h"
#include "taapi/TARpcUserInfo.h"
#include "tcapi/TAClientRPC.h"
#include "tcapi/TcapiFamilies.h"
#include "tests/peers/skep/InetServer.h"
#include "tests/taapi/TaapiTestUtil.h"

namespace rpc_answers_fuzz {

std::string Ip16(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    std::string bytes(16, '\0');
    bytes[10] = bytes[11] = '\xFF';
    bytes[12] = static_cast<char>(a), bytes[13] = static_cast<char>(b), bytes[14] = static_cast<char>(c),
    bytes[15] = static_cast<char>(d);
    return bytes;
}

// The requests of the connection steps, as the input's second bits choose them: the load query,
// the touch, the session key and the login.
constexpr uint16_t kStepRequests[] = {9900, 4561, 4562, 4563};

// The server's own answers to them.
std::string StepAnswer(uint16_t request) {
    switch (request) {
        case 9900: {
            std::string load = std::string(1, '\x01') + std::string("\x32\0\0\0\x05\0\0\0", 8);
            load.resize(25, '\0');
            return load;
        }
        case 4561: return Ip16(1, 2, 3, 4) + "touched";
        case 4562: return Ip16(5, 6, 7, 8);
        default: return "ok";
    }
}

// One engine, server and ready RPC client with a user for the whole run. It is shut down at exit
// before the statics its first job made, hence by an exit handler registered after that job.
struct RpcLink {
    fuzz_inputs::ScratchFolder scratch{"qor_fuzz_rpc_"};
    peers::InetServer server;
    std::mutex mutex;
    peers::InetServer::Reply reply;
    // A push sent ahead of the next call's answer.
    std::optional<peers::SkepPacket> push;
    qor::taapi::Engine* facade = nullptr;
    qor::taapi::IJobQueue* sync = nullptr;
    qor::taapi::IJobQueue* pushes = nullptr;  // the default queue, where push jobs go
    CTAClientRPC* client = nullptr;
    bool ready = false;

    // The answer one connection step of a fresh client gets in place of the server's own.
    uint16_t stepRequest = 0;
    std::string stepAnswer;

    RpcLink() {
        if (!TcapiBindFamilies()) return;
        server.keepRequests = false;
        // A connection made again after a drop gets a thread late in the run; no server thread is
        // alive at a leak check (see EndThreadsWhenIdle).
        server.EndThreadsWhenIdle(true);
        for (uint16_t request : kStepRequests) {
            server.On(request, [this, request](const peers::SkepPacket&) {
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    if (stepRequest == request) return stepAnswer;
                }
                return StepAnswer(request);
            });
        }
        server.OnReply(4565, [this](const peers::SkepPacket&) {
            std::optional<peers::SkepPacket> ahead;
            peers::InetServer::Reply answer;
            {
                std::lock_guard<std::mutex> lock(mutex);
                ahead.swap(push);
                answer = reply;
            }
            if (ahead) server.Push(*ahead);
            return answer;
        });
        if (!server.Start()) return;
        const std::string xml =
            // An answer cut short leaves its call waiting for the rest until the job's time-out: two
            // seconds, not the default half minute, keep such inputs from stalling the run.
            "<Config><TAEngine><CoreTimeout JobTimeout=\"2000\"/><JobOptionRIGroup><Route Call=\"fuzz.*\" Cluster=\"fuzz\" ExpireTime=\"600\"/>"
            "</JobOptionRIGroup><ClusterGroup><Cluster ID=\"1\" Name=\"main\"><Host ID=\"1\" Name=\"h1\" "
            "Addr=\"127.0.0.1\" Port=\"" + std::to_string(server.Port()) + "\"/></Cluster></ClusterGroup></TAEngine></Config>";
        const std::string home = scratch.dir.string() + "/";
        facade = CTAEngine::CreateInstance(xml.c_str(), static_cast<int>(xml.size()), home.c_str(), "");
        CTAEngine* engine = facade->GetEngine();
        char message[128] = {};
        if (!facade->StartupEx(message, sizeof message) ||
            !engine->AddCertificate("sandbox", 0, 7, reinterpret_cast<const BYTE*>(server.PublicKey().data())))
            return;
        sync = facade->CreateJobQueue("Sync", nullptr, nullptr, FALSE, TRUE);
        pushes = facade->QueryJobQueue(nullptr);
        client = NewClient();
        if (!client) return;
        if (!engine->CreateRpcUser("vdata", "udev", "ub", "10.0.0.1", "1.2.3.4", "0A0B0C0D0E0F", 36, nullptr,
                                   0x0000002A00000000ull))
            return;
        ready = client->Connect() && WaitReady();
    }
    CTAClientRPC* NewClient() {
        auto* made = dynamic_cast<CTAClientRPC*>(CTAClient::FromIClient(facade->CreateClient("CT_RPC", 1)));
        if (!made) return nullptr;
        made->ToIClient()->Set("OEMName", "sandbox");
        CTAIdentity* id = made->GetIdentity();
        id->SetDevice("dev");
        id->SetLoginID("user");
        id->SetLoginPass("a-password");
        made->ToIClient()->Set("ServerID", 7u);
        return made;
    }
    // Brings a fresh client up with one step's answer the input's, then closes it as a session
    // closes a client; its connection has ended before this returns. A client that is neither
    // ready nor at rest once the server has been quiet a moment waits for an answer that will
    // not come: it is closed then, not after its step's time-out.
    void FreshSteps(uint16_t request, std::string answer) {
        const int open = server.OpenConnections();
        {
            std::lock_guard<std::mutex> lock(mutex);
            stepRequest = request;
            stepAnswer = std::move(answer);
        }
        CTAClientRPC* fresh = NewClient();
        if (!fresh) __builtin_trap();
        if (fresh->Connect()) {
            fuzz_jobs::WaitUntilQuiet(server, [fresh] {
                const int state = fresh->GetStepState();
                return state == CTAStepClient::kStepReady || state == CTAStepClient::kStepRest;
            });
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            stepRequest = 0;
        }
        if (qor::taapi::IJob* close = facade->CreateJob(fresh->ToIClient(), "CTAJob_CloseEx", 0, 0, nullptr, sync)) {
            close->Execute();
            taapi_test::ReleaseAndWaitGone(facade->GetEngine(), close);
        }
        taapi_test::ReleaseClientAndWaitGone(facade->GetEngine(), fresh);
        for (int waited = 0; waited < 50000 && server.OpenConnections() > open; ++waited) usleep(100);
    }
    // Waits (five seconds at most) until the server serves no connection on a thread, and joins
    // the threads it ended.
    void EndServerThreads() {
        for (int waited = 0; waited < 50000 && server.ServingThreads() > 0; ++waited) usleep(100);
        server.JoinEndedConnections();
    }
    bool WaitReady() {
        for (int waited = 0; waited < 150000 && client->GetStepState() != CTAStepClient::kStepReady; ++waited)
            usleep(100);
        return client->GetStepState() == CTAStepClient::kStepReady;
    }
    ~RpcLink() {
        taapi_test::ReleaseEngine(facade, client, {sync, pushes});
        server.Stop();
        TAPrintLogClose();
    }
};

RpcLink* rpcLink = nullptr;

}  // namespace rpc_answers_fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace rpc_answers_fuzz;
    // A client that an answer left unready starts its steps again; one that cannot is made anew.
    if (rpcLink && !rpcLink->client->IsReady() && !rpcLink->WaitReady()) {
        delete rpcLink;
        rpcLink = nullptr;
    }
    if (!rpcLink) rpcLink = new RpcLink();
    RpcLink* link = rpcLink;
    if (!link->ready) __builtin_trap();
    if (size == 0 || size > (1u << 18)) return 0;
    const uint8_t flags = data[0];
    if (flags & 8) {
        link->FreshSteps(kStepRequests[(flags >> 4) & 3], std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
        link->EndServerThreads();
        return 0;
    }
    peers::InetServer::Reply reply;
    fuzz_inputs::ReadFragmentedReply(data, size, 1, (flags & 1) != 0, reply);
    static constexpr uint16_t kPushCommands[] = {200, 200, 201, 202};
    std::optional<peers::SkepPacket> push;
    if (((flags >> 4) & 3) != 0 || (flags & 0x40)) {
        push.emplace();
        push->cmd = (flags & 0x40) ? 203 : kPushCommands[(flags >> 4) & 3];
        push->msgType = 2;
        if (!reply.fragments.empty()) {
            push->option = std::move(reply.fragments.front().option);
            push->body = std::move(reply.fragments.front().body);
            reply.fragments.erase(reply.fragments.begin());
        }
    }
    const size_t n = reply.fragments.size();
    if ((flags & 2) && n >= 1) {
        for (size_t i = 0; i < n; ++i) reply.order.push_back(i);
        reply.order.insert(reply.order.begin(), 0);
    } else if ((flags & 4) && n >= 2) {
        for (size_t i = 0; i < n; ++i) reply.order.push_back(i);
        std::swap(reply.order[0], reply.order[1]);
    }
    {
        std::lock_guard<std::mutex> lock(link->mutex);
        link->reply = std::move(reply);
        link->push = std::move(push);
    }
    qor::taapi::IJob* job =
        link->facade->CreateJob(link->client->ToIClient(), "CTAJob_RPCInvoke", 0, 0, nullptr, link->sync);
    if (!job) __builtin_trap();
    const char body[] = "{\"q\":1}";
    job->Set("Body", 0x2Au, "CT_TJS", "fuzz.call", body, static_cast<int>(sizeof body - 1));
    fuzz_jobs::ExecuteTimedOutWhenQuiet(job, link->server);
    // A call that timed out with its answer's pieces still to come is held by its request until
    // they come or the connection ends: the server ends it, and the client connects again.
    fuzz_jobs::ReleaseAndWaitGoneOrDrop(link->facade->GetEngine(), job, link->server);
    fuzz_inputs::WaitServerIdle(link->server);
    link->EndServerThreads();
    // The push came before the answer, on the same connection: its job is done by now.
    int error = 0;
    while (qor::taapi::IJob* pushed = link->pushes->GetCompletedJob(0, &error)) {
        uint32_t type = 0;
        const char* text = nullptr;
        pushed->Get("PushType", &type);
        pushed->Get("PushMsg", &text);
        pushed->Release();
    }
    static const bool dropAtExit = std::atexit([] {
        delete rpcLink;
        rpcLink = nullptr;
    }) == 0;
    (void)dropAtExit;
    return 0;
}
