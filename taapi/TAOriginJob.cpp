/*
 * Runs one engine job from construction to its result. DelayConstruct links the job to engine,
 * client and peer; Execute posts a signal, and OnSignal rebinds the client's current peer, checks
 * the connection and calls the derived job's OnExecute, which sends through SendTransaction. The
 * answer comes back through OnTransaction to ParseAnswer, while cancel and time-out end the job
 * through OnSignal. Whichever completes the job first wins, because both entry points return at
 * once on a completed job. The id of the last sent transaction is kept so that an ended job can
 * drop its request.
 */
#include "taapi/TAOriginJob.h"

#include <cstring>

#include "clib/GbkText.h"
#include "clib/clibReportVerify.h"
#include "clib/clibTime.h"
#include "skep/SkepCliModel.h"
#include "taapi/Engine.h"
#include "taapi/TABinaryJob.h"
#include "taapi/TAClient.h"
#include "taapi/TAEngine.h"
#include "taapi/TAIdentity.h"
#include "taapi/TAPeer.h"
#include "taapi/TAPrintLog.h"
#include "taapi/TASkepJobQueue.h"

using qor::taapi::CTASkepJobQueue;

RT_IMPLEMENT_ABSTRACT_CLASS(CTAOriginJob, CTAJob)

const char* const kTATransportErrorText = GbkText("通讯错误或者客户机错误(%d:%d)。");

namespace {

// Only a capital 'Y' in first place counts: "Y" and "Yes" switch a flag on, while "y", "1", an
// empty text and null switch it off.
bool IsYesFlag(const char* text) { return text && text[0] == 'Y'; }

}  // namespace

// The job starts without engine, client or peer; DelayConstruct has to supply them before the job
// can be executed.
CTAOriginJob::CTAOriginJob() : CSkepJob(nullptr, 0, 0, nullptr) {
    TAPrintLog(5, "CTAOriginJob(),0x%p", static_cast<void*>(this));
}

CTAOriginJob::~CTAOriginJob() {
    // The job keeps its queue alive until it is gone, so the routing of its completion never
    // reads a released queue.
    if (m_pJobQueue) m_pJobQueue->DelRef();
    TAPrintLog(5, "~CTAOriginJob(),0x%p", static_cast<void*>(this));
}

// A job that DelayConstruct has tied to an engine goes back through that engine; one that never
// got that far has no engine and is simply deleted.
void CTAOriginJob::Destroy() {
    if (m_pEngine) {
        m_pEngine->DestroyObject(this);
        return;
    }
    delete this;
}

// A null client is accepted: the job is then bound without a peer and keeps the default time-out
// of 10000. GetPeer hands out a reference, which is given back only after Bind has used the peer.
void CTAOriginJob::DelayConstruct(CTAEngine* engine, CTAClient* client, int jobType, DWORD jobFlags,
                                  void* userData) {
    SetJobType(static_cast<uint32_t>(jobType));
    m_pEngine = engine;
    m_pOwner = client;
    Reinit(engine, 0, jobFlags, userData);
    CSkepPeer* peer = client ? client->GetPeer() : nullptr;
    Bind(client, peer);
    if (client) m_nJobTimeout = client->GetJobTimeout();
    if (peer) peer->Release();
}

void CTAOriginJob::SetJobQueue(CTASkepJobQueue* queue) {
    if (!queue) return;
    TAPrintLog(5, "CTASkepJobQueue::AddRef() 0x%p, refcount=%u", static_cast<void*>(queue),
               static_cast<unsigned>(queue->GetRefCount()));
    // The new queue is referenced before the old one is let go, so setting the same queue again
    // cannot drop its last reference in between. A null queue is ignored above and leaves the
    // present one in place.
    queue->AddRef();
    if (m_pJobQueue) m_pJobQueue->DelRef();
    m_pJobQueue = queue;
}

CTAPeer* CTAOriginJob::GetTAPeer() const { return taapi_rt::MemoDynamicCast<CTAPeer>(GetPeer()); }

int CTAOriginJob::IdentityEncryptLevel() const {
    CTAIdentity* identity = m_pOwner ? m_pOwner->GetIdentity() : nullptr;
    return identity ? identity->GetEncryptLv() : 2;
}

void CTAOriginJob::_release() {
    TAPrintLog(5, "%s::_release() 0x%p, refcount=%u", ClassNameOf(this), static_cast<void*>(this),
               static_cast<unsigned>(GetRefCount()));
    CSkepJob::Release(nullptr, 0);
}

// Each of the three error options replaces one part of the error triple and passes the other two
// back unchanged. The branches must read exactly the argument type the host passed, since a
// va_list carries no type information. Names not handled here go on to CTAJob.
int CTAOriginJob::_set(const char* name, va_list args) {
    if (!name) return CTAJob::_set(name, args);
    if (std::strcmp(name, "ErrCode") == 0) {
        SetErrorInfo(GetErrType(), static_cast<int>(va_arg(args, uint32_t)), "%s", GetErrInfo());
    } else if (std::strcmp(name, "ErrType") == 0) {
        SetErrorInfo(static_cast<int>(va_arg(args, uint32_t)), GetErrCode(), "%s", GetErrInfo());
    } else if (std::strcmp(name, "ErrInfo") == 0) {
        const char* text = va_arg(args, const char*);
        // A null text becomes an empty one, and at most 1023 bytes of the host's text are taken.
        SetErrorInfo(GetErrType(), GetErrCode(), "%.1023s", text ? text : "");
    } else if (std::strcmp(name, "Composite") == 0) {
        m_bComposite = IsYesFlag(va_arg(args, const char*));
    } else if (std::strcmp(name, "Oneway") == 0) {
        m_bOneway = IsYesFlag(va_arg(args, const char*));
    } else if (std::strcmp(name, "Compress") == 0) {
        m_bCompress = IsYesFlag(va_arg(args, const char*));
    } else if (std::strcmp(name, "NoEncrypt") == 0) {
        m_bNoEncrypt = IsYesFlag(va_arg(args, const char*));
    } else if (std::strcmp(name, "AddRef") == 0) {
        CSkepJob::AddRef(nullptr, 0);
        TAPrintLog(5, "%s::AddRefJobInstance() 0x%p, refcount=%u", ClassNameOf(this), static_cast<void*>(this),
                   static_cast<unsigned>(GetRefCount()));
    } else if (std::strcmp(name, "JobTimeOut") == 0) {
        m_nJobTimeout = va_arg(args, uint32_t);
    } else {
        return CTAJob::_set(name, args);
    }
    return 0;
}

void CTAOriginJob::_get(const char* name, va_list args) {
    if (!name) return CTAJob::_get(name, args);
    if (std::strcmp(name, "ErrCode") == 0) {
        *va_arg(args, uint32_t*) = static_cast<uint32_t>(GetErrCode());
    } else if (std::strcmp(name, "ErrType") == 0) {
        *va_arg(args, uint32_t*) = static_cast<uint32_t>(GetErrType());
    } else if (std::strcmp(name, "ErrInfo") == 0) {
        *va_arg(args, const char**) = GetErrInfo();
    } else if (std::strcmp(name, "JobFlag") == 0) {
        *va_arg(args, uint32_t*) = GetFlags();
    } else if (std::strcmp(name, "JobData") == 0) {
        *va_arg(args, void**) = GetUserData();
    } else if (std::strcmp(name, "ObjClsName") == 0) {
        *va_arg(args, const char**) = ClassNameOf(this);
    } else if (std::strcmp(name, "Engine") == 0) {
        *va_arg(args, qor::taapi::IEngine**) = m_pEngine ? m_pEngine->GetOwner() : nullptr;
    } else if (std::strcmp(name, "Client") == 0) {
        auto** out = va_arg(args, qor::taapi::IClient**);
        // Without an owning client the host's pointer keeps the value it had, whereas "Engine"
        // writes null when there is no engine.
        if (m_pOwner) *out = m_pOwner->ToIClient();
    } else {
        CTAJob::_get(name, args);
    }
}

int CTAOriginJob::Execute() {
    if (TAPrintLogGetLevel() >= 5) {
        TAPrintLog(5, "%s::Execute() 0x%p, 0x%p", ClassNameOf(this),
                   static_cast<void*>(m_pOwner ? m_pOwner->ToIClient() : nullptr), static_cast<void*>(ToIJob()));
    }
    // The queue logic gets two callbacks: one that posts the execute signal and one that fails the
    // job when it cannot be run. The request itself is built later, when OnSignal handles the
    // signal.
    return ExecuteThroughQueue(
        m_pJobQueue, [this] { return PostSignal(TAJOB_SIGNAL_EXECUTE, 0, 0); },
        [this](int code, const char* text) { Fail(code, text); });
}

// Only posts the signal: the job has its 10000 result once OnSignal has handled it, not when this
// call returns.
BOOL CTAOriginJob::Cancel() { return PostSignalNoWait(TAJOB_SIGNAL_CANCEL, 0, 0); }

// Not to be confused with OnTimeOut: this one turns the elapsed time into a signal, and OnSignal
// then calls OnTimeOut as the derived job's hook.
void CTAOriginJob::OnTimeout() { PostSignalNoWait(TAJOB_SIGNAL_TIMEOUT, 0, 0); }

void CTAOriginJob::Describe(TClibStr& text) { text.Format("0x%p", static_cast<void*>(this)); }

// The client may have changed its peer since the job was constructed, so the job is bound again
// when the two differ, also when the client now has none. The reference from the client's GetPeer
// is released in either case.
void CTAOriginJob::RefreshPeer() {
    if (!m_pOwner) return;
    CSkepPeer* current = m_pOwner->GetPeer();
    if (current != GetPeer()) Bind(m_pOwner, current);
    if (current) current->Release();
}

// A job that needs no connection is refused with 10004 if its client is already established. A job
// that needs one is refused with 10005 when it has no peer, unless the caller allows that and the
// job or its client can work without one. OnSignal allows it; OnTransaction does not.
bool CTAOriginJob::CheckConnection(bool allowWithoutPeer) {
    if (!m_bNeedConnection) {
        if (m_pOwner && GetPeer() && m_pOwner->GetConnState() == TACLIENT_ESTABLISHED) {
            Fail(TAERR_ESTABLISHED, GbkText("连接已经建立"));
            return false;
        }
        return true;
    }
    if (!GetPeer() && !(allowWithoutPeer && (RunsWithoutPeer() || (m_pOwner && m_pOwner->WorksWithoutPeer())))) {
        Fail(TAERR_NOT_CONNECTED, GbkText("连接未建立"));
        return false;
    }
    return true;
}

void CTAOriginJob::OnSignal(BOOL cancelled, int code, uintptr_t param1, uintptr_t param2) {
    if (cancelled || IsCompleted()) return;
    RefreshPeer();
    // The check comes before the switch, so a cancel or time-out for a job that needs a peer and
    // has lost it ends with 10005 rather than 10000 or 10001.
    if (!CheckConnection(true)) return;
    switch (code) {
    case TAJOB_SIGNAL_EXECUTE:
        m_llExecuteTime = static_cast<UINT64>(clibGetTimeMillis());
        OnExecute();
        OnExecuted();
        break;
    case TAJOB_SIGNAL_CANCEL:
        OnCancel();
        // The result is set before the request is let go, so whatever still reaches OnTransaction
        // finds a completed job and is ignored.
        Fail(TAERR_CANCELLED, GbkText("作业已取消"));
        LetGoOfRequest();
        break;
    case TAJOB_SIGNAL_TIMEOUT:
        OnTimeOut();
        Fail(TAERR_TIMEOUT, GbkText("作业已超时"));
        LetGoOfRequest();
        break;
    default:
        OnUserSignal(0, code, param1, param2);
        break;
    }
}

void CTAOriginJob::OnTransaction(CThdCtx*, CSkepPeer* peer, SKEPTRANS* trans) {
    if (IsCompleted()) return;
    if (!CheckConnection(false)) return;
    ParseAnswer(taapi_rt::MemoDynamicCast<CTAPeer>(peer), trans);
    // ParseAnswer may run several times for an answer in parts; the job succeeds here only after
    // the derived class has set m_bAnswerComplete.
    if (m_bAnswerComplete) CompleteSucceeded();
}

void CTAOriginJob::LetGoOfRequest() {
    // The job has its result: the request's answer, should it still come, has no one to go to, and
    // the request holds the job for as long as the connection waits for it.
    const DWORD id = m_dwLastTransId;
    // Cleared before the peer is called, so a second call finds 0 and does nothing.
    m_dwLastTransId = 0;
    if (CTAPeer* peer = id ? GetTAPeer() : nullptr) peer->LetGoOfRequest(id);
}

// The pair is stored as the result and also written into the text: type 2 with code 21 ends the
// text in "(2:21)。".
void CTAOriginJob::CompleteTransportError(const SKEPTRANS* trans) {
    CompleteEx(trans->nErrType, trans->nErrCode, kTATransportErrorText, trans->nErrType, trans->nErrCode);
}

// The checks run from the outside in: delivery status, presence of a fragment, unpacking, then the
// server's own verdict from CheckAnswer. A missing transaction, or a delivered one without a
// fragment, counts as success.
void CTAOriginJob::OnAnswer(SKEPTRANS* trans, SKEPMSG* fragment) {
    if (!trans) {
        CompleteSucceeded();
        return;
    }
    if (fragment) m_wLastCmdNo = fragment->wCmd;
    CTAPeer* peer = GetTAPeer();
    // Holds the peer through unpacking, checking and completion; the matching Release is at the
    // end, so no branch may return early.
    if (peer) peer->AddRef();
    if (trans->nStatus != SKEP_ST_DELIVERED) {
        CompleteTransportError(trans);
    } else if (!fragment) {
        CompleteSucceeded();
    } else if (!peer || !peer->UnpackAnswer(trans, fragment)) {
        Fail(TAERR_UNPACK, GbkText("数据解包错误。"));
    } else {
        int type = 0, code = 0;
        char text[SKEPJOB_ERRINFO_SIZE] = {};
        if (peer->CheckAnswer(trans->wReqNo, fragment->Data(), fragment->nDataLen, &type, &code, text,
                              sizeof(text))) {
            CompleteSucceeded();
        } else {
            CompleteEx(type, code, "%s", text);
        }
    }
    if (peer) peer->Release();
}

bool CTAOriginJob::FailWithoutSessionKey(const CTAPeer* peer, int encryptMode) {
    if (!peer || !peer->RefusesMode(encryptMode)) return false;
    Fail(TAERR_KEY_EXCHANGE, GbkText("密钥交换失败。"));
    return true;
}

WORD CTAOriginJob::RequestFlags() const {
    WORD flags = 0;
    if (m_bComposite) flags |= SKEP_REQ_PROGRESS;
    if (m_bOneway) flags |= SKEP_REQ_NOANSWER;
    if (m_bCompress) flags |= SKEP_REQ_COMPRESS;
    if (m_bNoEncrypt) flags |= SKEP_REQ_PLAIN;
    return flags;
}

BOOL CTAOriginJob::SendTransaction(SKEPTRANS* trans, CTAPeer* peer, bool heartbeat) {
    CLIB_VERIFY_TEXT(peer != nullptr, "pPeer != NULL");
    // Trace lines only (levels 4 and 5): below them the class and areas are not looked up per call.
    if (TAPrintLogGetLevel() >= 4) {
        TAPrintLog(4, "发送作业 %s, 0x%p, 0x%p, tid:%u", ClassNameOf(this),
                   static_cast<void*>(m_pOwner ? m_pOwner->ToIClient() : nullptr), static_cast<void*>(ToIJob()),
                   trans ? static_cast<unsigned>(trans->dwTransId) : 0u);
        if (trans && trans->pReq && IsKindOf(RTCLASS(CTABinaryJob))) {
            TAPrintLog(4, "Job %s, Option len=%u", ClassNameOf(this), GetOptionLength());
            TAPrintLogData(5, GetOption(), GetOptionLength());
            TAPrintLog(4, "Job %s, Data len=%u", ClassNameOf(this), GetBodyLength());
            TAPrintLogData(5, GetBody(), GetBodyLength());
        } else if (!trans || !trans->pReq) {
            TAPrintLog(5, "pTransaction or m_pReqMsg is NULL, pTransaction=0x%p", static_cast<void*>(trans));
        }
    }
    // A missing transaction returns FALSE without completing the job, so the caller has to give it
    // a result. A missing peer, below, completes it with 10005.
    if (!trans) return FALSE;
    WORD flags = RequestFlags();
    if (heartbeat) flags |= SKEP_REQ_URGENT;
    trans->wFlags = flags;
    if (!peer) {
        // Nothing can carry it: the transaction goes back and the job fails as unconnected.
        GetModel()->FreeTransaction(trans);
        Fail(TAERR_NOT_CONNECTED, GbkText("连接未建立"));
        return FALSE;
    }
    // Noted before the transaction is handed over, so LetGoOfRequest knows the id even if the job
    // ends while the send is still under way.
    m_dwLastTransId = trans->dwTransId;
    return peer->SendTransaction(trans, this);
}
