// CTAPeer: the engine's connection peer. The SKEP peer moves bytes, keeps transactions and ciphers;
// this class frames them in the engine's packet families (CTAFamily) and builds the request
// transactions of jobs.
//
// A request message is head + option area + body. CreateTransaction writes the head; the job
// fills option and body through GetRequestBuffers and records the body's length with
// SetRequestBodyLength; PackRequest then packs the body in place and completes the head.
#pragma once

#include <deque>

#include "skep/SkepPeer.h"
#include "taapi/RTObject.h"
#include "taapi/TAFamily.h"

// The "HeartBeat" settings as the peer's timer check reads them.
struct TAHeartbeatPolicy {
    int timeSpan = 20;  // seconds
    bool onIdle = true;
    bool justNoQueue = false;
    bool inetDebug = false;
    int factor = 1;  // the model's heartbeat factor
};

class CTAEngine;

class CTAPeer : public CSkepPeer, public CRTObject, public CTAFamily {
    RT_DECLARE_CLASS(CTAPeer)
public:
    explicit CTAPeer(CSkepCliModel* model);
    ~CTAPeer() override;

    // A request transaction (kind 6) for the request number with a fresh head; the encryption
    // kind is 1 with mode 2 or more and a session key, else 2 with a mode and a Blowfish key,
    // else 0. NULL when no transaction or buffer could be had, or when RefusesMode(mode).
    // `bodyClearBytes` is how much of the body is cleared first (see ClearRequestStart).
    SKEPTRANS* CreateTransaction(int user, uint16_t request, int bufferBytes, int optionLength, int encryptMode,
                                 int bodyClearBytes = kBodyClearBytes);
    // Clears a fresh request buffer (it comes from a shared heap with an earlier message's bytes)
    // over the head, the option area and the first kBodyClearBytes of the body, where every
    // fixed-layout body lies; a longer body is written whole by its job. Clearing all of a
    // 64 KiB buffer for every request cost more than building a small request. A job that writes
    // its whole body and sends it plain (no cipher padding reads past it) passes 0: nothing of the
    // body area it does not write travels.
    static constexpr int kBodyClearBytes = 4096;
    static void ClearRequestStart(SKEPMSG* request, int headAndOptionLength, int bodyClearBytes = kBodyClearBytes);
    // Gives an unsent transaction back to the model.
    void ReleaseTransaction(SKEPTRANS* trans);
    // Option area (NULL without one) and body of a request message, and the room left for the body.
    void GetRequestBuffers(SKEPMSG* request, BYTE** option, int* optionLength, BYTE** body, int* room);
    BOOL SetRequestBodyLength(SKEPMSG* request, int length);
    // Option and body of an answer fragment; FALSE when the head's lengths pass its bytes.
    BOOL GetAnswerBuffers(SKEPMSG* answer, const BYTE** option, int* optionLength, const BYTE** body,
                          int* bodyLength);

    void SetBlowfishKeyText(const char* text) { m_bBlowfishKey = SetBlowfishKey(text); }
    BOOL HasBlowfishKey() const { return m_bBlowfishKey; }
    // After a refused session-key exchange, requests that ask for the session cipher (mode 2 or
    // more) get no transaction rather than the Blowfish key; a session key installed later lifts it.
    void SetSessionKeyRefused(bool refused) { m_bSessionKeyRefused = refused; }
    bool RefusesMode(int encryptMode) const { return encryptMode >= 2 && m_bSessionKeyRefused && !HasSessionKey(); }

    BOOL PackRequest(SKEPTRANS* trans, SKEPMSG* request) override;
    BOOL UnpackAnswer(SKEPTRANS* trans, SKEPMSG* answer) override;
    int GetPacketSize(int capacity, const BYTE* data, int ready) override;
    BOOL MatchAnswer(SKEPTRANS* recv, SKEPTRANS** trans, WORD* cmd, DWORD* msgType, DWORD* fragment) override;

    // A heartbeat is due once the link was idle (OnIdle: since the last send, in ms) or since the
    // last heartbeat (in s) for TimeSpan; with JustNoQueue only while nothing is outstanding.
    static bool IsHeartbeatDue(const TAHeartbeatPolicy& policy, INT64 nowMs, INT64 lastSendMs, INT64 nowSeconds,
                               INT64 lastHeartbeatSeconds, bool outstanding);
    // Silent for (TimeSpan + factor) x 2000 + 2000 ms (44 s by default), unless InetDebug is on.
    static bool IsPeerDead(const TAHeartbeatPolicy& policy, INT64 nowMs, INT64 lastRecvMs);
    // On the model's timer thread: sends the heartbeat job when due and closes a dead peer.
    void OnHeartBeatTimer(CThdCtx* ctx) override;

    // Transactions that belong to no job, while this is its client's current peer: a closing
    // notice becomes a CTAJob_Closed, a pushed message a job of FindPushJobClass.
    void OnTransaction(CThdCtx* ctx, CSkepPeer* peer, SKEPTRANS* trans) override;
    // The class registered for the pushed message's (family, message type, command), else the
    // any-family registration, else CTAJob_Pushing; null when none of them is in the build.
    const RTCLASS* FindPushJobClass(SKEPTRANS* trans);

    // Ends a request whose job has its result without its answer: the request leaves the
    // connection, and its answer, should it still come, is dropped rather than taken as a push.
    void LetGoOfRequest(DWORD transId);

    // The peer goes back where it came from: the engine's peer pool when the engine made it.
    void Destroy() override;
    void SetPoolEngine(CTAEngine* engine) { m_pPoolEngine = engine; }

private:
    // Whether a pushed message is the late answer of a request let go of.
    bool IsLateAnswer(SKEPTRANS* trans);

    // The last requests let go of, oldest first.
    std::deque<DWORD> m_lettingGo;
    BOOL m_bBlowfishKey = FALSE;
    bool m_bSessionKeyRefused = false;
    CTAEngine* m_pPoolEngine = nullptr;
};
