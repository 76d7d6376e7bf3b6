/*
 * Checks the run loop's ordering, timers, delayed performs, cancellation, nested runs, wake-ups,
 * descriptor watches and release of freed memory. Tests schedule work through `main`, let it run
 * through the fixture's `loop` or through `main` itself, and then compare what the callbacks
 * recorded, often in the shared `log`. Most of them use virtual time, so long delays cost nothing
 * and due times compare exactly. Two tests call `setClock(nullptr)` because a blocked loop can
 * only prove that it wakes by waiting in real time.
 */
#include "platform/foundation/RunLoop.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/sys/ClockVirtual.h"
#include "platform/testkit/PlatformFixture.h"

namespace ns {
namespace {

// Serves as the target of an action, so a test can cancel by its address or destroy it while
// deliveries are still pending.
struct Receiver : Object {
  std::vector<std::string>* log = nullptr;
};

// GoogleTest builds a new fixture for each test, so `log` starts empty. The actions from `note`
// keep a plain pointer to the fixture and must not run after the test has ended.
class RunLoopTest : public test::PlatformFixture {
 protected:
  RunLoop& main = RunLoop::main();
  std::vector<std::string> log;

  Action note(const std::string& text) {
    return Action(text, [this, text](const Value&) { log.push_back(text); });
  }
  // The argument shows up in the log, so performs with one name can be told apart: "refresh" with
  // "b" logs "refresh:b", and with nil just "refresh".
  Action note(const std::shared_ptr<Receiver>& target, const std::string& text) {
    return Action(target, text, [this, text](const Value& v) {
      log.push_back(v.isNil() ? text : text + ":" + v.description());
    });
  }
};

// Virtual time stands still between these calls, so all four entries are due at the same moment
// and only the order of scheduling can separate them.
TEST_F(RunLoopTest, TiesRunInSchedulingOrder) {
  main.post([&] { log.push_back("post1"); });
  main.performAfter(0, note("perform0"));
  main.scheduledTimer(0, note("timer0"), false);
  main.post([&] { log.push_back("post2"); });
  loop.runUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"post1", "perform0", "timer0", "post2"}));
}

// A pass takes only the work that was there when it began. Otherwise a callback that keeps posting
// could stop the pass from ever ending.
TEST_F(RunLoopTest, WorkScheduledDuringAPassRunsOnTheNextTurn) {
  main.post([&] {
    log.push_back("outer");
    main.post([&] { log.push_back("posted-inside"); });
    main.scheduledTimer(0, note("zero-timer"), false);
    main.performAfter(0, note("zero-perform"));
  });
  main.post([&] { log.push_back("second"); });
  EXPECT_TRUE(main.runPass());
  EXPECT_EQ(log, (std::vector<std::string>{"outer", "second"}));
  main.runPass();
  EXPECT_EQ(log, (std::vector<std::string>{"outer", "second", "posted-inside", "zero-timer", "zero-perform"}));
}

TEST_F(RunLoopTest, TimersAndPerformsFireAtTheirVirtualTimes) {
  // Fires are recorded as offsets from here, which keeps the expected values independent of the
  // fixture's starting time.
  const double start = clock->wallSeconds();
  std::vector<double> fires;
  auto t = main.scheduledTimer(20, Action("tick", [&](const Value&) { fires.push_back(clock->wallSeconds() - start); }), true);
  for (double d : {1.0, 11.0, 21.0, 31.0})
    main.performAfter(d, Action("retry", [&, d](const Value&) { log.push_back("retry@" + std::to_string(int(d))); }));
  loop.advance(59);
  EXPECT_EQ(fires, (std::vector<double>{20, 40}));
  EXPECT_EQ(log, (std::vector<std::string>{"retry@1", "retry@11", "retry@21", "retry@31"}));
  // After fires at 20 and 40 the next is due at 60. The clock stands at 59, so one more second
  // lands exactly on the due time, which must already count as due.
  EXPECT_DOUBLE_EQ(t->fireDate().timeIntervalSince1970(), start + 60);
  loop.advance(1);
  EXPECT_EQ(fires.size(), 3u);
  t->invalidate();
  loop.advance(100);
  EXPECT_EQ(fires.size(), 3u);
}

TEST_F(RunLoopTest, BusyRepeatingTimerDropsMissedFires) {
  int fires = 0;
  auto t = main.scheduledTimer(1, Action("tick", [&](const Value&) { ++fires; }), true);
  const double start = clock->wallSeconds();
  // Moving the clock directly runs no callbacks, unlike `loop.advance`. The fires due at 1, 2 and
  // 3 s are all overdue when the loop next runs; they collapse into one, and the next stays on the
  // original grid at 4 s, not 4.5 s.
  clock->advance(3.5);  // the loop was busy for 3.5 s
  loop.runUntilIdle();
  EXPECT_EQ(fires, 1);
  EXPECT_DOUBLE_EQ(t->fireDate().timeIntervalSince1970(), start + 4);
}

TEST_F(RunLoopTest, OneShotTimerIsValidDuringItsCallbackOnly) {
  TimerRef t;
  bool validInside = false;
  // The callback reads `t` by reference. That works because nothing fires until the loop is
  // advanced, by which time `t` has been assigned.
  t = main.scheduledTimer(0.5, Action("once", [&](const Value& info) {
                            validInside = t->isValid();
                            log.push_back(info.description());
                          }),
                          false, Value("info"));
  loop.advance(1);
  EXPECT_TRUE(validInside);
  EXPECT_FALSE(t->isValid());
  EXPECT_EQ(log, std::vector<std::string>{"info"});
}

TEST_F(RunLoopTest, InvalidateInsideRepeatingCallbackStopsIt) {
  TimerRef t;
  int fires = 0;
  t = main.scheduledTimer(1, Action("tick", [&](const Value&) {
                            // Ten seconds would give ten fires; invalidating during the second
                            // must also prevent the rescheduling that follows a repeating
                            // callback.
                            if (++fires == 2) t->invalidate();
                          }),
                          true);
  loop.advance(10);
  EXPECT_EQ(fires, 2);
}

TEST_F(RunLoopTest, CancelPerformsMatchesTargetNameAndObject) {
  auto r = std::make_shared<Receiver>();
  main.performAfter(1, note(r, "refresh"), Value("a"));
  main.performAfter(1, note(r, "refresh"), Value("b"));
  main.performAfter(1, note(r, "refresh"));
  main.performAfter(1, note(r, "other"), Value("a"));
  auto timer = main.scheduledTimer(1, note(r, "timer"), false);
  // This removes only the "refresh" that carries "a". The "other" perform has the same argument
  // but a different name, and the timer is not a perform, so both stay.
  main.cancelPerforms(r.get(), "refresh", Value("a"));
  main.cancelPerforms(r.get(), "refresh", Value());  // nil matches nil only
  loop.advance(2);
  EXPECT_EQ(log, (std::vector<std::string>{"refresh:b", "other:a", "timer"}));

  log.clear();
  main.performAfter(1, note(r, "x"));
  main.performAfter(2, note(r, "y"), Value(1));
  main.scheduledTimer(1, note(r, "timer"), false);
  // With only a target given, performs go whatever their name or argument, while the timer on the
  // same target still fires.
  main.cancelPerforms(r.get());
  loop.advance(3);
  EXPECT_EQ(log, std::vector<std::string>{"timer"});
}

TEST_F(RunLoopTest, DeliveriesToAGoneReceiverAreDropped) {
  auto r = std::make_shared<Receiver>();
  main.post(note(r, "posted"));
  main.performAfter(1, note(r, "delayed"));
  auto t = main.scheduledTimer(1, note(r, "timer"), true);
  // The thread is joined before `r` is reset, so the lock succeeds and the action is built with a
  // live target. The target dies only while the post is waiting in the queue.
  std::thread([&, w = std::weak_ptr<Receiver>(r)] { main.post(Action(w.lock(), "from-thread", [&](const Value&) { log.push_back("from-thread"); })); }).join();
  // This drops the last owner, which works only if queued actions do not keep their target alive.
  // The repeating timer must then become invalid as well as silent.
  r.reset();
  loop.advance(5);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(t->isValid());
}

// The posted callback stays on the stack while its short nested runs carry virtual time to 2 s.
// Ticks fall at 0.5, 1, 1.5 and 2 s, hence four, and the post itself must not be started again
// from inside.
TEST_F(RunLoopTest, NestedRunKeepsTimersAndPostsAndDoesNotReenter) {
  int outerRuns = 0, ticks = 0;
  bool answered = false;
  TimerRef tick = main.scheduledTimer(0.5, Action("tick", [&](const Value&) { ++ticks; }), true);
  main.performAfter(2, Action("answer", [&](const Value&) { answered = true; }));
  main.post([&] {
    ++outerRuns;
    // A script confirm: spin in 0.01-second slices until answered.
    while (!answered) main.runUntil(Date::now() + 0.01);
  });
  loop.runUntilIdle();
  EXPECT_TRUE(answered);
  EXPECT_EQ(outerRuns, 1);
  EXPECT_EQ(ticks, 4);
  tick->invalidate();
}

TEST_F(RunLoopTest, RepeatingTimerDoesNotFireInsideItsOwnCallback) {
  int depth = 0, maxDepth = 0, fires = 0;
  TimerRef t = main.scheduledTimer(1, Action("tick", [&](const Value&) {
                                      ++fires;
                                      maxDepth = std::max(maxDepth, ++depth);
                                      // The first fire runs the loop for 5 s, long enough for the
                                      // same timer to come due again. `depth` would reach 2 if the
                                      // timer were entered while its callback was still running.
                                      if (fires == 1) main.runUntil(Date::now() + 5);
                                      --depth;
                                    }),
                                    true);
  loop.advance(1);
  EXPECT_EQ(maxDepth, 1);
  t->invalidate();
}

TEST_F(RunLoopTest, PostsFromOtherThreadsRunInOrderAndWakeTheLoop) {
  std::vector<int> seen;
  std::thread worker([&] {
    for (int i = 0; i < 100; ++i) main.post([&seen, i] { seen.push_back(i); });
  });
  // Joining first puts all 100 posts in the queue before the loop runs, and `seen` is then touched
  // by the loop's thread alone.
  worker.join();
  loop.runUntilIdle();
  ASSERT_EQ(seen.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(seen[i], i);

  // A blocked run wakes for a post from another thread.
  sys::setClock(nullptr);
  std::thread late([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    main.post([&] { main.stop(); });
  });
  // The run ends through the `stop` in the late post, so a lost wake-up would show as a hang here.
  main.run();
  late.join();
}

// Freed memory goes back once per quiet moment asked for, a second after the last ask, never on
// the loop's ordinary passes.
TEST_F(RunLoopTest, FreedMemoryGoesBackOnceAtTheFirstQuietMomentAfterTheAsk) {
  // Only the difference from this value is checked, so releases made before the test do not
  // matter.
  const uint64_t start = main.freedMemoryReleases();
  std::vector<uint64_t> seen;
  auto lookAt = [&](double delay, bool last) {
    main.performAfter(delay, Action("look", [&, last](const Value&) {
      seen.push_back(main.freedMemoryReleases() - start);
      if (last) main.stop();
    }));
  };
  // Nothing asked: a loop busy with timers hands nothing back.
  TimerRef tick = main.scheduledTimer(0.25, Action("tick", [](const Value&) {}), true);
  lookAt(3, true);
  main.run();
  EXPECT_EQ(seen, std::vector<uint64_t>{0});

  // Two asks share one release, which waits out the second after them.
  seen.clear();
  main.releaseFreedMemoryWhenQuiet();
  main.releaseFreedMemoryWhenQuiet();
  EXPECT_TRUE(main.freedMemoryReleasePending());
  lookAt(0.5, false);
  lookAt(1.6, false);
  lookAt(4, true);
  main.run();
  // The look at 0.5 s falls inside the waiting second, the one at 1.6 s after it, and the one at 4
  // s shows that no second release follows. The 0.25 s timer keeps firing throughout, so quiet
  // does not require an absence of timers.
  EXPECT_EQ(seen, (std::vector<uint64_t>{0, 1, 1}));
  EXPECT_FALSE(main.freedMemoryReleasePending());
  tick->invalidate();
}

// Posts (and the busy count's wake-ups) that come before the loop drains its signal share one
// write; a drained loop is signalled again by the next one, and no wake-up is lost to a post that
// races with the drain (each round below waits for a wake-up with nothing else due).
TEST_F(RunLoopTest, PostsThatArriveTogetherShareOneWakeUp) {
  // Any signal left from earlier must be drained before the count is read, or the burst could
  // share it and write nothing.
  loop.runUntilIdle();
  int ran = 0;
  const uint64_t before = main.wakeUpWrites();
  std::thread burst([&] {
    for (int i = 0; i < 100; ++i) main.post([&ran] { ++ran; });
  });
  burst.join();
  EXPECT_EQ(main.wakeUpWrites() - before, 1u);
  loop.runUntilIdle();
  EXPECT_EQ(ran, 100);
  std::thread late([&] { main.post([&ran] { ++ran; }); });
  late.join();
  // The idle run above drained the first signal, so this post has to write a new one: two in
  // total.
  EXPECT_EQ(main.wakeUpWrites() - before, 2u);
  loop.runUntilIdle();
  EXPECT_EQ(ran, 101);

  sys::setClock(nullptr);
  std::atomic<int> handled{0};
  std::atomic<bool> giveUp{false};
  constexpr int kRounds = 500;
  std::thread worker([&] {
    for (int i = 0; i < kRounds && !giveUp; ++i) {
      main.post([&handled] { handled.fetch_add(1); });
      // The next post lands while the loop drains or has just drained this one's signal.
      while (handled.load() == i && !giveUp) std::this_thread::yield();
    }
  });
  // An unheard post waits for the end of the run's 3 s; a heard one wakes it at once.
  while (handled.load() < kRounds) {
    const int seen = handled.load();
    const auto start = std::chrono::steady_clock::now();
    while (handled.load() == seen) main.runUntil(Date(Date::now().timeIntervalSince1970() + 3));
    // A missed wake-up is noticed only when the 3 s run ends, so 2.5 s separates it clearly from a
    // prompt one.
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(2500)) {
      ADD_FAILURE() << "the post of round " << seen << " did not wake the loop";
      break;
    }
  }
  // If the loop above broke off, the worker may still be spinning on `handled`; without this flag
  // the join would never return.
  giveUp = true;
  worker.join();
  // Runs any post still queued while the local `handled` it refers to exists.
  main.runPass();
}

TEST_F(RunLoopTest, WatchDispatchesReadinessAfterTimersAndPosts) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds), 0);
  std::string got;
  WatchRef w = main.watch(fds[0], Events::Read, [&](Events e) {
    log.push_back("read");
    if (any(e & Events::Read)) {
      char buf[16];
      ssize_t n = ::read(fds[0], buf, sizeof buf);
      if (n > 0) got.append(buf, size_t(n));
    }
  });
  ASSERT_TRUE(w);
  // A descriptor takes one watch at a time; a second request gets an empty handle while the first
  // is held.
  EXPECT_FALSE(main.watch(fds[0], Events::Read, [](Events) {}));
  ASSERT_EQ(::write(fds[1], "hi", 2), 2);
  main.post([&] { log.push_back("post"); });
  // The bytes were readable before the post was made, so the logged order comes from the pass and
  // not from arrival.
  main.runPass();
  EXPECT_EQ(log, (std::vector<std::string>{"post", "read"}));
  EXPECT_EQ(got, "hi");
  // An answer arriving in real time is awaited without moving the virtual clock.
  const double before = clock->wallSeconds();
  std::thread peer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(::write(fds[1], "late", 4), 4);
  });
  EXPECT_TRUE(loop.waitFor([&] { return got == "hilate"; }));
  peer.join();
  EXPECT_EQ(clock->wallSeconds(), before);
  w.reset();  // the watch ends with its handle
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  log.clear();
  loop.runUntilIdle();
  EXPECT_TRUE(log.empty());
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST_F(RunLoopTest, NestedRunOnVirtualTimeAdvancesToItsLimit) {
  const Date before = Date::now();
  // Nothing is scheduled, so the run reaches its limit by moving the virtual clock the full 3 s.
  EXPECT_FALSE(main.runUntil(before + 3));
  EXPECT_DOUBLE_EQ(Date::now().timeIntervalSince(before), 3);
}

TEST_F(RunLoopTest, ThreadsWaitingOnTheClockWakeAsTimeAdvances) {
  std::atomic<bool> woke{false};
  std::thread sleeper([&] {
    sys::clock().sleepFor(10);
    woke = true;
    main.post([&] { log.push_back("after-sleep"); });
  });
  while (clock->waiterCount() == 0) std::this_thread::yield();
  // The sleeper has registered its wait by now, so its 10 s count from before this advance, and 9
  // s must leave it asleep.
  loop.advance(9);
  EXPECT_FALSE(woke);
  loop.advance(1);
  // The join guarantees that the sleeper's post is queued before the loop is run for it.
  sleeper.join();
  loop.runUntilIdle();
  EXPECT_TRUE(woke);
  EXPECT_EQ(log, std::vector<std::string>{"after-sleep"});
}

TEST_F(RunLoopTest, UnansweredNestedWaitIsReported) {
  int reports = 0;
  // Each nested run below lasts only 0.01 s, so the limit of 30 has to add up across successive
  // runs made from the same callback.
  main.setNestedRunLimit(30, [&] { ++reports; });
  main.post([&] {
    // An unanswered confirm: the limit stops the wait instead of spinning for ever.
    while (main.runUntil(Date::now() + 0.01) || reports == 0) {
    }
  });
  loop.runUntilIdle();
  EXPECT_EQ(reports, 1);
  EXPECT_GE(clock->monotonicSeconds() - 1767605400.0, 30);
}

TEST_F(RunLoopTest, RunUntilPredicateStepsThroughDueEntries) {
  int n = 0;
  auto t = main.scheduledTimer(0.2, Action("step", [&](const Value&) { ++n; }), true);
  // The fifth step comes about 1 s in, well before the limit of 10. The next fire being a whole
  // 0.2 s away shows that the clock stopped at that step.
  EXPECT_TRUE(loop.runUntil([&] { return n == 5; }, 10));
  EXPECT_NEAR(t->fireDate().timeIntervalSince1970() - Date::now().timeIntervalSince1970(), 0.2, 1e-6);
  t->invalidate();
}

}  // namespace
}  // namespace ns
