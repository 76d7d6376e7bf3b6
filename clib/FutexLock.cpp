#include "clib/FutexLock.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

void FutexLock::lockContended(uint32_t seen) {
    // Marking the word "held with waiters" before sleeping makes the holder's release wake us; a
    // thread that takes the lock this way keeps the mark, since others may still be asleep.
    if (seen != kHeldWithWaiters) seen = m_word.exchange(kHeldWithWaiters, std::memory_order_acquire);
    while (seen != kFree) {
        syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_word), FUTEX_WAIT_PRIVATE, kHeldWithWaiters, nullptr,
                nullptr, 0);
        seen = m_word.exchange(kHeldWithWaiters, std::memory_order_acquire);
    }
}

void FutexLock::wakeOne() {
    syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
