/*
 * Tests the lock primitives from the bottom up: the critical section, the scoped lock built on it,
 * and the interlocked counters. Whether a section is held is probed by a try-lock from a
 * short-lived second thread, and the counting tests compare a total from four threads with the
 * exact expected value.
 */
#include "clib/CRITICAL_SECTION.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "clib/CAutoLock.h"
#include "clib/Interlocked.h"

namespace {

// The probe needs its own thread because a recursive mutex would let its holder in again. It
// unlocks after a successful try, leaving the section as it was, and the join makes got readable
// without a lock.
bool tryFromOtherThread(CRITICAL_SECTION* cs) {
    bool got = false;
    std::thread([&] {
        if (pthread_mutex_trylock(&cs->mutex) == 0) {
            got = true;
            pthread_mutex_unlock(&cs->mutex);
        }
    }).join();
    return got;
}

}  // namespace

TEST(CRITICAL_SECTION, RecursiveSectionIsReenteredByItsHolder) {
    CRITICAL_SECTION cs;
    clibInitializeCriticalSection(TRUE, &cs);
    EnterCriticalSection(&cs);
    EnterCriticalSection(&cs);
    LeaveCriticalSection(&cs);
    EXPECT_FALSE(tryFromOtherThread(&cs));  // still held once
    LeaveCriticalSection(&cs);
    EXPECT_TRUE(tryFromOtherThread(&cs));
    DeleteCriticalSection(&cs);
    DeleteCriticalSection(&cs);  // twice is harmless
}

TEST(CRITICAL_SECTION, SerialisesWriters) {
    CRITICAL_SECTION cs;
    clibInitializeCriticalSection(FALSE, &cs);
    long total = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5000; ++i) {
                CAutoLock lock(&cs);
                // total is a plain long, so 4 x 5000 increments add up to 20000 only if the
                // section excludes the other writers.
                ++total;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(total, 20000);
    DeleteCriticalSection(&cs);
}

TEST(CAutoLock, UnlockLockAndNull) {
    CRITICAL_SECTION a, b;
    clibInitializeCriticalSection(TRUE, &a);
    clibInitializeCriticalSection(TRUE, &b);
    {
        CAutoLock lock(&a);
        EXPECT_FALSE(tryFromOtherThread(&a));
        lock.Unlock();
        EXPECT_TRUE(tryFromOtherThread(&a));
        lock.Unlock();  // a second time does nothing
        lock.Lock();
        EXPECT_FALSE(tryFromOtherThread(&a));
        // Locking b gives up a first; the end of the scope then releases b.
        lock.Lock(&b);  // moves to another section
        EXPECT_TRUE(tryFromOtherThread(&a));
        EXPECT_FALSE(tryFromOtherThread(&b));
    }
    EXPECT_TRUE(tryFromOtherThread(&b));
    {
        CAutoLock none(nullptr);
        none.Unlock();
        none.Lock();
        EXPECT_FALSE(none.IsLocked());
    }
    DeleteCriticalSection(&a);
    DeleteCriticalSection(&b);
}

// Ruling B10: atomics give what one process-wide counter mutex would.
TEST(Interlocked, ReturnsNewOrOldValues) {
    // Increment and decrement return the new value, while the exchange calls return the old one: 5
    // goes to 6, back to 5, is swapped for 9, then 3 is added to give 12. Adding 0 just reads that
    // 12.
    LONG v = 5;
    EXPECT_EQ(InterlockedIncrement(&v), 6);
    EXPECT_EQ(InterlockedDecrement(&v), 5);
    EXPECT_EQ(InterlockedExchange(&v, 9), 5);
    EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 9);
    EXPECT_EQ(InterlockedExchangeAdd(&v, 0), 12);
    EXPECT_EQ(CoInitializeEx(nullptr, 0), 0);

    volatile LONG counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) InterlockedIncrement(&counter);
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 40000);
}
