/*
 * Takes a client through a table of connection steps: StepConnect finds the row of the current
 * state and launches its job, and FilterCompletionJob takes that job's completion and moves the
 * state on, or to closing after an error. State and flags are shared under the step lock, which
 * the callers of StepConnect hold. Connect has to come first, because the filter leaves
 * completions alone until the client is managed. The rest builds and reads the small load,
 * heartbeat and close requests.
 */
#include "tcapi/TAStepClient.h"

#include <cstring>

#include "clib/GbkText.h"
#include "skep/SiteFinder.h"
#include "skep/SkepJob.h"
#include "taapi/TABinaryJob.h"
#include "taapi/TAEngine.h"
#include "taapi/TAIdentity.h"
#include "taapi/TAJob.h"
#include "taapi/TAJob_Open.h"
#include "taapi/TAPeer.h"
#include "taapi/TAPrintLog.h"
#include "taapi/TASkepJobQueue.h"
#include "taapi/TAWire.h"

RT_IMPLEMENT_ABSTRACT_CLASS(CTAStepClient, CTAClient)

namespace {

using namespace ta_wire;

constexpr const char* kProbeDone = "查找最快完成";
const char* const kLoaderDone = GbkText("服务器连接正常。");

// A job that is not an engine job gets an empty name, which FilterCompletionJob then passes over.
const char* ClassOf(CSkepJob* job) {
    CTAJob* taJob = qor::taapi::CTASkepJobQueue::ToTAJob(job);
    return taJob ? CTAJob::ClassNameOf(taJob) : "";
}

}  // namespace

CTAStepClient::CTAStepClient(const TAStepRow* steps, int stepCount, uint16_t heartbeatRequest,
                             const char* notReadyLog)
    : m_pSteps(steps), m_nSteps(stepCount), m_wHeartbeatRequest(heartbeatRequest), m_pNotReadyLog(notReadyLog) {
    // The step table and the log text are kept as pointers, not copied, so both must outlive the
    // client.
    m_nFamily = 11;
    m_nFamilyValue = 4;
    m_cHeadVersion = 11;
}

CTAStepClient::~CTAStepClient() = default;

// Options have a lock of their own, apart from the one that guards the step state.
int CTAStepClient::_set(const char* name, va_list args) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return CTAClient::_set(name, args);
}

void CTAStepClient::_get(const char* name, va_list args) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    CTAClient::_get(name, args);
}

int CTAStepClient::GetStepState() {
    std::lock_guard<std::recursive_mutex> guard(m_stepLock);
    return m_nStepState;
}

bool CTAStepClient::IsClosed() {
    std::lock_guard<std::recursive_mutex> guard(m_stepLock);
    return m_bClosed;
}

// Starts over from the open step whatever the state was. The lock is held while the job is
// launched, so a completion on another thread waits until the state is settled.
BOOL CTAStepClient::Connect() {
    std::lock_guard<std::recursive_mutex> guard(m_stepLock);
    m_nStepState = kStepOpen;
    m_bClosed = false;
    m_bManaged = true;
    return StepConnect();
}

// Doubles as the reconnect trigger: a client at rest is started again, yet this call still returns
// FALSE and the caller has to ask later. A closed client is not restarted.
BOOL CTAStepClient::IsReady() {
    std::lock_guard<std::recursive_mutex> guard(m_stepLock);
    if (m_bClosed) return FALSE;
    if (m_nStepState == kStepReady) return TRUE;
    TAPrintLog(5, "%s", m_pNotReadyLog);
    if (m_nStepState == kStepRest) {
        m_nStepState = kStepOpen;
        StepConnect();
    }
    return FALSE;
}

// Call it with the step lock held. It launches at most one job and returns; the next step starts
// when that job's completion reaches the filter. TRUE also covers the case where no row matches
// and nothing needs starting.
BOOL CTAStepClient::StepConnect() {
    CTAEngine* engine = GetEngine();
    if (!engine) return FALSE;
    for (;;) {
        const TAStepRow* row = nullptr;
        for (int i = 0; i < m_nSteps; ++i) {
            if (m_pSteps[i].state == m_nStepState) row = &m_pSteps[i];
        }
        if (!row) return TRUE;  // ready or at rest: nothing to start
        if (!PrepareStep(m_nStepState)) {
            // Moving on by one relies on the states being numbered consecutively in the order of
            // the steps.
            ++m_nStepState;  // a step with nothing to do is passed
            continue;
        }
        CTAJob* job = MakeJob(row->jobClass);
        // The state stays where it is, so no job is in flight for it.
        if (!job) return FALSE;
        if (m_nStepState == kStepOpen) job->ToIJob()->Set("UseBalance", 1);
        // Options must be in place before RunDetached, after which the job is no longer ours.
        FillStepJob(m_nStepState, job);
        if (row->log) TAPrintLog(5, "%s", row->log);
        RunDetached(job);
        return TRUE;
    }
}

CTAJob* CTAStepClient::MakeJob(const char* jobClass) {
    CTAEngine* engine = GetEngine();
    const RTCLASS* cls = engine ? engine->FindJobClass(jobClass) : nullptr;
    CRTObject* object = cls ? engine->CreateObject(this, cls, 0, 0, nullptr) : nullptr;
    auto* job = dynamic_cast<CTAJob*>(object);
    // An object of another kind is given back to the engine, so it does not leak.
    if (!job && object) engine->DestroyObject(object);
    return job;
}

void CTAStepClient::RunDetached(CTAJob* job) {
    // The posted signal keeps the job until it is finished and delivered to the client's filter.
    job->ToIJob()->Execute();
    // Drops the creator's reference. The job may be gone after this line, so callers must not
    // touch it again.
    job->ToIJob()->Release();
}

// Gives the state of the first row with this class, or -1 when the job belongs to no step.
int CTAStepClient::StepOf(const char* jobClass) const {
    for (int i = 0; i < m_nSteps; ++i) {
        if (std::strcmp(m_pSteps[i].jobClass, jobClass) == 0) return m_pSteps[i].state;
    }
    return -1;
}

bool CTAStepClient::IsCurrentPeer(CSkepPeer* peer) {
    CSkepPeer* current = GetPeer();
    // Released before the comparison, which is fine because only the address is compared. A null
    // peer counts as the current one.
    if (current) current->Release();
    return !peer || peer == current;
}

// Returns TRUE for completions the step walk uses up and FALSE for those left to the host.
BOOL CTAStepClient::FilterCompletionJob(CSkepJob* job) {
    // Comes before every test, so it also sees the completions of a client that is not managed.
    OnAnyCompletion(job);
    if (!m_bManaged || !job) return FALSE;
    const char* cls = ClassOf(job);
    if (std::strcmp(cls, "CTAJob_Closed") == 0) {
        CTAEngine* engine = GetEngine();
        if (!engine) return FALSE;
        std::lock_guard<std::recursive_mutex> guard(m_stepLock);
        // The check point is called even for a closed client, whose notice then goes on to the
        // host.
        if (CTAJob* taJob = qor::taapi::CTASkepJobQueue::ToTAJob(job)) engine->CallCheckPoint(taJob->ToIJob());
        if (m_bClosed) return FALSE;
        // Only the drop of the ready connection brings the client to rest. While the steps run,
        // a drop fails the step in flight and the steps close themselves; while closing, the close
        // job's own completion brings it to rest (were the notice to do it first, that completion
        // would reach the host as a stray close). A notice still on its way when the next
        // readiness query restarted the steps is the old connection's: bringing the client to
        // rest then would strand the new connection's steps.
        if (m_nStepState == kStepReady && IsCurrentPeer(job->GetPeer())) m_nStepState = kStepRest;
        return TRUE;
    }
    const int state = StepOf(cls);
    if (state < 0) return FALSE;
    std::lock_guard<std::recursive_mutex> guard(m_stepLock);
    if (m_nStepState != state) return FALSE;  // not a job of ours: a close the host asked for, a foreign open
    if (state == kStepClosing) {
        // Closing ends at rest whether or not the close job failed, so a failed close cannot start
        // another one.
        m_nStepState = kStepRest;
        return TRUE;
    }
    // Success in state n leads to n + 1, an error in any step to closing. After the last step
    // StepConnect finds no row and simply returns.
    m_nStepState = job->GetErrType() != 0 ? kStepClosing : state + 1;
    StepConnect();
    return TRUE;
}

// ---- family requests -------------------------------------------------------------------------------

void CTAStepClient::WriteLoadBody(BYTE* body, uint16_t entryPoint, const IPADDR16& local, UINT64 mac,
                                  uint16_t clientType, uint32_t clientVersion) {
    // The fields follow each other without gaps: entry point at 0, address at 2, MAC at 18, client
    // type at 24 and version at 26, which makes 30 bytes.
    Put16(body, entryPoint);
    std::memcpy(body + 2, local.bytes, 16);
    // Highest byte first: MAC 0x010203040506 puts 01 at offset 18 and 06 at offset 23.
    for (int i = 0; i < 6; ++i) body[18 + i] = static_cast<BYTE>(mac >> (8 * (5 - i)));
    Put16(body + 24, clientType);
    Put32(body + 26, clientVersion);
}

BOOL CTAStepClient::BalanceRequestBuilder(BYTE* body, int room, const IPADDR16& local, UINT64 mac,
                                          uint16_t* request, int* length) {
    // Nothing is written unless the whole body fits. Without an identity, entry point, type and
    // version go out as 0.
    if (!body || room < kLoadBodySize) return FALSE;
    CTAIdentity* id = GetIdentity();
    WriteLoadBody(body, id ? id->GetEntryPointID() : 0, local, mac, id ? id->GetClientType() : 0,
                  id ? id->GetClientVer() : 0);
    *request = kBalanceRequest;
    *length = kLoadBodySize;
    return TRUE;
}

BOOL CTAStepClient::BalanceAnswerHandler(const BYTE* body, int length, FINDINFO* info) {
    if (!info) return FALSE;
    // Filled in before the length is checked, so the return value, not this text, tells whether
    // the figures below were read.
    std::snprintf(info->szStatus, sizeof(info->szStatus), "%s", kProbeDone);
    info->nErrno = 0;
    if (!body || length < kProbeAnswerMinimum) return FALSE;
    info->bFrontException = 0;
    info->bBackException = 0;
    info->nBackDelay = 0;
    // The maximum comes first, at offset 1, and the current load at 5; the byte at 0 is not read.
    info->nMax = static_cast<int32_t>(Get32(body + 1));
    info->nCur = static_cast<int32_t>(Get32(body + 5));
    info->nUser = 100;
    return TRUE;
}

// Sends the same body as BalanceRequestBuilder, but takes address and MAC from the open peer and
// writes into that peer's own request buffer. Returns null when there is no peer or no
// transaction.
SKEPTRANS* CTAStepClient::LoaderRequestBuilder(CTAPeer* peer, int user) {
    if (!peer) return nullptr;
    SKEPTRANS* trans = peer->CreateTransaction(user, kBalanceRequest, kTABufferClass0, 0, 0);
    if (!trans) return nullptr;
    BYTE *option = nullptr, *body = nullptr;
    int optionLength = 0, room = 0;
    peer->GetRequestBuffers(trans->pReq, &option, &optionLength, &body, &room);
    CTAIdentity* id = GetIdentity();
    WriteLoadBody(body, id ? id->GetEntryPointID() : 0, peer->GetLocalAddress(), peer->GetMacAddress(),
                  id ? id->GetClientType() : 0, id ? id->GetClientVer() : 0);
    peer->SetRequestBodyLength(trans->pReq, kLoadBodySize);
    return trans;
}

// Reads the same two load figures as BalanceAnswerHandler into an open candidate. A bad answer
// marks the candidate failed with a format error instead of leaving it undecided.
BOOL CTAStepClient::LoaderAnswerHandler(CTAPeer* peer, SKEPMSG* answer, TAOpenCandidate* candidate) {
    if (!candidate) return FALSE;
    const BYTE *option = nullptr, *body = nullptr;
    int optionLength = 0, length = 0;
    if (!peer || !answer || !peer->GetAnswerBuffers(answer, &option, &optionLength, &body, &length) ||
        length < kLoaderAnswerMinimum) {
        // The load figures lie at offsets 1 and 5: a shorter answer has none to read.
        candidate->success = false;
        candidate->errType = SKEPJOB_ERRT_ENGINE;
        candidate->errCode = TAERR_FORMAT;
        std::snprintf(candidate->errText, sizeof(candidate->errText), "%s", GbkText("数据包格式错。"));
        return FALSE;
    }
    candidate->success = true;
    std::snprintf(candidate->errText, sizeof(candidate->errText), "%s", kLoaderDone);
    candidate->current = Get32(body + 5);
    candidate->maximum = Get32(body + 1);
    candidate->extraDelay = 100;
    candidate->excluded = false;
    return TRUE;
}

// Shared by heartbeat and close, which differ only in the request number; the body is a single
// zero byte.
SKEPTRANS* CTAStepClient::OneByteRequest(CTAPeer* peer, int user, uint16_t request) {
    if (!peer) return nullptr;
    SKEPTRANS* trans = peer->CreateTransaction(user, request, kTABufferClass0, 0, 0);
    if (!trans) return nullptr;
    BYTE *option = nullptr, *body = nullptr;
    int optionLength = 0, room = 0;
    peer->GetRequestBuffers(trans->pReq, &option, &optionLength, &body, &room);
    body[0] = 0;
    peer->SetRequestBodyLength(trans->pReq, 1);
    return trans;
}

SKEPTRANS* CTAStepClient::HeartBeatRequestBuilder(CTAPeer* peer, int user) {
    return OneByteRequest(peer, user, m_wHeartbeatRequest);
}

// The content is not looked at: an answer of any kind is accepted.
BOOL CTAStepClient::HeartBeatAnswerHandler(CTAPeer*, SKEPMSG*) { return TRUE; }

SKEPTRANS* CTAStepClient::CloseRequestBuilder(CTAPeer* peer, int user) {
    return OneByteRequest(peer, user, kCloseRequest);
}

BOOL CTAStepClient::CloseAnswerHandler(CTAPeer*, SKEPMSG*) { return TRUE; }
