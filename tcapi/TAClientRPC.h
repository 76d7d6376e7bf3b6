// The RPC family ("CT_RPC"): a connection to a service access point that carries named calls of
// many virtual users and brings pushes addressed to them. After Connect the client brings its
// connection up itself: the open job with the balance search, then its touch (4561), session key
// (4562) and login (4563). Its heartbeat is 4560; Disconnect only marks the client closed.
#pragma once

#include <atomic>

#include "clib/TClibStr.h"
#include "taapi/TAIdentity.h"
#include "tcapi/TAStepClient.h"

class CTAIdentityRPC : public CTAIdentity {
    RT_DECLARE_CLASS(CTAIdentityRPC)
public:
    CTAIdentityRPC();
    ~CTAIdentityRPC() override;
};

class CTAClientRPC : public CTAStepClient {
    RT_DECLARE_CLASS(CTAClientRPC)
public:
    static constexpr uint16_t kHeartbeatRequest = 4560;

    CTAClientRPC();
    ~CTAClientRPC() override;

    // "ServerID" (u32) and "Domain" (text) are the family's; other keys go to the base client.
    int _set(const char* name, va_list args) override;
    void _get(const char* name, va_list args) override;

    // Marks the client closed; no request, no job. The connection stays until the engine closes it.
    BOOL Disconnect() override;
    // Invoke requests sent and not answered yet; client groups weigh RPC clients by it.
    uint32_t PendingCallCount() const { return m_nPendingCalls.load(); }
    int GetLoad() override { return static_cast<int>(PendingCallCount()); }
    void AddPendingCall() { ++m_nPendingCalls; }
    void DropPendingCall() { --m_nPendingCalls; }

    // The cluster a group hands the client is its own copy, so the client keeps it itself.
    void SetCluster(CTACluster* cluster) override;
    CTACluster* GetCluster() override;
    void SetGroupValue(const char* key, const char* value) override;

    uint32_t GetServerID() const { return m_dwServerID.load(); }
    // Copied under the option lock.
    TClibStr GetDomain();
    // The three invoke flag bytes, written into every invoke request.
    const BYTE* GetInvokeFlags() const { return m_invokeFlags; }

protected:
    // A completed invoke gives back its user and its transaction id, whatever the steps do.
    void OnAnyCompletion(CSkepJob* job) override;

private:
    TClibStr m_strDomain = "Intranet";
    BYTE m_invokeFlags[3] = {0, 0, 1};
    std::atomic<uint32_t> m_dwServerID{0};
    std::atomic<uint32_t> m_nPendingCalls{0};
    CTACluster* m_pCluster = nullptr;
};
