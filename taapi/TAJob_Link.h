// The jobs that keep a connection alive, receive what the server sends unasked and take a
// connection down. Request and answer bodies are the client family's (its builders and handlers).
//
//   CTAJob_HeartBeat  made by the peer's heartbeat timer; never delivered to a queue.
//   CTAJob_Pushing    the default job of a pushed message.
//   CTAJob_Close      sends the family's close request when the client's close flag is set, then
//                     closes the peer; without the flag it just closes.
//   CTAJob_CloseEx    closes the peer without a request.
//   CTAJob_Closed     the server's closing notice: the client forgets its routes and is idle.
#pragma once

#include "taapi/TABinaryJob.h"

class CTAJob_HeartBeat : public CTAOriginJob {
    RT_DECLARE_CLASS(CTAJob_HeartBeat)
public:
    CTAJob_HeartBeat();
    ~CTAJob_HeartBeat() override;

protected:
    void OnExecute() override;
    void ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) override;
    void OnCancel() override { ReleaseBeat(); }
    void OnTimeOut() override { ReleaseBeat(); }

private:
    // Lets the peer send its next heartbeat. Runs once, on the first end of the job: its answer,
    // a cancel, a time-out, a failed send, or at the latest its destruction.
    void ReleaseBeat();
    bool m_bBeatReleased = false;
};

class CTAJob_Pushing : public CTABinaryJob {
    RT_DECLARE_CLASS(CTAJob_Pushing)
public:
    CTAJob_Pushing();
    ~CTAJob_Pushing() override;
};

class CTAJob_Close : public CTAOriginJob {
    RT_DECLARE_CLASS(CTAJob_Close)
public:
    CTAJob_Close();
    ~CTAJob_Close() override;

protected:
    // Closing a client that has no peer is done at once, not refused as unconnected.
    bool RunsWithoutPeer() const override { return true; }
    void OnExecute() override;
    void ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) override;
};

class CTAJob_CloseEx : public CTAOriginJob {
    RT_DECLARE_CLASS(CTAJob_CloseEx)
public:
    CTAJob_CloseEx();
    ~CTAJob_CloseEx() override;

protected:
    bool RunsWithoutPeer() const override { return true; }
    void OnExecute() override;
};

class CTAJob_Closed : public CTAOriginJob {
    RT_DECLARE_CLASS(CTAJob_Closed)
public:
    CTAJob_Closed();
    ~CTAJob_Closed() override;

    void OnAnswer(SKEPTRANS* trans, SKEPMSG* fragment) override;
};

// The reason every orderly close of the engine's jobs gives the peer.
constexpr int kTACloseErrType = 2;
constexpr int kTACloseErrCode = 6;
