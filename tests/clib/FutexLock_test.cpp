#include "clib/FutexLock.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

namespace {

// Holders yield inside the section, so waiters go to sleep on the word and every release has to
// wake one: a lost wake-up hangs the test, a broken exclusion loses increments.
TEST(FutexLock, ExcludesAndWakesSleepingWaiters) {
    FutexLock lock;
    long counter = 0;
    constexpr int kThreads = 6;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                std::lock_guard<FutexLock> guard(lock);
                const long seen = counter;
                if (i % 16 == 0) std::this_thread::yield();
                counter = seen + 1;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, long{kThreads} * kRounds);
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

TEST(FutexLock, TryLockFailsWhileHeldByAnotherThread) {
    FutexLock lock;
    lock.lock();
    bool taken = true;
    std::thread([&] { taken = lock.try_lock(); }).join();
    EXPECT_FALSE(taken);
    lock.unlock();
    std::thread([&] {
        taken = lock.try_lock();
        if (taken) lock.unlock();
    }).join();
    EXPECT_TRUE(taken);
}

}  // namespace
