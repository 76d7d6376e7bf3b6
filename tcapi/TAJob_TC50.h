// The TC50 jobs: the engine jobs with which a session logs in to a trade-centre server and calls
// its functions over a "CT_5X" client. Each is a CTcJob, so the TC step bodies (CTcJobSteps) build
// its requests and read its answers, and a CTAJob, so the engine creates, configures, executes,
// cancels, times out and delivers it like any other job. Requests go through the 5X client's
// CTcPeerEx over the client's engine peer.
//
//   class                        function  TC job type   Run
//   CTAJob_TC50_Login            3006      1 (login)     server information, then the login walk
//   CTAJob_TC50_RawCall          3012      7 (raw)       raw call with the function and parameters
//   CTAJob_TC50_SimpCall         3013      8 (simple)    client state 4, then the simple call
//   CTAJob_TC50_FuncCall         4000      9 (function)  function call (its pages merged)
//   CTAJob_TC50_MultiPageCall    4000      9 (function)  the same: every function call is paged
//   CTAJob_TC50_Login_MOBIX      3006      1             the parameters from the MOBIX body, login
//   CTAJob_TC50_SimpCall_MOBIX   3013      8             MOBIX body, simple call
//   CTAJob_TC50_MOBIX            4000      9             MOBIX body, function call
//   CTAJob_TC50_MultiPageMOBIX   4000      9             MOBIX body, paged function call
//
// The MOBIX classes read the job's "Body" as a MOBIX record (structure "<function number>") into
// the parameters, fields 134-138 and 1238-1239 enciphered, and give the answer back as MIX in the
// job's body; the MOBIX login converts the client check's answer only.
//
// "TransRang" (first step, last step) of a login: a last step of 2 ends the job successfully at the
// hold point after the key negotiation, 14 at the one before the end; a first step goes on from
// that hold point. Signals: 1000 runs, 1001 cancels (10000 "作业已取消"), 1002 times out (10001
// "作业已超时"); without an engine peer 10005 "连接未建立", without the engine's TC library 10003
// "TCAPI 没有启用".
//
// Threads: options are set before Execute; signals and answers run on the engine peer's IO thread.
#pragma once

#include <vector>

#include "taapi/TAJob.h"
#include "tcapi/TcJob.h"

class CTAEngine;
class CTAClient5X;
class CTcCliModel;

class CTAJob_TC50 : public CTcJob, public CTAJob {
    RT_DECLARE_CLASS(CTAJob_TC50)
public:
    ~CTAJob_TC50() override;

    // --- CTAJob
    void DelayConstruct(CTAEngine* engine, CTAClient* client, int jobType, DWORD jobFlags, void* userData) override;
    void SetJobQueue(qor::taapi::CTASkepJobQueue* queue) override;
    qor::taapi::CTASkepJobQueue* GetJobQueue() const override { return m_pJobQueue; }
    qor::taapi::IJob* ToIJob() override { return this; }
    CSkepJob* ToCSkepJob() override { return this; }
    CTAClient* GetOwnerClient() const override;

    // --- IJob
    void _release() override;
    int _set(const char* name, va_list args) override;
    void _get(const char* name, va_list args) override;
    // Posts signal 1000; with a synchronous queue the caller waits for the delivery.
    int Execute() override;
    BOOL Cancel() override;

    // --- the TC and SKEP job
    CTcPeer* GetTcPeer() const override;
    // The engine's answer check: 10013 for an answer that does not unpack, 10007 for another
    // request number.
    const AnswerFaults& GetAnswerFaults() const override;
    void OnSignal(BOOL cancelled, int code, uintptr_t param1, uintptr_t param2) override;
    void OnTransaction(CThdCtx* ctx, CSkepPeer* peer, SKEPTRANS* trans) override;
    void OnTimeout() override;
    int GetJobTimeoutMs() const override { return static_cast<int>(m_nJobTimeout); }
    void Finish() override;

protected:
    CTAJob_TC50(WORD funcNo, DWORD tcFlags);
    void Destroy() override;

    // Starts the job's requests (signal 1000, the engine has a TC client model).
    virtual void Run();
    virtual bool IsMobix() const { return false; }
    // The MOBIX body into the parameters; false (job completed) when it cannot be read.
    bool ReadMobixBody();
    // The answer's record set as MIX into the body; false (error set) when it cannot be written.
    bool WriteMixBody();
    // Runs the call steps from the first step of the job's type.
    void RunCall();

    CTAEngine* m_pEngine = nullptr;
    CTAClient* m_pClient = nullptr;   // the client the engine delivers the job through
    CTAClient5X* m_pOwner = nullptr;  // the same as a 5X client, else NULL
    qor::taapi::CTASkepJobQueue* m_pJobQueue = nullptr;
    uint32_t m_nJobTimeout = 10000;

private:
    // The 5X client's current engine peer becomes the job's and its TC peer's.
    void BindEnginePeer();
};

class CTAJob_TC50_Login : public CTAJob_TC50 {
    RT_DECLARE_CLASS(CTAJob_TC50_Login)
public:
    CTAJob_TC50_Login();
    ~CTAJob_TC50_Login() override;

    // "TransRang": first step, last step; else the base's.
    int _set(const char* name, va_list args) override;
    void OnTransaction(CThdCtx* ctx, CSkepPeer* peer, SKEPTRANS* trans) override;

    // The engine's job callback on its TC client model: at hold point 5 a login whose last step
    // is 2, at 6 one whose last step is 14, holds and completes successfully.
    static void OnHoldPoint(CTcCliModel* model, void* object, int code, int param);

    int GetFirstStep() const { return m_nFirstStep; }
    int GetLastStep() const { return m_nLastStep; }

protected:
    void Run() override;

    int m_nFirstStep = 0;
    int m_nLastStep = 0;
};

class CTAJob_TC50_RawCall : public CTAJob_TC50 {
    RT_DECLARE_CLASS(CTAJob_TC50_RawCall)
public:
    CTAJob_TC50_RawCall();
    ~CTAJob_TC50_RawCall() override;
};

class CTAJob_TC50_SimpCall : public CTAJob_TC50 {
    RT_DECLARE_CLASS(CTAJob_TC50_SimpCall)
public:
    CTAJob_TC50_SimpCall();
    ~CTAJob_TC50_SimpCall() override;

protected:
    void Run() override;
};

class CTAJob_TC50_FuncCall : public CTAJob_TC50 {
    RT_DECLARE_CLASS(CTAJob_TC50_FuncCall)
public:
    CTAJob_TC50_FuncCall();
    ~CTAJob_TC50_FuncCall() override;
};

class CTAJob_TC50_MultiPageCall : public CTAJob_TC50 {
    RT_DECLARE_CLASS(CTAJob_TC50_MultiPageCall)
public:
    CTAJob_TC50_MultiPageCall();
    ~CTAJob_TC50_MultiPageCall() override;
};

class CTAJob_TC50_Login_MOBIX : public CTAJob_TC50_Login {
    RT_DECLARE_CLASS(CTAJob_TC50_Login_MOBIX)
public:
    CTAJob_TC50_Login_MOBIX();
    ~CTAJob_TC50_Login_MOBIX() override;

    // After the client check's answer, its record set as MIX into the body.
    void OnTransaction(CThdCtx* ctx, CSkepPeer* peer, SKEPTRANS* trans) override;

protected:
    void Run() override;
    bool IsMobix() const override { return true; }
};

class CTAJob_TC50_SimpCall_MOBIX : public CTAJob_TC50_SimpCall {
    RT_DECLARE_CLASS(CTAJob_TC50_SimpCall_MOBIX)
public:
    CTAJob_TC50_SimpCall_MOBIX();
    ~CTAJob_TC50_SimpCall_MOBIX() override;

protected:
    void Run() override;
    bool IsMobix() const override { return true; }
};

class CTAJob_TC50_MOBIX : public CTAJob_TC50 {
    RT_DECLARE_CLASS(CTAJob_TC50_MOBIX)
public:
    CTAJob_TC50_MOBIX();
    ~CTAJob_TC50_MOBIX() override;

protected:
    void Run() override;
    bool IsMobix() const override { return true; }
};

class CTAJob_TC50_MultiPageMOBIX : public CTAJob_TC50 {
    RT_DECLARE_CLASS(CTAJob_TC50_MultiPageMOBIX)
public:
    CTAJob_TC50_MultiPageMOBIX();
    ~CTAJob_TC50_MultiPageMOBIX() override;

protected:
    void Run() override;
    bool IsMobix() const override { return true; }
};
