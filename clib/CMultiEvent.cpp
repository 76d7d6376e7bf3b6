/*
 * Each counter holds pending signals, all guarded by m_mutex. SetEvent adds to a counter and wakes
 * waiters, and a wait takes one signal through takeFirst, which serves as the condition's
 * predicate.
 */
#include "clib/CMultiEvent.h"

#include <algorithm>
#include <chrono>

CMultiEvent::CMultiEvent(int nCounters) : m_nCounters(std::clamp(nCounters, 0, kMaxCounters)) {}

BOOL CMultiEvent::SetEvent(int index, BOOL bBroadcast, int count) {
    if (index < 0 || index >= m_nCounters) return FALSE;
    if (count < 1) count = 1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // With 3 threads waiting, a broadcast of 1 adds 3 signals, because each waiter consumes
        // one.
        if (bBroadcast && count < m_nWaiters) count = m_nWaiters;
        m_counts[index] += count;
    }
    // Waiters may watch different subsets, so a single wake could reach one that ignores this
    // counter; wake everyone unless exactly one signal can be consumed by anyone at all.
    if (count > 1 || m_nCounters > 1)
        m_cond.notify_all();
    else
        m_cond.notify_one();
    return TRUE;
}

// The caller must hold m_mutex, as finding a signal and consuming it have to be one step.
int CMultiEvent::takeFirst(const int* indexes, int count) {
    if (!indexes) {
        for (int i = 0; i < m_nCounters; ++i)
            if (m_counts[i] > 0) {
                --m_counts[i];
                return i;
            }
        return -1;
    }
    for (int k = 0; k < count; ++k) {
        int i = indexes[k];
        if (i >= 0 && i < m_nCounters && m_counts[i] > 0) {
            --m_counts[i];
            return i;
        }
    }
    return -1;
}

int CMultiEvent::WaitAnyOf(const int* indexes, int count, int milliseconds) {
    if (indexes) {
        bool anyValid = false;
        for (int k = 0; k < count; ++k) anyValid |= indexes[k] >= 0 && indexes[k] < m_nCounters;
        // Without this check a wait with no limit on invalid indexes would never end.
        if (!anyValid) return -1;
    } else if (m_nCounters == 0) {
        return -1;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    int got = -1;
    // The predicate has a side effect: when it succeeds the signal is already consumed, so got
    // must be kept. After a time-out it runs once more and may still succeed.
    auto ready = [&] { return (got = takeFirst(indexes, count)) >= 0; };
    ++m_nWaiters;
    if (milliseconds < 0)
        m_cond.wait(lock, ready);
    else
        m_cond.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
    --m_nWaiters;
    return got;
}

int CMultiEvent::WaitAny(int milliseconds) { return WaitAnyOf(nullptr, 0, milliseconds); }

int CMultiEvent::GetCount(int index) const {
    if (index < 0 || index >= m_nCounters) return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_counts[index];
}
