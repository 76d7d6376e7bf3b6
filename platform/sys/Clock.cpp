/*
 * Supplies the process-wide clock, its real implementation and the overridable build stamps.
 * Readers fetch the installed clock through an atomic pointer without locking it, while setClock
 * swaps it under a mutex and retains the old one. The build stamps have a lock of their own.
 */
#include "platform/sys/Clock.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace sys {

// Floor rounds down before 1970 too: -0.0005 s is -0.5 ms and gives -1, where a plain cast would
// give 0.
int64_t Clock::wallMillis() { return static_cast<int64_t>(std::floor(wallSeconds() * 1000.0)); }

double RealClock::wallSeconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

double RealClock::monotonicSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void RealClock::sleepFor(double seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

bool RealClock::waitUntil(std::condition_variable_any& cv, std::unique_lock<std::mutex>& lock,
                          double deadline, const std::function<bool()>& pred) {
  using namespace std::chrono;
  // The deadline is a system_clock time, so a change of the system time moves the moment this wait
  // ends, unlike waitFor, which counts on steady_clock.
  auto tp = system_clock::time_point(duration_cast<system_clock::duration>(duration<double>(deadline)));
  return cv.wait_until(lock, tp, pred);
}

bool RealClock::waitFor(std::condition_variable_any& cv, std::unique_lock<std::mutex>& lock,
                        double seconds, const std::function<bool()>& pred) {
  using namespace std::chrono;
  if (seconds < 0) seconds = 0;
  return cv.wait_for(lock, duration_cast<steady_clock::duration>(duration<double>(seconds)), pred);
}

namespace {

struct Installed {
  std::mutex mutex;
  std::atomic<Clock*> current{nullptr};
  std::shared_ptr<Clock> owner;
  std::vector<std::shared_ptr<Clock>> retired;
};

Installed& installed() {
  static Installed* inst = [] {
    auto* i = new Installed;  // never destroyed: threads may read the clock during exit
    i->owner = std::make_shared<RealClock>();
    i->current = i->owner.get();
    return i;
  }();
  return *inst;
}

std::mutex buildMutex;
std::string buildDateOverride, buildTimeOverride;

}  // namespace

Clock& clock() { return *installed().current.load(std::memory_order_acquire); }

std::shared_ptr<Clock> setClock(std::shared_ptr<Clock> c) {
  auto& inst = installed();
  std::lock_guard lock(inst.mutex);
  if (!c) c = std::make_shared<RealClock>();
  auto previous = inst.owner;
  // Retired before the owner is overwritten, because clock() hands out bare references that do not
  // keep their clock alive.
  inst.retired.push_back(previous);
  inst.owner = c;
  // The release store pairs with the acquire load in clock(), so a reader that sees the new
  // pointer also sees the finished object.
  inst.current.store(c.get(), std::memory_order_release);
  return previous;
}

std::string buildDate() {
  std::lock_guard lock(buildMutex);
  return buildDateOverride.empty() ? std::string(__DATE__) : buildDateOverride;
}

std::string buildTime() {
  std::lock_guard lock(buildMutex);
  return buildTimeOverride.empty() ? std::string(__TIME__) : buildTimeOverride;
}

void setBuildDateForTesting(std::string date, std::string time) {
  std::lock_guard lock(buildMutex);
  buildDateOverride = std::move(date);
  buildTimeOverride = std::move(time);
}

int crand() { return std::rand(); }
// Restarts the sequence shared by the whole process; the same seed repeats the same crand()
// results.
void csrand(unsigned seed) { std::srand(seed); }

}  // namespace sys
