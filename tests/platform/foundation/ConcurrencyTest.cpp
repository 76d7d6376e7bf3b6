/*
 * Tests the threading classes: operation queue, run loop posts, detached threads, conditions,
 * locks and notifications. Real threads do the work, while waits for time follow the fixture's
 * virtual clock, which a test advances itself. Where the order of threads matters, a test first
 * waits for a flag, a count or a registered waiter before it takes the next step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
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
  // Each operation holds its worker until the test lets it go, so a worker comes free only when
  // the test says and must take the oldest waiting operation, however the threads are scheduled.
  OperationQueue q(2);
  std::mutex m;
  std::condition_variable changed;
  std::vector<int> started;
  int released = 0, running = 0, peak = 0;  // operations below `released` may end
  for (int i = 0; i < 8; ++i) {
    // Records its start under m, then waits on changed, which gives up m so that other operations
    // and the test can go on.
    q.addOperation([&, i] {
      std::unique_lock lock(m);
      started.push_back(i);
      peak = std::max(peak, ++running);
      changed.notify_all();
      changed.wait(lock, [&] { return i < released; });
      --running;
    });
  }
  auto release = [&](int upTo) {
    std::lock_guard lock(m);
    released = upTo;
    changed.notify_all();
  };
  // The 30 seconds are a bound in real time, so a queue that starts nothing makes the test fail
  // instead of hang.
  auto waitForStarts = [&](size_t n) {
    std::unique_lock lock(m);
    return changed.wait_for(lock, std::chrono::seconds(30), [&] { return started.size() >= n; });
  };
  bool inOrder = waitForStarts(2);
  // Frees one worker per step. At i = 0, release(1) lets operation 0 end and the third start must
  // follow; at i = 5, release(6) must bring the eighth. Waiting for each start before the next
  // release means two workers never compete for the queue, which makes the order checkable.
  for (int i = 0; inOrder && i < 6; ++i) {
    release(i + 1);
    inOrder = waitForStarts(size_t(i) + 3);
  }
  // Runs even when a wait failed, since operations still blocked would keep the next line from
  // returning.
  release(8);
  q.waitUntilAllOperationsAreFinished();
  EXPECT_TRUE(inOrder) << "an operation did not start when a worker came free";
  EXPECT_LE(peak, 2);
  EXPECT_EQ(q.operationCount(), 0u);
  EXPECT_LE(q.threadCount(), 2);
  // The first two start together in either order; each later one takes the worker freed for it.
  ASSERT_EQ(started.size(), 8u);
  EXPECT_EQ(std::min(started[0], started[1]), 0);
  EXPECT_EQ(std::max(started[0], started[1]), 1);
  for (int i = 2; i < 8; ++i) EXPECT_EQ(started[size_t(i)], i);
}

// With a single worker, the first operation holds it while three more queue up behind. Cancelling
// must drop those three and leave the running one to finish, hence a count of 1.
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
  // Comes after the wait for started. Cancelled earlier, the first operation might itself be
  // dropped and the count would be 0.
  q.cancelAllOperations();
  release = true;
  q.waitUntilAllOperationsAreFinished();
  EXPECT_EQ(ran.load(), 1);
}

TEST_F(ConcurrencyTest, ResultsPostedFromWorkersReachTheMainLoop) {
  // Needs no lock, as the workers merely post and the appending happens on the main loop.
  std::vector<int> results;
  for (int i = 0; i < 5; ++i)
    globalQueue().addOperation([&results, i] { RunLoop::main().post([&results, i] { results.push_back(i); }); });
  loop.runUntilIdle();
  // Checks the number and not the order, because workers may post in any order.
  EXPECT_EQ(results.size(), 5u);
}

// Steps the thread through three stages: 1 before its sleep, 2 after it, and 3 from a block it
// posts to the main loop.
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
  // Waits for the thread to end before the loop runs again, so its post is already queued and the
  // last stage is certain to be reached.
  EXPECT_TRUE(Thread::waitForDetachedThreads(5));
  loop.runUntilIdle();
  EXPECT_EQ(step.load(), 3);
}

// The first half lets a timed wait run out on the virtual clock, and the second wakes a plain wait
// by a signal.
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
  // The spin above makes sure the waiter is already registered. Had the clock moved before it read
  // Date::now(), its deadline would lie up to 24 seconds later and the final advance would not
  // reach it.
  clock->advance(24);
  // Sleeps in real time, giving a waiter that woke too early the chance to store its outcome.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(outcome.load(), -1);
  clock->advance(1);
  waiter.join();
  EXPECT_EQ(outcome.load(), 0);

  // Guarded by c on both sides. Testing it in a loop covers a signal sent before the wait begins,
  // which would otherwise be missed, and a wake-up without a signal.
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

// Four threads add 1000 each to a plain int, so lost updates would leave less than 4000. Taking
// rlock twice in one thread would block if it were not recursive, and every thread takes the locks
// in the same order, so they cannot deadlock.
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
  // Succeeds only if every guard has released the lock.
  EXPECT_TRUE(lock.tryLock());
  lock.unlock();
}

struct Observer : Object {};

// Follows registrations through filtering by sender, an observer's death, and removal first by
// name and then altogether.
TEST_F(ConcurrencyTest, NotificationsGoToLiveObserversInOrder) {
  auto& center = NotificationCenter::defaultCenter();
  auto a = std::make_shared<Observer>(), b = std::make_shared<Observer>();
  auto sender = std::make_shared<Observer>(), other = std::make_shared<Observer>();
  std::vector<std::string> log;
  center.addObserver(a, "MSG_VAD_SYNC_RESULT", nullptr, [&](const Notification& n) {
    log.push_back("a:" + n.userInfo.dictionary()->objectForKey("K").stringValue());
  });
  center.addObserver(b, "MSG_VAD_SYNC_RESULT", nullptr, [&](const Notification&) { log.push_back("b"); });
  // Registered for one sender, so the post from other below is not logged and the one from sender
  // is.
  center.addObserver(a, "reachability", sender.get(), [&](const Notification&) { log.push_back("a:reach"); });
  center.post("MSG_VAD_SYNC_RESULT", Value(), Dictionary::make({{"K", "v"}}));
  center.post("reachability", Value(other));
  center.post("reachability", Value(sender));
  EXPECT_EQ(log, (std::vector<std::string>{"a:v", "b", "a:reach"}));

  log.clear();
  // Drops the last owner without removing the registration; the center must then skip b's block.
  b.reset();
  // Ends one of a's two registrations by name, so a still hears the other message, as "a:w" shows.
  center.removeObserver(a.get(), "reachability");
  center.post("MSG_VAD_SYNC_RESULT", Value(), Dictionary::make({{"K", "w"}}));
  center.post("reachability", Value(sender));
  EXPECT_EQ(log, std::vector<std::string>{"a:w"});
  center.removeObserver(a.get());
  center.post("MSG_VAD_SYNC_RESULT");
  // The one entry left is the earlier "a:w": the last post found no observer.
  EXPECT_EQ(log.size(), 1u);
}

}  // namespace
}  // namespace ns
