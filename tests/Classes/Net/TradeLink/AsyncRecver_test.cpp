// The receiver registry: indexes, delivery on the main thread, re-entrancy, receivers that went.
#include "Classes/Net/TradeLink/AsyncRecver.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <utility>

#include "Classes/Net/TradeLink/ParseRecv.h"
#include "platform/testkit/PlatformFixture.h"

namespace {

struct Recorder : TradeReceiver {
    std::vector<std::pair<int32_t, std::string>> got;
    std::function<void()> inside;
    bool mainThread = false;
    bool OnReceiveData(int32_t kind, const std::shared_ptr<ParseRecv>& p) override {
        mainThread = ns::RunLoop::isMainThread();
        got.emplace_back(kind, p->psErrorNum);
        if (inside) inside();
        return true;
    }
};

class AsyncRecverTest : public ns::test::PlatformFixture {};

TEST_F(AsyncRecverTest, IndexesStartAtOneAndDeliveryFindsTheWindow) {
    AsyncRecver registry;
    auto a = std::make_shared<Recorder>(), b = std::make_shared<Recorder>();
    EXPECT_EQ(registry.SetWinobjs(a), 1);
    EXPECT_EQ(registry.SetWinobjs(b), 2);
    EXPECT_EQ(registry.SetWinobjs(a), 3);  // twice registered, two indexes
    EXPECT_TRUE(registry.OnReceive(2, 17, ParseRecv::localError("T", "-100", "x")));
    EXPECT_TRUE(registry.OnReceive(0, 0, ParseRecv::localError("T", "-100", "x")));
    EXPECT_TRUE(registry.OnReceive(99, 5, ParseRecv::localError("T", "-100", "x")));
    EXPECT_TRUE(a->got.empty());
    ASSERT_EQ(b->got.size(), 1u);
    EXPECT_EQ(b->got[0].first, 17);
}

TEST_F(AsyncRecverTest, ReceiversMayRegisterAndDeliverFromInsideWithoutDeadlock) {
    AsyncRecver registry;
    auto a = std::make_shared<Recorder>(), late = std::make_shared<Recorder>();
    const int32_t ia = registry.SetWinobjs(a);
    int32_t ilate = 0;
    bool once = true;
    a->inside = [&] {
        if (!std::exchange(once, false)) return;
        ilate = registry.SetWinobjs(late);
        registry.OnReceive(ilate, 2, ParseRecv::localError("R", "-103", "x"));
    };
    registry.OnReceive(ia, 1, ParseRecv::localError("R", "-101", "x"));
    EXPECT_EQ(ilate, 2);
    ASSERT_EQ(late->got.size(), 1u);
    EXPECT_EQ(late->got[0].second, "-103");
}

TEST_F(AsyncRecverTest, ReceiversThatWentAreSkippedAndOtherThreadsDeliverOnTheMainThread) {
    AsyncRecver registry;
    auto gone = std::make_shared<Recorder>();
    const int32_t ig = registry.SetWinobjs(gone);
    gone.reset();
    registry.OnReceive(ig, 1, ParseRecv::localError("T", "-100", "x"));  // nothing to call

    auto a = std::make_shared<Recorder>();
    const int32_t ia = registry.SetWinobjs(a);
    std::thread([&] { registry.OnReceive(ia, 4, ParseRecv::localError("T", "-100", "x")); }).join();
    EXPECT_TRUE(a->got.empty());  // posted, not called on the other thread
    loop.runUntilIdle();
    ASSERT_EQ(a->got.size(), 1u);
    EXPECT_TRUE(a->mainThread);
}

// Counts the blocks it hands out that are still held: a receiver made with it keeps its block
// while any weak reference to it remains.
template <class T>
struct CountingAllocator {
    using value_type = T;
    int* live;
    explicit CountingAllocator(int* count) : live(count) {}
    template <class U>
    CountingAllocator(const CountingAllocator<U>& other) : live(other.live) {}
    T* allocate(size_t n) {
        ++*live;
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, size_t n) {
        --*live;
        std::allocator<T>().deallocate(p, n);
    }
    bool operator==(const CountingAllocator& other) const { return live == other.live; }
};

// A long session opens screen after screen; the registry must not hold on to every one that went.
TEST_F(AsyncRecverTest, AReceiverThatWentIsLetGoWhenTheNextRegisters) {
    AsyncRecver registry;
    int live = 0;
    auto gone = std::allocate_shared<Recorder>(CountingAllocator<Recorder>(&live));
    const int32_t first = registry.SetWinobjs(gone);
    gone.reset();
    EXPECT_EQ(live, 1) << "the registry's weak reference keeps the block until it is let go";
    auto next = std::make_shared<Recorder>();
    EXPECT_EQ(registry.SetWinobjs(next), first + 1) << "an index is never reused";
    EXPECT_EQ(live, 0);
    registry.OnReceive(first, 1, ParseRecv::localError("T", "-100", "x"));
    EXPECT_TRUE(registry.OnReceive(first + 1, 2, ParseRecv::localError("T", "-100", "x")));
    ASSERT_EQ(next->got.size(), 1u);
}

}  // namespace
