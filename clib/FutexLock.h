// FutexLock: a mutex in one futex word for short critical sections taken on every call of a hot
// path (the record heaps). Taking and letting go of a free lock is one atomic instruction each,
// inline; only a lock that is held goes to the kernel, and only a release that finds a waiter wakes
// one. Not recursive. Meets the standard Lockable requirements, so std::lock_guard takes it.
#pragma once

#include <atomic>
#include <cstdint>

class FutexLock {
public:
    FutexLock() = default;
    FutexLock(const FutexLock&) = delete;
    FutexLock& operator=(const FutexLock&) = delete;

    void lock() {
        uint32_t expected = kFree;
        if (!m_word.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
            lockContended(expected);
    }
    bool try_lock() {
        uint32_t expected = kFree;
        return m_word.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed);
    }
    void unlock() {
        if (m_word.exchange(kFree, std::memory_order_release) == kHeldWithWaiters) wakeOne();
    }

private:
    static constexpr uint32_t kFree = 0;
    static constexpr uint32_t kHeld = 1;
    static constexpr uint32_t kHeldWithWaiters = 2;

    void lockContended(uint32_t seen);
    void wakeOne();

    std::atomic<uint32_t> m_word{kFree};
};
