#pragma once
// A clock that moves only when told to. Threads that sleep or wait with a deadline on it register
// that deadline, so a test harness can see what time the next waiter needs (pendingDeadlines) and
// move the clock there; every waiter whose deadline has passed then wakes.
#include <set>
#include <vector>

#include "platform/sys/Clock.h"

namespace sys {

class VirtualClock final : public Clock {
 public:
  // Starts at `start` wall seconds (default 2026-01-05 09:30:00 UTC, a Monday).
  explicit VirtualClock(double start = 1767605400.0);

  double wallSeconds() override;
  double monotonicSeconds() override;
  void sleepFor(double seconds) override;
  bool waitUntil(std::condition_variable_any& cv, std::unique_lock<std::mutex>& lock,
                 double deadline, const std::function<bool()>& pred) override;
  bool waitFor(std::condition_variable_any& cv, std::unique_lock<std::mutex>& lock,
               double seconds, const std::function<bool()>& pred) override;
  bool isVirtual() const override { return true; }

  // Moves the clock (never backwards for `advance`; `set` may go anywhere) and wakes every waiter
  // whose deadline has passed.
  void set(double wallSeconds);
  void advance(double seconds);

  // Deadlines of the threads now waiting on this clock, ascending.
  std::vector<double> pendingDeadlines() const;
  // Number of threads now blocked in a wait on this clock.
  int waiterCount() const;

 private:
  struct Waiter {
    double deadline;
    std::condition_variable_any* cv;
  };
  void wakeDue();
  bool waitImpl(std::condition_variable_any& cv, std::unique_lock<std::mutex>& lock, double deadline,
                const std::function<bool()>& pred);

  mutable std::mutex mutex_;
  double now_;
  std::multiset<double> deadlines_;
  std::vector<Waiter*> waiters_;
};

}  // namespace sys
