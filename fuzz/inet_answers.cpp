// The INet family's named call answers, over any bytes: the fake packet-11 server answers a call of
// a connected client with the fragments the input describes; the call joins their bodies and
// stores the route value an option area may carry for its route (the engine routes "fuzz.*"), and
// a route error code forgets it. Input: a flags byte (bits 0-1: the call's kind, TQL, TJS or IX;
// bit 2: an error answer after the fragments, whose code is the next 4 bytes, little-endian), then
// the fragments, each a 2-byte little-endian option length (at most 255 taken), a 2-byte body
// length, the option and the body, at most 16. Nothing may crash or hang; a connection an answer
// broke is made anew.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "fuzz/FuzzInputs.h"
#include "taapi/Engine.h"
#include "taapi/TAClient.h"
#include "taapi/TAEngine.h"
#include "taapi/TAPeer.h"
#include "taapi/TAPrintLog.h"
#include "tests/peers/skep/JobHandlers.h"
#include "tests/peers/skep/SkepFamilyServer.h"
#include "tests/taapi/TaapiTestUtil.h"

// A family-11 client that is connected by hand, without the open job.
class FuzzInetClient : public CTAClient {
    RT_DECLARE_CLASS(FuzzInetClient)
public:
    FuzzInetClient() {
        m_nFamily = 11;
        m_nFamilyValue = 4;
        m_cHeadVersion = 11;
    }
};
RT_IMPLEMENT_CLASS(FuzzInetClient, CTAClient)

namespace inet_answers_fuzz {

// One engine, server and connected client for the whole run. It is shut down at exit before the
// statics its first job made, hence by an exit handler registered after that job.
struct InetLink {
    fuzz_inputs::ScratchFolder scratch{"qor_fuzz_inet_"};
    peers::SkepFamilyServer server{peers::SkepFamily::F11};
    peers::JobHandlers handlers;
    std::mutex mutex;
    peers::JobHandlers::Reply reply;
    qor::taapi::Engine* facade = nullptr;
    qor::taapi::IJobQueue* sync = nullptr;
    FuzzInetClient* client = nullptr;
    bool ready = false;

    InetLink() {
        handlers.OnCall("fuzz.call", [this](const peers::NamedCall&) {
            std::lock_guard<std::mutex> lock(mutex);
            return reply;
        });
        handlers.Install(server);
        if (!server.Start()) return;
        const std::string xml =
            "<Config><TAEngine><JobOptionRIGroup><Route Call=\"fuzz.*\" Cluster=\"fuzz\" ExpireTime=\"600\"/>"
            "</JobOptionRIGroup><ClusterGroup><Cluster ID=\"1\" Name=\"main\"><Host ID=\"1\" Name=\"h1\" "
            "Addr=\"127.0.0.1\" Port=\"" + std::to_string(server.Port()) + "\"/></Cluster></ClusterGroup></TAEngine></Config>";
        facade = CTAEngine::CreateInstance(xml.c_str(), static_cast<int>(xml.size()), (scratch.dir.string() + "/").c_str(), "");
        CTAEngine* engine = facade->GetEngine();
        char message[128] = {};
        if (!engine->SetClientClass("CT_INET", RTCLASS(FuzzInetClient)) || !facade->StartupEx(message, sizeof message))
            return;
        sync = facade->CreateJobQueue("Sync", nullptr, nullptr, FALSE, TRUE);
        client = dynamic_cast<FuzzInetClient*>(CTAClient::FromIClient(facade->CreateClient("CT_INET", 1)));
        CTAPeer* peer = client ? engine->CreatePeer(client) : nullptr;
        if (!peer) return;
        auto* waiter = new taapi_test::ConnectWaiter();
        ready = peer->ConnectPlain("fuzz", "127.0.0.1", server.Port(), 0, waiter) && waiter->done.WaitEvent(5000) &&
                waiter->ok;
        waiter->Release();
        if (ready) {
            client->AttachPeer(peer);
            client->SetConnState(TACLIENT_ESTABLISHED);
        }
        peer->Release();
    }
    ~InetLink() {
        taapi_test::ReleaseEngine(facade, client, {sync});
        server.Stop();
        TAPrintLogClose();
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
    peers::JobHandlers::Reply reply;
    fuzz_inputs::ReadFragmentedReply(data, size, 1, (flags & 4) != 0, reply);
    {
        std::lock_guard<std::mutex> lock(link->mutex);
        link->reply = std::move(reply);
    }
    qor::taapi::IJob* job =
        link->facade->CreateJob(link->client->ToIClient(), kCalls[flags & 3], 0, 0, nullptr, link->sync);
    if (!job) __builtin_trap();
    job->Set("Name", "fuzz.call");
    const char body[] = "{\"q\":1}";
    job->Set("Body", body, static_cast<int>(sizeof body - 1));
    job->Execute();
    job->Release();
    static const bool dropAtExit = std::atexit([] {
        delete inetLink;
        inetLink = nullptr;
    }) == 0;
    (void)dropAtExit;
    return 0;
}
