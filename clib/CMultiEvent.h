// A set of counting events behind one mutex and condition variable, so one thread can wait for
// whichever comes first. When several are signalled, the lowest index wins, which lets callers
// give priority by index (e.g. "closed" at 0 before "job queued" at 1).
#pragma once

#include <condition_variable>
#include <mutex>

#include "clib/clibTypes.h"

class CMultiEvent {
public:
    static constexpr int kMaxCounters = 63;

    // The number of counters is clamped to 0..63.
    explicit CMultiEvent(int nCounters);
    CMultiEvent(const CMultiEvent&) = delete;
    CMultiEvent& operator=(const CMultiEvent&) = delete;

    int GetCounterCount() const { return m_nCounters; }

    // Adds count signals (at least 1) to one counter; FALSE for an index outside the counters.
    // Broadcast adds at least one signal per thread waiting at that moment, so all are released.
    BOOL SetEvent(int index, BOOL bBroadcast = FALSE, int count = 1);
    // Consumes one signal of the lowest signalled counter and returns its index; -1 on time-out
    // (milliseconds, -1 without limit) or when there are no counters.
    int WaitAny(int milliseconds = -1);
    // The same over the listed counters only; returns the first listed index that is signalled.
    // Indexes outside the counters are ignored; -1 when none is valid.
    int WaitAnyOf(const int* indexes, int count, int milliseconds = -1);
    // Pending signals of a counter (0 outside).
    int GetCount(int index) const;

private:
    int takeFirst(const int* indexes, int count);

    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
    int m_nCounters;
    int m_nWaiters = 0;
    int m_counts[kMaxCounters] = {};
};
