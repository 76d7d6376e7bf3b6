// CTAStepClient: what the INet and RPC clients share. Both speak packet type 11, build the same
// 30-byte balance probe and loader request, read the same load answers, and bring their own
// connection up in steps (open with the balance search, then the family's step jobs), each step
// started when the previous step's job completes. A lost or failed connection rests until the
// next readiness query starts the steps again.
//
// The step state lives under its own lock; the families' options under the base client's lock,
// so options and steps never wait for each other.
#pragma once

#include <mutex>

#include "taapi/TAClient.h"

class CSkepJob;

// One connection step: the job class started in that state and the text logged when it starts.
struct TAStepRow {
    int state;
    const char* jobClass;
    const char* log;
};

class CTAStepClient : public CTAClient {
    RT_DECLARE_CLASS(CTAStepClient)
public:
    enum : int {
        kStepOpen = 0,
        kStepReady = 4,
        kStepClosing = 5,
        kStepRest = 6,
    };
    // Request numbers of the family requests both families share.
    static constexpr uint16_t kBalanceRequest = 9900;
    static constexpr uint16_t kCloseRequest = 9906;
    // The probe and loader body.
    static constexpr int kLoadBodySize = 30;
    static constexpr int kProbeAnswerMinimum = 25;
    static constexpr int kLoaderAnswerMinimum = 9;

    ~CTAStepClient() override;

    int _set(const char* name, va_list args) override;
    void _get(const char* name, va_list args) override;

    BOOL Connect() override;
    BOOL IsReady() override;
    BOOL FilterCompletionJob(CSkepJob* job) override;

    BOOL BalanceRequestBuilder(BYTE* body, int room, const IPADDR16& local, UINT64 mac, uint16_t* request,
                               int* length) override;
    BOOL BalanceAnswerHandler(const BYTE* body, int length, FINDINFO* info) override;
    SKEPTRANS* LoaderRequestBuilder(CTAPeer* peer, int user) override;
    BOOL LoaderAnswerHandler(CTAPeer* peer, SKEPMSG* answer, TAOpenCandidate* candidate) override;
    SKEPTRANS* HeartBeatRequestBuilder(CTAPeer* peer, int user) override;
    BOOL HeartBeatAnswerHandler(CTAPeer* peer, SKEPMSG* answer) override;
    SKEPTRANS* CloseRequestBuilder(CTAPeer* peer, int user) override;
    BOOL CloseAnswerHandler(CTAPeer* peer, SKEPMSG* answer) override;

    int GetStepState();
    bool IsClosed();

    // The 30-byte probe and loader body: entry point, local address, MAC, client type and version.
    static void WriteLoadBody(BYTE* body, uint16_t entryPoint, const IPADDR16& local, UINT64 mac,
                              uint16_t clientType, uint32_t clientVersion);

protected:
    // steps: the family's table (states 0 to 3 and 5), the heartbeat's request number, the text
    // IsReady logs while not ready.
    CTAStepClient(const TAStepRow* steps, int stepCount, uint16_t heartbeatRequest, const char* notReadyLog);

    // Starts the job of the current step; FALSE without an engine or when the job cannot be made.
    // Called with the step lock held.
    BOOL StepConnect();
    // Whether the step has something to do before its job; FALSE skips the job (the INet account
    // check without a login id). Called with the step lock held.
    virtual bool PrepareStep(int state) {
        (void)state;
        return true;
    }
    // A job made for a step, before it runs (the INet account check's body).
    virtual void FillStepJob(int state, CTAJob* job) {
        (void)state;
        (void)job;
    }
    // Jobs the family looks at whatever the managed flag says (the RPC calls' users and ids).
    virtual void OnAnyCompletion(CSkepJob* job) { (void)job; }

    // A job of the class made on this client; null without an engine or the class.
    CTAJob* MakeJob(const char* jobClass);
    // Runs a job nobody waits for and drops the caller's reference; the job comes back through
    // FilterCompletionJob (or the default queue).
    static void RunDetached(CTAJob* job);

    // A one-byte request body 0 for the heartbeat and close requests.
    static SKEPTRANS* OneByteRequest(CTAPeer* peer, int user, uint16_t request);

    std::recursive_mutex m_stepLock;
    bool m_bClosed = true;
    int m_nStepState = kStepRest;
    bool m_bManaged = false;

private:
    // The step state that a completed job of the class moves the client to, or -1 when the class
    // is not one of the family's steps.
    int StepOf(const char* jobClass) const;
    // Whether a job's connection is the client's own now (a job bound to none counts as it).
    bool IsCurrentPeer(CSkepPeer* peer);

    const TAStepRow* m_pSteps;
    int m_nSteps;
    uint16_t m_wHeartbeatRequest;
    const char* m_pNotReadyLog;
};
