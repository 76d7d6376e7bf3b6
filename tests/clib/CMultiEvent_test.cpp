/*
 * Checks an event object that holds a signal count per index and lets one wait cover several
 * indexes. Signals are raised first and then taken with zero-timeout waits, which makes the order
 * of consumption visible; the last test raises them from a second thread.
 */
#include "clib/CMultiEvent.h"

#include <gtest/gtest.h>

#include <thread>

// Ruling B10: the 63-counter clamp stays.
TEST(CMultiEvent, CounterCountIsClampedTo63) {
    struct Case { int asked, got; };
    const Case cases[] = {{-4, 0}, {0, 0}, {2, 2}, {63, 63}, {64, 63}, {1000, 63}};
    for (const auto& c : cases) EXPECT_EQ(CMultiEvent(c.asked).GetCounterCount(), c.got) << c.asked;

    // 100 is clamped to 63, so the valid indexes run from 0 to 62.
    CMultiEvent big(100);
    EXPECT_TRUE(big.SetEvent(62));
    EXPECT_FALSE(big.SetEvent(63));
    EXPECT_FALSE(big.SetEvent(-1));
    EXPECT_EQ(big.WaitAny(0), 62);
}

TEST(CMultiEvent, LowestSignalledIndexWinsAndSignalsCount) {
    CMultiEvent ev(4);
    ev.SetEvent(3);
    // Two signals on index 1 satisfy two waits before index 2 gets its turn.
    ev.SetEvent(1, FALSE, 2);
    ev.SetEvent(2);
    EXPECT_EQ(ev.WaitAny(0), 1);
    EXPECT_EQ(ev.WaitAny(0), 1);
    EXPECT_EQ(ev.WaitAny(0), 2);
    EXPECT_EQ(ev.WaitAny(0), 3);
    EXPECT_EQ(ev.WaitAny(0), -1);
    EXPECT_EQ(ev.WaitAny(20), -1);
}

TEST(CMultiEvent, WaitAnyOfTakesTheFirstListedSignalledIndex) {
    CMultiEvent ev(5);
    ev.SetEvent(0);
    ev.SetEvent(2);
    ev.SetEvent(4);
    // Index 9 lies outside the five counters and is passed over without failing the call.
    const int order[] = {4, 2, 9};
    EXPECT_EQ(ev.WaitAnyOf(order, 3, 0), 4);
    EXPECT_EQ(ev.WaitAnyOf(order, 3, 0), 2);
    EXPECT_EQ(ev.WaitAnyOf(order, 3, 0), -1);  // 0 is signalled but not listed
    EXPECT_EQ(ev.GetCount(0), 1);
    // With no usable index, even an unlimited wait returns -1 at once instead of blocking.
    const int invalid[] = {7, -1};
    EXPECT_EQ(ev.WaitAnyOf(invalid, 2, -1), -1);
}

TEST(CMultiEvent, NoCountersNeverWaits) {
    CMultiEvent ev(0);
    EXPECT_EQ(ev.WaitAny(-1), -1);
    EXPECT_FALSE(ev.SetEvent(0));
}

TEST(CMultiEvent, WakesAWaiterFromAnotherThread) {
    CMultiEvent ev(2);
    std::thread t([&] { ev.SetEvent(1); });
    EXPECT_EQ(ev.WaitAny(-1), 1);
    t.join();
    std::thread u([&] { ev.SetEvent(0, TRUE); });
    const int both[] = {1, 0};
    EXPECT_EQ(ev.WaitAnyOf(both, 2, 5000), 0);
    u.join();
}
