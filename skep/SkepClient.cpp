/*
 * Swaps the client's current peer and keeps the references in balance: the pointer changes under
 * the mutex, while the owner calls, the old peer's release and the model's registration follow
 * outside it.
 */
#include "skep/SkepClient.h"

#include "clib/Interlocked.h"
#include "skep/SkepCliModel.h"
#include "skep/SkepPeer.h"

CSkepClient::~CSkepClient() {
    if (m_pPeer) m_pPeer->Release();
}

void CSkepClient::AddRef(const char*, int) { InterlockedIncrement(&m_nRef); }

void CSkepClient::Release(const char*, int) {
    if (InterlockedDecrement(&m_nRef) == 0) Destroy();
}

void CSkepClient::OnHeartbeat(CThdCtx*) {}

void CSkepClient::AttachPeer(CSkepPeer* peer) {
    // The old peer drops its reference on this client when it loses its owner; this one keeps the
    // client alive until the end.
    AddRef();
    if (peer) peer->AddRef();  // the client's reference on its new peer
    CSkepPeer* old;
    {
        std::lock_guard lock(m_peerMutex);
        old = m_pPeer;
        m_pPeer = peer;
    }
    if (old && old != peer) old->SetOwner(nullptr, this);
    if (peer) peer->SetOwner(this, nullptr);
    if (old) old->Release();
    // The table counts the peers the client owns: 0 or 1.
    if (m_pModel) m_pModel->RegisterClient(this, peer ? 1 : 0);
    Release();
}

CSkepPeer* CSkepClient::GetPeer() {
    std::lock_guard lock(m_peerMutex);
    if (m_pPeer) m_pPeer->AddRef();
    return m_pPeer;
}
