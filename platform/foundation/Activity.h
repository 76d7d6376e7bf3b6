#pragma once
// Counts work running off the main thread (operations, detached threads, fakes that answer from
// workers) so the test harness can tell "the program is quiet" from "a worker is about to post".
// A thread blocked in a wait on the virtual clock counts as quiet.
namespace ns {

class Activity {
 public:
  static void begin();
  static void end();  // wakes the main loop, so a waiting harness sees the change at once
  static int busy();
  // No worker is running except those waiting on the virtual clock.
  static bool quiet();

  struct Scope {
    Scope() { begin(); }
    ~Scope() { end(); }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
  };
};

}  // namespace ns
