/*
 * Takes finished SKEP jobs and passes each one on by one of three ways. A job registered through
 * BeginSyncCall on a synchronous queue wakes the thread in WaitSyncCall. Otherwise the filter gets
 * the job if one is set, and without a filter it goes into the base queue and the notify callback
 * runs. Hosts then fetch queued jobs as IJob pointers with GetCompletedJob or PeekCompletedJob.
 * m_lock covers the current synchronous job, while the reference count changes atomically without
 * it.
 */
#include "taapi/TASkepJobQueue.h"

#include <cstring>

#include "clib/Interlocked.h"
#include "taapi/TAClient.h"
#include "taapi/TAEngine.h"
#include "taapi/TAJob.h"
#include "taapi/TAJob_Open.h"
#include "taapi/TAPrintLog.h"

namespace qor::taapi {

CTASkepJobQueue::CTASkepJobQueue(CTAEngine* engine, const char* name, PFN_JOB_NOTIFY notify, void* data,
                                 BOOL merge, BOOL synchronous)
    : m_pEngine(engine),
      m_strName(name),
      m_bMerge(merge),
      m_bSynchronous(synchronous),
      m_pNotify(notify),
      m_pNotifyData(data) {
    TAPrintLog(5, "CTASkepJobQueue(),0x%p", static_cast<void*>(this));
}

CTASkepJobQueue::~CTASkepJobQueue() {
    Clear();
    TAPrintLog(5, "~CTASkepJobQueue()");
}

CTAJob* CTASkepJobQueue::ToTAJob(CSkepJob* job) { return taapi_rt::MemoDynamicCast<CTAJob>(job); }

IJob* CTASkepJobQueue::ToIJob(CSkepJob* job) {
    CTAJob* taJob = ToTAJob(job);
    return taJob ? taJob->ToIJob() : nullptr;
}

// Does more than log: a failed connecting job resets its client's connecting state here. The early
// return applies only to jobs without an error, so that reset happens at any log level. A job that
// is not a CTAJob is logged with null pointers.
void CTASkepJobQueue::LogDelivery(CSkepJob* job) {
    // A job that succeeded is only traced (levels 4 and 5): below them its class, client and
    // areas are not looked up for every delivery.
    if (job->GetErrType() == 0 && TAPrintLogGetLevel() < 4) return;
    CTAJob* taJob = ToTAJob(job);
    const char* cls = CTAJob::ClassNameOf(taJob);
    CTAClient* client = taJob ? taJob->GetOwnerClient() : nullptr;
    if (taJob && job->GetErrType() != 0) {
        // A connecting job that failed leaves its client idle again.
        // A job refused because another one is connecting (10004) leaves that one's state alone.
        if (client && taJob->IsKindOf(RTCLASS(CTAJob_Open)) && job->GetErrCode() != TAERR_ESTABLISHED) {
            client->ResetConnecting();
        }
    }
    TAPrintLog(4, "接收作业 %s, 0x%p, 0x%p", cls, static_cast<void*>(client ? client->ToIClient() : nullptr),
               static_cast<void*>(taJob ? taJob->ToIJob() : nullptr));
    if (job->GetErrType() != 0) {
        TAPrintLog(1, "Job %s, %s, ErrType=%d, ErrCode=%d, ErrInfo=%s", cls,
                   taJob ? taJob->GetJobDataString() : "", job->GetErrType(), job->GetErrCode(), job->GetErrInfo());
    } else if (taJob) {
        // Option areas and bodies are dumped only at the detail level, through the redactor.
        TAPrintLog(5, "Job %s, Option len=%u", cls, taJob->GetOptionLength());
        TAPrintLogData(5, taJob->GetOption(), taJob->GetOptionLength());
        TAPrintLog(5, "Job %s, Data len=%u", cls, taJob->GetBodyLength());
        TAPrintLogData(5, taJob->GetBody(), taJob->GetBodyLength());
    }
}

void CTASkepJobQueue::PostQueuedCompletionJob(CSkepJob* job) {
    TAPrintLog(5, "CTASkepJobQueue::PostQueuedCompletionJob() Enter");
    if (!job) {
        TAPrintLog(5, "CTASkepJobQueue::PostQueuedCompletionJob() pCSkepJob == NULL leave");
        return;
    }
    // Runs before the job is handed over, because a woken caller or a host thread may take the job
    // and release it as soon as it is signalled or queued.
    LogDelivery(job);
    {
        // Every queue lets go of its current job when it completes, so the next Execute with the
        // queue is taken; only a synchronous queue hands the job to its waiting caller instead.
        std::unique_lock<std::recursive_mutex> guard(m_lock);
        // Matched by pointer, so a different job finishing on a synchronous queue is not taken for
        // the awaited one and goes on to the filter or the queue.
        if (m_pSyncJob == job) {
            m_pSyncJob = nullptr;
            if (m_bSynchronous) {
                guard.unlock();
                m_syncDone.SetEvent(FALSE, 1);
                TAPrintLog(5, "CTASkepJobQueue::PostQueuedCompletionJob() SyncCall Signal leave");
                return;
            }
        }
    }
    // The filter takes over the job completely: its result is not looked at, and neither the base
    // queue nor the callback is used here. A filter that wants normal delivery can call
    // PostNoFilter, which does not come back to this check.
    if (m_pFilter) {
        TAPrintLog(5, "CTASkepJobQueue::PostQueuedCompletionJob() Filter Addr=%p, m_pEngine=%p, pCSkepJob=%p",
                   reinterpret_cast<void*>(m_pFilter), static_cast<void*>(m_pEngine), static_cast<void*>(job));
        m_pFilter(m_pEngine, job);
        TAPrintLog(5, "CTASkepJobQueue::PostQueuedCompletionJob() Filter leave");
        return;
    }
    PostNoFilter(job);
    TAPrintLog(5, "CTASkepJobQueue::PostQueuedCompletionJob() Normal leave");
}

void CTASkepJobQueue::PostNoFilter(CSkepJob* job) {
    // The job is queued before the callback runs, so a host that polls from inside the callback
    // finds it there.
    CSkepJobQueue::PostQueuedCompletionJob(job);
    if (m_pNotify) m_pNotify(m_pNotifyData);
}

void CTASkepJobQueue::AddRef() {
    TAPrintLog(5, "CTASkepJobQueue::AddRef() 0x%p, refcount=%u", static_cast<void*>(this),
               static_cast<unsigned>(GetRefCount()));
    __atomic_add_fetch(&m_nRef, 1, __ATOMIC_SEQ_CST);
}

// While the queue has an engine, the engine does the counting down, since it also keeps the queue
// in its map. Only a detached queue counts down here.
void CTASkepJobQueue::DelRef() {
    if (m_pEngine) {
        m_pEngine->DropQueueReference(this);
        return;
    }
    // Detached from its engine (the engine is going): the last reference deletes it.
    TAPrintLog(5, "CTASkepJobQueue::DelRef() 0x%p, refcount=%u", static_cast<void*>(this),
               static_cast<unsigned>(GetRefCount()));
    // The decision uses the value returned by the atomic decrement, so of two threads dropping the
    // last two references only the one that reaches zero deletes. No member may be touched after
    // this line.
    if (__atomic_sub_fetch(&m_nRef, 1, __ATOMIC_SEQ_CST) == 0) delete this;
}

void CTASkepJobQueue::_release() {
    TAPrintLog(5, "CTASkepJobQueue::_release() 0x%p, refcount=%u", static_cast<void*>(this),
               static_cast<unsigned>(GetRefCount()));
    DelRef();
}

int CTASkepJobQueue::_set(const char* name, va_list args) {
    if (name && std::strcmp(name, "JobNotify") == 0) {
        auto notify = va_arg(args, PFN_JOB_NOTIFY);
        void* data = va_arg(args, void*);
        // The first callback stays, whether it came from the constructor or from an earlier call.
        // A later one is ignored, and passing null does not remove it; the result is 0 in each
        // case.
        if (!m_pNotify && notify) {
            m_pNotify = notify;
            m_pNotifyData = data;
        }
        return 0;
    }
    TAPrintLog(3, "CTASkepJobQueue::_set NOT FOUND %s", name ? name : "");
    return 0;
}

// For "ObjClsName" the caller passes the address of a const char*. With an unknown name that
// variable is not written, so the caller should set it beforehand.
void CTASkepJobQueue::_get(const char* name, va_list args) {
    TAPrintLog(5, "CTASkepJobQueue::_get, %s", name ? name : "");
    if (name && std::strcmp(name, "ObjClsName") == 0) {
        *va_arg(args, const char**) = "CTASkepJobQueue";
        return;
    }
    TAPrintLog(3, "CTASkepJobQueue::_get NOT FOUND %s", name ? name : "");
}

IJob* CTASkepJobQueue::GetCompletedJob(int ms, int* error) {
    DWORD code = 0;
    CSkepJob* job = GetQueuedCompletionJob(ms, &code);
    if (error) *error = static_cast<int>(code);
    return job ? ToIJob(job) : nullptr;
}

IJob* CTASkepJobQueue::PeekCompletedJob() {
    CSkepJob* job = PeekQueuedCompletionJob();
    if (!job) return nullptr;
    IJob* result = ToIJob(job);
    // The host gets no pointer through which it could release a job that is not an engine job, so
    // its reference is dropped here.
    if (!result) job->Release(nullptr, 0);
    return result;
}

// Has to be called before the job can complete: a completion that finds no matching current job is
// treated as an ordinary one and queued.
BOOL CTASkepJobQueue::BeginSyncCall(CSkepJob* job) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_pSyncJob) return FALSE;
    m_pSyncJob = job;
    // Discards a signal left by a job that finished after its caller had stopped waiting;
    // otherwise the next wait would end at once. The new job's completion needs m_lock to see the
    // match, so its own signal cannot come before this reset.
    m_syncDone.ResetEvent();
    return TRUE;
}

// Running out of time does not clear the current job. BeginSyncCall keeps returning FALSE until
// that job's completion arrives.
BOOL CTASkepJobQueue::WaitSyncCall(int ms) { return m_syncDone.WaitEvent(ms); }

CSkepJob* CTASkepJobQueue::GetSyncJob() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_pSyncJob;
}

}  // namespace qor::taapi
