// CTAOriginJob: the runnable base of every engine job. It joins the SKEP job (reference count,
// links to engine, client and peer, flags, the result and its completion) with CTAJob (options,
// body, texts). A job runs as signals its client's IO worker delivers: execute (1000), cancel
// (1001) and time-out (1002); answers arrive as transaction completions on the same worker.
// Derived jobs build their request in OnExecute and read the answer in ParseAnswer.
//
// Every job completes exactly once with the error triple ("ErrType", "ErrCode", "ErrInfo"); a
// later completion, signal or answer is ignored.
#pragma once

#include "skep/SkepJob.h"
#include "taapi/TAJob.h"

class CTAPeer;
struct SKEPMSG;
struct SKEPTRANS;

// Job signals.
enum : int {
    TAJOB_SIGNAL_EXECUTE = 1000,
    TAJOB_SIGNAL_CANCEL = 1001,
    TAJOB_SIGNAL_TIMEOUT = 1002,
    TAJOB_SIGNAL_BALANCE = 1102,  // the open job's host search ran past its limit
};

// Engine failure codes (error type 7).
enum : int {
    TAERR_CANCELLED = 10000,
    TAERR_TIMEOUT = 10001,
    TAERR_NO_TRANSACTION = 10002,
    TAERR_JOB_DATA = 10003,
    TAERR_ESTABLISHED = 10004,
    TAERR_NOT_CONNECTED = 10005,
    TAERR_NOT_ALLOWED = 10006,
    TAERR_PROTOCOL = 10007,
    TAERR_SERVER_CONFIG = 10008,
    TAERR_NO_HOST = 10009,
    TAERR_NO_CURRENT_HOST = 10010,
    TAERR_NO_PEER = 10011,
    TAERR_UNPACK = 10013,
    TAERR_FORMAT = 10014,
    TAERR_WRONG_SERVER = 10015,
    TAERR_REFUSED = 10016,
    TAERR_KEY_EXCHANGE = 10017,
    TAERR_PARAM_TOO_BIG = 10018,
    TAERR_OPTION_TOO_BIG = 10019,
};

// The transport's failure text, filled with the transaction's error type and code.
extern const char* const kTATransportErrorText;

class CTAOriginJob : public CSkepJob, public CTAJob {
    RT_DECLARE_CLASS(CTAOriginJob)
public:
    CTAOriginJob();
    ~CTAOriginJob() override;

    // --- CTAJob
    void DelayConstruct(CTAEngine* engine, CTAClient* client, int jobType, DWORD jobFlags, void* userData) override;
    void SetJobQueue(qor::taapi::CTASkepJobQueue* queue) override;
    qor::taapi::CTASkepJobQueue* GetJobQueue() const override { return m_pJobQueue; }
    qor::taapi::IJob* ToIJob() override { return this; }
    CSkepJob* ToCSkepJob() override { return this; }
    CTAClient* GetOwnerClient() const override { return m_pOwner; }

    // --- IJob
    void _release() override;
    int _set(const char* name, va_list args) override;
    void _get(const char* name, va_list args) override;
    // Posts the execute signal. With a queue the job is the queue's synchronous call: a queue
    // that has one already refuses the job (10006); a synchronous queue makes the caller wait
    // until the job is delivered.
    int Execute() override;
    BOOL Cancel() override;

    // --- SKEP job
    void OnSignal(BOOL cancelled, int code, uintptr_t param1, uintptr_t param2) override;
    void OnTransaction(CThdCtx* ctx, CSkepPeer* peer, SKEPTRANS* trans) override;
    void OnTimeout() override;
    int GetJobTimeoutMs() const override { return static_cast<int>(m_nJobTimeout); }

    // "0x%p" with the job, for log lines.
    virtual void Describe(TClibStr& text);
    // The default answer handling: status, unpack, command check, completion. The peer calls it
    // for pushed messages and closing notices too.
    void OnAnswer(SKEPTRANS* trans, SKEPMSG* fragment) override;

    CTAEngine* GetEngine() const { return m_pEngine; }
    CTAPeer* GetTAPeer() const;
    uint16_t GetLastCmdNo() const { return m_wLastCmdNo; }
    bool NeedsConnection() const { return m_bNeedConnection; }
    // Fails the job with 10017 "密钥交换失败。" and returns true when the peer refuses requests of
    // this encryption mode because its session-key exchange was refused.
    bool FailWithoutSessionKey(const CTAPeer* peer, int encryptMode);
    // The request flags SendTransaction puts on the job's transactions (heartbeat aside).
    WORD RequestFlags() const;

protected:
    // Build and send the request.
    virtual void OnExecute() {}
    // Right after OnExecute.
    virtual void OnExecuted() {}
    virtual void OnCancel() {}
    virtual void OnTimeOut() {}
    // The job's own answer.
    virtual void ParseAnswer(CTAPeer* peer, SKEPTRANS* trans) {
        (void)peer;
        (void)trans;
    }
    // A job whose own work covers the case without a peer (closing) skips the connection check.
    virtual bool RunsWithoutPeer() const { return false; }
    virtual void OnUserSignal(int flags, int code, uintptr_t param1, uintptr_t param2) {
        (void)flags;
        (void)code;
        (void)param1;
        (void)param2;
    }

    // Sets the request flags of the job (0x10 for a heartbeat) on the transaction and sends it.
    BOOL SendTransaction(SKEPTRANS* trans, CTAPeer* peer, bool heartbeat);
    // Completes with the transport's failure of the transaction.
    void CompleteTransportError(const SKEPTRANS* trans);
    // Cancels the request the job last sent, once the job has ended without its answer.
    void LetGoOfRequest();
    // Completes without an error and with an empty text, as CompleteOK("%s", "") does, without
    // formatting the empty text (every answered call comes here).
    BOOL CompleteSucceeded() { return CompleteEx(0, 0, nullptr); }
    // The engine's failure (type 7), the text cut to the result's size.
    void Fail(int code, const char* text) { CompleteFailed(code, "%s", text ? text : ""); }
    // The client identity's encryption level (2 when the client has none).
    int IdentityEncryptLevel() const;

    void Destroy() override;

    CTAEngine* m_pEngine = nullptr;
    CTAClient* m_pOwner = nullptr;
    qor::taapi::CTASkepJobQueue* m_pJobQueue = nullptr;
    bool m_bComposite = false;
    bool m_bOneway = false;
    bool m_bCompress = false;
    bool m_bNoEncrypt = false;
    bool m_bNeedConnection = true;
    // The transaction the job last sent; 0 once let go of.
    DWORD m_dwLastTransId = 0;
    UINT64 m_llExecuteTime = 0;
    uint16_t m_wLastCmdNo = 0;
    uint32_t m_nJobTimeout = 10000;
    bool m_bAnswerComplete = false;

private:
    // FALSE when the job completed because its connection state does not fit.
    bool CheckConnection(bool allowWithoutPeer);
    void RefreshPeer();
};
