/*
 * Packs the pending signals (upper 20 bits) and the waiting threads (lower 12) into one atomic
 * word, changed by compare-and-swap loops and slept on with futex calls. A waiter first tries to
 * take a signal without registering, then counts itself in and sleeps until the word changes or
 * the deadline passes.
 */
#include "clib/CSingleEvent.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

namespace {

void FutexWake(std::atomic<uint32_t>* word, int count) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

// Sleeps while the word still holds expected, until the absolute monotonic deadline (NULL: none).
void FutexWait(std::atomic<uint32_t>* word, uint32_t expected, const timespec* deadline) {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_BITSET_PRIVATE, expected, deadline, nullptr,
            FUTEX_BITSET_MATCH_ANY);
}

timespec Now() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts;
}

bool Reached(const timespec& now, const timespec& deadline) {
    return now.tv_sec > deadline.tv_sec || (now.tv_sec == deadline.tv_sec && now.tv_nsec >= deadline.tv_nsec);
}

}  // namespace

void CSingleEvent::SetEvent(BOOL bBroadcast, int count) {
    if (count < 1) count = 1;
    uint32_t word = m_word.load();
    uint32_t added;
    for (;;) {
        const uint32_t waiters = word & kWaiterMask;
        const uint32_t signals = word >> kWaiterBits;
        uint32_t want = static_cast<uint32_t>(count);
        if (bBroadcast) want = std::max(want, waiters);
        // Capping at the room left keeps the signal count from overflowing the word.
        added = std::min(want, kMaxCount - signals);
        // A failed exchange reloads word, so the amounts are worked out again from the current
        // waiters and signals.
        if (m_word.compare_exchange_weak(word, word + (added << kWaiterBits))) break;
    }
    if ((word & kWaiterMask) && added > 0) FutexWake(&m_word, added > INT_MAX ? INT_MAX : static_cast<int>(added));
}

BOOL CSingleEvent::WaitEvent(int milliseconds) {
    constexpr uint32_t kSignal = 1u << kWaiterBits;
    uint32_t word = m_word.load();
    while (word >= kSignal) {
        if (m_word.compare_exchange_weak(word, word - kSignal)) return TRUE;
    }
    if (milliseconds == 0) return FALSE;
    timespec deadline{};
    if (milliseconds > 0) {
        deadline = Now();
        deadline.tv_sec += milliseconds / 1000;
        deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
        // Carry into the seconds: 1500 ms added to 10 s and 700000000 ns gives 11 s and 1200000000
        // ns, which becomes 12 s and 200000000 ns.
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec++;
            deadline.tv_nsec -= 1000000000L;
        }
    }
    word = m_word.fetch_add(1) + 1;  // counted as waiting: a signal from now on wakes this thread
    for (;;) {
        // Take a signal and leave the waiters in one step.
        while (word >= kSignal) {
            // One signal and one waiter go together: 2 signals and 1 waiter are 8193, and 8193 -
            // 4096 - 1 leaves 4096, one signal and no waiter.
            if (m_word.compare_exchange_weak(word, word - kSignal - 1)) return TRUE;
        }
        if (milliseconds > 0 && Reached(Now(), deadline)) break;
        // The kernel sleeps only if the word still equals the value just examined, so a signal
        // added in between is not missed. Any return leads to a fresh look at the word.
        FutexWait(&m_word, word, milliseconds > 0 ? &deadline : nullptr);
        word = m_word.load();
    }
    m_word.fetch_sub(1);
    return FALSE;
}

void CSingleEvent::ResetEvent() {
    uint32_t word = m_word.load();
    // Only the signals are cleared; the waiter bits must survive, because each waiter subtracts
    // itself later.
    while (!m_word.compare_exchange_weak(word, word & kWaiterMask)) {
    }
}

int CSingleEvent::GetCount() const { return static_cast<int>(m_word.load() >> kWaiterBits); }
