/*
 * Runs functions on detached threads and keeps a mutex-guarded count of those still running, which
 * lets a caller wait, with a time limit, for the count to reach zero.
 */
#include "platform/foundation/Thread.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/foundation/Activity.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sys/Clock.h"

namespace ns {

namespace {
std::mutex gMutex;
std::condition_variable gDone;
int gRunning = 0;
}  // namespace

void Thread::detach(std::string name, std::function<void()> fn) {
  {
    // Counted before the thread exists, so a wait that begins right after detach() cannot see zero
    // while the new thread is still starting.
    std::lock_guard lock(gMutex);
    ++gRunning;
  }
  Activity::begin();
  std::thread([name = std::move(name), fn = std::move(fn)] {
    setName(name);
    if (fn) fn();
    {
      std::lock_guard lock(gMutex);
      --gRunning;
    }
    gDone.notify_all();
    Activity::end();
  }).detach();
}

void Thread::setName(std::string_view name) {
  // Linux refuses a name longer than 15 bytes plus the terminating zero, so a longer one is cut
  // here.
  std::string n(name.substr(0, 15));
  pthread_setname_np(pthread_self(), n.c_str());
}

void Thread::sleep(double seconds) { sys::clock().sleepFor(seconds); }

bool Thread::isMainThread() { return RunLoop::isMainThread(); }

bool Thread::waitForDetachedThreads(double realTimeout) {
  std::unique_lock lock(gMutex);
  return gDone.wait_for(lock, std::chrono::duration<double>(realTimeout), [] { return gRunning == 0; });
}

int Thread::detachedCount() {
  std::lock_guard lock(gMutex);
  return gRunning;
}

}  // namespace ns
