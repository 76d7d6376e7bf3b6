/*
 * Runs a loop under test by alternating two steps: run until nothing is left to do, then move the
 * virtual clock to the next due time. runUntilIdle is the base of advance and runUntil, which take
 * the earlier of the loop's next entry and the clock waiters' first deadline as their next stop.
 * waitFor stands apart and leaves the clock alone. Real time serves only to give up on a wait that
 * does not end.
 */
#include "platform/testkit/LoopDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "platform/foundation/Activity.h"
#include "platform/sys/ClockVirtual.h"

namespace ns::test {

namespace {
// Measured on the steady clock, since the virtual one stands still while the loop is being
// drained.
double realNow() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

sys::VirtualClock& LoopDriver::clock() {
  auto& c = sys::clock();
  if (!c.isVirtual()) {
    ADD_FAILURE() << "LoopDriver needs a virtual clock installed";
    static sys::VirtualClock fallback;
    // The failure is already recorded; the static clock just gives the caller a valid reference to
    // carry on with.
    return fallback;
  }
  return static_cast<sys::VirtualClock&>(c);
}

bool LoopDriver::runUntilIdle(double realTimeout) {
  const double giveUp = realNow() + realTimeout;
  int quietPasses = 0;
  for (;;) {
    if (loop_.runPass()) {
      quietPasses = 0;
    } else if (Activity::quiet()) {
      // Two empty passes in a row with no worker running: a post that raced with the first
      // check has had its pass.
      if (++quietPasses >= 2) return true;
    } else {
      // A busy worker may still post to the loop, so the count of quiet passes starts again.
      quietPasses = 0;
      loop_.waitForEvents(0.002);
    }
    if (realNow() > giveUp) {
      ADD_FAILURE() << "run loop not idle after " << realTimeout << " s of real time ("
                    << Activity::busy() << " workers busy)";
      return false;
    }
  }
}

// From time 0 with entries at 3 and 8, advance(5) stops at 3, runs what is due, and ends at 5. The
// next stop is looked up afresh each round, so entries added on the way are met too. A negative
// argument counts as 0.
void LoopDriver::advance(double seconds) {
  auto& vc = clock();
  const double target = vc.monotonicSeconds() + std::max(0.0, seconds);
  for (;;) {
    if (!runUntilIdle()) return;
    std::optional<double> next = loop_.nextDueTime();
    auto deadlines = vc.pendingDeadlines();
    // front() is taken as the earliest, which needs the deadlines in ascending order.
    if (!deadlines.empty()) next = next ? std::min(*next, deadlines.front()) : deadlines.front();
    if (!next || *next > target) break;
    // An overdue entry must not set the clock back.
    if (*next > vc.monotonicSeconds()) vc.set(*next);
  }
  if (target > vc.monotonicSeconds()) vc.set(target);
  runUntilIdle();
}

bool LoopDriver::runUntil(const std::function<bool()>& pred, double maxVirtualSeconds, double realTimeout) {
  auto& vc = clock();
  const double limit = vc.monotonicSeconds() + maxVirtualSeconds;
  const double giveUp = realNow() + realTimeout;
  for (;;) {
    // Each drain gets only what remains of the real-time budget, so many steps cannot add up to
    // more than one time-out's worth of waiting.
    if (!runUntilIdle(std::max(0.0, giveUp - realNow()))) return false;
    if (pred()) return true;
    std::optional<double> next = loop_.nextDueTime();
    auto deadlines = vc.pendingDeadlines();
    if (!deadlines.empty()) next = next ? std::min(*next, deadlines.front()) : deadlines.front();
    if (!next || *next > limit) {
      // Nothing more is due before the limit, but the predicate may depend on the time itself, so
      // it gets a last check there.
      vc.set(std::max(vc.monotonicSeconds(), limit));
      runUntilIdle(std::max(0.0, giveUp - realNow()));
      if (pred()) return true;
      ADD_FAILURE() << "condition not met within " << maxVirtualSeconds << " s of virtual time";
      return false;
    }
    if (*next > vc.monotonicSeconds()) vc.set(*next);
    if (realNow() > giveUp) {
      ADD_FAILURE() << "condition not met within " << realTimeout << " s of real time";
      return false;
    }
  }
}

bool LoopDriver::waitFor(const std::function<bool()>& pred, double realTimeout) {
  const double giveUp = realNow() + realTimeout;
  while (!pred()) {
    if (realNow() > giveUp) {
      ADD_FAILURE() << "condition not met within " << realTimeout << " s of real time";
      return false;
    }
    if (!loop_.runPass()) loop_.waitForEvents(0.005);
  }
  return true;
}

}  // namespace ns::test
