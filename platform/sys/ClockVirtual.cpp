#include "platform/sys/ClockVirtual.h"

#include <algorithm>
#include <chrono>

namespace sys {

namespace {
// A waiter re-checks the time at least this often, so a wake-up that races with the waiter
// starting to wait costs at most one slice instead of hanging.
constexpr auto kSlice = std::chrono::milliseconds(2);
}  // namespace

VirtualClock::VirtualClock(double start) : now_(start) {}

double VirtualClock::wallSeconds() {
  std::lock_guard lock(mutex_);
  return now_;
}

double VirtualClock::monotonicSeconds() { return wallSeconds(); }

bool VirtualClock::waitImpl(std::condition_variable_any& cv, std::unique_lock<std::mutex>& lock,
                            double deadline, const std::function<bool()>& pred) {
  if (pred()) return true;
  Waiter self{deadline, &cv};
  std::multiset<double>::iterator slot;
  {
    std::lock_guard guard(mutex_);
    if (now_ >= deadline) return pred();
    slot = deadlines_.insert(deadline);
    waiters_.push_back(&self);
  }
  bool result = false;
  for (;;) {
    if (pred()) {
      result = true;
      break;
    }
    if (wallSeconds() >= deadline) {
      result = pred();
      break;
    }
    cv.wait_for(lock, kSlice);
  }
  std::lock_guard guard(mutex_);
  deadlines_.erase(slot);
  waiters_.erase(std::find(waiters_.begin(), waiters_.end(), &self));
  return result;
}

bool VirtualClock::waitUntil(std::condition_variable_any& cv, std::unique_lock<std::mutex>& lock,
                             double deadline, const std::function<bool()>& pred) {
  return waitImpl(cv, lock, deadline, pred);
}

bool VirtualClock::waitFor(std::condition_variable_any& cv, std::unique_lock<std::mutex>& lock,
                           double seconds, const std::function<bool()>& pred) {
  return waitImpl(cv, lock, wallSeconds() + std::max(0.0, seconds), pred);
}

void VirtualClock::sleepFor(double seconds) {
  std::mutex m;
  std::condition_variable_any cv;
  std::unique_lock lock(m);
  waitFor(cv, lock, seconds, [] { return false; });
}

void VirtualClock::wakeDue() {
  // Notified under the clock's mutex: a waiter unregisters under it before its condition variable
  // can go away. A waiter that is just about to wait may miss the notification; its time slice
  // covers that case.
  std::lock_guard lock(mutex_);
  for (Waiter* w : waiters_)
    if (w->deadline <= now_) w->cv->notify_all();
}

void VirtualClock::set(double wallSeconds) {
  {
    std::lock_guard lock(mutex_);
    now_ = wallSeconds;
  }
  wakeDue();
}

void VirtualClock::advance(double seconds) {
  {
    std::lock_guard lock(mutex_);
    if (seconds > 0) now_ += seconds;
  }
  wakeDue();
}

std::vector<double> VirtualClock::pendingDeadlines() const {
  std::lock_guard lock(mutex_);
  return {deadlines_.begin(), deadlines_.end()};
}

int VirtualClock::waiterCount() const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(waiters_.size());
}

}  // namespace sys
