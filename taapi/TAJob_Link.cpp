/*
 * These jobs keep a connection alive and take it down, with the owner client building the requests
 * and reading the answers. A heartbeat holds one count on its peer, which has to be given back
 * however the job ends. The closing jobs differ in what happens before the peer is closed, while
 * the server's notice only resets the client. A message chain taken from a peer is freed by the
 * job that took it, after the client's handler has read it.
 */
#include "taapi/TAJob_Link.h"

#include "clib/GbkText.h"
#include "clib/Interlocked.h"
#include "skep/SkepCliModel.h"
#include "taapi/TAClient.h"
#include "taapi/TAPeer.h"
#include "taapi/TAPrintLog.h"

RT_IMPLEMENT_CLASS(CTAJob_HeartBeat, CTAOriginJob)
RT_IMPLEMENT_CLASS(CTAJob_Pushing, CTABinaryJob)
RT_IMPLEMENT_CLASS(CTAJob_Close, CTAOriginJob)
RT_IMPLEMENT_CLASS(CTAJob_CloseEx, CTAOriginJob)
RT_IMPLEMENT_CLASS(CTAJob_Closed, CTAOriginJob)

namespace {

// A null peer is allowed, so callers pass on what they have without a test.
void ClosePeer(CTAPeer* peer) {
    if (peer) peer->Close(kTACloseErrType, kTACloseErrCode, nullptr, FALSE);
}

}  // namespace

// ---- heartbeat -----------------------------------------------------------------------------------

CTAJob_HeartBeat::CTAJob_HeartBeat() { TAPrintLog(5, "CTAJob_HeartBeat(),0x%p", static_cast<void*>(this)); }

CTAJob_HeartBeat::~CTAJob_HeartBeat() {
    ReleaseBeat();
    TAPrintLog(5, "~CTAJob_HeartBeat(),0x%p", static_cast<void*>(this));
}

// The flag is set before anything else, even when no peer is bound, so the several ends of a job
// can all call this and the count drops by one at most.
void CTAJob_HeartBeat::ReleaseBeat() {
    if (m_bBeatReleased) return;
    m_bBeatReleased = true;
    CSkepPeer* peer = GetPeer();
    if (!peer) return;
    // Never below zero: the counter may have been reset by a failed creation meanwhile.
    LONG seen = InterlockedExchangeAdd(&peer->m_nHeartbeatInFlight, 0);
    // A failed exchange reloads seen with the current count and the loop tries again. If the count
    // is reset from 1 to 0 in between, seen becomes 0 and the loop ends without going negative.
    while (seen > 0 && !__atomic_compare_exchange_n(&peer->m_nHeartbeatInFlight, &seen, seen - 1, false,
                                                    __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) {
    }
}

void CTAJob_HeartBeat::OnExecute() {
    CTAPeer* peer = GetTAPeer();
    SKEPTRANS* trans = m_pOwner && peer ? m_pOwner->HeartBeatRequestBuilder(peer, 0) : nullptr;
    // Nothing was sent, so no answer will give the count back; it is done here.
    if (!trans) {
        ReleaseBeat();
        Fail(TAERR_NO_TRANSACTION, GbkText("事务内存不足。"));
        return;
    }
    SendTransaction(trans, peer, true);
}

void CTAJob_HeartBeat::ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) {
    // Comes before the answer is judged, so a failed beat does not hold up the next one.
    ReleaseBeat();
    if (trans->nStatus != SKEP_ST_DELIVERED) {
        CompleteTransportError(trans);
        return;
    }
    SKEPMSG* fragment = peer ? peer->TakeMessages(trans, FALSE) : nullptr;
    int type = 0, code = 0;
    char text[SKEPJOB_ERRINFO_SIZE] = {};
    if (!CTABinaryJob::DecodeFragment(trans, peer, fragment, &type, &code, text, sizeof(text))) {
        CompleteEx(type, code, "%s", text);
    } else {
        if (m_pOwner) m_pOwner->HeartBeatAnswerHandler(peer, fragment);
        CompleteOK("%s", "");
    }
    if (fragment) GetModel()->FreeMsgChain(fragment);
}

// ---- pushing -------------------------------------------------------------------------------------

CTAJob_Pushing::CTAJob_Pushing() { TAPrintLog(5, "CTAJob_Pushing(),0x%p", static_cast<void*>(this)); }

CTAJob_Pushing::~CTAJob_Pushing() { TAPrintLog(5, "~CTAJob_Pushing(),0x%p", static_cast<void*>(this)); }

// ---- close ---------------------------------------------------------------------------------------

CTAJob_Close::CTAJob_Close() { TAPrintLog(5, "CTAJob_Close(),0x%p", static_cast<void*>(this)); }

CTAJob_Close::~CTAJob_Close() { TAPrintLog(5, "~CTAJob_Close(),0x%p", static_cast<void*>(this)); }

// Without a peer nothing can be sent, but with the close flag set the client's builder is still
// called, with a null peer. With a peer and no flag the close is immediate.
void CTAJob_Close::OnExecute() {
    CTAPeer* peer = GetTAPeer();
    bool closeFlag = m_pOwner && m_pOwner->GetCloseFlag();
    if (!peer) {
        if (closeFlag) m_pOwner->CloseRequestBuilder(nullptr, 0);
        CompleteOK("%s", "");
        return;
    }
    if (!closeFlag) {
        ClosePeer(peer);
        CompleteOK("%s", "");
        return;
    }
    // The owner needs no test here, since closeFlag is true only when there is one.
    SKEPTRANS* trans = m_pOwner->CloseRequestBuilder(peer, 0);
    if (!trans) {
        Fail(TAERR_NO_TRANSACTION, GbkText("事务内存不足。"));
        return;
    }
    SendTransaction(trans, peer, false);
}

// The peer is closed on each path, also after a transport error or an error answer, and before the
// job completes.
void CTAJob_Close::ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) {
    if (trans->nStatus != SKEP_ST_DELIVERED) {
        ClosePeer(peer);
        CompleteTransportError(trans);
        return;
    }
    SKEPMSG* fragment = peer ? peer->TakeMessages(trans, FALSE) : nullptr;
    int type = 0, code = 0;
    char text[SKEPJOB_ERRINFO_SIZE] = {};
    bool ok = CTABinaryJob::DecodeFragment(trans, peer, fragment, &type, &code, text, sizeof(text));
    // The handler gets the peer while it is still open, so this must stay ahead of ClosePeer.
    if (ok && m_pOwner) m_pOwner->CloseAnswerHandler(peer, fragment);
    ClosePeer(peer);
    if (ok) {
        CompleteOK("%s", "");
    } else {
        CompleteEx(type, code, "%s", text);
    }
    if (fragment) GetModel()->FreeMsgChain(fragment);
}

// ---- close without request ------------------------------------------------------------------------

CTAJob_CloseEx::CTAJob_CloseEx() { TAPrintLog(5, "CTAJob_CloseEx(),0x%p", static_cast<void*>(this)); }

CTAJob_CloseEx::~CTAJob_CloseEx() { TAPrintLog(5, "~CTAJob_CloseEx(),0x%p", static_cast<void*>(this)); }

void CTAJob_CloseEx::OnExecute() {
    ClosePeer(GetTAPeer());
    CompleteOK("%s", "");
}

// ---- closing notice ------------------------------------------------------------------------------

CTAJob_Closed::CTAJob_Closed() { TAPrintLog(5, "CTAJob_Closed(),0x%p", static_cast<void*>(this)); }

CTAJob_Closed::~CTAJob_Closed() { TAPrintLog(5, "~CTAJob_Closed(),0x%p", static_cast<void*>(this)); }

// A notice has no transaction and completes here; with one, the base class handles the answer. The
// client is reset in both cases, after that.
void CTAJob_Closed::OnAnswer(SKEPTRANS* trans, SKEPMSG* fragment) {
    if (trans) {
        CTAOriginJob::OnAnswer(trans, fragment);
    } else {
        CompleteOK("%s", "");
    }
    if (m_pOwner) m_pOwner->ResetOnClose();
}
