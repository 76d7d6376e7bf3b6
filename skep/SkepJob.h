#pragma once
// A job carries a request's result (error type, code, text), completes once, is finished on its IO
// worker and wakes whoever waits for it; the job queue hands finished jobs to waiting threads.

#include <deque>
#include <list>
#include <memory>
#include <mutex>

#include "clib/CMultiEvent.h"
#include "clib/CSingleEvent.h"
#include "clib/Interlocked.h"
#include "skep/SkepTrans.h"

class CSkepCliModel;
class CSkepClient;

enum : DWORD {
    SKEPJOB_SELF_OWNED = 0x1,  // keeps a reference on itself until finished
    SKEPJOB_WAITABLE = 0x2,    // owns a completion event; never self-owned
};

constexpr int SKEPJOB_ERRINFO_SIZE = 1024;
constexpr int SKEPJOB_ERRT_ENGINE = 7;

class CSkepJob : public CSkepCaller {
public:
    CSkepJob(CSkepCliModel* model, int jobType, DWORD flags, void* userData);
    ~CSkepJob() override;

    void AddRef() override { AddRef(nullptr, 0); }
    void Release() override { Release(nullptr, 0); }
    virtual void AddRef(const char* file, int line);
    virtual void Release(const char* file, int line);
    // During the model's clean-up, for a job still waiting in a timed or finish list.
    virtual void OnAbort() {}
    // When the job waited in its timed list longer than its time-out: the model's job time-out,
    // or the job's own when that is shorter.
    virtual void OnTimeout() {}
    // The job's own time-out in ms; 0 or less leaves the model's alone.
    virtual int GetJobTimeoutMs() const { return 0; }
    // On the job's IO thread after its completion.
    virtual void Finish();

    void Reinit(CSkepCliModel* model, int jobType, DWORD flags, void* userData);
    void ModifyFlags(DWORD clear, DWORD set);
    void Bind(CSkepClient* client, CSkepPeer* peer);
    void SetErrorInfo(int errType, int errCode, const char* format, ...) __attribute__((format(printf, 4, 5)));

    // Only the first completion call counts; each later one does nothing.
    BOOL CompleteOK(const char* format, ...) __attribute__((format(printf, 2, 3)));
    BOOL CompleteWithCode(int code, const char* format, ...) __attribute__((format(printf, 3, 4)));
    BOOL CompleteFailed(int code, const char* format, ...) __attribute__((format(printf, 3, 4)));
    BOOL CompleteEx(int errType, int code, const char* format, ...) __attribute__((format(printf, 4, 5)));
    BOOL Complete();

    // Enters the port's timed list (once), then posts a job message.
    BOOL PostSignal(int code, uintptr_t param1, uintptr_t param2);
    BOOL PostSignalNoWait(int code, uintptr_t param1, uintptr_t param2);

    // Waits for a waitable job's completion event (ms, -1 without limit).
    BOOL WaitFinished(int ms);

    DWORD GetFlags() const { return m_dwFlags; }
    int GetErrType() const { return m_nErrType; }
    int GetErrCode() const { return m_nErrCode; }
    const char* GetErrInfo() const { return m_szErrInfo; }
    BOOL IsFinished() const { return m_bFinished; }
    // TRUE once a completion call counted (before the job is finished on its IO thread).
    BOOL IsCompleted() const { return InterlockedExchangeAdd(const_cast<volatile LONG*>(&m_nCompleted), 0) != 0; }
    LONG GetRefCount() const { return InterlockedExchangeAdd(const_cast<volatile LONG*>(&m_nRef), 0); }
    CSkepCliModel* GetModel() const { return m_pModel; }
    CSkepPeer* GetPeer() const { return m_pPeer; }
    CSkepClient* GetClient() const { return m_pClient; }
    void* GetUserData() const { return m_pUserData; }
    int GetJobType() const { return m_nJobType; }

private:
    friend class CSkepCliModel;
    BOOL CompleteV(bool store, int errType, int code, const char* format, va_list args);
    void ApplySelfOwned(DWORD oldFlags, DWORD newFlags);

    volatile LONG m_nRef = 1;
    CSkepCliModel* m_pModel;
    CSkepClient* m_pClient = nullptr;
    CSkepPeer* m_pPeer = nullptr;
    int m_nJobType;
    DWORD m_dwFlags = 0;
    void* m_pUserData;
    // Timed list membership, guarded by the model lock.
    bool m_bTimed = false;
    std::list<CSkepJob*>::iterator m_timedPos;
    INT64 m_llTimed = 0;
    int m_nErrType = 0;
    int m_nErrCode = 0;
    char m_szErrInfo[SKEPJOB_ERRINFO_SIZE] = {};
    std::unique_ptr<CSingleEvent> m_pEvent;
    volatile LONG m_nCompleted = 0;
    volatile BYTE m_bFinished = 0;
};

class CSkepJobQueue {
public:
    CSkepJobQueue() = default;
    virtual ~CSkepJobQueue();

    // Takes a reference; ignored when the queue is closed or the job is NULL.
    virtual void PostQueuedCompletionJob(CSkepJob* job);
    virtual void Close();
    // Releases every queued job (outside the lock).
    virtual void Clear();
    // The oldest finished job (its reference passes to the caller), or NULL with
    // SOCKERR_CLOSED_WAIT (closed) or SOCKERR_TIMEOUT. -1 waits without limit.
    virtual CSkepJob* GetQueuedCompletionJob(int ms, DWORD* error);

    size_t Size();
    // The oldest queued job with a new reference, left in the queue; NULL when none is queued.
    CSkepJob* PeekQueuedCompletionJob();

private:
    std::mutex m_mutex;
    bool m_bClosed = false;
    std::deque<CSkepJob*> m_jobs;
    CMultiEvent m_event{2};  // 0 closed, 1 job queued
};
