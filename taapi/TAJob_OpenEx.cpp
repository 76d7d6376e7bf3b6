/*
 * Extends a plain open into a chain of jobs by taking over the client's job filter while the open
 * runs. The job installs OnClientJob with itself as the data, then starts the base open. The
 * filter hands a finished job to the virtual OnChainJob, which picks the following step from that
 * job's class name and returns it through next. Jobs outside the chain go to the filter that was
 * there before, or pass. Success of the last step, an error result or destruction of this job ends
 * in RemoveFilter, which gives the client its former filter back.
 */
#include "taapi/TAJob_OpenEx.h"

#include <cstring>

#include "clib/GbkText.h"
#include "taapi/TAClient.h"
#include "taapi/TAEngine.h"
#include "taapi/TAIdentity.h"
#include "taapi/TAJob_InetTouch.h"
#include "taapi/TAJob_Link.h"
#include "taapi/TAJob_Redirect.h"
#include "taapi/TAPeer.h"
#include "taapi/TAPrintLog.h"

RT_IMPLEMENT_CLASS(CTAJob_OpenEx, CTAJob_Open)
RT_IMPLEMENT_CLASS(CTAJob_OpenRPCEx, CTAJob_OpenEx)

namespace {

// The name comes back through the pointer argument, so it stays null when the job does not fill it
// in; the callers turn that into TAERR_JOB_DATA.
const char* ClassOf(qor::taapi::IJob* job) {
    const char* name = nullptr;
    job->Get("ObjClsName", &name);
    return name;
}

}  // namespace

CTAJob_OpenEx::CTAJob_OpenEx() { TAPrintLog(5, "CTAJob_OpenEx(),0x%p", static_cast<void*>(this)); }

CTAJob_OpenEx::~CTAJob_OpenEx() {
    // The client would otherwise keep a filter whose data points to a destroyed job.
    RemoveFilter();
    TAPrintLog(5, "~CTAJob_OpenEx(),0x%p", static_cast<void*>(this));
}

int CTAJob_OpenEx::_set(const char* name, va_list args) {
    if (name && std::strcmp(name, "HasCheckACC") == 0) {
        // The order is fixed: btype, atype, login ID, sid, password, ryyb, lyyb. A null argument
        // becomes an empty string.
        const char* values[7];
        for (const char*& v : values) {
            v = va_arg(args, const char*);
            if (!v) v = "";
        }
        if (!IsINetClient(m_pOwner)) {
            Fail(TAERR_JOB_DATA, "Client is NULL");
            return 0;
        }
        m_btype = values[0];
        m_atype = values[1];
        m_sid = values[3];
        m_ryyb = values[5];
        m_lyyb = values[6];
        // The login ID and password live in the client's identity, not in this job; the account
        // check step reads them back from there.
        if (CTAIdentity* identity = m_pOwner->GetIdentity()) {
            identity->SetLoginID(values[2]);
            identity->SetLoginPass(values[4]);
        }
        // Makes the chain go on to CTAJob_CheckACC after the SSL step; without it the SSL step is
        // the last.
        m_bCheckAccount = true;
        return 0;
    }
    return CTAJob_Open::_set(name, args);
}

void CTAJob_OpenEx::_get(const char* name, va_list args) {
    if (name && std::strcmp(name, "ServerNow") == 0) {
        *va_arg(args, int32_t*) = m_nServerNow;
        return;
    }
    CTAJob_Open::_get(name, args);
}

void CTAJob_OpenEx::OnExecute() {
    if (!m_pOwner) {
        Fail(TAERR_JOB_DATA, "Client is NULL");
        return;
    }
    m_bFilterInstalled = true;
    m_pFilterClass = GetRuntimeClass();
    // The old filter must be read before the next line replaces it, and the new one must be in
    // place before the base open starts, so that the open's own end already reaches the chain.
    m_pOwner->GetJobFilterProc(&m_pfnPrevFilter, &m_pPrevFilterData);
    m_pOwner->SetJobFilterProc(&CTAJob_OpenEx::OnClientJob, this);
    m_pOwner->AddJobFilterClass(m_pFilterClass);
    CTAJob_Open::OnExecute();
}

int CTAJob_OpenEx::OnClientJob(void* data, qor::taapi::IJob* job, qor::taapi::IJob** next) {
    auto* self = static_cast<CTAJob_OpenEx*>(data);
    if (!self || !job) return TAERR_JOB_DATA;
    // Zero means handled, with or without a next step, and kTAFilterPass means not ours. Other
    // results end the chain, so the filter is taken down at once.
    int result = self->OnChainJob(job, next);
    if (result == 0 || result == kTAFilterPass) return result;
    self->RemoveFilter();
    return result;
}

int CTAJob_OpenEx::NoStep() {
    // The finished step succeeded, so the chain's own failure is what the caller sees.
    SetErrorInfo(SKEPJOB_ERRT_ENGINE, TAERR_NO_TRANSACTION, "%s", GbkText("事务内存不足。"));
    return TAERR_NO_TRANSACTION;
}

// Returns null when there is no engine, when creation fails or when the object is not a job; in
// the last case the object is destroyed here.
qor::taapi::IJob* CTAJob_OpenEx::NewStep(const RTCLASS* cls) {
    CRTObject* object = m_pEngine ? m_pEngine->CreateObject(m_pOwner, cls, 0, 0, nullptr) : nullptr;
    auto* step = object ? object->AsTAJob() : nullptr;
    if (!step) {
        if (object) m_pEngine->DestroyObject(object);
        return nullptr;
    }
    return step->ToIJob();
}

int CTAJob_OpenEx::OnChainJob(qor::taapi::IJob* job, qor::taapi::IJob** next) {
    if (!m_pEngine || !m_pOwner) return TAERR_JOB_DATA;
    const char* cls = ClassOf(job);
    if (!cls) return TAERR_JOB_DATA;
    const bool ours = std::strcmp(cls, "CTAJob_OpenEx") == 0 || std::strcmp(cls, "CTAJob_InetTouch") == 0 ||
                      std::strcmp(cls, "CTAJob_InetSSLShake") == 0 || std::strcmp(cls, "CTAJob_CheckACC") == 0;
    if (!ours) return PassOn(job, next);
    uint32_t errType = 0;
    job->Get("ErrType", &errType);
    // The failed step's error type becomes the filter result, and being nonzero it makes
    // OnClientJob remove the filter.
    if (errType != 0) return static_cast<int>(errType);

    if (std::strcmp(cls, "CTAJob_OpenEx") == 0) {
        *next = NewStep(RTCLASS(CTAJob_InetTouch));
        return *next ? 0 : NoStep();
    }
    if (std::strcmp(cls, "CTAJob_InetTouch") == 0) {
        uint32_t now = 0;
        job->Get("ServerNow", &now);
        m_nServerNow = static_cast<int32_t>(now);
        *next = NewStep(RTCLASS(CTAJob_InetSSLShake));
        return *next ? 0 : NoStep();
    }
    // Without an account check this test fails and control falls through to LastStep, as it does
    // for a finished CTAJob_CheckACC.
    if (std::strcmp(cls, "CTAJob_InetSSLShake") == 0 && m_bCheckAccount) {
        if (!IsINetClient(m_pOwner)) {
            SetErrorInfo(SKEPJOB_ERRT_ENGINE, TAERR_JOB_DATA, "%s", "Client is NULL");
            return TAERR_JOB_DATA;
        }
        qor::taapi::IJob* check = NewStep(RTCLASS(CTAJob_CheckACC));
        if (!check) return NoStep();
        CTAIdentity* identity = m_pOwner->GetIdentity();
        char password[128] = {};
        // Offers 127 of the 128 zeroed bytes, which leaves the last one as terminator.
        int size = static_cast<int>(sizeof(password)) - 1;
        if (identity) identity->GetLoginPass(password, &size);
        const char* aid = identity ? identity->GetLoginID() : "";
        bool filled = dynamic_cast<CTAJob_CheckACC*>(check)->SetCheckInfo(
            m_btype.c_str(), m_atype.c_str(), aid, m_sid.c_str(), password, m_ryyb.c_str(), m_lyyb.c_str());
        std::memset(password, 0, sizeof(password));
        (void)filled;  // a refused record fails the check step itself
        *next = check;
        return 0;
    }
    return LastStep();
}

int CTAJob_OpenEx::PassOn(qor::taapi::IJob* job, qor::taapi::IJob** next) {
    // A saved filter that is OnClientJob itself belongs to another job of this family, so it is
    // not called and the job passes.
    if (m_pfnPrevFilter && m_pfnPrevFilter != &CTAJob_OpenEx::OnClientJob) {
        return m_pfnPrevFilter(m_pPrevFilterData, job, next);
    }
    return kTAFilterPass;
}

int CTAJob_OpenEx::LastStep() {
    // The last step succeeded: the client gets its filter back and the chain ends.
    RemoveFilter();
    return 0;
}

// ---- RPC family ----------------------------------------------------------------------------------

CTAJob_OpenRPCEx::CTAJob_OpenRPCEx() { TAPrintLog(5, "CTAJob_OpenRPCEx(),0x%p", static_cast<void*>(this)); }

CTAJob_OpenRPCEx::~CTAJob_OpenRPCEx() { TAPrintLog(5, "~CTAJob_OpenRPCEx(),0x%p", static_cast<void*>(this)); }

int CTAJob_OpenRPCEx::OnChainJob(qor::taapi::IJob* job, qor::taapi::IJob** next) {
    if (!m_pEngine || !m_pOwner) return TAERR_JOB_DATA;
    const char* cls = ClassOf(job);
    if (!cls) return TAERR_JOB_DATA;
    // Each step and the class of the step after it.
    static constexpr const char* kChain[][2] = {
        {"CTAJob_OpenRPCEx", "CTAJob_RPCTouch"},
        {"CTAJob_RPCTouch", "CTAJob_RPCSessionKey"},
        {"CTAJob_RPCSessionKey", "CTAJob_RPCLogin"},
        {"CTAJob_RPCLogin", nullptr},
    };
    // Walks the table for the finished class. For example, CTAJob_RPCTouch ending with error type
    // 0 leads to CTAJob_RPCSessionKey, while CTAJob_RPCLogin has no successor and ends the chain.
    for (const auto& step : kChain) {
        if (std::strcmp(cls, step[0]) != 0) continue;
        uint32_t errType = 0;
        job->Get("ErrType", &errType);
        if (errType != 0) return static_cast<int>(errType);
        if (!step[1]) return LastStep();
        // Steps are looked up by name in the engine; an unknown name is treated like a step that
        // could not be created.
        const RTCLASS* nextClass = m_pEngine->FindJobClass(step[1]);
        *next = nextClass ? NewStep(nextClass) : nullptr;
        return *next ? 0 : NoStep();
    }
    if (m_pfnPrevFilter) return m_pfnPrevFilter(m_pPrevFilterData, job, next);
    return kTAFilterPass;
}

// Can run more than once, for instance at the chain's end and again in the destructor. Clearing
// the flag and pointers keeps a later call from putting the old filter back over one installed
// since.
void CTAJob_OpenEx::RemoveFilter() {
    if (m_bFilterInstalled && m_pFilterClass && m_pOwner) {
        m_pOwner->RemoveJobFilterClass(m_pFilterClass);
        m_pOwner->SetJobFilterProc(m_pfnPrevFilter, m_pPrevFilterData);
    }
    m_bFilterInstalled = false;
    m_pFilterClass = nullptr;
    m_pfnPrevFilter = nullptr;
    m_pPrevFilterData = nullptr;
    // When this job itself carries an error, the connection is not left half set up: the peer is
    // closed and the client reset.
    if (GetErrType() != 0 && m_pOwner) {
        if (CTAPeer* peer = GetTAPeer()) peer->Close(kTACloseErrType, kTACloseErrCode, nullptr, FALSE);
        m_pOwner->ResetOnClose();
    }
}
