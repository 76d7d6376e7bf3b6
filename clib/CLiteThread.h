// CLiteThread: a named core thread with a stop event and an exit event.
//
// The body polls or waits on the stop event and returns (or raises the exit event) when it is
// raised. Stop waits for the exit event and, when it does not come in time, abandons the thread:
// the events live in state shared with the running body, so an abandoned thread may finish later
// without touching a destroyed CLiteThread. Several threads may share one stop event, so one call
// stops them all.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "clib/ISysRSManager.h"
#include "clib/clibTypes.h"

class CLiteThread {
public:
    // A manual-reset event: once raised it stays raised for every waiter until reset.
    class Event {
    public:
        void Raise();
        void Reset();
        BOOL IsRaised() const;
        // TRUE when raised within the milliseconds (-1: no limit).
        BOOL Wait(int milliseconds) const;

    private:
        mutable std::mutex m_mutex;
        mutable std::condition_variable m_cond;
        bool m_bRaised = false;
    };

    // What the body gets to talk to its thread; it stays valid as long as the body runs.
    class Self {
    public:
        BOOL IsStopping() const { return m_stop->IsRaised(); }
        // TRUE when the stop event was raised within the milliseconds (-1: no limit).
        BOOL WaitStop(int milliseconds) const { return m_stop->Wait(milliseconds); }
        void SignalExit() const { m_exit->Raise(); }
        const std::string& GetName() const { return m_name; }
        int GetType() const { return m_nType; }

    private:
        friend class CLiteThread;
        std::shared_ptr<Event> m_stop, m_exit;
        std::string m_name;
        int m_nType = 0;
    };

    typedef DWORD (*PFN_LITE_THREAD)(const Self& self, void* param);

    // name is cut to 59 characters; sharedStop (optional) is a stop event shared with other threads.
    CLiteThread(int nType, const char* name, std::shared_ptr<Event> sharedStop = nullptr);
    // Raises the stop event; a thread that has not ended is abandoned.
    ~CLiteThread();
    CLiteThread(const CLiteThread&) = delete;
    CLiteThread& operator=(const CLiteThread&) = delete;

    // Starts body(self, param), registered with the resource manager when one is given. FALSE when
    // it is already running or no thread could be made. An own stop event is reset first.
    BOOL Start(ISysRSManager* rsm, PFN_LITE_THREAD body, void* param);
    // Raises the stop event without waiting.
    void SignalStop();
    // Raises the stop event and waits up to the seconds for the exit event. TRUE when it came (the
    // thread is joined); FALSE when it did not and the thread is abandoned.
    BOOL Stop(ISysRSManager* rsm, int seconds);

    BOOL IsRunning() const { return m_record != nullptr; }
    const std::string& GetName() const { return m_self.m_name; }
    int GetType() const { return m_self.m_nType; }
    std::shared_ptr<Event> GetStopEvent() const { return m_self.m_stop; }
    std::shared_ptr<Event> GetExitEvent() const { return m_self.m_exit; }

private:
    Self m_self;
    bool m_bSharedStop;
    std::shared_ptr<TThreadRecord> m_record;
};
