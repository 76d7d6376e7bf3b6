#include "platform/foundation/Lock.h"

#include <cassert>

namespace ns {

void Lock::lock() {
  // Locking an NSLock twice from one thread deadlocks; say so instead of hanging.
  assert(owner_.load() != std::this_thread::get_id() && "ns::Lock locked twice by one thread");
  mutex_.lock();
  owner_ = std::this_thread::get_id();
}

bool Lock::tryLock() {
  if (!mutex_.try_lock()) return false;
  owner_ = std::this_thread::get_id();
  return true;
}

void Lock::unlock() {
  owner_ = std::thread::id();
  mutex_.unlock();
}

}  // namespace ns
