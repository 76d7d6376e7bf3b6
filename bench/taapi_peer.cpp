// Named-call-sized request/answer round trips through the engine's transaction peer against the
// fake SKEP server on loopback: a 40-byte option area and a 600-byte body out, a 1 KiB answer
// back, one request in flight at a time.
//   RoundTripPlain     no packing.
//   RoundTripBlowfish  the body enciphered with the engine's peer key both ways.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include "skep/SkepTrans.h"
#include "taapi/Engine.h"
#include "taapi/TAClient.h"
#include "taapi/TAEngine.h"
#include "taapi/TAPeer.h"
#include "tests/peers/skep/SkepFamilyServer.h"

namespace {

class BenchClient : public CTAClient {
    RT_DECLARE_CLASS(BenchClient)
public:
    BenchClient() {
        m_nFamily = 11;
        m_cHeadVersion = 11;
    }
};
RT_IMPLEMENT_CLASS(BenchClient, CTAClient)

class Waiter : public CSkepCaller {
public:
    void OnTransaction(CThdCtx*, CSkepPeer* peer, SKEPTRANS* t) override {
        bool ok = t->nStatus == SKEP_ST_DELIVERED;
        if (ok && t->nKind == SKEP_KIND_REQUEST && t->pAns)
            ok = static_cast<CTAPeer*>(peer)->UnpackAnswer(t, t->pAns) != FALSE;
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        good = ok;
        cv.notify_all();
    }
    void AddRef() override {}
    void Release() override {}
    bool Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait_for(lock, std::chrono::seconds(5), [&] { return done; });
        bool ok = done && good;
        done = false;
        return ok;
    }
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool good = false;
};

void RoundTrip(benchmark::State& state, int encryptMode) {
    peers::SkepFamilyServer server(peers::SkepFamily::F11);
    const std::string answer(1024, 'a');
    server.On(9803, [&](peers::SkepFamilyServer::Conn& c, const peers::SkepPacket& r) { c.Answer(r, answer); });
    if (!server.Start()) {
        state.SkipWithError("no server");
        return;
    }
    const char* xml = "<C><TAEngine><ClusterGroup><Cluster ID=\"1\"/></ClusterGroup></TAEngine></C>";
    qor::taapi::Engine* facade = CTAEngine::CreateInstance(xml, static_cast<int>(std::strlen(xml)), "/tmp/", "");
    CTAEngine* engine = facade->GetEngine();
    char message[128] = {};
    engine->RegisterClient(RTCLASS(BenchClient));
    facade->StartupEx(message, sizeof(message));
    CTAClient* client = engine->CreateClientObject(RTCLASS(BenchClient));
    CTAPeer* peer = engine->CreatePeer(client);
    client->AttachPeer(peer);
    Waiter waiter;
    peer->ConnectPlain("bench", "127.0.0.1", server.Port(), 0, &waiter);
    if (!waiter.Wait()) state.SkipWithError("no connection");

    const std::string option = std::string("Trade.Query\0", 12) + std::string(27, 'o') + '\0';
    const std::string body(600, 'b');
    for (auto _ : state) {
        SKEPTRANS* t = peer->CreateTransaction(0, 9803, 4096, static_cast<int>(option.size()), encryptMode);
        BYTE *opt, *data;
        int optionLength, room;
        peer->GetRequestBuffers(t->pReq, &opt, &optionLength, &data, &room);
        std::memcpy(opt, option.data(), option.size());
        std::memcpy(data, body.data(), body.size());
        peer->SetRequestBodyLength(t->pReq, static_cast<int>(body.size()));
        peer->SendTransaction(t, &waiter);
        if (!waiter.Wait()) {
            state.SkipWithError("round trip failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());

    client->DetachPeer();
    peer->Close(0, 0, nullptr, FALSE);
    peer->Release();
    client->ToIClient()->Release();
    facade->ShutDown(1);
    facade->ClearupEx();
    facade->Release();
}

void RoundTripPlain(benchmark::State& state) { RoundTrip(state, 0); }
void RoundTripBlowfish(benchmark::State& state) { RoundTrip(state, 1); }
BENCHMARK(RoundTripPlain)->UseRealTime();
BENCHMARK(RoundTripBlowfish)->UseRealTime();

}  // namespace
