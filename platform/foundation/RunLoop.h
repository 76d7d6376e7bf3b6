#pragma once
// The main thread's run loop: posted work, timers, delayed performs and socket readiness on the
// installed sys clock.
//
// Ordering (what callers may rely on):
//  1. One queue ordered by (due time, sequence number). A post is due now, a timer at its fire
//     date, a delayed perform at now + delay; ties run in scheduling order.
//  2. A pass captures the time T and the next sequence number S when it starts and runs the
//     entries with due <= T and sequence < S. Work scheduled during a pass runs on the next pass:
//     0-second timers, zero-delay performs and posts from the main thread never run inline.
//  3. After the entries of a pass, ready file descriptors are dispatched, then the end-of-pass
//     hooks run (layout and display of the view layer).
//  4. A repeating timer's next fire is the previous scheduled fire plus the interval; fires missed
//     while the loop was busy are dropped (the next fire is the first multiple after now).
//  5. cancelPerforms removes pending delayed performs, never timers.
//  6. Targets are weak: an entry whose target has gone is dropped.
//  7. runUntil is re-entrant. An entry running in an outer pass is not re-entered, and a
//     repeating timer is not rescheduled until its callback returns.
//  8. post is thread-safe and wakes the loop; posts from one thread run in the order posted. Posts
//     (and other wake-ups) that arrive before the loop has drained the first signal share it.
//
// Everything except post() and wakeUp() is for the loop's own thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/foundation/Action.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Timer.h"
#include "platform/foundation/Value.h"

namespace ns {

enum class Events : uint32_t { None = 0, Read = 1, Write = 2, Error = 4 };
constexpr Events operator|(Events a, Events b) { return Events(uint32_t(a) | uint32_t(b)); }
constexpr Events operator&(Events a, Events b) { return Events(uint32_t(a) & uint32_t(b)); }
constexpr bool any(Events e) { return e != Events::None; }

// Readiness watch of one file descriptor; the watch ends when the handle is destroyed or
// cancelled. Callbacks come on the loop's thread with the events that are ready (level-triggered:
// a readable socket keeps reporting until it is read). End the watch before closing the
// descriptor, so a new descriptor with the same number can be watched.
class Watch {
 public:
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  void setEvents(Events e);
  Events events() const { return events_; }
  int fd() const { return fd_; }
  void cancel();

 private:
  friend class RunLoop;
  Watch(RunLoop* loop, int fd, Events e, std::function<void(Events)> fn)
      : loop_(loop), fd_(fd), events_(e), fn_(std::move(fn)) {}
  RunLoop* loop_;
  int fd_;
  Events events_;
  std::function<void(Events)> fn_;
};
using WatchRef = std::shared_ptr<Watch>;

class RunLoop {
 public:
  RunLoop();
  ~RunLoop();
  RunLoop(const RunLoop&) = delete;
  RunLoop& operator=(const RunLoop&) = delete;

  // The main thread's loop. The main thread is the one that started the process.
  static RunLoop& main();
  static bool isMainThread();

  // Any thread (performSelectorOnMainThread:...waitUntilDone:NO, dispatch_async to main).
  void post(std::function<void()> fn);
  // As post, dropped when the action's target has gone before it runs.
  void post(Action action, Value object = {});

  TimerRef scheduledTimer(double interval, Action action, bool repeats, Value userInfo = {});
  // performSelector:withObject:afterDelay:
  void performAfter(double delay, Action action, Value object = {});
  // cancelPreviousPerformRequestsWithTarget:selector:object: (nil matches nil).
  void cancelPerforms(const Object* target, std::string_view name, const Value& object);
  // cancelPreviousPerformRequestsWithTarget:
  void cancelPerforms(const Object* target);

  // Null when the descriptor is already watched or cannot be watched.
  WatchRef watch(int fd, Events events, std::function<void(Events)> fn);

  // Runs until stop().
  void run();
  // runMode:beforeDate: — runs passes until one of them did something or `limit` is reached.
  // Answers whether anything ran. Re-entrant. On a virtual clock, when nothing is due and no
  // worker is busy, time moves to the next due entry or to `limit`.
  bool runUntil(Date limit);
  void stop();

  // A screen has left the window: at the loop's first quiet moment a second or more from now
  // (before a wait, nothing due), memory the allocator keeps freed is handed back to the system,
  // once for any number of calls before it. Loop's thread; only run() does it.
  void releaseFreedMemoryWhenQuiet();
  bool freedMemoryReleasePending() const;
  // Times the loop handed freed memory back so far.
  uint64_t freedMemoryReleases() const;

  // Hooks run at the end of every pass (the view layer's layout and display).
  void addEndOfPassHook(std::function<void()> hook);

  // Tests: a nested runUntil (one called from inside a loop callback) that lets more than
  // `virtualSeconds` of virtual time pass calls `onExceeded` once per nested wait (an unanswered
  // modal wait). 0 turns the check off.
  void setNestedRunLimit(double virtualSeconds, std::function<void()> onExceeded);

  // ---- for the test harness and the loop's own waits ----
  // One pass (rule 2) plus a poll of the descriptors without waiting. True when anything ran.
  bool runPass();
  // Loop time (the clock's monotonic seconds) of the earliest queued entry.
  std::optional<double> nextDueTime() const;
  bool hasDueWork() const;
  // Blocks up to `seconds` of real time for a post, a wake-up or a ready descriptor.
  void waitForEvents(double seconds);
  // Thread-safe. Wake-ups that come before the loop has drained the earlier one cost nothing more.
  void wakeUp();
  // Writes to the loop's eventfd so far: how tests and benchmarks see wake-ups being coalesced.
  uint64_t wakeUpWrites() const;
  // Drops every queued entry (between tests).
  void reset();
  // Loop time <-> dates.
  double loopTime() const;
  Date dateOfLoopTime(double t) const;
  double loopTimeOfDate(Date d) const;

 private:
  friend class Timer;
  friend class Watch;
  struct Impl;
  void schedule(TimerRef timer);
  void unschedule(Timer* timer);
  void unwatch(Watch* w);
  void updateWatch(Watch* w);
  std::unique_ptr<Impl> impl_;
};

// dispatch_async(dispatch_get_main_queue(), fn).
inline void dispatchMain(std::function<void()> fn) { RunLoop::main().post(std::move(fn)); }

}  // namespace ns
