// CTASkepJobQueue: a SKEP completion queue that hosts hold as qor::taapi::IJobQueue. It has a
// reference count and a registration name in its engine, an optional "JobNotify" callback, an
// optional filter (only on the engine's default queue) and the synchronous-call handshake: a job
// executed with a synchronous queue registers itself as the queue's current job, and its
// completion wakes the waiting Execute instead of being queued.
#pragma once

#include <mutex>

#include "clib/CSingleEvent.h"
#include "clib/TClibStr.h"
#include "skep/SkepJob.h"
#include "taapi/TAObject.h"

class CTAEngine;
class CTAJob;

namespace qor::taapi {

class CTASkepJobQueue : public CSkepJobQueue, public IJobQueue {
public:
    using Filter = BOOL (*)(CTAEngine* engine, CSkepJob* job);

    CTASkepJobQueue(CTAEngine* engine, const char* name, PFN_JOB_NOTIFY notify, void* data, BOOL merge,
                    BOOL synchronous);
    ~CTASkepJobQueue() override;

    // The SKEP layer's delivery of a finished job (see the engine for the default queue's routing).
    void PostQueuedCompletionJob(CSkepJob* job) override;
    // Queues the job and calls the callback, skipping the synchronous check and the filter.
    void PostNoFilter(CSkepJob* job);

    void _release() override;
    int _set(const char* name, va_list args) override;
    void _get(const char* name, va_list args) override;
    // error: 17010 when the wait ran out, 17000 when the queue is closed.
    IJob* GetCompletedJob(int ms, int* error) override;
    IJob* PeekCompletedJob() override;

    void AddRef();
    // Drops a reference; at zero the queue leaves its engine's map and is deleted (never the
    // engine's default queue, which ends with the engine).
    void DelRef();
    // Other threads add and drop references at any time: the count is read as they write it.
    ULONG GetRefCount() const { return __atomic_load_n(&m_nRef, __ATOMIC_SEQ_CST); }

    const char* GetName() const { return m_strName; }
    BOOL DidMerge() const { return m_bMerge; }
    BOOL IsSynchronous() const { return m_bSynchronous; }
    void SetEngine(CTAEngine* engine) { m_pEngine = engine; }
    void SetFilter(Filter filter) { m_pFilter = filter; }

    // Makes the job the queue's current synchronous job; FALSE when another one is current.
    BOOL BeginSyncCall(CSkepJob* job);
    // Waits (ms, -1 without limit) for the current synchronous job's completion.
    BOOL WaitSyncCall(int ms);
    CSkepJob* GetSyncJob();

    // The engine job behind a SKEP job, or null for a job that is not one.
    static CTAJob* ToTAJob(CSkepJob* job);
    static IJob* ToIJob(CSkepJob* job);

private:
    friend class ::CTAEngine;
    void LogDelivery(CSkepJob* job);

    volatile ULONG m_nRef = 1;
    CTAEngine* m_pEngine;
    TClibStr m_strName;
    BOOL m_bMerge;
    BOOL m_bSynchronous;
    CSingleEvent m_syncDone;
    std::recursive_mutex m_lock;
    CSkepJob* m_pSyncJob = nullptr;
    PFN_JOB_NOTIFY m_pNotify;
    void* m_pNotifyData;
    Filter m_pFilter = nullptr;
};

}  // namespace qor::taapi
