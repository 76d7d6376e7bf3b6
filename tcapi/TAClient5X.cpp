/*
 * Lets an engine client speak the TC protocol while the engine keeps the connections. Attach takes
 * a reference to the engine's shared model and makes one TC client and one TC peer from it;
 * without a model, options go to the base class and the heartbeat is filled in by hand. Balance
 * and loader requests need no TC client: they follow the engine's configuration and decode the
 * same three-word load answer. Heartbeats go through the TC peer, which AttachTcPeer must first
 * have bound to the engine peer in use.
 */
#include "tcapi/TAClient5X.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "clib/GbkText.h"
#include "clib/clibText.h"
#include "skep/SiteFinder.h"
#include "taapi/TABinaryJob.h"
#include "taapi/TAEngine.h"
#include "taapi/TAJob_Open.h"
#include "taapi/TAPeer.h"
#include "taapi/TAPrintLog.h"
#include "taapi/TAWire.h"
#include "tcapi/TAJob_TC50.h"
#include "tcapi/TcCliModel.h"
#include "tcapi/TcClient.h"
#include "tcapi/TcJobSteps.h"
#include "tcapi/TcPeer.h"

using ta_wire::Get32;
using ta_wire::Put16;
using ta_wire::Put32;

RT_IMPLEMENT_CLASS(CTAIdentity5X, CTAIdentity)
RT_IMPLEMENT_CLASS(CTAClient5X, CTAClient)

namespace {

// Both texts must be non-null; _set and _get test the name before they come here. The match is
// exact, including case.
bool Is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

}  // namespace

CTAIdentity5X::CTAIdentity5X() { TAPrintLog(5, "CTAIdentity5X(),0x%p", static_cast<void*>(this)); }
CTAIdentity5X::~CTAIdentity5X() { TAPrintLog(5, "~CTAIdentity5X(),0x%p", static_cast<void*>(this)); }

CTcCliModel* CTAClient5X::AcquireEngineModel(CTAEngine* engine) {
    // An engine without a model and a model of another class both end as null here. The reference
    // added below belongs to the caller, which must release it; for Attach that happens in the
    // destructor.
    auto* model = engine ? dynamic_cast<CTcCliModel*>(engine->TcModel()) : nullptr;
    if (model) model->AddRef();
    return model;
}

CTcCliModel* CTAClient5X::MakeEngineModel(CTAEngine*, const TATcModelSetup& setup) {
    // The model is not started: the engine's peers and threads carry the traffic.
    auto* model = new CTcCliModel(setup.homePath.c_str(), setup.workPath.empty() ? nullptr : setup.workPath.c_str(),
                                  setup.org, setup.uid, 0, 14, 1);
    // The steps object is a shared instance, so the model borrows it and must not be its owner.
    model->SetSteps(&CTcJobSteps::Instance());
    model->SetLocalCfg(setup.localCfg, setup.codePage);
    // TC50 logins given a last step stop at the hold points.
    model->SetCallback(&CTAJob_TC50_Login::OnHoldPoint, 0);
    model->m_settings.bHoldPointNotify = 1;
    return model;
}

CTAClient5X::CTAClient5X() {
    m_pIdentityClass = RTCLASS(CTAIdentity5X);
    m_nFamily = 14;
    m_nFamilyValue = 4;
    m_cHeadVersion = 14;
    TAPrintLog(5, "CTAClient5X(),0x%p", static_cast<void*>(this));
}

CTAClient5X::~CTAClient5X() {
    TAPrintLog(5, "~CTAClient5X(),0x%p", static_cast<void*>(this));
    // The order matters: the TC client goes back through the model, so the model's reference is
    // dropped last. The TC peer is cut from its engine peer before its own reference is released,
    // so that it forwards nothing to a peer this client no longer serves.
    if (m_pTcClient && m_pTcModel) m_pTcModel->ReleaseClient(m_pTcClient);
    m_pTcClient = nullptr;
    if (m_pTcPeer) {
        m_pTcPeer->SetEnginePeer(nullptr);
        m_pTcPeer->Release();
        m_pTcPeer = nullptr;
    }
    if (m_pTcModel) m_pTcModel->Release();
    m_pTcModel = nullptr;
}

void CTAClient5X::Attach(CTAEngine* engine, DWORD number) {
    CTAClient::Attach(engine, number);
    // A second Attach still updates the base but keeps the model, TC client and TC peer of the
    // first one; making them again would lose the references already held.
    if (m_pTcModel) return;
    m_pTcModel = AcquireEngineModel(engine);
    // The three pointers then stay null, which is the state the other methods test for before they
    // fall back.
    if (!m_pTcModel) return;
    m_pTcClient = m_pTcModel->CreateClient(0);
    m_pTcPeer = new CTcPeerEx(m_pTcModel);
}

void CTAClient5X::AttachTcPeer(CTAPeer* peer) {
    if (!m_pTcClient || !m_pTcPeer) return;
    if (peer) {
        // The engine peer is set first, so the TC client never holds a TC peer without a target.
        // Detaching runs the other way round: the TC client lets go of the TC peer before that
        // loses its engine peer.
        m_pTcPeer->SetEnginePeer(peer);
        m_pTcClient->AttachPeer(m_pTcPeer);
    } else {
        m_pTcClient->AttachPeer(nullptr);
        m_pTcPeer->SetEnginePeer(nullptr);
    }
    m_pTcClient->SetState(TCSTATE_RELOGGING);
}

int CTAClient5X::_set(const char* name, va_list args) {
    CTcClient* tc = m_pTcClient;
    // Nothing has been read from args yet, so the base can still take the values from the start.
    if (!name || !tc) return CTAClient::_set(name, args);
    // Keys that the base keeps first: the arguments are read twice.
    auto baseFirst = [&](auto then) {
        va_list copy;
        va_copy(copy, args);
        // The base reads a copy, which leaves args at its first value for the step that follows.
        // The base's result is what the caller gets, whatever that step does.
        const int r = CTAClient::_set(name, copy);
        va_end(copy);
        then();
        return r;
    };
    if (Is(name, "BranchID") || Is(name, "EntryPointID")) {
        // The cast keeps the low 16 bits, so 65537 would arrive as 1.
        tc->SetBranchId(static_cast<WORD>(va_arg(args, int)));
    } else if (Is(name, "QSID")) {
        const int qsid = va_arg(args, int);
        const char* tag = va_arg(args, const char*);
        // The tag is cut to 31 characters plus the terminating zero; a null tag becomes an empty
        // one.
        char cut[32] = {};
        std::snprintf(cut, sizeof(cut), "%s", tag ? tag : "");
        tc->SetQsid(qsid, cut);
    } else if (Is(name, "InitQueryOn")) {
        // This setting sits in the model, not in the TC client, so it changes the behaviour for
        // each client that shares the model.
        m_pTcModel->m_settings.bInitQueryOn = va_arg(args, int) != 0 ? 1 : 0;
    } else if (Is(name, "ClientType")) {
        const WORD type = static_cast<WORD>(va_arg(args, int));
        const char* version = va_arg(args, const char*);
        tc->SetClientType(type, version);
    } else if (Is(name, "ClientLong")) {
        const int index = va_arg(args, int);
        const char* text = va_arg(args, const char*);
        // Unlike its neighbours this key returns the TC client's own result, so a caller can see
        // whether the index and text were accepted.
        return tc->SetClientText(index, text);
    } else if (Is(name, "CliType")) {
        tc->SetCliType(static_cast<BYTE>(va_arg(args, int)));
    } else if (Is(name, "FuncID_KHJY")) {
        tc->SetFuncByte(static_cast<BYTE>(va_arg(args, int)));
    } else if (Is(name, "MachineInfoItem")) {
        const char* text = va_arg(args, const char*);
        // The device description is personal data: its size only.
        TAPrintLog(5, "CTAClient5X::_set %s,%zu bytes", name, text ? std::strlen(text) : size_t{0});
        // The text is copied into a member first, so the pointer handed on stays valid after the
        // caller's buffer is gone, until the next set of this key.
        m_strMachineItem = text ? text : "";
        tc->SetMachineInfoItems(m_strMachineItem.c_str());
    } else if (Is(name, "IdentityInfo")) {
        return baseFirst([&] {
            // The identity is read after the base has stored the new values; the other order would
            // pass on the old type and version. The numeric version is turned into text because
            // SetClientType takes it that way.
            CTAIdentity* id = GetIdentity();
            if (!id) return;
            char version[32] = {};
            clibFormatVersionDword(id->GetClientVer(), version, sizeof(version));
            tc->SetClientType(id->GetClientType(), version);
        });
    } else if (Is(name, "QorPName") || Is(name, "QorUName") || Is(name, "QorUToken")) {
        // The text is peeked from a copy because the base must still read the same argument from
        // args.
        va_list copy;
        va_copy(copy, args);
        const char* text = va_arg(copy, const char*);
        va_end(copy);
        const int index = Is(name, "QorPName") ? 2 : Is(name, "QorUName") ? 3 : 4;
        return baseFirst([&] { tc->SetClientText(index, text); });
    } else {
        return CTAClient::_set(name, args);
    }
    return 0;
}

void CTAClient5X::_get(const char* name, va_list args) {
    CTcClient* tc = m_pTcClient;
    // The keys below write through int32_t pointers, so a caller must pass the address of a 32-bit
    // integer.
    if (!name || !tc) return CTAClient::_get(name, args);
    if (Is(name, "ClientType")) {
        *va_arg(args, int32_t*) = tc->GetClientType();
    } else if (Is(name, "ClientVer")) {
        *va_arg(args, int32_t*) = tc->GetClientVersion();
    } else if (Is(name, "SessionID")) {
        *va_arg(args, int32_t*) = m_pTcPeer ? static_cast<int32_t>(m_pTcPeer->GetSessionId()) : 0;
    } else {
        CTAClient::_get(name, args);
    }
}

// ---- balance, loader, heartbeat ----------------------------------------------------------------

bool CTAClient5X::ByEntryPoint() const {
    CTAEngine* engine = GetEngine();
    // Without an engine the answer is false, which selects the plain request and the busy-bit
    // reading.
    return engine && engine->Config().bByEPID;
}

CTAClient5X::Load CTAClient5X::ReadLoad(const BYTE* body) const {
    Load load;
    // The body must hold at least 12 bytes; both callers check this. The same third word means
    // different things by mode: 7 has bit 0 set and refuses in plain mode, yet by entry point it
    // is an ordinary level, where only 0xFFFFFFFF refuses.
    load.current = Get32(body);
    load.maximum = Get32(body + 4);
    load.third = Get32(body + 8);
    load.refused = ByEntryPoint() ? load.third == kRefusedLevel : (load.third & 1) != 0;
    return load;
}

BOOL CTAClient5X::BalanceRequestBuilder(BYTE* body, int room, const IPADDR16&, UINT64, uint16_t* request,
                                        int* length) {
    if (!body || room < kBalanceBody || !request || !length) return FALSE;
    // The body is cleared first because just two fields are filled in, and the rest must go out as
    // zeros.
    std::memset(body, 0, kBalanceBody);
    const bool byEntry = ByEntryPoint();
    if (byEntry) {
        CTAIdentity* id = GetIdentity();
        Put16(body, id ? id->GetEntryPointID() : 0);
    }
    // The loader puts the peer's connect mode at this offset; no peer exists at this stage, so a
    // fixed 1 is sent.
    Put32(body + 40, 1);
    *request = byEntry ? kBalanceByEntryPoint : kBalanceRequest;
    *length = kBalanceBody;
    return TRUE;
}

BOOL CTAClient5X::BalanceAnswerHandler(const BYTE* body, int length, FINDINFO* info) {
    if (!info) return FALSE;
    // Status and error number are written before the length check, so they are set even when FALSE
    // is returned; the load fields are then left untouched.
    std::snprintf(info->szStatus, sizeof(info->szStatus), "%s", "查找最快完成");
    info->nErrno = 0;
    if (!body || length < 12) return FALSE;
    const Load load = ReadLoad(body);
    info->nCur = static_cast<int32_t>(load.current);
    info->nMax = static_cast<int32_t>(load.maximum);
    info->bFrontException = 0;
    // A refused (by entry point) or busy site is no candidate.
    info->bBackException = load.refused ? 1 : 0;
    info->nBackDelay = 0;
    // By entry point the level is passed on as the figure; otherwise sites get the same 100, so
    // this field does not tell them apart. LoaderAnswerHandler fills its score by the same rule.
    info->nUser = ByEntryPoint() ? load.third : 100;
    return TRUE;
}

SKEPTRANS* CTAClient5X::LoaderRequestBuilder(CTAPeer* peer, int user) {
    if (!peer) return nullptr;
    const bool byEntry = ByEntryPoint();
    SKEPTRANS* trans =
        peer->CreateTransaction(user, byEntry ? kBalanceByEntryPoint : kBalanceRequest, kTABufferClass0, 0, 0);
    if (!trans) return nullptr;
    BYTE *option = nullptr, *body = nullptr;
    int optionLength = 0, room = 0;
    peer->GetRequestBuffers(trans->pReq, &option, &optionLength, &body, &room);
    if (room < kBalanceBody) {
        // From here on the transaction is owned by this method until it is returned, so an early
        // exit has to give it back to the peer.
        peer->ReleaseTransaction(trans);
        return nullptr;
    }
    std::memset(body, 0, kBalanceBody);
    if (byEntry) {
        CTAIdentity* id = GetIdentity();
        Put16(body, id ? id->GetEntryPointID() : 0);
    }
    Put32(body + 40, static_cast<uint32_t>(peer->GetConnectMode()));
    peer->SetRequestBodyLength(trans->pReq, kBalanceBody);
    return trans;
}

BOOL CTAClient5X::LoaderAnswerHandler(CTAPeer* peer, SKEPMSG* answer, TAOpenCandidate* candidate) {
    if (!candidate) return FALSE;
    const BYTE *option = nullptr, *body = nullptr;
    int optionLength = 0, length = 0;
    // The tests run left to right: the buffers are fetched only for a non-null peer and answer,
    // and length is compared only after it has been filled.
    if (!peer || !answer || !peer->GetAnswerBuffers(answer, &option, &optionLength, &body, &length) || length < 12) {
        candidate->success = false;
        candidate->errType = SKEPJOB_ERRT_ENGINE;
        candidate->errCode = TAERR_FORMAT;
        std::snprintf(candidate->errText, sizeof(candidate->errText), "%s", GbkText("数据包格式错。"));
        return FALSE;
    }
    const Load load = ReadLoad(body);
    candidate->current = load.current;
    candidate->maximum = load.maximum;
    candidate->extraDelay = 100;
    candidate->excluded = load.refused;
    candidate->score = ByEntryPoint() ? load.third : 100;
    // A refused site keeps the load figures written above, but is marked both excluded and failed.
    if (load.refused) {
        candidate->success = false;
        candidate->errType = SKEPJOB_ERRT_ENGINE;
        candidate->errCode = 10012;
        std::snprintf(candidate->errText, sizeof(candidate->errText), "%s", GbkText("网络通讯繁忙,服务被拒绝。"));
        return FALSE;
    }
    candidate->success = true;
    std::snprintf(candidate->errText, sizeof(candidate->errText), "%s", GbkText("服务器连接正常。"));
    return TRUE;
}

SKEPTRANS* CTAClient5X::HeartBeatRequestBuilder(CTAPeer* peer, int user) {
    if (!peer) return nullptr;
    if (m_pTcClient && m_pTcPeer) {
        // The TC heartbeat step builds it over the TC peer, forwarding to this engine peer.
        CTAPeer* bound = m_pTcPeer->GetEnginePeer();
        // Binding puts the TC client into the relogging state, so it is done only when the peer
        // differs; doing it on each heartbeat would reset the state each time. GetEnginePeer hands
        // out a reference, which is dropped after the comparison.
        if (bound != peer) AttachTcPeer(peer);
        if (bound) bound->Release();
        auto* job = new CTcJobEx(m_pTcClient, m_pTcPeer);
        CTcJobSteps::StepHeartbeat(job);
        // The transaction is taken out of the job before the job is released, so it outlives it.
        // It can be null when the step built none, hence the test before the user number is set.
        SKEPTRANS* trans = job->TakeTransaction();
        job->Release();
        if (trans) trans->nUser = user;
        return trans;
    }
    SKEPTRANS* trans = peer->CreateTransaction(user, TCREQ_HEARTBEAT, kTABufferClass0, 0, 0);
    if (!trans) return nullptr;
    BYTE *option = nullptr, *body = nullptr;
    int optionLength = 0, room = 0;
    peer->GetRequestBuffers(trans->pReq, &option, &optionLength, &body, &room);
    // The fixed body needs 17 bytes; with less room the transaction is returned to the peer and no
    // heartbeat is sent.
    if (room < 17) {
        peer->ReleaseTransaction(trans);
        return nullptr;
    }
    // Without a TC client the same 17 bytes: branch number, the notices the client holds.
    std::memset(body, 0, 17);
    if (m_pTcClient) {
        Put32(body, m_pTcClient->GetSummaryBranch());
        Put32(body + 8, static_cast<uint32_t>(m_pTcClient->GetNoticeNumber()));
    }
    peer->SetRequestBodyLength(trans->pReq, 17);
    return trans;
}

// The answer's content is not looked at: that one arrived is enough.
BOOL CTAClient5X::HeartBeatAnswerHandler(CTAPeer*, SKEPMSG*) { return TRUE; }

SKEPTRANS* CTAClient5X::CloseRequestBuilder(CTAPeer*, int) { return nullptr; }

BOOL CTAClient5X::CloseAnswerHandler(CTAPeer*, SKEPMSG*) { return TRUE; }
