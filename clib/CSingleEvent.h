// Counting event. Each SetEvent adds signals; each successful wait consumes exactly one, so no
// signal is lost when it is raised before anyone waits.
#pragma once

#include <condition_variable>
#include <mutex>

#include "clib/clibTypes.h"

class CSingleEvent {
public:
    CSingleEvent() = default;
    CSingleEvent(const CSingleEvent&) = delete;
    CSingleEvent& operator=(const CSingleEvent&) = delete;

    // Adds count signals (at least 1) and wakes as many waiters. Broadcast releases every thread
    // waiting at that moment: it adds at least one signal per waiter, so a "closing" signal
    // reaches all of them.
    void SetEvent(BOOL bBroadcast = FALSE, int count = 1);
    // TRUE when a signal was consumed, FALSE when the milliseconds passed first (-1: no limit).
    BOOL WaitEvent(int milliseconds = -1);
    // Drops every pending signal.
    void ResetEvent();
    int GetCount() const;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    int m_nCount = 0;
    int m_nWaiters = 0;
};
