#pragma once
// NSCondition: a lock with wait and signal. Callers loop on their own predicate, as with
// NSCondition (a wait may return without a signal). waitUntil follows the installed clock, so a
// timed wait ends when virtual time passes its limit.
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/foundation/Date.h"

namespace ns {

class Condition {
 public:
  void lock() { mutex_.lock(); }
  bool try_lock() { return mutex_.try_lock(); }
  void unlock() { mutex_.unlock(); }

  // The lock must be held; it is held again on return.
  void wait();
  // False when the limit passed without a signal.
  bool waitUntil(Date limit);
  void signal();
  void broadcast();

 private:
  std::mutex mutex_;
  std::condition_variable_any cv_;
  uint64_t generation_ = 0;  // guarded by mutex_
};

}  // namespace ns
