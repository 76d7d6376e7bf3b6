/*
 * Tests a counting event: signals raised with nobody waiting are kept and used up by later waits,
 * one per successful wait. A helper starts several blocked waiters, fires one signal call and
 * counts how many got through, which separates a single wake from a broadcast. The last test
 * balances signals against waits under load.
 */
#include "clib/CSingleEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

// Starts n waiters that each wait up to waitMs; returns how many consumed a signal.
int releasedWaiters(CSingleEvent& ev, int n, int waitMs, void (*signal)(CSingleEvent&)) {
    std::atomic<int> started{0}, released{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&] {
            ++started;
            if (ev.WaitEvent(waitMs)) ++released;
        });
    while (started < n) std::this_thread::yield();
    // started goes up just before WaitEvent, so a thread counted there may not be blocked yet; a
    // broadcast sent too early could miss it.
    std::this_thread::sleep_for(30ms);  // let them block
    signal(ev);
    for (auto& t : threads) t.join();
    return released;
}

}  // namespace

TEST(CSingleEvent, CountsSignalsRaisedBeforeTheWait) {
    CSingleEvent ev;
    ev.SetEvent(FALSE, 2);
    ev.SetEvent(FALSE, 0);  // counts as 1
    EXPECT_EQ(ev.GetCount(), 3);
    EXPECT_TRUE(ev.WaitEvent(0));
    EXPECT_TRUE(ev.WaitEvent(0));
    EXPECT_TRUE(ev.WaitEvent(-1));
    EXPECT_FALSE(ev.WaitEvent(0));
    EXPECT_FALSE(ev.WaitEvent(20));
    ev.SetEvent();
    ev.ResetEvent();
    EXPECT_FALSE(ev.WaitEvent(0));
}

TEST(CSingleEvent, SingleWakeReleasesOneBroadcastReleasesAll) {
    CSingleEvent one;
    // Two of the three waiters are expected to time out, so the limit here is a short 300 ms.
    EXPECT_EQ(releasedWaiters(one, 3, 300, [](CSingleEvent& e) { e.SetEvent(FALSE, 1); }), 1);
    CSingleEvent all;
    EXPECT_EQ(releasedWaiters(all, 3, 2000, [](CSingleEvent& e) { e.SetEvent(TRUE, 1); }), 3);
    // A broadcast that found waiters leaves no signal behind, unlike one raised with nobody
    // waiting.
    EXPECT_EQ(all.GetCount(), 0);
    CSingleEvent counted;
    EXPECT_EQ(releasedWaiters(counted, 3, 2000, [](CSingleEvent& e) { e.SetEvent(FALSE, 3); }), 3);
}

TEST(CSingleEvent, BroadcastWithoutWaitersLeavesOneSignal) {
    CSingleEvent ev;
    ev.SetEvent(TRUE, 1);
    EXPECT_EQ(ev.GetCount(), 1);
}

TEST(CSingleEvent, WakesAWaiterBlockedWithoutLimit) {
    CSingleEvent ev;
    std::thread t([&] { ev.SetEvent(); });
    EXPECT_TRUE(ev.WaitEvent(-1));
    t.join();
}

// Signals raised from several threads while others come and go reach a waiter every time: a lost
// wake-up leaves a waiter blocked until its limit.
TEST(CSingleEvent, NoSignalIsLostBetweenManySettersAndWaiters) {
    CSingleEvent ev;
    // 4 waiters x 2000 waits use 8000 signals, and the 2 setters raise 4000 each. The totals must
    // stay equal: fewer signals would leave waits to time out, more would leave a count above 0 at
    // the end.
    constexpr int kWaiters = 4, kWaits = 2000, kSetters = 2;
    std::atomic<int> missed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kWaiters; ++i)
        threads.emplace_back([&] {
            for (int n = 0; n < kWaits; ++n)
                if (!ev.WaitEvent(5000)) ++missed;
        });
    for (int i = 0; i < kSetters; ++i)
        threads.emplace_back([&] {
            for (int n = 0; n < kWaiters * kWaits / kSetters; ++n) ev.SetEvent();
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(missed.load(), 0);
    EXPECT_EQ(ev.GetCount(), 0);
}
