#pragma once
// NSLock (not recursive: debug builds stop when the owning thread locks it again) and
// NSRecursiveLock. Both meet the standard Lockable requirements.
#include <atomic>
#include <mutex>
#include <thread>

namespace ns {

class Lock {
 public:
  void lock();
  bool tryLock();
  bool try_lock() { return tryLock(); }
  void unlock();

 private:
  std::mutex mutex_;
  std::atomic<std::thread::id> owner_{};
};

class RecursiveLock {
 public:
  void lock() { mutex_.lock(); }
  bool tryLock() { return mutex_.try_lock(); }
  bool try_lock() { return tryLock(); }
  void unlock() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
};

}  // namespace ns
