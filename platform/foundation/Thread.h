#pragma once
// NSThread: detached threads, names and sleeps on the clock. A detached thread counts as busy
// work for the test harness while it runs (except while it sleeps on the virtual clock).
#include <functional>
#include <string>
#include <string_view>

namespace ns {

class Thread {
 public:
  static void detach(std::string name, std::function<void()> fn);
  // Names the calling thread (Linux keeps the first 15 bytes).
  static void setName(std::string_view name);
  // Sleeps on the installed clock: virtual time in tests.
  static void sleep(double seconds);
  static bool isMainThread();
  // Blocks until every detached thread has finished, up to `realTimeout` seconds. True when all
  // finished. For tests and orderly shutdown.
  static bool waitForDetachedThreads(double realTimeout);
  static int detachedCount();
};

// NSAutoreleasePool: nothing to drain here; kept so ported code reads as it did.
struct AutoreleasePool {
  AutoreleasePool() = default;
  AutoreleasePool(const AutoreleasePool&) = delete;
  AutoreleasePool& operator=(const AutoreleasePool&) = delete;
};

}  // namespace ns
