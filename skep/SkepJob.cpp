/*
 * Counts a job's references, records its first completion and passes the job to whoever waits. A
 * completion call stores the result and posts the job to the model; Finish then tells the model
 * and either drops the job's reference on itself or sets its event. The queue holds a reference on
 * each queued job and wakes waiters through a two-slot event, one slot for closing and one for
 * jobs.
 */
#include "skep/SkepJob.h"

#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "clib/Interlocked.h"
#include "skep/SkepCliModel.h"
#include "skep/SkepClient.h"
#include "skep/SkepPeer.h"
#include "skep/SockErrors.h"

void CSkepCaller::OnTransaction(CThdCtx*, CSkepPeer*, SKEPTRANS*) {}
void CSkepCaller::OnSignal(BOOL, int, uintptr_t, uintptr_t) {}

CSkepJob::CSkepJob(CSkepCliModel* model, int jobType, DWORD flags, void* userData)
    : m_pModel(model), m_nJobType(jobType), m_pUserData(userData) {
    // Waitable wins over self-owned: Finish handles the two in separate branches, and only the
    // branch without self-ownership sets the event.
    if (flags & SKEPJOB_WAITABLE) flags &= ~SKEPJOB_SELF_OWNED;
    m_dwFlags = flags;
    if (flags & SKEPJOB_WAITABLE) m_pEvent = std::make_unique<CSingleEvent>();
    // The count starts at 1 for the creator, so a self-owned job begins with 2 and lives until
    // both references are gone.
    if (flags & SKEPJOB_SELF_OWNED) InterlockedIncrement(&m_nRef);
}

CSkepJob::~CSkepJob() {
    if (m_pClient) m_pClient->Release();
    if (m_pPeer) m_pPeer->Release();
}

void CSkepJob::AddRef(const char*, int) { InterlockedIncrement(&m_nRef); }

void CSkepJob::Release(const char*, int) {
    if (InterlockedDecrement(&m_nRef) == 0) Destroy();
}

// Turns a change of the self-owned bit into a change of the count; an unchanged bit does nothing.
// The callers store the new flags first, because the Release here may destroy the job.
void CSkepJob::ApplySelfOwned(DWORD oldFlags, DWORD newFlags) {
    if (!(oldFlags & SKEPJOB_SELF_OWNED) && (newFlags & SKEPJOB_SELF_OWNED)) InterlockedIncrement(&m_nRef);
    if ((oldFlags & SKEPJOB_SELF_OWNED) && !(newFlags & SKEPJOB_SELF_OWNED)) Release();
}

void CSkepJob::Reinit(CSkepCliModel* model, int jobType, DWORD flags, void* userData) {
    m_pModel = model;
    m_nJobType = jobType;
    m_pUserData = userData;
    // Reinit makes no event, so the presence of one from the constructor, not the passed flags,
    // decides whether the job is waitable.
    if (m_pEvent) flags = (flags | SKEPJOB_WAITABLE) & ~SKEPJOB_SELF_OWNED;
    else flags &= ~SKEPJOB_WAITABLE;
    DWORD old = m_dwFlags;
    m_dwFlags = flags;
    ApplySelfOwned(old, flags);
}

void CSkepJob::ModifyFlags(DWORD clear, DWORD set) {
    clear &= ~SKEPJOB_WAITABLE;
    set &= ~SKEPJOB_WAITABLE;
    if (m_dwFlags & SKEPJOB_WAITABLE) set &= ~SKEPJOB_SELF_OWNED;
    DWORD old = m_dwFlags;
    m_dwFlags = (old & ~clear) | set;
    ApplySelfOwned(old, m_dwFlags);
}

void CSkepJob::Bind(CSkepClient* client, CSkepPeer* peer) {
    // New references are taken before the old ones go, so binding the same client or peer again
    // cannot destroy it in between.
    if (client) client->AddRef();
    if (peer) peer->AddRef();
    CSkepClient* oldClient = m_pClient;
    CSkepPeer* oldPeer = m_pPeer;
    m_pClient = client;
    m_pPeer = peer;
    // The client's link id takes precedence; with neither given, the old id stays.
    if (client) m_dwLinkId = client->m_dwLinkId;
    else if (peer) m_dwLinkId = peer->m_dwLinkId;
    if (oldClient) oldClient->Release();
    if (oldPeer) oldPeer->Release();
}

void CSkepJob::SetErrorInfo(int errType, int errCode, const char* format, ...) {
    m_nErrType = errType;
    m_nErrCode = errCode;
    if (!format) {
        m_szErrInfo[0] = '\0';
        return;
    }
    va_list args;
    va_start(args, format);
    std::vsnprintf(m_szErrInfo, sizeof(m_szErrInfo), format, args);
    va_end(args);
    m_szErrInfo[sizeof(m_szErrInfo) - 1] = '\0';
}

BOOL CSkepJob::CompleteV(bool store, int errType, int code, const char* format, va_list args) {
    // The atomic increment picks one winner among racing calls: the first sees 1 and goes on, a
    // second sees 2 and returns FALSE without touching the stored result.
    if (InterlockedIncrement(&m_nCompleted) != 1) return FALSE;
    if (store) {
        m_nErrType = errType;
        m_nErrCode = code;
        if (format) {
            std::vsnprintf(m_szErrInfo, sizeof(m_szErrInfo), format, args);
        } else {
            m_szErrInfo[0] = '\0';
        }
        m_szErrInfo[sizeof(m_szErrInfo) - 1] = '\0';
    }
    if (m_pModel) m_pModel->PostJobFinish(this);
    return TRUE;
}

BOOL CSkepJob::CompleteOK(const char* format, ...) {
    va_list args;
    va_start(args, format);
    BOOL r = CompleteV(true, 0, 0, format, args);
    va_end(args);
    return r;
}

BOOL CSkepJob::CompleteWithCode(int code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    BOOL r = CompleteV(true, 0, code, format, args);
    va_end(args);
    return r;
}

BOOL CSkepJob::CompleteFailed(int code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    BOOL r = CompleteV(true, SKEPJOB_ERRT_ENGINE, code, format, args);
    va_end(args);
    return r;
}

BOOL CSkepJob::CompleteEx(int errType, int code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    BOOL r = CompleteV(true, errType, code, format, args);
    va_end(args);
    return r;
}

BOOL CSkepJob::Complete() {
    // The empty list is not read: with store false, the result fields keep what SetErrorInfo or
    // the defaults put there.
    va_list none{};
    return CompleteV(false, 0, 0, nullptr, none);
}

void CSkepJob::Finish() {
    m_bFinished = 1;
    // Holds the job through the end of the call: the self-owned reference goes below, and a woken
    // waiter may drop its own at once.
    AddRef();
    if (m_dwFlags & SKEPJOB_SELF_OWNED) {
        if (m_pModel) m_pModel->OnAsyncJobFinished(this);
        Release();  // the job's reference on itself
    } else {
        if (m_pModel) m_pModel->OnJobFinished(this);
        // Set after the model has handled the job, so a woken waiter finds that work done.
        if (m_pEvent) m_pEvent->SetEvent();
    }
    Release();
}

BOOL CSkepJob::PostSignal(int code, uintptr_t param1, uintptr_t param2) {
    if (!m_pModel) return FALSE;
    m_pModel->RegisterTimed(this);
    return m_pModel->PostJobMessage(this, code, param1, param2);
}

BOOL CSkepJob::PostSignalNoWait(int code, uintptr_t param1, uintptr_t param2) {
    return m_pModel ? m_pModel->PostJobMessage(this, code, param1, param2) : FALSE;
}

BOOL CSkepJob::WaitFinished(int ms) { return m_pEvent ? m_pEvent->WaitEvent(ms) : FALSE; }

// ---------------------------------------------------------------------------------------------

CSkepJobQueue::~CSkepJobQueue() { Clear(); }

void CSkepJobQueue::PostQueuedCompletionJob(CSkepJob* job) {
    if (!job) return;
    {
        std::lock_guard lock(m_mutex);
        if (m_bClosed) return;
        job->AddRef(nullptr, 0);
        m_jobs.push_back(job);
    }
    m_event.SetEvent(1);
}

CSkepJob* CSkepJobQueue::PeekQueuedCompletionJob() {
    std::lock_guard lock(m_mutex);
    if (m_jobs.empty()) return nullptr;
    CSkepJob* job = m_jobs.front();
    job->AddRef(nullptr, 0);
    return job;
}

void CSkepJobQueue::Close() {
    {
        std::lock_guard lock(m_mutex);
        m_bClosed = true;
    }
    m_event.SetEvent(0, TRUE);
}

void CSkepJobQueue::Clear() {
    std::deque<CSkepJob*> jobs;
    {
        std::lock_guard lock(m_mutex);
        jobs.swap(m_jobs);
    }
    // Released outside the lock, since the last release destroys a job and with it may release its
    // client and peer.
    for (CSkepJob* job : jobs) job->Release();
}

size_t CSkepJobQueue::Size() {
    std::lock_guard lock(m_mutex);
    return m_jobs.size();
}

CSkepJob* CSkepJobQueue::GetQueuedCompletionJob(int ms, DWORD* error) {
    if (error) *error = 0;
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    int remaining = ms;
    for (;;) {
        int which = m_event.WaitAny(remaining);
        if (which == 0) {
            // Closed: every later waiter learns it as well.
            m_event.SetEvent(0);
            if (error) *error = SOCKERR_CLOSED_WAIT;
            return nullptr;
        }
        if (which < 0) {
            if (error) *error = SOCKERR_TIMEOUT;
            return nullptr;
        }
        {
            std::lock_guard lock(m_mutex);
            // Jobs still queued at the close are not handed out; they keep their references until
            // Clear.
            if (m_bClosed) {
                if (error) *error = SOCKERR_CLOSED_WAIT;
                return nullptr;
            }
            if (!m_jobs.empty()) {
                CSkepJob* job = m_jobs.front();
                m_jobs.pop_front();
                return job;
            }
        }
        // A stale signal (the job was taken by Clear or another waiter): wait on for the rest.
        if (ms >= 0) {
            auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
            // The wait goes on with what is left of the original time: with ms 500 and 120
            // elapsed, 380 remain. Capping elapsed at ms keeps the result from going below 0.
            remaining = ms - static_cast<int>(std::min<int64_t>(elapsed, ms));
            if (remaining <= 0) {
                if (error) *error = SOCKERR_TIMEOUT;
                return nullptr;
            }
        }
    }
}
