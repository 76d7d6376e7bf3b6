#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/foundation/Condition.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Lock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OperationQueue.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/sys/ClockVirtual.h"
#include "platform/testkit/PlatformFixture.h"

namespace ns {
namespace {

class ConcurrencyTest : public test::PlatformFixture {};

TEST_F(ConcurrencyTest, QueueRunsAtMostNAtOnceInFifoOrder) {
  OperationQueue q(2);
  std::atomic<int> running{0}, peak{0};
  std::mutex m;
  std::vector<int> started;
  for (int i = 0; i < 8; ++i) {
    q.addOperation([&, i] {
      {
        std::lock_guard lock(m);
        started.push_back(i);
      }
      int now = ++running;
      int p = peak.load();
      while (now > p && !peak.compare_exchange_weak(p, now)) {
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      --running;
    });
  }
  q.waitUntilAllOperationsAreFinished();
  EXPECT_LE(peak.load(), 2);
  EXPECT_EQ(q.operationCount(), 0u);
  EXPECT_LE(q.threadCount(), 2);
  // With two workers an operation can start at most one place early.
  ASSERT_EQ(started.size(), 8u);
  for (int i = 0; i < 8; ++i) EXPECT_LE(std::abs(started[i] - i), 1);
}

TEST_F(ConcurrencyTest, CancelledOperationsDoNotStart) {
  OperationQueue q(1);
  std::atomic<bool> release{false}, started{false};
  std::atomic<int> ran{0};
  q.addOperation([&] {
    started = true;
    while (!release) std::this_thread::yield();
    ++ran;
  });
  for (int i = 0; i < 3; ++i) q.addOperation([&] { ++ran; });
  while (!started) std::this_thread::yield();
  q.cancelAllOperations();
  release = true;
  q.waitUntilAllOperationsAreFinished();
  EXPECT_EQ(ran.load(), 1);
}

TEST_F(ConcurrencyTest, ResultsPostedFromWorkersReachTheMainLoop) {
  std::vector<int> results;
  for (int i = 0; i < 5; ++i)
    globalQueue().addOperation([&results, i] { RunLoop::main().post([&results, i] { results.push_back(i); }); });
  loop.runUntilIdle();
  EXPECT_EQ(results.size(), 5u);
}

TEST_F(ConcurrencyTest, DetachedThreadSleepsOnVirtualTime) {
  std::atomic<int> step{0};
  Thread::detach("speed-test", [&] {
    step = 1;
    Thread::sleep(4);
    step = 2;
    RunLoop::main().post([&] { step = 3; });
  });
  loop.runUntilIdle();  // the thread is quiet once it sleeps on the clock
  EXPECT_EQ(step.load(), 1);
  loop.advance(4);
  EXPECT_TRUE(Thread::waitForDetachedThreads(5));
  loop.runUntilIdle();
  EXPECT_EQ(step.load(), 3);
}

TEST_F(ConcurrencyTest, ConditionWaitUntilFollowsTheClockAndSignals) {
  Condition c;
  std::atomic<int> outcome{-1};
  std::thread waiter([&] {
    c.lock();
    bool signalled = c.waitUntil(Date::now() + 25);
    c.unlock();
    outcome = signalled ? 1 : 0;
  });
  while (clock->waiterCount() == 0) std::this_thread::yield();
  clock->advance(24);
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(outcome.load(), -1);
  clock->advance(1);
  waiter.join();
  EXPECT_EQ(outcome.load(), 0);

  bool ready = false;
  std::thread signaller([&] {
    c.lock();
    ready = true;
    c.signal();
    c.unlock();
  });
  c.lock();
  while (!ready) c.wait();
  c.unlock();
  signaller.join();
}

TEST_F(ConcurrencyTest, LocksExclude) {
  Lock lock;
  RecursiveLock rlock;
  int counter = 0;
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t)
    ts.emplace_back([&] {
      for (int i = 0; i < 1000; ++i) {
        std::lock_guard g(lock);
        std::lock_guard r1(rlock);
        std::lock_guard r2(rlock);
        ++counter;
      }
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(counter, 4000);
  EXPECT_TRUE(lock.tryLock());
  lock.unlock();
}

struct Observer : Object {};

TEST_F(ConcurrencyTest, NotificationsGoToLiveObserversInOrder) {
  auto& center = NotificationCenter::defaultCenter();
  auto a = std::make_shared<Observer>(), b = std::make_shared<Observer>();
  auto sender = std::make_shared<Observer>(), other = std::make_shared<Observer>();
  std::vector<std::string> log;
  center.addObserver(a, "MSG_VAD_SYNC_RESULT", nullptr, [&](const Notification& n) {
    log.push_back("a:" + n.userInfo.dictionary()->objectForKey("K").stringValue());
  });
  center.addObserver(b, "MSG_VAD_SYNC_RESULT", nullptr, [&](const Notification&) { log.push_back("b"); });
  center.addObserver(a, "reachability", sender.get(), [&](const Notification&) { log.push_back("a:reach"); });
  center.post("MSG_VAD_SYNC_RESULT", Value(), Dictionary::make({{"K", "v"}}));
  center.post("reachability", Value(other));
  center.post("reachability", Value(sender));
  EXPECT_EQ(log, (std::vector<std::string>{"a:v", "b", "a:reach"}));

  log.clear();
  b.reset();
  center.removeObserver(a.get(), "reachability");
  center.post("MSG_VAD_SYNC_RESULT", Value(), Dictionary::make({{"K", "w"}}));
  center.post("reachability", Value(sender));
  EXPECT_EQ(log, std::vector<std::string>{"a:w"});
  center.removeObserver(a.get());
  center.post("MSG_VAD_SYNC_RESULT");
  EXPECT_EQ(log.size(), 1u);
}

}  // namespace
}  // namespace ns
