// A small client family for the engine tests: a client class and a job class that join the
// engine's bases the way the protocol families do.
#pragma once

#include <atomic>
#include <map>
#include <string>

#include "skep/SkepJob.h"
#include "taapi/TAClient.h"
#include "taapi/TAEngine.h"
#include "taapi/TAJob.h"
#include "taapi/TASkepJobQueue.h"

namespace taapi_test {

class TestClient : public CTAClient {
    RT_DECLARE_CLASS(TestClient)
public:
    TestClient() = default;
};

// A client whose readiness and load a test sets, and which records what a client group does
// with it.
class GroupClient : public CTAClient {
    RT_DECLARE_CLASS(GroupClient)
public:
    GroupClient() = default;
    BOOL Connect() override {
        ++connects;
        return TRUE;
    }
    BOOL Disconnect() override {
        ++disconnects;
        return TRUE;
    }
    BOOL IsReady() override {
        ++readyAsked;
        return ready;
    }
    int GetLoad() override { return load; }
    void SetGroupValue(const char* key, const char* value) override { values[key] = value; }

    bool ready = true;
    int load = 0x7FFFFFFF;
    int connects = 0;
    int disconnects = 0;
    int readyAsked = 0;
    std::map<std::string, std::string> values;
};

class TestJob : public CSkepJob, public CTAJob {
    RT_DECLARE_CLASS(TestJob)
public:
    TestJob() : CSkepJob(nullptr, 0, 0, nullptr) {}
    ~TestJob() override { SetJobQueue(nullptr); }

    void DelayConstruct(CTAEngine* engine, CTAClient* client, int jobType, DWORD jobFlags, void* userData) override {
        m_pEngine = engine;
        m_pOwner = client;
        Reinit(engine, jobType, jobFlags, userData);
        SetJobType(static_cast<uint32_t>(jobType));
        // Binding takes the job's one reference on its client.
        if (client) Bind(client, nullptr);
    }
    void SetJobQueue(qor::taapi::CTASkepJobQueue* queue) override {
        if (queue) queue->AddRef();
        if (m_pQueue) m_pQueue->DelRef();
        m_pQueue = queue;
    }
    qor::taapi::CTASkepJobQueue* GetJobQueue() const override { return m_pQueue; }
    qor::taapi::IJob* ToIJob() override { return this; }
    CSkepJob* ToCSkepJob() override { return this; }
    CTAClient* GetOwnerClient() const override { return m_pOwner; }
    void _release() override { CSkepJob::Release(nullptr, 0); }
    // Unsolicited transactions handed over by the peer: what they carried.
    void OnAnswer(SKEPTRANS* trans, SKEPMSG* fragment) override;
    // Counted after the kind and body are kept, so a test thread that sees the count read them whole.
    static std::atomic<int> answers;
    static int lastKind;
    static std::string lastBody;

protected:
    void Destroy() override {
        if (m_pEngine) m_pEngine->DestroyObject(this);
        else delete this;
    }

private:
    CTAEngine* m_pEngine = nullptr;
    CTAClient* m_pOwner = nullptr;
    qor::taapi::CTASkepJobQueue* m_pQueue = nullptr;
};

}  // namespace taapi_test
