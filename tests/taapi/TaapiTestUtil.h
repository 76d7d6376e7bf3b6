// Small helpers shared by the engine tests.
#pragma once

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

#include "clib/CSingleEvent.h"
#include "clib/CodePage.h"
#include "clib/Interlocked.h"
#include "skep/SkepTrans.h"
#include "taapi/Engine.h"
#include "taapi/TAClient.h"
#include "taapi/TAEngine.h"
#include "taapi/TAJob.h"
#include "taapi/TAObject.h"

namespace taapi_test {

// Receives the connect transaction of a test peer.
class ConnectWaiter : public CSkepCaller {
public:
    void AddRef() override { InterlockedIncrement(&refs); }
    void Release() override {
        if (InterlockedDecrement(&refs) == 0) delete this;
    }
    void OnTransaction(CThdCtx*, CSkepPeer*, SKEPTRANS* t) override {
        ok = t->nStatus == SKEP_ST_DELIVERED;
        done.SetEvent();
    }
    volatile LONG refs = 1;
    std::atomic<bool> ok{false};
    CSingleEvent done;
};

// Stops an engine and lets go of what a test made on it, in the order they hold each other: the
// job queues, the engine's threads (ShutDown, then ClearupEx), the client, the engine itself. Nil
// parts are passed over.
inline void ReleaseEngine(qor::taapi::Engine* facade, CTAClient* client,
                          std::initializer_list<qor::taapi::IJobQueue*> queues) {
    for (qor::taapi::IJobQueue* queue : queues)
        if (queue) queue->Release();
    if (facade) {
        facade->ShutDown(1);
        facade->ClearupEx();
    }
    if (client) client->CSkepClient::Release(nullptr, 0);
    if (facade) facade->Release();
}

// Releases a finished job and waits (a second at most) until the engine has destroyed it: the
// thread that delivered its answer may let go of it a moment after the caller woke. A fuzz input's
// work ends only then, with everything the answer made.
inline void ReleaseAndWaitGone(CTAEngine* engine, qor::taapi::IJob* job) {
    auto* object = dynamic_cast<CTAJob*>(job);
    THeapList* pool = object && engine ? engine->JobPools().Find(object->GetRuntimeClass()) : nullptr;
    const int before = pool ? pool->GetUsedCount() : 0;
    job->Release();
    // Looked at every tenth of a millisecond: the fuzz targets over live links wait here each input.
    for (int waited = 0; pool && waited < 10000 && pool->GetUsedCount() >= before; ++waited) usleep(100);
}

// Lets go of a closed client and waits (a second at most) until the engine has destroyed it and
// its peer. The closed peer still holds the client, and the model's table holds it while it has a
// peer, so the peer is detached first, as the engine's own shutdown does; the last holds may then
// go on the engine's threads.
inline void ReleaseClientAndWaitGone(CTAEngine* engine, CTAClient* client) {
    THeapList* clients = engine ? engine->ClientPools().Find(client->GetRuntimeClass()) : nullptr;
    THeapList* peers = engine ? engine->PeerPool() : nullptr;
    CSkepPeer* peer = client->GetPeer();
    if (!peer) peers = nullptr;
    if (peer) peer->Release();
    const int clientsBefore = clients ? clients->GetUsedCount() : 0;
    const int peersBefore = peers ? peers->GetUsedCount() : 0;
    client->DetachPeer();
    client->CSkepClient::Release(nullptr, 0);
    for (int waited = 0; waited < 10000; ++waited) {
        if ((!clients || clients->GetUsedCount() < clientsBefore) && (!peers || peers->GetUsedCount() < peersBefore))
            return;
        usleep(100);
    }
}

// A job's result as the host reads it.
struct JobResult {
    uint32_t type = 0xFFFF;
    uint32_t code = 0;
    std::string info;
};

// A text of the core (GBK, as every text it hands on) as UTF-8, for comparing with this source's
// literals.
inline std::string FromGbk(const char* text) {
    if (!text) return {};
    std::string out;
    return clibConvertCodePage(936, 65001, text, out) ? out : std::string(text);
}

inline JobResult ResultOf(qor::taapi::IJob* job) {
    JobResult r;
    const char* info = nullptr;
    job->Get("ErrType", &r.type);
    job->Get("ErrCode", &r.code);
    job->Get("ErrInfo", &info);
    r.info = FromGbk(info);
    return r;
}

// The job's answer body as text.
inline std::string BodyOf(qor::taapi::IJob* job) {
    const BYTE* body = nullptr;
    int length = 0;
    job->Get("Body", &body, &length);
    return body ? std::string(reinterpret_cast<const char*>(body), static_cast<size_t>(length)) : std::string();
}

// A fresh folder under the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/taapi-test-XXXXXX";
        char* made = ::mkdtemp(pattern);
        path_ = made ? made : "/tmp";
        path_ += "/";
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace taapi_test
