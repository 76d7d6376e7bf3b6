/*
 * Weighs one atomic count of running workers against the virtual clock's waiters.
 */
#include "platform/foundation/Activity.h"

#include <atomic>

#include "platform/foundation/RunLoop.h"
#include "platform/sys/ClockVirtual.h"

namespace ns {

namespace {
std::atomic<int> gBusy{0};
}

void Activity::begin() { gBusy.fetch_add(1); }

void Activity::end() {
  // Lowered before the wake-up, so the woken loop sees it.
  gBusy.fetch_sub(1);
  RunLoop::main().wakeUp();
}

int Activity::busy() { return gBusy.load(); }

bool Activity::quiet() {
  int waiting = 0;
  auto& c = sys::clock();
  if (c.isVirtual()) waiting = static_cast<sys::VirtualClock&>(c).waiterCount();
  // On a real clock waiting stays 0, so one busy worker means not quiet.
  return busy() <= waiting;
}

}  // namespace ns
