// CTcJob: one operation of one TC client over the client's peer: a connection and login, a
// reconnection, a logout, a notice query, a heartbeat, a call (raw, simple, function), a raw data
// send, or the decoding of an answer the server pushed. It ends exactly once (CSkepJob) and then
// updates the client's state in Finish.
//
// The step engine lives here: Execute admits or refuses the job by the client's state, walks the
// login step table with its two hold points (job callback codes 5 and 6), and OnTransaction drops
// answers of a connection that is no longer the client's current one. What each step sends and how
// its answer is read are the steps' (CTcSteps), which the model lends.
//
// Threads: the client lock guards the hold count, the client's state and connection serial and the
// decisions of Execute, OnTransaction and Finish. Execute runs on the caller's thread or, resumed
// by an answer, on the IO thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "skep/SkepJob.h"
#include "tcapi/TcAnswerLayout.h"
#include "tcapi/TcConnectAttempts.h"
#include "tcapi/TcResultSet.h"

class CTcCliModel;
class CTcClient;
class CTcDict;
class CTcPeer;
class CTcJob;

enum : int {
    TCJOB_TEST = 0,
    TCJOB_LOGIN = 1,
    TCJOB_RECONNECT = 2,
    TCJOB_LOGOUT = 3,
    TCJOB_SYS_NOTICE = 4,
    TCJOB_BRANCH_NOTICE = 5,
    TCJOB_HEARTBEAT = 6,
    TCJOB_RAWCALL = 7,
    TCJOB_SIMPCALL = 8,
    TCJOB_FUNCCALL = 9,
    TCJOB_RAWDATA = 10,
    TCJOB_PUSHED = 11,
};

// TC flags.
enum : DWORD {
    TCJOB_NO_EXECUTE = 0x01,     // the creator calls Execute
    TCJOB_SKIP_STATE = 0x02,     // calls skip the client's connection state check
    TCJOB_SKIP_PRECHECK = 0x04,  // calls skip PreRequestCheck and re-binding to the current peer
    TCJOB_RAW = 0x08,
    TCJOB_SIMP = 0x10,
    TCJOB_COMPRESS = 0x20,  // requests go with packet flag 4
    TCJOB_PLAIN = 0x40,     // requests go with packet flag 8
};

constexpr int TCERR_REFUSED = 10014;

// The bodies of the steps: what a first step or a login step sends and how answers are read.
class CTcSteps {
public:
    virtual ~CTcSteps() = default;
    // The first step of the job's type (connect, logout, notices, heartbeat, the call requests,
    // raw data).
    virtual void StartFirstStep(CTcJob* job) = 0;
    // A step of the login walk: 2, 7, 9, 10, 11, 12 or 13.
    virtual void RunLoginStep(CTcJob* job, int step) = 0;
    // A connection event or answer for the job, of its client's current connection.
    virtual void OnAnswer(CTcJob* job, CTcPeer* peer, SKEPTRANS* trans) = 0;
};

class CTcJob : public CSkepJob {
public:
    // The login step table: step number and when it runs.
    enum StepCondition { STEP_NEVER, STEP_ALWAYS, STEP_DICT_DOWNLOAD, STEP_FUNC_100, STEP_FUNC_100_QUERY };
    struct LoginStep {
        int step;
        StepCondition condition;
        int holdCode;  // job callback code of a hold point, else 0
        const char* text;
    };
    static const LoginStep kLoginSteps[11];

    // The 5X trade jobs: no model or client yet; the type follows the TC flags; not executed.
    CTcJob(BYTE funcType, WORD funcNo, DWORD skepFlags, void* userData, DWORD tcFlags);
    // A client's own job (reconnection, heartbeat, raw data ...).
    CTcJob(CTcClient* client, DWORD caller, int jobType, DWORD skepFlags, const CTcParameterSet* params,
           void* userData, DWORD tcFlags);
    // A call of a client; the type follows the TC flags.
    CTcJob(CTcClient* client, DWORD caller, BYTE funcType, WORD funcNo, DWORD skepFlags,
           const CTcParameterSet* params, void* userData, DWORD tcFlags);
    // An answer the server pushed: head {u8 function type, u16 structure id}, block {u32 length,
    // data}. Errors are set on the job, not completed.
    CTcJob(CTcClient* client, const BYTE head[3], const BYTE* block, DWORD blockLength);

    static int TypeOfFlags(DWORD tcFlags) {
        return tcFlags & TCJOB_RAW ? TCJOB_RAWCALL : tcFlags & TCJOB_SIMP ? TCJOB_SIMPCALL : TCJOB_FUNCCALL;
    }

    // The job's peer as a TC peer (a TC50 job's: its 5X client's CTcPeerEx).
    virtual CTcPeer* GetTcPeer() const;
    CTcClient* GetTcClient() const;
    CTcCliModel* GetCliModel() const;
    // Binds a 5X trade job to its client (and the client's current peer) later.
    void BindClient(CTcClient* client);
    int SetParamSet(const CTcParameterSet* params);
    int SetJobLong(int index, DWORD value);
    DWORD GetJobLong() const { return m_dwJobLong; }
    void Hold();
    void Execute();
    int MergeResult(CTcJob* other);
    virtual BOOL SendRequest(SKEPTRANS* trans, CSkepPeer* peer, WORD packetFlags);

    // How the answer check words what it refuses: an answer that does not unpack, and one that
    // carries another request number than its request's.
    struct AnswerFaults {
        int unpackCode;
        const char* unpackText;
        int otherCode;
        const char* otherText;
    };
    virtual const AnswerFaults& GetAnswerFaults() const;

    void OnTransaction(CThdCtx* ctx, CSkepPeer* peer, SKEPTRANS* trans) override;
    void Finish() override;

    // What the steps read and set.
    int GetStep() const { return m_nStep; }
    void SetStep(int step) { m_nStep = step; }
    // The answer of step just handled: the walk goes on after it.
    void ResumeAfter(int step);
    int GetHoldCount() const { return m_nHold; }
    int GetAttempts() const { return m_nAttempts; }
    DWORD GetJobSerial() const { return m_dwJobSerial; }
    DWORD GetConnSerial() const { return m_dwConnSerial; }
    DWORD GetCaller() const { return m_dwCaller; }
    DWORD GetTcFlags() const { return m_dwTcFlags; }
    BYTE GetFuncType() const { return m_bFuncType; }
    WORD GetFuncNo() const { return m_wFuncNo; }
    void SetSent(BYTE type, WORD no) { m_bSentType = type, m_wSentNo = no; }
    BYTE GetSentFuncType() const { return m_bSentType; }
    WORD GetSentFuncNo() const { return m_wSentNo; }
    CTcResultSet& GetResult() { return m_result; }
    const char* GetStepText() const { return m_szStepText; }
    void SetStepText(const char* text);
    BOOL IsStale() const { return m_bStale; }
    void SetDictDownload(BOOL on) { m_bDictDownload = on ? 1 : 0; }
    BOOL IsDictDownload() const { return m_bDictDownload; }
    std::vector<BYTE>& RawData() { return m_raw; }
    // The dictionary the job's request was written with and its answer is read with; the job
    // takes over the reference given (NULL drops it).
    void SetDict(CTcDict* dict);
    CTcDict* GetDict() const { return m_pDict; }
    void SetRequestSerial(DWORD serial) { m_dwRequestSerial = serial; }
    DWORD GetRequestSerial() const { return m_dwRequestSerial; }
    using DictPieces = tc_answer::DictPieces;
    DictPieces& Pieces() { return m_pieces; }
    // The servers the connection step is trying.
    CTcConnectAttempts& Attempts() { return m_attempts; }
    // Closes and lets go of every attempt's peer except keep.
    void DropAttempts(CTcPeer* keep);
    INT64 GetLastRun() const { return m_llLastRun; }

protected:
    ~CTcJob() override;

    // For the engine's TC50 jobs, which are made before their client is known and run on the
    // engine's own model: the TC client (its model gives the job serial), the function, the hold
    // count.
    void UseTcClient(CTcClient* client);
    void SetFunction(BYTE type, WORD no) {
        m_bFuncType = m_bSentType = type;
        m_wFuncNo = m_wSentNo = no;
    }
    void SetHoldCount(int count) { m_nHold = count; }
    // A login over a connection the engine made: the client logs in on a new connection serial,
    // and the walk starts with the server information (firstStep 0) or goes on after firstStep.
    void BeginLogin(int firstStep);

private:
    void Init(CTcClient* client, DWORD caller, int jobType, DWORD tcFlags);
    void StartFirst(CTcClient* client);
    // Walks the login table from the current step; ends the job when no step is left.
    void Walk(CTcClient* client);
    bool ConditionHolds(StepCondition condition) const;
    BOOL Refuse(const char* text);

    CTcClient* m_pTcClient = nullptr;  // the bound client (a reference is held through Bind)
    DWORD m_dwCaller = 0;
    DWORD m_dwJobSerial = 0;
    DWORD m_dwRequestSerial = 0;
    int m_nHold = 1;
    INT64 m_llLastRun = 0;
    int m_nAttempts = 0;
    INT64 m_llAttemptStart = 0;
    CTcDict* m_pDict = nullptr;
    BYTE m_bFuncType = 255;
    WORD m_wFuncNo = 0;
    BYTE m_bSentType = 255;
    WORD m_wSentNo = 0;
    DWORD m_dwTcFlags = 0;
    DWORD m_dwJobLong = 0;
    CTcResultSet m_result;
    char m_szStepText[260] = {};
    DWORD m_dwConnSerial = 0;
    BYTE m_bStale = 0;
    BYTE m_bDictDownload = 0;
    int m_nStep = 0;
    std::vector<BYTE> m_raw;
    DictPieces m_pieces;
    CTcConnectAttempts m_attempts;
};

// CTcJobEx: a TC job that builds a request for the engine instead of sending it: the 5X client's
// heartbeat runs the TC heartbeat step with one and hands the kept transaction to the engine. It
// is an ordinary reference-counted job, so a failure that completes it reaches no dead object.
class CTcJobEx : public CTcJob {
public:
    // A heartbeat job of the client over this TC peer, not executed.
    CTcJobEx(CTcClient* client, CTcPeer* peer);

    CTcPeer* GetTcPeer() const override { return m_pTcPeer; }
    // Keeps the transaction (a second one replaces the first, which is freed).
    BOOL SendRequest(SKEPTRANS* trans, CSkepPeer* peer, WORD packetFlags) override;
    // The kept transaction, now the caller's; NULL when the step sent none.
    SKEPTRANS* TakeTransaction();

protected:
    ~CTcJobEx() override;

private:
    CTcPeer* m_pTcPeer;  // one reference
    SKEPTRANS* m_pKept = nullptr;
};
