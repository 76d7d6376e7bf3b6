/*
 * Carries requests and answers over one connection of a client and watches whether that connection
 * is alive. CreateTransaction prepares a buffer with its head, the job fills option and body,
 * SetRequestBodyLength records the size, and PackRequest compresses or encrypts the body;
 * MatchAnswer and UnpackAnswer do the reverse for incoming data. Messages that belong to no
 * waiting request become push jobs, unless their id is among those LetGoOfRequest remembered. The
 * recursive lock covers body packing, unpacking and that list of ids. A timer sends heartbeats and
 * closes a connection that has been silent too long.
 */
#include "taapi/TAPeer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "clib/clibReportVerify.h"
#include "clib/Interlocked.h"
#include "clib/clibTime.h"
#include "skep/SkepCliModel.h"
#include "skep/SkepClient.h"
#include "taapi/TAClient.h"
#include "taapi/TAEngine.h"
#include "taapi/TAJob.h"
#include "taapi/TAPrintLog.h"

// Peers are made with their model, so the record has no create or construct of its own yet.
RT_IMPLEMENT_ABSTRACT_CLASS(CTAPeer, CRTObject)

CTAPeer::CTAPeer(CSkepCliModel* model) : CSkepPeer(model) { TAPrintLog(5, "CTAPeer()"); }

CTAPeer::~CTAPeer() { TAPrintLog(5, "~CTAPeer(),%p", static_cast<void*>(this)); }

// A peer that has a pool engine goes back to it; any other is deleted directly.
void CTAPeer::Destroy() {
    if (m_pPoolEngine) m_pPoolEngine->DestroyObject(this);
    else delete this;
}

// Returns null when the mode is refused, no transaction is to be had, the buffer cannot grow or
// the head cannot be written; a transaction already made is released first. On success the caller
// owns it and must send or release it.
SKEPTRANS* CTAPeer::CreateTransaction(int user, uint16_t request, int bufferBytes, int optionLength,
                                      int encryptMode, int bodyClearBytes) {
    if (RefusesMode(encryptMode)) return nullptr;
    SKEPTRANS* trans = CreateRequest(user);
    if (!trans) return nullptr;
    CSkepCliModel* model = GetModel();
    int headLength = GetRequestHeadLength();
    bool ok = trans->pReq && trans->pAns;
    if (!trans->pReq) clibReportVerify(__FILE__, __LINE__, "pTransaction->m_pReqMsg!=NULL");
    if (!trans->pAns) clibReportVerify(__FILE__, __LINE__, "pTransaction->m_pAnsMsg!=NULL");
    // bufferBytes counts the whole message, not just the body. With a 32-byte head, a 10-byte
    // option and bufferBytes of 0, the buffer still gets 43 bytes.
    if (ok) ok = model->GrowMsgBuffer(trans->pReq, std::max(bufferBytes, headLength + optionLength + 1), 0);
    if (!ok) {
        ReleaseTransaction(trans);
        return nullptr;
    }
    trans->wReqNo = request;
    int encryptKind = 0;
    // Mode 0 sends without encryption. Mode 2 or higher takes kind 1 if a session key exists and
    // otherwise falls back to kind 2 if m_bBlowfishKey is set; mode 1 goes straight to kind 2.
    // With neither key the kind stays 0.
    if (encryptMode >= 2 && HasSessionKey()) encryptKind = 1;
    else if (encryptMode != 0 && m_bBlowfishKey) encryptKind = 2;
    // Must come before WriteRequestHead, or it would wipe the head. Body bytes beyond
    // bodyClearBytes are not zeroed, so a job that relies on zeros there has to ask for them.
    ClearRequestStart(trans->pReq, headLength + optionLength, bodyClearBytes);
    trans->pReq->wCmd = request;
    trans->pReq->dwFragment = SKEP_FINAL_FRAGMENT;
    trans->pReq->nDataLen = 0;
    trans->pAns->nDataLen = 0;
    if (!WriteRequestHead(trans->pReq->Data(), trans->pReq->Capacity(), encryptKind, trans->dwTransId, optionLength,
                          request)) {
        ReleaseTransaction(trans);
        return nullptr;
    }
    return trans;
}

void CTAPeer::ClearRequestStart(SKEPMSG* request, int headAndOptionLength, int bodyClearBytes) {
    // Added in 64 bits so two large lengths cannot overflow, with negative ones counted as 0. For
    // example, 40 and 100 in a buffer of 120 clear 120 bytes.
    const int64_t wanted = int64_t{std::max(headAndOptionLength, 0)} + std::max(bodyClearBytes, 0);
    std::memset(request->Data(), 0, static_cast<size_t>(std::min<int64_t>(wanted, request->Capacity())));
}

void CTAPeer::ReleaseTransaction(SKEPTRANS* trans) {
    if (trans) GetModel()->FreeTransaction(trans);
}

// Finds the areas from the head that CreateTransaction wrote, so call it only after that. With
// capacity 1000, a 32-byte head and an 8-byte option, the body starts at 40 and has room for 960
// bytes. Without an option its pointer is null.
void CTAPeer::GetRequestBuffers(SKEPMSG* request, BYTE** option, int* optionLength, BYTE** body, int* room) {
    TAPacketHead head;
    ReadRequestHead(request->Data(), request->Capacity(), &head);
    *option = head.optionLength ? request->Data() + head.headLength : nullptr;
    *optionLength = head.optionLength;
    *body = request->Data() + head.headLength + head.optionLength;
    *room = request->Capacity() - head.headLength - head.optionLength;
}

BOOL CTAPeer::SetRequestBodyLength(SKEPMSG* request, int length) {
    TAPacketHead head;
    if (!ReadRequestHead(request->Data(), request->Capacity(), &head)) return FALSE;
    if (length < 0 || head.headLength + head.optionLength + length > request->Capacity()) return FALSE;
    request->nDataLen = head.headLength + head.optionLength + length;
    // The packed length is written as 0 because nothing is packed yet; PackRequest later reads the
    // unpacked length from the head to learn the body size.
    return SetRequestPacking(request->Data(), request->Capacity(), head.compressKind, head.encryptKind, 0, length);
}

BOOL CTAPeer::GetAnswerBuffers(SKEPMSG* answer, const BYTE** option, int* optionLength, const BYTE** body,
                               int* bodyLength) {
    return CTAFamily::GetAnswerBuffers(answer->Data(), answer->nDataLen, option, optionLength, body, bodyLength);
}

BOOL CTAPeer::PackRequest(SKEPTRANS* trans, SKEPMSG* request) {
    TAPacketHead head;
    if (!ReadRequestHead(request->Data(), request->Capacity(), &head)) return FALSE;
    // In the HTTP family the length comes from nDataLen instead of the head, and the request
    // leaves below with its bytes unchanged.
    int bodyLength = m_nFamily == TAFAMILY_HTTP ? request->nDataLen : head.unpackedLength;
    int offset = head.headLength + head.optionLength;
    if (offset + bodyLength > request->Capacity()) return FALSE;
    if (m_nFamily == TAFAMILY_HTTP) return TRUE;
    int compressKind = 0;
    int encryptKind = head.encryptKind;
    int packed = bodyLength;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (!PackBody(request->Data() + offset, bodyLength, request->Capacity() - offset, trans->wFlags, &compressKind,
                      &encryptKind, &packed))
            return FALSE;
    }
    // The head is rewritten after packing because PackBody may have changed both kinds and the
    // length. A 100-byte body at offset 40 that packs to 64 gives a message of 104 bytes.
    if (!SetRequestPacking(request->Data(), request->Capacity(), compressKind, encryptKind, packed, bodyLength))
        return FALSE;
    request->nDataLen = offset + packed;
    return TRUE;
}

BOOL CTAPeer::UnpackAnswer(SKEPTRANS*, SKEPMSG* answer) {
    if (m_nFamily == TAFAMILY_HTTP) return TRUE;
    TAPacketHead head;
    if (!ReadAnswerHead(answer->Data(), answer->nDataLen, &head)) return FALSE;
    int offset = head.headLength + head.optionLength;
    // The buffer must hold the larger of the two forms plus one spare byte, which UnpackBody is
    // not given to use. With offset 40, 64 bytes packed and 100 unpacked, need is 140 and the
    // capacity must be at least 141.
    int need = offset + std::max(head.unpackedLength, head.packedLength);
    if (answer->Capacity() < need + 1 && !GetModel()->GrowMsgBuffer(answer, need + 1, answer->nDataLen)) return FALSE;
    int unpacked = head.packedLength;
    if (head.packedLength != 0 && answer->nDataLen >= offset + head.packedLength) {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (!UnpackBody(answer->Data() + offset, head.packedLength, answer->Capacity() - offset - 1, head.compressKind,
                        head.encryptKind, &unpacked))
            return FALSE;
        // Later reads of the head must see the length of the unpacked body now in the buffer, not
        // the packed one.
        SetAnswerPackedLength(answer->Data(), answer->nDataLen, unpacked);
    }
    answer->nDataLen = offset + unpacked;
    return TRUE;
}

int CTAPeer::GetPacketSize(int capacity, const BYTE* data, int ready) {
    return CTAFamily::GetPacketSize(capacity, data, ready);
}

// Works on the bytes received so far, so it returns FALSE, with the outputs untouched, while the
// head cannot be read yet. FindTransaction is also told whether this is the final fragment.
BOOL CTAPeer::MatchAnswer(SKEPTRANS* recv, SKEPTRANS** trans, WORD* cmd, DWORD* msgType, DWORD* fragment) {
    SKEPMSG* buffer = recv ? recv->pAns : nullptr;
    TAPacketHead head;
    if (!buffer || !ReadAnswerHead(buffer->Data(), static_cast<int>(buffer->dwReady), &head)) return FALSE;
    *cmd = head.command;
    *msgType = head.msgType;
    *fragment = head.fragment;
    *trans = FindTransaction(head.transId, head.fragment >= SKEP_FINAL_FRAGMENT);
    return TRUE;
}

// A class registered for this family, message type and command takes precedence; otherwise the
// general push job handles the message.
const RTCLASS* CTAPeer::FindPushJobClass(SKEPTRANS* trans) {
    auto* engine = dynamic_cast<CTAEngine*>(GetModel());
    if (!engine) return nullptr;
    if (SKEPMSG* message = trans ? trans->pAns : nullptr) {
        if (const RTCLASS* cls = engine->FindPushingJobClass(static_cast<int>(m_nFamily),
                                                             static_cast<int>(message->dwMsgType), message->wCmd))
            return cls;
    }
    return engine->FindJobClass("CTAJob_Pushing");
}

void CTAPeer::OnTransaction(CThdCtx*, CSkepPeer*, SKEPTRANS* trans) {
    if (!trans || (trans->nKind != SKEP_KIND_SESSION && trans->nKind != SKEP_KIND_UNSOLICITED)) return;
    auto* engine = dynamic_cast<CTAEngine*>(GetModel());
    CSkepClient* owner = GetClient();
    auto* client = dynamic_cast<CTAClient*>(owner);
    // Only the client's current peer may raise jobs; a message or closing notice from a replaced
    // peer is dropped. The references from GetPeer and GetClient are both released at the end.
    CSkepPeer* current = client ? client->GetPeer() : nullptr;
    // IsLateAnswer stands last in the condition because it can remove the id from the list, so it
    // must run only for a message that would otherwise become a push.
    if (engine && current == this && trans->nKind == SKEP_KIND_UNSOLICITED && IsLateAnswer(trans)) {
        TAPrintLog(4, "late answer dropped, 0x%p", static_cast<void*>(client->ToIClient()));
    } else if (engine && current == this) {
        bool push = trans->nKind == SKEP_KIND_UNSOLICITED;
        const RTCLASS* cls = push ? FindPushJobClass(trans) : engine->FindJobClass("CTAJob_Closed");
        CRTObject* object = cls ? engine->CreateObject(client, cls, 0, 0, nullptr) : nullptr;
        if (auto* job = object ? object->AsTAJob() : nullptr) {
            // The job is not executed but handed its message directly. A closing notice passes no
            // fragment, so the default handling judges it by the transaction's status.
            job->OnAnswer(trans, push ? trans->pAns : nullptr);
            job->ToIJob()->Release();
        } else if (object) {
            engine->DestroyObject(object);
        }
    }
    if (current) current->Release();
    if (owner) owner->Release();
}

namespace {
// Enough for the requests a burst of time-outs lets go of; an answer later than that is a push.
constexpr size_t kLateAnswersKnown = 64;
}  // namespace

// The id is remembered only if the cancel succeeded. The list holds 64 ids, and the 65th pushes
// out the oldest.
void CTAPeer::LetGoOfRequest(DWORD transId) {
    if (!transId || !CancelTransaction(transId)) return;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_lettingGo.push_back(transId);
    if (m_lettingGo.size() > kLateAnswersKnown) m_lettingGo.pop_front();
}

bool CTAPeer::IsLateAnswer(SKEPTRANS* trans) {
    SKEPMSG* answer = trans->pAns;
    TAPacketHead head;
    if (!answer || !ReadAnswerHead(answer->Data(), answer->nDataLen, &head) || head.transId == 0) return false;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto it = std::find(m_lettingGo.begin(), m_lettingGo.end(), head.transId);
    if (it == m_lettingGo.end()) return false;
    // Earlier fragments leave the id in the list so that the following ones are recognised too; an
    // answer in three fragments is forgotten only with the third.
    if (head.fragment >= SKEP_FINAL_FRAGMENT) m_lettingGo.erase(it);
    return true;
}

// With onIdle the time runs from the last send, otherwise from the last heartbeat whatever else
// was sent. A timeSpan of 30 means 30000 ms without sending in the first case and 30 seconds in
// the second. With justNoQueue, outstanding requests suppress the heartbeat.
bool CTAPeer::IsHeartbeatDue(const TAHeartbeatPolicy& policy, INT64 nowMs, INT64 lastSendMs, INT64 nowSeconds,
                             INT64 lastHeartbeatSeconds, bool outstanding) {
    bool due = policy.onIdle ? nowMs - lastSendMs >= static_cast<INT64>(policy.timeSpan) * 1000
                             : nowSeconds - lastHeartbeatSeconds >= policy.timeSpan;
    if (policy.justNoQueue && outstanding) due = false;
    return due;
}

// The limit is twice the sum of timeSpan and factor, plus two seconds: 30 and 5 give 72000 ms
// without receiving anything. With inetDebug no silence counts as death.
bool CTAPeer::IsPeerDead(const TAHeartbeatPolicy& policy, INT64 nowMs, INT64 lastRecvMs) {
    if (policy.inetDebug) return false;
    return nowMs - lastRecvMs >= static_cast<INT64>(policy.timeSpan + policy.factor) * 2000 + 2000;
}

void CTAPeer::OnHeartBeatTimer(CThdCtx* ctx) {
    CSkepPeer::OnHeartBeatTimer(ctx);
    auto* engine = dynamic_cast<CTAEngine*>(GetModel());
    if (!engine) return;
    const CTAEngineConfig& config = engine->Config();
    TAHeartbeatPolicy policy;
    policy.timeSpan = config.nHeartBeatTimeSpan;
    policy.onIdle = config.bOnIdle;
    policy.justNoQueue = config.bJustNoQueue;
    policy.inetDebug = config.bInetDebug;
    INT64 nowMs = clibGetTimeMillis();
    INT64 nowSeconds = static_cast<INT64>(time(nullptr));
    // Adding 0 reads the busy counter atomically without changing it.
    bool due = IsHeartbeatDue(policy, nowMs, m_llLastSend, nowSeconds, m_tHeartbeat,
                              InterlockedExchangeAdd(&m_nBusy, 0) != 0);
    bool dead = IsPeerDead(policy, nowMs, m_llLastRecv);
    TAPrintLog(5, "CTAPeer::OnHeartBeatTimer(),%d", due ? 1 : 0);

    CSkepClient* owner = GetClient();
    auto* client = dynamic_cast<CTAClient*>(owner);
    CSkepPeer* current = client ? client->GetPeer() : nullptr;
    bool isCurrent = current == this;
    if (current) current->Release();
    LONG idle = 0;
    // Changes the in-flight mark from 0 to 1 in one step, so no second heartbeat starts while one
    // is unanswered.
    if (due && isCurrent &&
        __atomic_compare_exchange_n(&m_nHeartbeatInFlight, &idle, 1, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
        // Set before the job is created, so a failed attempt also waits a full timeSpan when
        // heartbeats go by the clock.
        m_tHeartbeat = nowSeconds;
        TAPrintLog(5, "CTAPeer::OnHeartBeatTimer(),0x%p,0x%p,%d", static_cast<void*>(this),
                   static_cast<void*>(client->ToIClient()), policy.timeSpan);
        const RTCLASS* cls = engine->FindJobClass("CTAJob_HeartBeat");
        CRTObject* object = cls ? engine->CreateObject(client, cls, 0, 0, nullptr) : nullptr;
        CTAJob* job = object ? object->AsTAJob() : nullptr;
        if (!job) {
            // No job, no answer: the counter would never drop again.
            InterlockedExchange(&m_nHeartbeatInFlight, 0);
            if (object) engine->DestroyObject(object);
            if (owner) owner->Release();
            return;
        }
        if (CSkepJob* skepJob = job->ToCSkepJob()) skepJob->ModifyFlags(0, SKEPJOB_SELF_OWNED);
        job->Execute();
        // Gives up the timer's own reference; the job was marked self-owned before Execute.
        job->ToIJob()->Release();
    }
    // Independent of the heartbeat above: a silent peer is closed even if it is no longer the
    // client's current one.
    if (dead) {
        Close(2, 21, nullptr, FALSE);
        TAPrintLog(5, "杀僵尸: 0x%p,%u,%u", static_cast<void*>(client ? client->ToIClient() : nullptr),
                   static_cast<unsigned>(nowMs - m_llLastRecv), static_cast<unsigned>(policy.timeSpan * 1000 + 5000));
    }
    if (owner) owner->Release();
}
