#pragma once
// Drives a run loop on virtual time from a test.
//
//   runUntilIdle  runs everything due now; polls descriptors without waiting; waits in real time
//                 while workers (operation queues, detached threads, fakes) are busy; fails the
//                 test after `realTimeout` seconds of real time.
//   advance(s)    moves virtual time forward by s, stopping at every loop entry and every clock
//                 waiter's deadline on the way and running until idle at each stop.
//   runUntil      advances to the next due entry, step by step, until the predicate holds; fails
//                 on either limit.
//   waitFor       runs passes and waits in real time until the predicate holds, never moving the
//                 virtual clock: for answers from loopback peers, whose time-outs must not fire
//                 early. Fails the test after `realTimeout` seconds.
#include <functional>

#include "platform/foundation/RunLoop.h"

namespace sys {
class VirtualClock;
}

namespace ns::test {

class LoopDriver {
 public:
  explicit LoopDriver(RunLoop& loop = RunLoop::main()) : loop_(loop) {}

  bool runUntilIdle(double realTimeout = 5);
  void advance(double seconds);
  bool runUntil(const std::function<bool()>& pred, double maxVirtualSeconds, double realTimeout = 5);
  bool waitFor(const std::function<bool()>& pred, double realTimeout = 5);

 private:
  sys::VirtualClock& clock();
  RunLoop& loop_;
};

}  // namespace ns::test
