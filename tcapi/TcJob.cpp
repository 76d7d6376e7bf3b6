/*
 * Runs a TC job from creation to completion. A hold counter gates it: when Execute brings the
 * counter to zero, a new job goes to StartFirst, and a login already under way goes on in Walk,
 * which hands out one step of the table at a time. Answers enter through OnTransaction, which
 * drops those of an older connection by comparing serials, and Finish turns the outcome into the
 * client's state. The job's progress is guarded by the client's recursive lock, so these methods
 * may call each other while holding it.
 */
#include "tcapi/TcJob.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <iterator>
#include <vector>
#include <mutex>

#include "clib/GbkText.h"
#include "clib/clibTime.h"
#include "formats/IXStdImplV2.h"
#include "tcapi/TcCliModel.h"
#include "tcapi/TcClient.h"
#include "tcapi/TcDict.h"
#include "tcapi/TcPeer.h"

namespace {

const char* const kDisconnected = GbkText("和服务器的连接已断开,请检查网络状态重新登录。");
const char* const kNoSteps = GbkText("当前功能不被支持。");

// Refusals of a login (or reconnection) job's first step by the client's state; the texts of
// states 4 and 5 apply to a first attempt only.
struct StateRefusal {
    int state;
    bool firstAttemptOnly;
    const char* text;
};
// States not listed here, such as created, closed or login failed, let the login start.
constexpr StateRefusal kLoginRefusals[] = {
    {TCSTATE_LOGGED_IN, false, "尚未从服务器注销,当前请求提交失败。"},
    {TCSTATE_LOGGING_IN, true, "正在登录到服务器,当前请求提交失败。"},
    {TCSTATE_RELOGGING, true, "正在重连连接到服务器,当前请求提交失败。"},
    {TCSTATE_LOGGING_OUT, false, "正在从服务器注销,当前请求提交失败。"},
    {TCSTATE_RECONNECTING, false, "系统重新连接中,可能存在通讯故障,必要时请退出客户端后重新登录(4)。"},
};

bool IsCall(int type) { return type == TCJOB_RAWCALL || type == TCJOB_SIMPCALL || type == TCJOB_FUNCCALL; }
bool IsLogin(int type) { return type == TCJOB_LOGIN || type == TCJOB_RECONNECT; }

}  // namespace

// The order of the rows is the order of the login. Walk finds the row of the job's current step
// and goes on below it, so a step that a login resumes from needs a row. The first row never runs
// from here and only marks a position; rows with a hold code notify instead of running a step.
const CTcJob::LoginStep CTcJob::kLoginSteps[11] = {
    {1, STEP_NEVER, 0, ""},
    {2, STEP_ALWAYS, 0, ""},
    {3, STEP_ALWAYS, TCNOTIFY_HOLD_KEYS, ""},
    {7, STEP_ALWAYS, 0, ""},
    {9, STEP_ALWAYS, 0, ""},
    {10, STEP_DICT_DOWNLOAD, 0, ""},
    {11, STEP_FUNC_100, 0, "交换会话信息(缓存信息)"},
    {12, STEP_FUNC_100_QUERY, 0, "查询股东列表"},
    {13, STEP_FUNC_100_QUERY, 0, "查询银行列表"},
    {14, STEP_ALWAYS, TCNOTIFY_HOLD_LOGIN, ""},
    {15, STEP_ALWAYS, 0, ""},
};

// Made without a client, the job can't run yet: Execute returns at once until BindClient or
// UseTcClient supplies one.
CTcJob::CTcJob(BYTE funcType, WORD funcNo, DWORD skepFlags, void* userData, DWORD tcFlags)
    : CSkepJob(nullptr, TypeOfFlags(tcFlags), skepFlags, userData) {
    m_dwTcFlags = tcFlags;
    m_bFuncType = m_bSentType = funcType;
    m_wFuncNo = m_wSentNo = funcNo;
}

CTcJob::CTcJob(CTcClient* client, DWORD caller, int jobType, DWORD skepFlags, const CTcParameterSet* params,
               void* userData, DWORD tcFlags)
    : CSkepJob(client ? client->GetCliModel() : nullptr, jobType, skepFlags, userData) {
    // The parameters must be in place before Init, which may start the job at once.
    if (params) m_result.GetParams().Assign(params);
    Init(client, caller, jobType, tcFlags);
}

CTcJob::CTcJob(CTcClient* client, DWORD caller, BYTE funcType, WORD funcNo, DWORD skepFlags,
               const CTcParameterSet* params, void* userData, DWORD tcFlags)
    : CSkepJob(client ? client->GetCliModel() : nullptr, TypeOfFlags(tcFlags), skepFlags, userData) {
    if (params) m_result.GetParams().Assign(params);
    // The function is set before Init for the same reason: the first step may already need it.
    m_bFuncType = m_bSentType = funcType;
    m_wFuncNo = m_wSentNo = funcNo;
    Init(client, caller, TypeOfFlags(tcFlags), tcFlags);
}

CTcJob::CTcJob(CTcClient* client, const BYTE head[3], const BYTE* block, DWORD blockLength)
    : CSkepJob(client ? client->GetCliModel() : nullptr, TCJOB_PUSHED, 0, nullptr) {
    // A pushed job is complete as built; the negative hold makes Hold and Execute leave it alone.
    m_nHold = -1;
    m_bFuncType = head[0];
    const WORD structId = static_cast<WORD>(head[1] | (head[2] << 8));
    // A structure id is the function number plus one, so id 101 belongs to function 100.
    m_wFuncNo = m_wSentNo = static_cast<WORD>(structId - 1);
    m_bSentType = m_bFuncType;
    if (client) {
        m_pTcClient = client;
        CSkepPeer* peer = client->GetPeer();
        Bind(client, peer);
        if (peer) peer->Release();
    }
    m_result.Prepare(20, m_bFuncType, m_wFuncNo, nullptr);
    DWORD length = 0;
    if (block && blockLength >= 4) std::memcpy(&length, block, 4);
    // A block shorter than 4 bytes leaves the length at 0 and is refused here. The sum is made in
    // 64 bits so that a huge length can't wrap and pass the comparison.
    if (length == 0 || length > 0xFFFF || uint64_t{length} + 4 > blockLength) {
        SetErrorInfo(SKEPJOB_ERRT_ENGINE, 10010, "%s", GbkText("应答返回的数据缓冲区长度非法。"));
        return;
    }
    // The dictionary comes with its own reference, which the job keeps and its destructor gives
    // back.
    m_pDict = client ? client->GetFuncDict(m_bFuncType) : nullptr;
    std::vector<char> data(block + 4, block + 4 + length);
    CIXCommon reader(m_pDict ? &m_pDict->m_dict : nullptr, m_pDict ? &m_pDict->m_cache : nullptr);
    if (!m_pDict || !reader.CreateStructToNodeRead(structId, data.data(), length)) {
        SetErrorInfo(SKEPJOB_ERRT_ENGINE, 10009, GbkText("创建数据字典实例(%d-%d)失败，当前功能不被支持。"), m_bFuncType, structId);
        return;
    }
    // A negative return number is the server's own error and is passed on with its text.
    if (reader.GetReturnNo() < 0) {
        char text[1024] = {};
        reader.GetErrmsg(text, sizeof(text));
        SetErrorInfo(6, reader.GetReturnNo(), "%s", text);
        return;
    }
    if (!m_result.MergeAnswer(&reader, TRUE, nullptr) && m_result.GetReturnNo() < 0) {
        char text[260] = {};
        m_result.GetErrmsg(text, sizeof(text));
        SetErrorInfo(6, m_result.GetReturnNo(), "%s", text);
    }
}

void CTcJob::Init(CTcClient* client, DWORD caller, int jobType, DWORD tcFlags) {
    m_dwCaller = caller;
    m_dwTcFlags = tcFlags;
    (void)jobType;
    if (!client) return;
    m_pTcClient = client;
    m_dwJobSerial = client->GetCliModel()->NextJobSerial();
    CSkepPeer* peer = client->GetPeer();
    Bind(client, peer);
    if (peer) peer->Release();
    // This comes last because Execute may run the first step before the constructor returns; with
    // TCJOB_NO_EXECUTE the job is left unstarted.
    if (!(tcFlags & TCJOB_NO_EXECUTE)) Execute();
}

CTcJob::~CTcJob() {
    DropAttempts(nullptr);
    if (m_pDict) m_pDict->Release();
}

// Closes the attempts' peers except the one to keep, but gives up the reference to each, the kept
// one included. The caller must therefore hold its own reference to that peer.
void CTcJob::DropAttempts(CTcPeer* keep) {
    for (TCCONNATTEMPT& a : m_attempts.Items()) {
        if (!a.peer) continue;
        if (a.peer != keep) a.peer->Close(2, 6, nullptr, FALSE);
        a.peer->Release();
        a.peer = nullptr;
    }
    m_attempts.Items().clear();
}

void CTcJob::BindClient(CTcClient* client) {
    if (!client) return;
    m_pTcClient = client;
    Reinit(client->GetCliModel(), GetJobType(), GetFlags(), GetUserData());
    // The serial is taken once, so binding the job again keeps its number.
    if (!m_dwJobSerial) m_dwJobSerial = client->GetCliModel()->NextJobSerial();
    CSkepPeer* peer = client->GetPeer();
    Bind(client, peer);
    if (peer) peer->Release();
}

// Unlike BindClient, this leaves the job's model and peer as they are; null takes the client away.
void CTcJob::UseTcClient(CTcClient* client) {
    m_pTcClient = client;
    if (client && !m_dwJobSerial) m_dwJobSerial = client->GetCliModel()->NextJobSerial();
}

// Starts a login without the state refusals of StartFirst. With a first step given, the job is
// treated as having finished that step: 3 makes Walk go on with 7. With 0 it begins at the
// connection step.
void CTcJob::BeginLogin(int firstStep) {
    CTcClient* client = m_pTcClient;
    if (!client) return;
    // The extra references keep both objects alive should a completion below drop the last other
    // one.
    client->AddRef();
    AddRef();
    {
        std::lock_guard<std::recursive_mutex> lock(client->GetLock());
        CTcCliModel* model = client->GetCliModel();
        ++m_nAttempts;
        m_llAttemptStart = clibGetTimeMillis();
        client->SetState(TCSTATE_LOGGING_IN);
        m_dwConnSerial = client->NextConnSerial();
        if (firstStep != 0) {
            m_nStep = firstStep;
            // Execute lowers this to 0 and so runs at once; the state set above is one that
            // Execute lets a login continue in.
            m_nHold = 1;
            Execute();
        } else if (CTcSteps* steps = model->GetSteps()) {
            m_nHold = 0;
            model->NotifyJob(this, TCNOTIFY_JOB_START);
            steps->StartFirstStep(this);
        } else {
            CompleteFailed(10007, "%s", kNoSteps);
        }
    }
    // Released outside the block, because the lock lives in the client and must be given back
    // before the client can go.
    Release();
    client->Release();
}

// Takes over the caller's reference and gives back the one held for the former dictionary.
void CTcJob::SetDict(CTcDict* dict) {
    if (m_pDict) m_pDict->Release();
    m_pDict = dict;
}

CTcPeer* CTcJob::GetTcPeer() const { return taapi_rt::MemoDynamicCast<CTcPeer>(GetPeer()); }

const CTcJob::AnswerFaults& CTcJob::GetAnswerFaults() const {
    static constexpr AnswerFaults kFaults{10006, "数据解包失败。", 10012,
                                          "请求发生错误，但是错误通知协议因客户端版本过低而不能识别。"};
    return kFaults;
}
CTcClient* CTcJob::GetTcClient() const { return m_pTcClient; }
CTcCliModel* CTcJob::GetCliModel() const { return m_pTcClient ? m_pTcClient->GetCliModel() : nullptr; }

int CTcJob::SetParamSet(const CTcParameterSet* params) {
    m_result.GetParams().Assign(params);
    return 1;
}

int CTcJob::SetJobLong(int index, DWORD value) {
    if (index != 0) return 0;
    m_dwJobLong = value;
    return 1;
}

void CTcJob::SetStepText(const char* text) {
    // The field is fixed-size and the text may be longer: the precision makes the cut deliberate.
    std::snprintf(m_szStepText, sizeof(m_szStepText), "%.*s", static_cast<int>(sizeof(m_szStepText) - 1), text ? text : "");
}

// Each Hold must be matched by an Execute. A negative count marks a finished or pushed job and is
// left unchanged.
void CTcJob::Hold() {
    if (!m_pTcClient) {
        if (m_nHold >= 0) ++m_nHold;
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(m_pTcClient->GetLock());
    if (m_nHold >= 0) ++m_nHold;
}

BOOL CTcJob::Refuse(const char* text) { return CompleteFailed(TCERR_REFUSED, "%s", text); }

void CTcJob::Execute() {
    CTcClient* client = m_pTcClient;
    if (!client) return;
    client->AddRef();
    AddRef();  // a completion below may hand the job on
    {
        std::unique_lock<std::recursive_mutex> lock(client->GetLock());
        // Only the call that brings the count from 1 to 0 goes on: a job held twice needs two
        // Executes, and calls at 0 or below do nothing.
        if (m_nHold > 0 && --m_nHold == 0) {
            m_llLastRun = clibGetTimeMillis();
            // An error set while the job was held ends it here instead of starting the next step.
            if (GetErrType() != 0) {
                CompleteEx(GetErrType(), GetErrCode(), "%s", GetErrInfo());
            } else if (m_nStep != 0) {
                if (IsLogin(GetJobType())) {
                    // The connection may have been lost while the job was held, so a login
                    // continues only in a state that still belongs to it.
                    const int state = client->GetState();
                    if (state != TCSTATE_LOGGED_IN && state != TCSTATE_LOGGING_IN && state != TCSTATE_RELOGGING)
                        Refuse(kDisconnected);
                    else
                        Walk(client);
                } else if (GetJobType() == TCJOB_TEST) {
                    // A connection test has no steps after its first, so coming back here means
                    // success.
                    CompleteOK("%s", "");
                }
            } else {
                StartFirst(client);
            }
        }
    }
    Release();
    client->Release();
}

void CTcJob::StartFirst(CTcClient* client) {
    ++m_nAttempts;
    m_llAttemptStart = clibGetTimeMillis();
    CTcCliModel* model = client->GetCliModel();
    const int type = GetJobType();
    if (IsCall(type)) {
        if (!(m_dwTcFlags & TCJOB_SKIP_PRECHECK)) {
            // The check runs with one level of the lock given back. It must be taken again before
            // returning, since Execute's guard still counts on owning it.
            client->Unlock();
            model->PreRequestCheck(client, 2, std::time(nullptr));
            client->Lock();
            // The client may have another peer after the unlocked check, so a job without one
            // looks again.
            if (!GetPeer()) {
                CSkepPeer* peer = client->GetPeer();
                Bind(client, peer);
                if (peer) peer->Release();
            }
        }
        if (!GetPeer()) {
            Refuse(kDisconnected);
            return;
        }
        // Ties the call to the present connection; OnTransaction refuses its answer once a later
        // login has taken a new serial.
        m_dwConnSerial = client->GetConnSerial();
    } else if (IsLogin(type)) {
        const int state = client->GetState();
        for (const StateRefusal& r : kLoginRefusals) {
            // A job's first attempt itself sets state 4 or 5 below, so its own retry must not be
            // refused for them.
            if (r.state == state && (!r.firstAttemptOnly || m_nAttempts < 2)) {
                Refuse(GbkText(r.text));
                return;
            }
        }
        client->SetState(type == TCJOB_LOGIN ? TCSTATE_LOGGING_IN : TCSTATE_RELOGGING);
        // Taking a new serial makes the jobs of the former connection stale.
        m_dwConnSerial = client->NextConnSerial();
    } else if (type == TCJOB_TEST) {
        if (client->GetState() != TCSTATE_CREATED) {
            Refuse(GbkText("连接必须为空连接。"));
            return;
        }
        client->SetState(TCSTATE_LOGGING_IN);
        m_dwConnSerial = client->NextConnSerial();
    } else {
        m_dwConnSerial = client->GetConnSerial();
    }

    // The start is always notified, a retry only when the settings ask for it.
    if (m_nAttempts > 1) {
        if (model->m_settings.bRetryNotify) model->NotifyJob(this, TCNOTIFY_JOB_RETRY);
    } else {
        model->NotifyJob(this, TCNOTIFY_JOB_START);
    }
    // The callback may have set an error on the job, which then ends without sending anything.
    if (GetErrType() != 0) {
        CompleteEx(GetErrType(), GetErrCode(), "%s", GetErrInfo());
        return;
    }
    // The callback may also have held the job. The step is still 0, so the Execute that frees it
    // comes through StartFirst again and counts as another attempt.
    if (m_nHold > 0) return;
    CTcSteps* steps = model->GetSteps();
    if (!steps) {
        CompleteFailed(10007, "%s", kNoSteps);
        return;
    }
    // Prepared after the notification, so it sees the parameters as the callback left them.
    if (type == TCJOB_FUNCCALL) m_result.Prepare(18, m_bFuncType, m_wFuncNo, &m_result.GetParams());
    steps->StartFirstStep(this);
}

// Example: function 100 with bInitQueryOn off and no dictionary download goes from step 9 to 11
// and then to the hold point 14, passing over 10, 12 and 13.
bool CTcJob::ConditionHolds(StepCondition condition) const {
    CTcCliModel* model = GetCliModel();
    switch (condition) {
    case STEP_ALWAYS:
        return true;
    case STEP_DICT_DOWNLOAD:
        return m_bDictDownload != 0;
    case STEP_FUNC_100:
        return m_wFuncNo == 100;
    case STEP_FUNC_100_QUERY:
        return m_wFuncNo == 100 && model && model->m_settings.bInitQueryOn;
    default:
        return false;
    }
}

// Runs at most one step per call and then returns; the login goes on when the finished step calls
// ResumeAfter or a held job is executed. When no row is left, the job completes as successful.
void CTcJob::Walk(CTcClient* client) {
    CTcCliModel* model = client->GetCliModel();
    size_t i = 0;
    while (i < std::size(kLoginSteps) && kLoginSteps[i].step != m_nStep) ++i;
    for (++i; i < std::size(kLoginSteps); ++i) {
        const LoginStep& entry = kLoginSteps[i];
        if (!ConditionHolds(entry.condition)) continue;
        if (entry.holdCode) {
            if (model->m_settings.bHoldPointNotify) model->NotifyJob(this, entry.holdCode);
            // The same two outcomes as after the start notification: an error ends the login, a
            // hold stops it. If the callback did neither, the walk simply goes on to the next row.
            if (GetErrType() != 0) {
                CompleteEx(GetErrType(), GetErrCode(), "%s", GetErrInfo());
                return;
            }
            if (m_nHold > 0) {
                // The callback holds the job; its Execute resumes after this point.
                m_nStep = entry.step;
                return;
            }
            continue;
        }
        if (entry.step == 15) {
            client->MarkChecked();
            continue;
        }
        CTcSteps* steps = model->GetSteps();
        if (!steps) {
            CompleteFailed(10007, "%s", kNoSteps);
            return;
        }
        m_nStep = entry.step;
        // A row without a text leaves the text of the previous step in place.
        if (*entry.text) SetStepText(entry.text);
        model->NotifyJob(this, TCNOTIFY_JOB_STEP);
        steps->RunLoginStep(this, entry.step);
        return;
    }
    client->RecordSessionUsed();
    CompleteOK("%s", "");
}

// Raising and lowering the hold runs the next step only if nobody else holds the job: 0 goes to 1
// and back to 0, which continues, while 1 goes to 2 and back to 1, which waits. A finished job
// stays at -1 and ignores the call.
void CTcJob::ResumeAfter(int step) {
    m_nStep = step;
    Hold();
    Execute();
}

int CTcJob::MergeResult(CTcJob* other) {
    // A failed job on either side leaves the result unmerged.
    if (!other || GetErrType() != 0 || other->GetErrType() != 0) return 0;
    return m_result.MergeFrom(&other->m_result, nullptr) ? 1 : 0;
}

BOOL CTcJob::SendRequest(SKEPTRANS* trans, CSkepPeer* peer, WORD packetFlags) {
    if (!trans || !peer) return FALSE;
    // The job's own flags are added to those of the caller and the transaction; none is cleared.
    if (m_dwTcFlags & TCJOB_COMPRESS) packetFlags |= SKEP_REQ_COMPRESS;
    if (m_dwTcFlags & TCJOB_PLAIN) packetFlags |= SKEP_REQ_PLAIN;
    trans->wFlags |= packetFlags;
    return peer->SendTransaction(trans, this);
}

void CTcJob::OnTransaction(CThdCtx*, CSkepPeer* peer, SKEPTRANS* trans) {
    CTcClient* client = m_pTcClient;
    if (!client) return;
    client->AddRef();
    AddRef();
    {
        std::lock_guard<std::recursive_mutex> lock(client->GetLock());
        // A login or reconnection since the request was sent makes the answer worthless: a job
        // started under serial 5 is refused once the client is at 6.
        if (m_dwConnSerial != client->GetConnSerial()) {
            CompleteFailed(TCERR_REFUSED, "%s", GbkText("客户机状态脏。"));
        } else if (CTcSteps* steps = client->GetCliModel()->GetSteps()) {
            steps->OnAnswer(this, taapi_rt::MemoDynamicCast<CTcPeer>(peer), trans);
        }
    }
    Release();
    client->Release();
}

void CTcJob::Finish() {
    CTcClient* client = m_pTcClient;
    if (client) {
        client->AddRef();
        std::unique_lock<std::recursive_mutex> lock(client->GetLock());
        // From here on, late Hold and Execute calls have no effect.
        m_nHold = -1;
        const bool failed = GetErrType() != 0;
        // A stale job must not touch the client's state or peer. That covers a login refused
        // because the client is already logged in, which would otherwise mark the live session as
        // failed.
        m_bStale = (GetErrType() == SKEPJOB_ERRT_ENGINE && GetErrCode() == TCERR_REFUSED) ||
                   m_dwConnSerial != client->GetConnSerial();
        CTcCliModel* model = client->GetCliModel();
        const int type = GetJobType();
        if (IsLogin(type)) {
            // Read before SetState, so the success callback gets the count as it stood when the
            // job ended.
            const int count = client->GetAttemptCount();
            if (failed) {
                if (!m_bStale) {
                    client->SetState(type == TCJOB_LOGIN ? TCSTATE_LOGIN_FAILED : TCSTATE_RETRY_PENDING);
                    if (CSkepPeer* peer = client->GetPeer()) {
                        // Detached first, so the client no longer points to the peer while it
                        // closes; the reference from GetPeer keeps it alive until the Release.
                        client->AttachPeer(nullptr);
                        peer->Close(2, 6, nullptr, FALSE);
                        peer->Release();
                    }
                }
                if (type == TCJOB_RECONNECT) {
                    // A limit of 0 means no limit. With a limit of 3, the last argument becomes
                    // true once the client's attempt count reaches 3.
                    const int limit = model->m_settings.nReconnLimit;
                    model->OnReconnectFailed(client, this, client->GetAttemptCount(), limit != 0 && client->GetAttemptCount() >= limit);
                }
            } else {
                if (!m_bStale) client->SetState(TCSTATE_LOGGED_IN);
                if (type == TCJOB_RECONNECT) model->OnReconnectSucceeded(client, this, count);
            }
        } else if (type == TCJOB_FUNCCALL && m_bFuncType == 0 && m_wFuncNo == 106 && !failed) {
            // After function 106 of type 0 succeeds, the request's text 136 becomes the client's
            // stored secret, unless the flags say to keep the old one. A missing or empty text
            // changes nothing.
            if (!(client->GetFlags() & TCCLIENT_KEEP_PASSWORD)) {
                std::vector<char> secret(4096, 0);
                CTcParameterSet& params = m_result.GetParams();
                if (params.GetString(136, secret.data(), static_cast<int>(secret.size()), nullptr) && secret[0])
                    client->SetSecret1(secret.data());
                std::fill(secret.begin(), secret.end(), 0);
            }
            client->TakeField1248(m_result.GetIX());
        } else if (type == TCJOB_TEST) {
            client->SetState(TCSTATE_CREATED);
        }
        // This level of the lock is given back before the reference, since the mutex is part of
        // the client and the Release may delete it.
        lock.unlock();
        client->Release();
    } else {
        m_nHold = -1;
    }
    CSkepJob::Finish();
}

// ---- CTcJobEx ------------------------------------------------------------------------------------------

CTcJobEx::CTcJobEx(CTcClient* client, CTcPeer* peer)
    : CTcJob(client, 0, TCJOB_HEARTBEAT, 0, nullptr, nullptr, TCJOB_NO_EXECUTE), m_pTcPeer(peer) {
    // The job holds its own reference to the peer for its whole life, because the kept transaction
    // is freed through it.
    if (m_pTcPeer) m_pTcPeer->AddRef();
}

CTcJobEx::~CTcJobEx() {
    // Must come before the peer's Release, as the peer does the freeing.
    if (m_pKept && m_pTcPeer) m_pTcPeer->FreeTalking(m_pKept);
    if (m_pTcPeer) m_pTcPeer->Release();
}

// Keeps the transaction instead of sending it and reports success; the peer argument is not used.
// The job then owns the transaction until TakeTransaction, and a second call frees the one kept
// before.
BOOL CTcJobEx::SendRequest(SKEPTRANS* trans, CSkepPeer*, WORD packetFlags) {
    if (!trans) return FALSE;
    trans->wFlags |= packetFlags;
    if (m_pKept && m_pTcPeer) m_pTcPeer->FreeTalking(m_pKept);
    m_pKept = trans;
    return TRUE;
}

SKEPTRANS* CTcJobEx::TakeTransaction() {
    SKEPTRANS* trans = m_pKept;
    // Cleared so that the destructor doesn't free what now belongs to the caller. A second call
    // gives null.
    m_pKept = nullptr;
    return trans;
}
