/*
 * Runs a body on its own thread and stops it through two events held by shared_ptr. Start copies
 * m_self into a LiteLaunch, so the new thread has its own hold on both events and on the thread
 * record. Stop raises the stop event, waits for the exit event and then for the record to be
 * marked ended, and joins or detaches. m_record is set from a successful Start until Stop, even if
 * the body has already returned, so another Start needs a Stop first.
 */
#include "clib/CLiteThread.h"

#include <pthread.h>

#include <chrono>

void CLiteThread::Event::Raise() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bRaised = true;
    }
    m_cond.notify_all();
}

void CLiteThread::Event::Reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bRaised = false;
}

BOOL CLiteThread::Event::IsRaised() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_bRaised;
}

// The predicate is tested before sleeping and after each wake, so an earlier Raise returns at once
// and a spurious wake does not count. Zero milliseconds only polls.
BOOL CLiteThread::Event::Wait(int milliseconds) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (milliseconds < 0) {
        m_cond.wait(lock, [this] { return m_bRaised; });
        return TRUE;
    }
    return m_cond.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_bRaised; });
}

namespace {

struct LiteLaunch {
    CLiteThread::Self self;
    CLiteThread::PFN_LITE_THREAD body;
    void* param;
    std::shared_ptr<TThreadRecord> record;
};

// The body gets launch->self by reference, so launch is deleted only after it has returned. The
// exit event is raised before the record is marked ended, the order in which Stop waits for them.
DWORD runLite(void* arg) {
    auto* launch = static_cast<LiteLaunch*>(arg);
    // Linux keeps 15 characters of a thread name; the registry keeps the whole name.
    pthread_setname_np(pthread_self(), launch->self.GetName().substr(0, 15).c_str());
    launch->record->dwThreadId = clibGetCurrentThreadId();
    launch->record->nState = TThreadRecord::kRunning;
    DWORD code = launch->body(launch->self, launch->param);
    launch->self.SignalExit();
    launch->record->MarkEnded();
    delete launch;
    return code;
}

}  // namespace

CLiteThread::CLiteThread(int nType, const char* name, std::shared_ptr<Event> sharedStop)
    : m_bSharedStop(sharedStop != nullptr) {
    m_self.m_nType = nType;
    m_self.m_name = std::string(name ? name : "").substr(0, 59);
    m_self.m_stop = sharedStop ? std::move(sharedStop) : std::make_shared<Event>();
    m_self.m_exit = std::make_shared<Event>();
}

CLiteThread::~CLiteThread() {
    // Without a record there is nothing to join, and a shared stop event is left alone.
    if (!m_record) return;
    SignalStop();
    if (m_record->WaitEnded(0))
        clibJoinThread(m_record->hThread, nullptr);
    else
        clibDetachThread(m_record->hThread);
}

BOOL CLiteThread::Start(ISysRSManager* rsm, PFN_LITE_THREAD body, void* param) {
    if (m_record || !body) return FALSE;
    // A shared stop event is not reset, since that would cancel a stop meant for the other
    // threads.
    if (!m_bSharedStop) m_self.m_stop->Reset();
    m_self.m_exit->Reset();
    std::shared_ptr<TThreadRecord> record;
    if (rsm) {
        record = rsm->RegisterThread(m_self.m_nType, m_self.m_name.c_str(), this);
    } else {
        record = std::make_shared<TThreadRecord>();
        record->nKind = m_self.m_nType;
        record->strName = m_self.m_name;
    }
    auto* launch = new LiteLaunch{m_self, body, param, record};
    // From here a successful start leaves launch to runLite, which deletes it; only a failed one
    // is cleaned up here.
    record->hThread = clibCreateThread(runLite, launch, nullptr);
    if (!record->hThread) {
        delete launch;
        return FALSE;
    }
    m_record = std::move(record);
    return TRUE;
}

void CLiteThread::SignalStop() { m_self.m_stop->Raise(); }

BOOL CLiteThread::Stop(ISysRSManager*, int seconds) {
    SignalStop();
    if (!m_record) return TRUE;
    auto start = std::chrono::steady_clock::now();
    int limitMs = seconds < 0 ? -1 : seconds * 1000;
    BOOL exited = m_self.m_exit->Wait(limitMs);
    if (exited) {
        // The body may raise the exit event a moment before it returns.
        int spent = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                         std::chrono::steady_clock::now() - start).count());
        // The second wait gets what is left of the limit, but at least 100 ms: with 2 seconds
        // given and 1950 ms spent, 50 ms remain and 100 are used.
        exited = m_record->WaitEnded(limitMs < 0 ? -1 : std::max(limitMs - spent, 100));
    }
    if (exited)
        clibJoinThread(m_record->hThread, nullptr);
    else
        clibDetachThread(m_record->hThread);
    // An abandoned thread still holds the record through its launch.
    m_record.reset();
    return exited;
}
