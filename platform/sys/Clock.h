#pragma once
// The process's one source of "now" and of timed waits.
//
// Everything that reads the time or waits for a deadline (dates, the run loop's timers, sleeping
// threads, condition waits, the runtime library's millisecond clock) goes through the installed
// clock. The product installs nothing and gets the real clock; tests install a VirtualClock and
// move time forward themselves, so "every 20 seconds" is tested without sleeping. I/O waits (epoll,
// socket time-outs) are not clock waits and stay in real time.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace sys {

class Clock {
 public:
  virtual ~Clock() = default;

  // Seconds since 1970 (UTC) as a double.
  virtual double wallSeconds() = 0;
  int64_t wallMillis();
  // Seconds on a clock that never goes back; in virtual mode it is the virtual time.
  virtual double monotonicSeconds() = 0;

  // Blocks the calling thread for `seconds` of this clock's time.
  virtual void sleepFor(double seconds) = 0;

  // Waits on `cv` (with `lock` held) until `pred` holds or the clock passes `deadline` (wall
  // seconds). Returns the final value of `pred`. Spurious wake-ups are absorbed here.
  virtual bool waitUntil(std::condition_variable_any& cv, std::unique_lock<std::mutex>& lock,
                         double deadline, const std::function<bool()>& pred) = 0;
  // As waitUntil with a deadline `seconds` from now (monotonic in real mode).
  virtual bool waitFor(std::condition_variable_any& cv, std::unique_lock<std::mutex>& lock,
                       double seconds, const std::function<bool()>& pred) = 0;

  virtual bool isVirtual() const { return false; }
};

class RealClock final : public Clock {
 public:
  double wallSeconds() override;
  double monotonicSeconds() override;
  void sleepFor(double seconds) override;
  bool waitUntil(std::condition_variable_any& cv, std::unique_lock<std::mutex>& lock,
                 double deadline, const std::function<bool()>& pred) override;
  bool waitFor(std::condition_variable_any& cv, std::unique_lock<std::mutex>& lock,
               double seconds, const std::function<bool()>& pred) override;
};

// The installed clock. Never null: the real clock until something else is installed.
Clock& clock();
// Installs `c` (null reinstalls the real clock) and returns the previous one. A replaced clock is
// kept alive until process exit, so a thread still inside a call on it finishes safely.
std::shared_ptr<Clock> setClock(std::shared_ptr<Clock> c);

// Compile date and time in the compiler's forms ("Mmm dd yyyy", "hh:mm:ss"), overridable for tests
// (empty text restores the compiler's).
std::string buildDate();
std::string buildTime();
void setBuildDateForTesting(std::string date, std::string time);

// The C library's rand/srand for the uses that are not key material (pictures, host choice,
// jitter). Key material comes from the crypto library.
int crand();
void csrand(unsigned seed);

}  // namespace sys
