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

uint16_t U16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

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
    size_t at = 1;
    peers::JobHandlers::Reply reply;
    if ((flags & 4) && size >= at + 4) {
        uint32_t code = 0;
        std::memcpy(&code, data + at, 4);
        reply.errorCode = static_cast<int32_t>(code);
        reply.errorText = "fuzz";
        at += 4;
    }
    while (at + 4 <= size && reply.fragments.size() < 16) {
        // An option area has a one-byte length on the wire: a longer one the server cannot send.
        const size_t option = std::min<size_t>({U16At(data + at), 255, size - at - 4});
        const size_t body = std::min<size_t>(U16At(data + at + 2), size - at - 4 - option);
        const char* p = reinterpret_cast<const char*>(data) + at + 4;
        reply.fragments.push_back({std::string(p, option), std::string(p + option, body)});
        at += 4 + option + body;
    }
    if (reply.fragments.empty() && reply.errorCode == 0) reply.fragments.push_back({"", ""});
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
