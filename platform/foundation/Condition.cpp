#include "platform/foundation/Condition.h"

#include "platform/sys/Clock.h"

namespace ns {

void Condition::wait() {
  std::unique_lock<std::mutex> held(mutex_, std::adopt_lock);
  const uint64_t start = generation_;
  cv_.wait(held, [&] { return generation_ != start; });
  held.release();
}

bool Condition::waitUntil(Date limit) {
  std::unique_lock<std::mutex> held(mutex_, std::adopt_lock);
  const uint64_t start = generation_;
  bool signalled =
      sys::clock().waitUntil(cv_, held, limit.timeIntervalSince1970(), [&] { return generation_ != start; });
  held.release();
  return signalled;
}

// Signalling is done with the lock held by convention; the generation is bumped under it.
void Condition::signal() {
  ++generation_;
  cv_.notify_one();
}

void Condition::broadcast() {
  ++generation_;
  cv_.notify_all();
}

}  // namespace ns
