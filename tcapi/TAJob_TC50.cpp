/*
 * Runs the TC50 jobs, which are engine jobs and TC jobs at once: Execute posts a signal, OnSignal
 * binds the client's current peers and starts Run, and answers come back through OnTransaction
 * into the CTcJob step bodies. Parameters and the answer's record set sit in one result object,
 * which "_set" fills, the steps use and "_get" hands out. The MOBIX classes parse the job's body
 * before taking the same call path and turn the record set into MIX text afterwards. The login
 * classes can also end early at a hold point. DelayConstruct must come before Execute, because it
 * supplies the engine, the client and the TC client.
 */
#include "tcapi/TAJob_TC50.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "clib/GbkText.h"
#include "clib/clibReportVerify.h"
#include "formats/IXStdImplV2.h"
#include "skep/SkepCliModel.h"
#include "taapi/Engine.h"
#include "taapi/TAEngine.h"
#include "taapi/TAOriginJob.h"
#include "taapi/TAPeer.h"
#include "taapi/TAPrintLog.h"
#include "taapi/TASkepJobQueue.h"
#include "tcapi/TAClient5X.h"
#include "tcapi/TcCliModel.h"
#include "tcapi/TcClient.h"
#include "tcapi/TcDict.h"
#include "tcapi/TcJobSteps.h"
#include "tcapi/TcPeer.h"

using qor::taapi::CTASkepJobQueue;

// The second name has to match the C++ base: the login and simple-call MOBIX classes derive from
// their plain classes, the other two MOBIX classes straight from CTAJob_TC50.
RT_IMPLEMENT_ABSTRACT_CLASS(CTAJob_TC50, CTAJob)
RT_IMPLEMENT_CLASS(CTAJob_TC50_Login, CTAJob_TC50)
RT_IMPLEMENT_CLASS(CTAJob_TC50_RawCall, CTAJob_TC50)
RT_IMPLEMENT_CLASS(CTAJob_TC50_SimpCall, CTAJob_TC50)
RT_IMPLEMENT_CLASS(CTAJob_TC50_FuncCall, CTAJob_TC50)
RT_IMPLEMENT_CLASS(CTAJob_TC50_MultiPageCall, CTAJob_TC50)
RT_IMPLEMENT_CLASS(CTAJob_TC50_Login_MOBIX, CTAJob_TC50_Login)
RT_IMPLEMENT_CLASS(CTAJob_TC50_SimpCall_MOBIX, CTAJob_TC50_SimpCall)
RT_IMPLEMENT_CLASS(CTAJob_TC50_MOBIX, CTAJob_TC50)
RT_IMPLEMENT_CLASS(CTAJob_TC50_MultiPageMOBIX, CTAJob_TC50)

namespace {

bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// First buffer size tried for MIX text. Doubling gives 131070, 262140 and so on up to 67107840,
// the last size under the 64 MB limit below.
constexpr int kMixStart = 65535;
// The MIX text of one answer never passes the record set's own limit by more than its heads; this
// bounds the doubling.
constexpr DWORD kMixLimit = 64u << 20;

// ReadMobixBody passes this result on when it stores a column. Fields 134 and 138, which the login
// reads back as its two secrets, are in the range.
bool EnciphersField(WORD id) { return (id >= 134 && id <= 138) || id == 1238 || id == 1239; }

// Each class logs its making and its end under its own name.
void LogMade(const char* name, const void* job) { TAPrintLog(5, "%s(),0x%p", name, job); }
void LogGone(const char* name, const void* job) { TAPrintLog(5, "~%s(),0x%p", name, job); }

}  // namespace

// ---- CTAJob_TC50 ---------------------------------------------------------------------------------------

CTAJob_TC50::CTAJob_TC50(WORD funcNo, DWORD tcFlags)
    : CTcJob(static_cast<BYTE>(0), funcNo, 0, nullptr, tcFlags | TCJOB_NO_EXECUTE) {
    LogMade("CTAJob_TC50", this);
}

// The queue is the one reference given back here, the one SetJobQueue took. Engine, client and
// owner are plain pointers on which the job holds no count.
CTAJob_TC50::~CTAJob_TC50() {
    if (m_pJobQueue) m_pJobQueue->DelRef();
    LogGone("CTAJob_TC50", this);
}

// A job that DelayConstruct has tied to an engine goes back through that engine. One that never
// got that far has no engine and is deleted directly.
void CTAJob_TC50::Destroy() {
    if (m_pEngine) {
        m_pEngine->DestroyObject(this);
        return;
    }
    delete this;
}

CTAClient* CTAJob_TC50::GetOwnerClient() const { return m_pClient; }

// Second half of construction. The engine's job type goes to SetJobType, while Reinit gets
// CSkepJob's own type back, so that one stays as the constructor left it.
void CTAJob_TC50::DelayConstruct(CTAEngine* engine, CTAClient* client, int jobType, DWORD jobFlags,
                                 void* userData) {
    SetJobType(static_cast<uint32_t>(jobType));
    m_pEngine = engine;
    m_pClient = client;
    // Null when the client is of another kind. The job then exists but has no TC client, and every
    // later use of m_pOwner tests for that.
    m_pOwner = taapi_rt::MemoDynamicCast<CTAClient5X>(client);
    Reinit(engine, CSkepJob::GetJobType(), jobFlags, userData);
    if (client) m_nJobTimeout = client->GetJobTimeout();
    if (m_pOwner) UseTcClient(m_pOwner->GetTcClient());
    // Needs m_pOwner, so it comes after the cast above.
    BindEnginePeer();
}

// Runs at construction and again at each signal that is acted on, so a job made before a reconnect
// still goes out over the client's present connection.
void CTAJob_TC50::BindEnginePeer() {
    if (!m_pOwner) return;
    // This reference is counted and is released at the end, so the peer stays alive through the
    // comparisons and the attach.
    CSkepPeer* current = m_pOwner->GetPeer();
    if (current != GetPeer()) Bind(m_pOwner, current);
    // A connection the TC peer does not forward to yet is a new one: the TC client meets it in
    // state 5.
    // A failed login lets the TC client go of its peer; the next job gives it back.
    CTcPeerEx* tc = m_pOwner->GetTcPeer();
    CTcClient* client = m_pOwner->GetTcClient();
    if (tc && client) {
        CTAPeer* engine = tc->GetEnginePeer();
        CSkepPeer* attached = client->GetPeer();
        // Attaching is needed in two cases: the TC peer forwards to another engine peer, or the TC
        // client no longer holds this TC peer. When both already match, nothing is touched and the
        // TC client keeps its state.
        if (engine != current || attached != tc) m_pOwner->AttachTcPeer(taapi_rt::MemoDynamicCast<CTAPeer>(current));
        // Both were handed out counted, like "current", and are let go only after the attach.
        if (attached) attached->Release();
        if (engine) engine->Release();
    }
    if (current) current->Release();
}

// Null until an engine peer is bound as well, even if the 5X client already has a TC peer.
// OnTransaction turns that null into the "not connected" error.
CTcPeer* CTAJob_TC50::GetTcPeer() const {
    if (!m_pOwner || !GetPeer()) return nullptr;
    return m_pOwner->GetTcPeer();
}

const CTcJob::AnswerFaults& CTAJob_TC50::GetAnswerFaults() const {
    static constexpr AnswerFaults kFaults{TAERR_UNPACK, "数据解包错误。", 10007, "处理错误,协议版本太高。"};
    return kFaults;
}

// The new queue is counted before the old one is let go, so setting the same queue twice cannot
// drop its last reference. A null queue is ignored and the present one stays.
void CTAJob_TC50::SetJobQueue(CTASkepJobQueue* queue) {
    if (!queue) return;
    queue->AddRef();
    if (m_pJobQueue) m_pJobQueue->DelRef();
    m_pJobQueue = queue;
}

// Logs first, because the release may end the object; the count shown is the one before the
// release.
void CTAJob_TC50::_release() {
    TAPrintLog(5, "%s::_release() 0x%p, refcount=%u", ClassNameOf(this), static_cast<void*>(this),
               static_cast<unsigned>(GetRefCount()));
    CSkepJob::Release(nullptr, 0);
}

// Options come as variadic arguments, so BYTE and WORD values arrive as int and float as double,
// and they must be read in exactly the order the caller passed them. The "Param" options return
// the parameter set's own result; the other options handled here, "JobLong" apart, return 1.
// Unknown names go on to CTAJob.
int CTAJob_TC50::_set(const char* name, va_list args) {
    if (!name) return CTAJob::_set(name, args);
    CTcParameterSet& params = GetResult().GetParams();
    const auto field = [&] { return static_cast<WORD>(va_arg(args, int)); };
    if (Is(name, "FuncID")) {
        SetFunction(GetFuncType(), static_cast<WORD>(va_arg(args, int)));
    } else if (Is(name, "FuncType")) {
        SetFunction(static_cast<BYTE>(va_arg(args, int)), GetFuncNo());
    } else if (Is(name, "ParamByte")) {
        // The id is read in a statement of its own, since C++ does not fix the order in which call
        // arguments are evaluated. Two va_arg reads inside one call could take each other's value.
        // The other "Param" branches follow the same rule.
        const WORD id = field();
        return params.SetByte(id, static_cast<BYTE>(va_arg(args, int)));
    } else if (Is(name, "ParamDword")) {
        const WORD id = field();
        return params.SetDword(id, static_cast<DWORD>(va_arg(args, int32_t)));
    } else if (Is(name, "ParamInt") || Is(name, "ParamLong")) {
        const WORD id = field();
        return params.SetInt(id, va_arg(args, int32_t));
    } else if (Is(name, "ParamFloat")) {
        const WORD id = field();
        // Read as double because a float is promoted when passed variadically. The int that
        // follows it is the last argument of SetFloat.
        const double value = va_arg(args, double);
        return params.SetFloat(id, static_cast<float>(value), va_arg(args, int));
    } else if (Is(name, "ParamString")) {
        const WORD id = field();
        const char* text = va_arg(args, const char*);
        return params.SetString(id, text, va_arg(args, int) != 0);
    } else if (Is(name, "ParamBytes")) {
        const WORD id = field();
        const void* data = va_arg(args, const void*);
        // Lengths are 16 bits wide here, so a caller has to stay within 65535 bytes.
        const WORD length = static_cast<WORD>(va_arg(args, int));
        return params.SetBytes(id, data, length, va_arg(args, int) != 0, 1);
    } else if (Is(name, "ParamSet")) {
        const auto* set = va_arg(args, const CTcParameterSet*);
        // A null set changes nothing and still returns 1.
        if (set) SetParamSet(set);
        return 1;
    } else if (Is(name, "JobLong")) {
        const int index = va_arg(args, int);
        return SetJobLong(index, static_cast<DWORD>(va_arg(args, int32_t)));
    } else if (Is(name, "ErrCode")) {
        SetErrorInfo(GetErrType(), va_arg(args, int32_t), "%s", GetErrInfo());
    } else if (Is(name, "ErrType")) {
        SetErrorInfo(va_arg(args, int32_t), GetErrCode(), "%s", GetErrInfo());
    } else if (Is(name, "ErrInfo")) {
        const char* text = va_arg(args, const char*);
        // At most 1023 characters are taken over, and null counts as empty text. Type and code
        // keep their present values.
        SetErrorInfo(GetErrType(), GetErrCode(), "%.1023s", text ? text : "");
    } else if (Is(name, "AddRef")) {
        // Counts the job itself, so each "AddRef" needs a matching _release.
        CSkepJob::AddRef(nullptr, 0);
        TAPrintLog(5, "%s::AddRefJobInstance() 0x%p, refcount=%u", ClassNameOf(this), static_cast<void*>(this),
                   static_cast<unsigned>(GetRefCount()));
    } else {
        return CTAJob::_set(name, args);
    }
    return 1;
}

// Each name fixes the type of the pointer the caller must pass. "ParamSet" hands out the address
// of the job's own parameters, so it must not be used after the job is gone.
void CTAJob_TC50::_get(const char* name, va_list args) {
    if (!name) return CTAJob::_get(name, args);
    if (Is(name, "ErrCode")) {
        *va_arg(args, int32_t*) = GetErrCode();
    } else if (Is(name, "ErrType")) {
        *va_arg(args, int32_t*) = GetErrType();
    } else if (Is(name, "ErrInfo")) {
        *va_arg(args, const char**) = GetErrInfo();
    } else if (Is(name, "JobFlag")) {
        *va_arg(args, int32_t*) = static_cast<int32_t>(GetFlags());
    } else if (Is(name, "JobData")) {
        *va_arg(args, void**) = GetUserData();
    } else if (Is(name, "ObjClsName")) {
        *va_arg(args, const char**) = ClassNameOf(this);
    } else if (Is(name, "Engine")) {
        // Without an engine the caller's variable is left as it was, so the caller should set it
        // to null first. The same holds for "Client" below.
        auto** out = va_arg(args, qor::taapi::IEngine**);
        if (m_pEngine) *out = m_pEngine->GetOwner();
    } else if (Is(name, "Client")) {
        auto** out = va_arg(args, qor::taapi::IClient**);
        if (m_pOwner) *out = m_pOwner->ToIClient();
    } else if (Is(name, "ParamSet")) {
        *va_arg(args, CTcParameterSet**) = &GetResult().GetParams();
    } else if (Is(name, "ResultSet")) {
        *va_arg(args, CIXCommon**) = GetResult().GetIX();
    } else {
        CTAJob::_get(name, args);
    }
}

// Nothing of the call runs in here. The first callback posts the signal that OnSignal later turns
// into Run; the second completes the job with an error code and text.
int CTAJob_TC50::Execute() {
    TAPrintLog(5, "%s::Execute() 0x%p, 0x%p", ClassNameOf(this),
               static_cast<void*>(m_pOwner ? m_pOwner->ToIClient() : nullptr), static_cast<void*>(ToIJob()));
    return ExecuteThroughQueue(
        m_pJobQueue, [this] { return PostSignal(TAJOB_SIGNAL_EXECUTE, 0, 0); },
        [this](int code, const char* text) { CompleteFailed(code, "%s", text); });
}

// Returns once the signal is posted, not when the job has ended. If the job completes before the
// signal is handled, OnSignal drops it.
BOOL CTAJob_TC50::Cancel() { return PostSignalNoWait(TAJOB_SIGNAL_CANCEL, 0, 0); }

void CTAJob_TC50::OnTimeout() { PostSignalNoWait(TAJOB_SIGNAL_TIMEOUT, 0, 0); }

// Entry point for running, cancelling and timing out. The peer is checked before the code is
// looked at, so without a connection even a cancel or a timeout ends the job as "not connected".
void CTAJob_TC50::OnSignal(BOOL cancelled, int code, uintptr_t param1, uintptr_t param2) {
    if (cancelled || IsCompleted()) return;
    BindEnginePeer();
    if (!GetPeer()) {
        CompleteFailed(TAERR_NOT_CONNECTED, "%s", GbkText("连接未建立"));
        return;
    }
    switch (code) {
    case TAJOB_SIGNAL_TIMEOUT:
        CompleteFailed(TAERR_TIMEOUT, "%s", GbkText("作业已超时"));
        break;
    case TAJOB_SIGNAL_CANCEL:
        CompleteFailed(TAERR_CANCELLED, "%s", GbkText("作业已取消"));
        break;
    case TAJOB_SIGNAL_EXECUTE:
        // The steps need both the engine's TC model and a TC client; Run in the subclasses uses
        // GetTcClient() without testing it again.
        if (m_pOwner && m_pOwner->GetTcModel() && GetTcClient()) {
            Run();
        } else {
            CompleteFailed(TAERR_JOB_DATA, "%s", GbkText("TCAPI 没有启用"));
        }
        break;
    default:
        CTcJob::OnSignal(cancelled, code, param1, param2);
        break;
    }
}

void CTAJob_TC50::OnTransaction(CThdCtx* ctx, CSkepPeer*, SKEPTRANS* trans) {
    // An answer that arrives after a cancel or timeout has completed the job is dropped here.
    if (IsCompleted() || !trans) return;
    CTcPeer* tc = GetTcPeer();
    if (!tc) {
        CompleteFailed(TAERR_NOT_CONNECTED, "%s", GbkText("连接未建立"));
        return;
    }
    // The request never got an answer, so there is nothing to unpack. The transport's error type
    // and code become the job's, and both also fill the placeholders of the error text.
    if (trans->nStatus != SKEP_ST_DELIVERED) {
        CompleteEx(trans->nErrType, trans->nErrCode, kTATransportErrorText, trans->nErrType, trans->nErrCode);
        return;
    }
    // The step bodies unpack the answer on the engine peer, check its request number and turn an
    // error notice into the server's error.
    CTcJob::OnTransaction(ctx, tc, trans);
}

// Converts a successful MOBIX call before the base Finish, so that the MIX body is in place by
// then. A failed conversion sets an error and so turns the call into a failed one. Logins are left
// out because their MOBIX class converts in OnTransaction.
void CTAJob_TC50::Finish() {
    if (IsMobix() && GetErrType() == 0 && CSkepJob::GetJobType() != TCJOB_LOGIN) WriteMixBody();
    // A job refused because the engine has no TC model must not enter the TC part of finishing, so
    // it goes straight to CSkepJob.
    if (m_pOwner && m_pOwner->GetTcModel()) {
        CTcJob::Finish();
    } else {
        CSkepJob::Finish();
    }
}

void CTAJob_TC50::Run() { RunCall(); }

// Starts with a hold count of 1, unlike a login, which starts at 0. The base's Execute is named in
// full because a plain Execute() would go through the queue and post the signal again.
void CTAJob_TC50::RunCall() {
    SetHoldCount(1);
    SetStep(0);
    CTcJob::Execute();
}

// Loads the body as a record set and copies the first row, column by column, into the job's
// parameters as text. On failure the job is already completed, so callers just stop.
bool CTAJob_TC50::ReadMobixBody() {
    CTcClient* client = GetTcClient();
    CTcParameterSet& params = GetResult().GetParams();
    const BYTE type = GetFuncType();
    CTcDict* dict = nullptr;
    // Function types 0 to 5 have a dictionary. For a higher type, or a missing dictionary, the
    // report is made and the code goes on with a null one.
    if (type > 5) {
        clibReportVerify(__FILE__, __LINE__, "cFuncType < ARRAYSIZE(m_apDicts)");
    } else if (client) {
        dict = client->GetFuncDict(type);
    }
    if (type <= 5 && !dict) clibReportVerify(__FILE__, __LINE__, "m_pDictRef!=__null");
    SetDict(dict);
    CIXCommon set(dict ? &dict->m_dict : nullptr, dict ? &dict->m_cache : nullptr);
    // The record structure is named by the decimal function number: function 4000 reads structure
    // "4000".
    const std::string structName = std::to_string(GetFuncNo());
    const char* body = reinterpret_cast<const char*>(GetBody());
    // The tests run left to right: a body must exist, it must load, and it must have a row 1. A
    // record without rows therefore counts as a parse failure; rows after the first are not read.
    if (!body || !set.LoadFromMOBIX(TRUE, structName.c_str(), body, GetBodyLength()) || !set.SeekToRow(1)) {
        CompleteFailed(TAERR_UNPACK, "%s", GbkText("MobIX解析失败。"));
        return false;
    }
    std::vector<char> value(1024);
    for (int col = 0; col < set.GetFieldNum(); ++col) {
        const WORD id = set.GetFieldIDAt(col);
        // The buffer is shared by all columns. Emptying it keeps a column that yields nothing from
        // taking over the text of the one before.
        value[0] = 0;
        set.GetItemValueByIndex(col, value.data(), static_cast<DWORD>(value.size()));
        params.SetString(id, value.data(), EnciphersField(id));
    }
    // The buffer has held plain column values, possibly of fields stored enciphered, so it is
    // zeroed before it is freed.
    std::fill(value.begin(), value.end(), 0);
    return true;
}

// Writes the record set as MIX text into the body. On failure it only sets the error and leaves
// completing the job to the caller.
bool CTAJob_TC50::WriteMixBody() {
    CIXCommon* ix = GetResult().GetIX();
    if (!ix) {
        SetErrorInfo(SKEPJOB_ERRT_ENGINE, TAERR_NO_TRANSACTION, "%s", GbkText("数据错误"));
        return false;
    }
    const int ret = ix->GetReturnNo();
    // A negative return number means the called function failed: that number and its message
    // become the job's error. Zero and positive numbers go on to the conversion.
    if (ret < 0) {
        char text[1024] = {};
        ix->GetErrmsg(text, sizeof(text));
        SetErrorInfo(SKEPJOB_ERRT_ENGINE, ret, "%s", text);
        return false;
    }
    std::vector<char> out(kMixStart);
    while (true) {
        // Set anew each round, because SaveToMIX gets its address and the buffer has grown since.
        // A text of 100000 bytes fails with 65535 and fits at 131070.
        DWORD size = static_cast<DWORD>(out.size());
        if (ix->SaveToMIX(FALSE, 0, out.data(), &size)) {
            SetBody(out.data(), size);
            return true;
        }
        // Tested before growing, so no buffer above the limit is ever allocated.
        if (out.size() * 2 > kMixLimit) break;
        out.assign(out.size() * 2, 0);
    }
    SetErrorInfo(SKEPJOB_ERRT_ENGINE, TAERR_NO_TRANSACTION, "%s", GbkText("数据转换失败"));
    return false;
}

// ---- the login ---------------------------------------------------------------------------------------

CTAJob_TC50_Login::CTAJob_TC50_Login() : CTAJob_TC50(TCREQ_LOGIN, 0) { LogMade("CTAJob_TC50_Login", this); }
CTAJob_TC50_Login::~CTAJob_TC50_Login() { LogGone("CTAJob_TC50_Login", this); }

// "TransRang" takes two integers, first step then last step. Both default to 0, which is a full
// login; 0 and 2 stop it after the key negotiation.
int CTAJob_TC50_Login::_set(const char* name, va_list args) {
    if (name && Is(name, "TransRang")) {
        m_nFirstStep = va_arg(args, int32_t);
        m_nLastStep = va_arg(args, int32_t);
        return 1;
    }
    return CTAJob_TC50::_set(name, args);
}

void CTAJob_TC50_Login::Run() {
    // Marks the job as a login. Finish and OnHoldPoint both test this type, so it has to be set
    // before the walk begins.
    Reinit(GetModel(), TCJOB_LOGIN, GetFlags(), GetUserData());
    CTcClient* client = GetTcClient();
    const CTcParameterSet& params = GetResult().GetParams();
    char uid[64] = {}, secret1[64] = {}, secret0[64] = {};
    params.GetString(120, uid, sizeof(uid), "");
    params.GetString(134, secret1, sizeof(secret1), "");
    params.GetString(138, secret0, sizeof(secret0), "");
    // Parameter 125 falls back to 8 when it is not set.
    client->SetLoginIdentity(static_cast<BYTE>(params.GetInt(125, 8)), uid, secret1, secret0);
    // The plain copies on the stack are wiped as soon as the client has been given them.
    std::memset(secret1, 0, sizeof(secret1));
    std::memset(secret0, 0, sizeof(secret0));
    // A plain login starts with the hold count at 0, as a first step of the walk would, so the
    // server information's answer carries it on.
    BeginLogin(m_nFirstStep);
}

void CTAJob_TC50_Login::OnTransaction(CThdCtx* ctx, CSkepPeer* peer, SKEPTRANS* trans) {
    // Clears the count before the base handles the answer, since the steps run inside that call.
    // With a last step of 0 this never applies.
    if (trans && m_nLastStep != 0 && trans->nUser == m_nLastStep) SetHoldCount(0);
    CTAJob_TC50::OnTransaction(ctx, peer, trans);
}

void CTAJob_TC50_Login::OnHoldPoint(CTcCliModel*, void* object, int code, int) {
    if (code != TCNOTIFY_HOLD_KEYS && code != TCNOTIFY_HOLD_LOGIN) return;
    // The callback's object must have been passed as a CTcJob pointer. The job has two base
    // classes at different addresses, so casting the void pointer straight to the login class
    // would be wrong; the dynamic cast then sorts out jobs that are not logins.
    auto* tc = static_cast<CTcJob*>(object);
    auto* login = dynamic_cast<CTAJob_TC50_Login*>(tc);
    if (!login || login->CSkepJob::GetJobType() != TCJOB_LOGIN) return;
    // With a last step of 14, the key notice compares 14 with 2 and returns; the later login
    // notice matches and ends the job.
    const int wanted = code == TCNOTIFY_HOLD_KEYS ? 2 : 14;
    if (login->m_nLastStep != wanted) return;
    // Stops the walk first, then reports success with an empty message.
    login->Hold();
    login->CompleteOK("%s", "");
}

// ---- the calls -----------------------------------------------------------------------------------------

CTAJob_TC50_RawCall::CTAJob_TC50_RawCall() : CTAJob_TC50(3012, TCJOB_RAW) { LogMade("CTAJob_TC50_RawCall", this); }
CTAJob_TC50_RawCall::~CTAJob_TC50_RawCall() { LogGone("CTAJob_TC50_RawCall", this); }

CTAJob_TC50_SimpCall::CTAJob_TC50_SimpCall() : CTAJob_TC50(TCREQ_SIMPCALL, TCJOB_SIMP) {
    LogMade("CTAJob_TC50_SimpCall", this);
}
CTAJob_TC50_SimpCall::~CTAJob_TC50_SimpCall() { LogGone("CTAJob_TC50_SimpCall", this); }

void CTAJob_TC50_SimpCall::Run() {
    // Simple calls belong to the login: the server takes them from a client logging in.
    GetTcClient()->SetState(TCSTATE_LOGGING_IN);
    RunCall();
}

CTAJob_TC50_FuncCall::CTAJob_TC50_FuncCall() : CTAJob_TC50(TCREQ_FUNCCALL, 0) {
    LogMade("CTAJob_TC50_FuncCall", this);
}
CTAJob_TC50_FuncCall::~CTAJob_TC50_FuncCall() { LogGone("CTAJob_TC50_FuncCall", this); }

CTAJob_TC50_MultiPageCall::CTAJob_TC50_MultiPageCall() : CTAJob_TC50(TCREQ_FUNCCALL, 0) {
    LogMade("CTAJob_TC50_MultiPageCall", this);
}
CTAJob_TC50_MultiPageCall::~CTAJob_TC50_MultiPageCall() { LogGone("CTAJob_TC50_MultiPageCall", this); }

// ---- the MOBIX classes ---------------------------------------------------------------------------------

CTAJob_TC50_Login_MOBIX::CTAJob_TC50_Login_MOBIX() { LogMade("CTAJob_TC50_Login_MOBIX", this); }
CTAJob_TC50_Login_MOBIX::~CTAJob_TC50_Login_MOBIX() { LogGone("CTAJob_TC50_Login_MOBIX", this); }

// The parsed body supplies the parameters that the plain login reads (120, 125, 134 and 138), so
// it has to come first.
void CTAJob_TC50_Login_MOBIX::Run() {
    if (ReadMobixBody()) CTAJob_TC50_Login::Run();
}

void CTAJob_TC50_Login_MOBIX::OnTransaction(CThdCtx* ctx, CSkepPeer* peer, SKEPTRANS* trans) {
    // Worked out before the base handles the transaction, so it does not depend on what that call
    // does with it.
    const bool check = trans && trans->nUser == TCTAG_CLIENT_CHECK && trans->nStatus == SKEP_ST_DELIVERED;
    CTAJob_TC50_Login::OnTransaction(ctx, peer, trans);
    // The client check's answer is the login's result; the walk's later queries reuse the set.
    if (!check || GetErrType() != 0) return;
    // WriteMixBody only sets the error, so the login is completed with it here. Finish skips
    // logins, which makes this the one conversion of a MOBIX login.
    if (!WriteMixBody()) CompleteEx(GetErrType(), GetErrCode(), "%s", GetErrInfo());
}

CTAJob_TC50_SimpCall_MOBIX::CTAJob_TC50_SimpCall_MOBIX() { LogMade("CTAJob_TC50_SimpCall_MOBIX", this); }
CTAJob_TC50_SimpCall_MOBIX::~CTAJob_TC50_SimpCall_MOBIX() { LogGone("CTAJob_TC50_SimpCall_MOBIX", this); }

void CTAJob_TC50_SimpCall_MOBIX::Run() {
    // The state is set before the body is read, so it has changed even when parsing fails.
    GetTcClient()->SetState(TCSTATE_LOGGING_IN);
    if (ReadMobixBody()) RunCall();
}

CTAJob_TC50_MOBIX::CTAJob_TC50_MOBIX() : CTAJob_TC50(TCREQ_FUNCCALL, 0) { LogMade("CTAJob_TC50_MOBIX", this); }
CTAJob_TC50_MOBIX::~CTAJob_TC50_MOBIX() { LogGone("CTAJob_TC50_MOBIX", this); }

void CTAJob_TC50_MOBIX::Run() {
    if (ReadMobixBody()) RunCall();
}

CTAJob_TC50_MultiPageMOBIX::CTAJob_TC50_MultiPageMOBIX() : CTAJob_TC50(TCREQ_FUNCCALL, 0) {
    LogMade("CTAJob_TC50_MultiPageMOBIX", this);
}
CTAJob_TC50_MultiPageMOBIX::~CTAJob_TC50_MultiPageMOBIX() { LogGone("CTAJob_TC50_MultiPageMOBIX", this); }

// Runs exactly as CTAJob_TC50_MOBIX does; nothing about paging is decided here.
void CTAJob_TC50_MultiPageMOBIX::Run() {
    if (ReadMobixBody()) RunCall();
}
