// Named-call-sized request/answer round trips through the engine's transaction peer against the
// fake SKEP server on loopback: a 40-byte option area and a 600-byte body out, a 1 KiB answer
// back, one request in flight at a time.
//   RoundTripPlain     no packing.
//   RoundTripBlowfish  the body enciphered with the engine's peer key both ways.
//   SessionPackUnpack  the session cipher (three-key Triple-DES with a plain-text digest): the
//                      same request packed by one peer and unpacked by a second peer that holds
//                      the same session key, in memory (the fake server speaks no session cipher).
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>

#include "bench/TempFolder.h"
#include "skep/SkepTrans.h"
#include "taapi/Engine.h"
#include "taapi/TAClient.h"
#include "taapi/TAEngine.h"
#include "taapi/TAPeer.h"
#include "tests/peers/skep/SkepFamilyServer.h"

namespace {

// The only client type registered in these benchmarks. Its family number is 11 to match the F11
// fake server that RoundTrip starts, so the two must change together.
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
    // Turns the engine's callback into the flag that Wait sleeps on. The connect is reported here
    // too, because RoundTrip passes the same waiter to ConnectPlain. Only a delivered request with
    // an answer is unpacked, so deciphering the answer counts in the measured round trip.
    void OnTransaction(CThdCtx*, CSkepPeer* peer, SKEPTRANS* t) override {
        bool ok = t->nStatus == SKEP_ST_DELIVERED;
        if (ok && t->nKind == SKEP_KIND_REQUEST && t->pAns)
            ok = static_cast<CTAPeer*>(peer)->UnpackAnswer(t, t->pAns) != FALSE;
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        good = ok;
        cv.notify_all();
    }
    // The waiter lives on the benchmark's stack, so reference counting must not delete it.
    void AddRef() override {}
    void Release() override {}
    bool Wait() {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate catches a callback that ran before the wait began, and ignores spurious
        // wake-ups. After five seconds without a result, done is still false and the wait counts
        // as failed.
        cv.wait_for(lock, std::chrono::seconds(5), [&] { return done; });
        bool ok = done && good;
        // Cleared under the lock so that the next request waits for its own callback. The good
        // flag needs no reset, since it is written together with done.
        done = false;
        return ok;
    }
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool good = false;
};

void RoundTrip(benchmark::State& state, int encryptMode) {
    bench_files::TempFolder home("qor-bench-peer");
    const std::string homePath = home.path() + "/";
    peers::SkepFamilyServer server(peers::SkepFamily::F11);
    const std::string answer(1024, 'a');
    server.On(9803, [&](peers::SkepFamilyServer::Conn& c, const peers::SkepPacket& r) { c.Answer(r, answer); });
    if (!server.Start()) {
        state.SkipWithError("no server");
        return;
    }
    const char* xml = "<C><TAEngine><ClusterGroup><Cluster ID=\"1\"/></ClusterGroup></TAEngine></C>";
    qor::taapi::Engine* facade = CTAEngine::CreateInstance(xml, static_cast<int>(std::strlen(xml)), homePath.c_str(), "");
    CTAEngine* engine = facade->GetEngine();
    char message[128] = {};
    engine->RegisterClient(RTCLASS(BenchClient));
    facade->StartupEx(message, sizeof(message));
    CTAClient* client = engine->CreateClientObject(RTCLASS(BenchClient));
    CTAPeer* peer = engine->CreatePeer(client);
    client->AttachPeer(peer);
    Waiter waiter;
    // The result of the connect arrives through the waiter. It has to be consumed before the loop,
    // or the first round trip would take it for its own answer.
    peer->ConnectPlain("bench", "127.0.0.1", server.Port(), 0, &waiter);
    if (!waiter.Wait()) state.SkipWithError("no connection");

    // The explicit length 12 keeps the NUL after the 11-character name, which a plain C-string
    // constructor would drop. 12 + 27 + 1 gives the 40-byte option area.
    const std::string option = std::string("Trade.Query\0", 12) + std::string(27, 'o') + '\0';
    const std::string body(600, 'b');
    for (auto _ : state) {
        SKEPTRANS* t = peer->CreateTransaction(0, 9803, 4096, static_cast<int>(option.size()), encryptMode);
        BYTE *opt, *data;
        int optionLength, room;
        peer->GetRequestBuffers(t->pReq, &opt, &optionLength, &data, &room);
        std::memcpy(opt, option.data(), option.size());
        std::memcpy(data, body.data(), body.size());
        // The body is written straight into the request's buffer, so its real length, 600, has to
        // be set before sending.
        peer->SetRequestBodyLength(t->pReq, static_cast<int>(body.size()));
        peer->SendTransaction(t, &waiter);
        if (!waiter.Wait()) {
            state.SkipWithError("round trip failed");
            // Leaves the loop but not the function, so the teardown below still runs.
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());

    // Undone from the inside out: the peer is detached, closed and released, then the client, and
    // the engine goes last.
    client->DetachPeer();
    peer->Close(0, 0, nullptr, FALSE);
    peer->Release();
    client->ToIClient()->Release();
    facade->ShutDown(1);
    facade->ClearupEx();
    facade->Release();
}

// Gives the peer a key pair and then the session key text, the way a key exchange installs it.
bool InstallSessionKey(CTAPeer* peer, const std::string& key) {
    // The key pair must exist first, because the session key is handed over enciphered with the
    // peer's own public key.
    if (!peer->SetCrypto(0, 0, 1, 3, TRUE, FALSE, 0, nullptr) || !peer->GenerateKeyPair()) return false;
    BYTE buffer[256] = {};
    std::memcpy(buffer, key.data(), key.size());
    // Enciphers in place: the key text goes in and n bytes of cipher text come out of the same
    // 256-byte buffer, so the key must be shorter than that.
    int n = peer->PublicEncrypt(buffer, static_cast<int>(key.size()), sizeof(buffer));
    return n > 0 && peer->ExchangeSessionKey(buffer, n) && peer->HasSessionKey();
}

void SessionPackUnpack(benchmark::State& state) {
    bench_files::TempFolder home("qor-bench-peer");
    const std::string homePath = home.path() + "/";
    const char* xml = "<C><TAEngine><ClusterGroup><Cluster ID=\"1\"/></ClusterGroup></TAEngine></C>";
    qor::taapi::Engine* facade = CTAEngine::CreateInstance(xml, static_cast<int>(std::strlen(xml)), homePath.c_str(), "");
    CTAEngine* engine = facade->GetEngine();
    engine->RegisterClient(RTCLASS(BenchClient));
    char message[128] = {};
    facade->StartupEx(message, sizeof(message));
    CTAClient* client = engine->CreateClientObject(RTCLASS(BenchClient));
    CTAPeer* sender = engine->CreatePeer(client);
    CTAPeer* receiver = engine->CreatePeer(client);
    if (!InstallSessionKey(sender, "bench session key") || !InstallSessionKey(receiver, "bench session key"))
        state.SkipWithError("no session key");

    const std::string option = std::string("Trade.Query\0", 12) + std::string(27, 'o') + '\0';
    const std::string body(600, 'b');
    std::string packet;
    for (auto _ : state) {
        // Mode 2 selects the session cipher, where RoundTrip uses 0 or 1.
        SKEPTRANS* t = sender->CreateTransaction(0, 9803, 4096, static_cast<int>(option.size()), 2);
        if (!t) {
            state.SkipWithError("no transaction");
            break;
        }
        BYTE *opt, *data;
        int optionLength, room;
        sender->GetRequestBuffers(t->pReq, &opt, &optionLength, &data, &room);
        std::memcpy(opt, option.data(), option.size());
        std::memcpy(data, body.data(), body.size());
        sender->SetRequestBodyLength(t->pReq, static_cast<int>(body.size()));
        bool ok = sender->PackRequest(t, t->pReq) != FALSE;
        // The body follows the 14-byte head and the option area: 14 + 40 = 54.
        const int offset = 14 + static_cast<int>(option.size());
        // Copied out because the transaction, which owns the buffer, is released next.
        packet.assign(reinterpret_cast<const char*>(t->pReq->Data()), static_cast<size_t>(t->pReq->nDataLen));
        sender->ReleaseTransaction(t);
        const auto* head = reinterpret_cast<const BYTE*>(packet.data());
        const int kinds = head[0];
        // Low byte first: 0x60, 0x02 would read as 608. It is read before the resize below, which
        // may move the string's storage and leave head dangling.
        const int packed = head[6] | (head[7] << 8);
        // Adds spare room behind the packed body, which is unpacked in place.
        packet.resize(packet.size() + 64);
        int unpacked = 0;
        // The top two bits of the first byte must be 1, and the next two are passed to UnpackBody:
        // 0x50 would give 1 and 1. The unpacked length must come back as 600.
        ok = ok && (kinds >> 6) == 1 &&
             receiver->UnpackBody(reinterpret_cast<BYTE*>(packet.data()) + offset, packed,
                                  static_cast<int>(packet.size()) - offset, (kinds >> 4) & 3, 1, &unpacked) &&
             unpacked == static_cast<int>(body.size());
        if (!ok) {
            state.SkipWithError("session packing failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    sender->Release();
    receiver->Release();
    client->ToIClient()->Release();
    facade->ShutDown(1);
    facade->ClearupEx();
    facade->Release();
}
BENCHMARK(SessionPackUnpack);

void RoundTripPlain(benchmark::State& state) { RoundTrip(state, 0); }
void RoundTripBlowfish(benchmark::State& state) { RoundTrip(state, 1); }
// Wall time is used because the calling thread sleeps in Wait while other threads do the work,
// which its own CPU time would miss.
BENCHMARK(RoundTripPlain)->UseRealTime();
BENCHMARK(RoundTripBlowfish)->UseRealTime();

}  // namespace
