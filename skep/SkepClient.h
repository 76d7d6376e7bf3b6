#pragma once
// The logical client of the SKEP layer: the party on whose behalf jobs run, owning at most one
// peer at a time. Client and peer hold a reference on each other while attached; the model keeps
// the clients that own a peer so its clean-up can detach them.

#include <mutex>

#include "clib/Interlocked.h"
#include "skep/SkepTrans.h"

class CSkepCliModel;

class CSkepClient : public CSkepCaller {
public:
    explicit CSkepClient(CSkepCliModel* model = nullptr) : m_pModel(model) {}
    ~CSkepClient() override;

    void SetModel(CSkepCliModel* model) { m_pModel = model; }
    CSkepCliModel* GetModel() const { return m_pModel; }

    void AddRef() override { AddRef(nullptr, 0); }
    void Release() override { Release(nullptr, 0); }
    virtual void AddRef(const char* file, int line);
    virtual void Release(const char* file, int line);
    // On the model's timer thread, from the current peer's heartbeat.
    virtual void OnHeartbeat(CThdCtx* ctx);
    virtual void DetachPeer() { AttachPeer(nullptr); }

    // Makes the peer current (NULL detaches). The peer side changes under the peer's own lock,
    // outside the model lock, so the peer-then-model lock order is never reversed.
    void AttachPeer(CSkepPeer* peer);
    // The current peer with a new reference, or NULL.
    CSkepPeer* GetPeer();

    LONG GetRefCount() const { return InterlockedExchangeAdd(const_cast<volatile LONG*>(&m_nRef), 0); }

private:
    CSkepCliModel* m_pModel;
    volatile LONG m_nRef = 1;
    std::mutex m_peerMutex;  // guards m_pPeer
    CSkepPeer* m_pPeer = nullptr;
};
