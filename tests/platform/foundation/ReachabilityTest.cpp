/*
 * Checks how network status is reported and how changes reach observers. The first test compares
 * the answers with the machine's own interfaces, and the others install a fake source whose status
 * they set. A started monitor posts through the notification center, but delivery waits for the
 * loop, so the tests change something, run the loop until idle and then look at what the listener
 * recorded.
 */
#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/sys/Interfaces.h"
#include "platform/testkit/FakeReachability.h"
#include "platform/testkit/PlatformFixture.h"

namespace {

using ns::NetworkStatus;

struct Listener : ns::Object {
  std::vector<std::string> seen;  // host and status of each notification's monitor
};

class ReachabilityTest : public ns::test::PlatformFixture {
 protected:
  // The callback holds a raw pointer, so it does not keep the listener alive. The caller must hold
  // the returned pointer and remove the observer before letting go of it.
  std::shared_ptr<Listener> listen() {
    auto l = std::make_shared<Listener>();
    ns::NotificationCenter::defaultCenter().addObserver(
        l, ns::kReachabilityChangedNotification, nullptr, [raw = l.get()](const ns::Notification& n) {
          auto r = n.object.objectAs<ns::Reachability>();
          raw->seen.push_back(r ? r->host() + "=" + std::to_string(static_cast<int>(r->currentStatus())) : "?");
        });
    return l;
  }
};

TEST_F(ReachabilityTest, MachineAnswerIgnoresTheHost) {
  // Taken from the machine at run time, so the test passes with or without a network.
  const auto expected = sys::hasRoutableInterface(sys::interfaces()) ? NetworkStatus::ReachableViaWiFi
                                                                      : NetworkStatus::NotReachable;
  auto a = ns::Reachability::withHostName("hq.example.test");
  auto b = ns::Reachability::withHostName("192.0.2.1");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->currentStatus(), expected);
  EXPECT_EQ(b->currentStatus(), expected);
  EXPECT_EQ(ns::Reachability::internetStatus(), expected);
  EXPECT_TRUE(a->startNotifier());
  a->stopNotifier();
  // Text that cannot be a host name gives a null pointer, so callers have to check before using
  // the result.
  for (const char* bad : {"", "bad host", "a/b", "中文"}) EXPECT_EQ(ns::Reachability::withHostName(bad), nullptr) << bad;
}

TEST_F(ReachabilityTest, StartedMonitorsNotifyOnTheLoopWithThemselvesAsObject) {
  ns::test::FakeReachability::Scope net;
  auto listener = listen();
  auto hq = ns::Reachability::withHostName("hq.test");
  auto trade = ns::Reachability::withHostName("trade.test");
  auto idle = ns::Reachability::withHostName("idle.test");  // never started: never notifies
  ASSERT_TRUE(hq->startNotifier());
  ASSERT_TRUE(trade->startNotifier());
  EXPECT_EQ(hq->currentStatus(), NetworkStatus::ReachableViaWiFi);

  // An empty host name changes the status for every host. Both started monitors report it, in the
  // order they were started, and the idle one does not.
  net->setStatus("", 0);
  EXPECT_TRUE(listener->seen.empty());  // delivered on the loop, not inside the change
  loop.runUntilIdle();
  EXPECT_EQ(listener->seen, (std::vector<std::string>{"hq.test=0", "trade.test=0"}));
  EXPECT_EQ(ns::Reachability::internetStatus(), NetworkStatus::NotReachable);

  listener->seen.clear();
  net->setStatus("trade.test", 2);
  net->setStatus("trade.test", 2);  // no change, no second notification
  loop.runUntilIdle();
  EXPECT_EQ(listener->seen, std::vector<std::string>{"trade.test=2"});

  listener->seen.clear();
  net->post("hq.test");  // an explicit post notifies although nothing changed
  trade->stopNotifier();
  // The status moves from 2 to 1, but the monitor was stopped just before, so the change goes
  // unreported.
  net->setStatus("trade.test", 1);
  loop.runUntilIdle();
  EXPECT_EQ(listener->seen, std::vector<std::string>{"hq.test=0"});

  listener->seen.clear();
  hq.reset();  // a monitor that has gone is simply forgotten
  net->setStatus("", 1);
  loop.runUntilIdle();
  // Nobody is left to report: hq is gone, trade is stopped and idle was not started. Idle still
  // answers with the new status when asked.
  EXPECT_TRUE(listener->seen.empty());
  EXPECT_EQ(idle->currentStatus(), NetworkStatus::ReachableViaWiFi);
  ns::NotificationCenter::defaultCenter().removeObserver(listener.get());
}

TEST_F(ReachabilityTest, CreationCanBeMadeToFail) {
  ns::test::FakeReachability::Scope net;
  net->failCreation("first.test");
  // The failure is tied to the named host; the next one is created normally.
  EXPECT_EQ(ns::Reachability::withHostName("first.test"), nullptr);
  EXPECT_NE(ns::Reachability::withHostName("second.test"), nullptr);
}

}  // namespace
