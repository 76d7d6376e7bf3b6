// The receiver registry: indexes, delivery on the main thread, re-entrancy, receivers that went.
#include "Classes/Net/TradeLink/AsyncRecver.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>

#include "Classes/Net/TradeLink/ParseRecv.h"
#include "platform/testkit/PlatformFixture.h"

namespace {

// Stores the kind and error number of each delivery and notes whether the latest one ran on the
// main thread. The hook runs after the record is made, so a nested delivery finds the outer one
// already noted.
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
    // These calls come from the main thread and deliver at once, with no turn of the run loop.
    // Indexes 0 and 99 belong to nobody, yet the call still returns true.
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
        // Lets the hook do its work once, however often this receiver is called.
        if (!std::exchange(once, false)) return;
        ilate = registry.SetWinobjs(late);
        // Delivers while the outer delivery is still on the stack. If the registry held a
        // non-recursive lock during the callback, this would never return.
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
    // Destroys the receiver, which works only because the registry does not own what is
    // registered.
    gone.reset();
    registry.OnReceive(ig, 1, ParseRecv::localError("T", "-100", "x"));  // nothing to call

    auto a = std::make_shared<Recorder>();
    const int32_t ia = registry.SetWinobjs(a);
    EXPECT_EQ(ia, ig + 1) << "the gone one's index is not reused";
    EXPECT_EQ(registry.entries(), 1u) << "the gone one's entry went with the next registration";
    // Joining first means the delivery has been handed over before the check, so an empty list
    // proves that it waits for the run loop.
    std::thread([&] { registry.OnReceive(ia, 4, ParseRecv::localError("T", "-100", "x")); }).join();
    EXPECT_TRUE(a->got.empty());  // posted, not called on the other thread
    loop.runUntilIdle();
    ASSERT_EQ(a->got.size(), 1u);
    EXPECT_TRUE(a->mainThread);
}

}  // namespace
