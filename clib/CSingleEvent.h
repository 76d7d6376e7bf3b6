// Counting event. Each SetEvent adds signals; each successful wait consumes exactly one, so no
// signal is lost when it is raised before anyone waits.
#pragma once

#include <atomic>
#include <cstdint>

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
    // One futex word holds the signals and the threads waiting: a wait and a signal meet on it
    // without a lock (a mutex beside a condition variable costs the woken waiter one more system
    // call to let go of the mutex), and SetEvent touches nothing of the event after the word, so
    // a waiter may free the event as soon as it has its signal. At most 4095 threads wait at once;
    // the signals saturate at about a million.
    static constexpr int kWaiterBits = 12;
    static constexpr uint32_t kWaiterMask = (1u << kWaiterBits) - 1;
    static constexpr uint32_t kMaxCount = UINT32_MAX >> kWaiterBits;
    std::atomic<uint32_t> m_word{0};
};
