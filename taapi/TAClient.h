// CTAClient: the base of every engine client, one logical connection of one protocol family to
// one cluster. It is a SKEP client owning at most one peer, a run-time-class object made by the
// engine from a client type name, and the qor::taapi::IClient handed to the host.
#pragma once

#include <mutex>

#include "skep/SkepClient.h"
#include "taapi/RTObject.h"
#include "taapi/TAObject.h"

class CTAEngine;
class CTACluster;

enum : uint32_t {
    TACLIENT_IDLE = 1,
    TACLIENT_CONNECTING = 2,
    TACLIENT_ESTABLISHED = 3,
};

class CTAClient : public CSkepClient, public CRTObject, public qor::taapi::IClient {
    RT_DECLARE_CLASS(CTAClient)
public:
    CTAClient() = default;
    ~CTAClient() override = default;

    // The client object behind a host's interface, null for null or a foreign object.
    static CTAClient* FromIClient(qor::taapi::IClient* client) { return dynamic_cast<CTAClient*>(client); }
    qor::taapi::IClient* ToIClient() { return this; }

    // Binds the client to its engine with its serial number; the job time-out becomes the engine's.
    virtual void Attach(CTAEngine* engine, DWORD number);
    virtual void SetCluster(CTACluster* cluster);

    void _release() override;
    int _set(const char* name, va_list args) override;
    void _get(const char* name, va_list args) override;

    CTAEngine* GetEngine() const { return m_pEngine; }
    DWORD GetNumber() const { return m_dwLinkId; }
    uint32_t GetClusterId() const { return m_nClusterId; }
    uint32_t GetJobTimeout() const { return m_nJobTimeout; }
    uint32_t GetConnState();
    void SetConnState(uint32_t state);
    // connecting -> idle when a connecting job failed; other states stay.
    void ResetConnecting();

    // Routes a finished job past the host's queue (protocol families); TRUE when consumed.
    virtual BOOL FilterCompletionJob(CSkepJob* job) {
        (void)job;
        return FALSE;
    }

protected:
    // SKEP objects end in their class's pool.
    void Destroy() override;

    CTAEngine* m_pEngine = nullptr;
    uint32_t m_nClusterId = 0;
    uint32_t m_nJobTimeout = 10000;
    std::recursive_mutex m_lock;
    uint32_t m_nConnState = TACLIENT_IDLE;
};
