/*
 * Supplies the RPC connection steps to CTAStepClient and keeps what the family adds: server id,
 * domain, cluster and the clean-up after invokes. Server id and domain come in through _set or
 * SetGroupValue and share the same members; the id is atomic, the domain text is guarded by the
 * option lock. Each completed job passes through OnAnyCompletion, which acts only on invokes.
 */
#include "tcapi/TAClientRPC.h"

#include <cstdlib>
#include <cstring>

#include "taapi/TAEngine.h"
#include "taapi/TAPrintLog.h"
#include "taapi/TARpcUserInfo.h"
#include "taapi/TASkepJobQueue.h"
#include "tcapi/TAJob_RPC.h"

RT_IMPLEMENT_CLASS(CTAIdentityRPC, CTAIdentity)
RT_IMPLEMENT_CLASS(CTAClientRPC, CTAStepClient)

namespace {

constexpr TAStepRow kRpcSteps[] = {
    {0, "CTAJob_Open", "Execute RCP::StepConnect CTAJob_Open"},
    {1, "CTAJob_RPCTouch", "Execute RCP::StepConnect CTAJob_RPCTouch"},
    {2, "CTAJob_RPCSessionKey", "Execute RCP::StepConnect CTAJob_RPCSessionKey"},
    {3, "CTAJob_RPCLogin", "Execute RCP::StepConnect CTAJob_RPCLogin"},
    {5, "CTAJob_Close", "Execute RCP::StepConnect CTAJob_Close"},
};

}  // namespace

CTAIdentityRPC::CTAIdentityRPC() { TAPrintLog(5, "CTAIdentityRPC(),0x%p", static_cast<void*>(this)); }

CTAIdentityRPC::~CTAIdentityRPC() { TAPrintLog(5, "~CTAIdentityRPC(),0x%p", static_cast<void*>(this)); }

CTAClientRPC::CTAClientRPC()
    : CTAStepClient(kRpcSteps, static_cast<int>(std::size(kRpcSteps)), kHeartbeatRequest,
                    "CTAClientRPC::IsReady() Not") {
    m_pIdentityClass = RTCLASS(CTAIdentityRPC);
    TAPrintLog(5, "CTAClientRPC(),0x%p", static_cast<void*>(this));
}

CTAClientRPC::~CTAClientRPC() { TAPrintLog(5, "~CTAClientRPC(),0x%p", static_cast<void*>(this)); }

int CTAClientRPC::_set(const char* name, va_list args) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The value is read as exactly a uint32_t, and the domain below as a const char*, so the
    // caller must pass these types through the variable arguments. A null domain is stored as an
    // empty text.
    if (name && std::strcmp(name, "ServerID") == 0) {
        m_dwServerID = va_arg(args, uint32_t);
        return 0;
    }
    if (name && std::strcmp(name, "Domain") == 0) {
        const char* text = va_arg(args, const char*);
        m_strDomain = text ? text : "";
        return 0;
    }
    return CTAStepClient::_set(name, args);
}

void CTAClientRPC::_get(const char* name, va_list args) {
    TAPrintLog(5, "CTAClientRPC::_get, %s", name ? name : "");
    // Only the server id is answered here; "Domain" goes on to the base client, and GetDomain is
    // the family's own way to read it.
    if (name && std::strcmp(name, "ServerID") == 0) {
        *va_arg(args, uint32_t*) = m_dwServerID.load();
        return;
    }
    CTAStepClient::_get(name, args);
}

TClibStr CTAClientRPC::GetDomain() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_strDomain;
}

void CTAClientRPC::SetGroupValue(const char* key, const char* value) {
    if (!key || !value) return;
    // Base 0 lets the prefix choose the notation: "16" and "0x10" both give 16, "010" gives 8, and
    // a text without a number gives 0. A null value was turned away above, so unlike _set it keeps
    // the old setting.
    if (std::strcmp(key, "ServerID") == 0) m_dwServerID = static_cast<uint32_t>(std::strtoul(value, nullptr, 0));
    else if (std::strcmp(key, "Domain") == 0) {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        m_strDomain = value;
    }
}

BOOL CTAClientRPC::Disconnect() {
    if (!GetEngine()) return FALSE;
    std::lock_guard<std::recursive_mutex> guard(m_stepLock);
    m_bClosed = true;
    return TRUE;
}

// The base client is told as well, so code that works through it knows the cluster too. After a
// null here, GetCluster falls back to the base client's answer.
void CTAClientRPC::SetCluster(CTACluster* cluster) {
    m_pCluster = cluster;
    CTAStepClient::SetCluster(cluster);
}

CTACluster* CTAClientRPC::GetCluster() { return m_pCluster ? m_pCluster : CTAStepClient::GetCluster(); }

void CTAClientRPC::OnAnyCompletion(CSkepJob* job) {
    // Jobs of other kinds give null in the cast and are left alone.
    auto* invoke = dynamic_cast<CTAJob_RPCInvoke*>(qor::taapi::CTASkepJobQueue::ToTAJob(job));
    if (!invoke) return;
    uint32_t transId = 0;
    // TakeUser hands over the user together with the transaction id, so the reference is dropped
    // here. The id is removed from the engine even when there was no user; 0 means there is none
    // to remove.
    if (CTARpcUserInfo* user = invoke->TakeUser(&transId)) user->DelRef("RemoveTransID");
    if (transId && GetEngine()) GetEngine()->RemoveTransID(transId);
}
