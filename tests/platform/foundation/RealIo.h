#pragma once
// Runs the main loop in real time for tests that talk to loopback peers: passes and real waits,
// without moving the virtual clock (which would fire connect and request time-outs early).
#include <chrono>
#include <functional>

#include "platform/foundation/RunLoop.h"

namespace ns::test {

inline bool pumpUntil(const std::function<bool()>& done, double realSeconds = 5) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    if (!RunLoop::main().runPass()) RunLoop::main().waitForEvents(0.005);
  }
  return true;
}

}  // namespace ns::test
