#pragma once
// NSOperationQueue as a bounded thread pool. Operations start in FIFO order, at most
// maxConcurrent at once, on threads made when needed (small stacks) and ended after idling.
// Results go back to the main thread by RunLoop::post; an operation never touches view objects.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace ns {

class Operation {
 public:
  virtual ~Operation() = default;
  virtual void main() = 0;
  // Cancelling an operation that has not started keeps it from starting; a running operation
  // checks isCancelled() itself.
  void cancel() { cancelled_ = true; }
  bool isCancelled() const { return cancelled_; }
  bool isFinished() const { return finished_; }

 private:
  friend class OperationQueue;
  std::atomic<bool> cancelled_{false};
  std::atomic<bool> finished_{false};
};
using OperationRef = std::shared_ptr<Operation>;

class OperationQueue {
 public:
  explicit OperationQueue(int maxConcurrent = 64);
  // Cancels what has not started and waits for the running operations.
  ~OperationQueue();
  OperationQueue(const OperationQueue&) = delete;
  OperationQueue& operator=(const OperationQueue&) = delete;

  void addOperation(OperationRef op);
  void addOperation(std::function<void()> fn);
  // Waiting plus running operations.
  size_t operationCount() const;
  void cancelAllOperations();
  void waitUntilAllOperationsAreFinished();
  void setMaxConcurrentOperationCount(int n);
  int maxConcurrentOperationCount() const;
  // Threads now alive in the pool.
  int threadCount() const;

 private:
  struct Shared;
  std::shared_ptr<Shared> s_;
};

// GCD's global background queue: one shared pool.
OperationQueue& globalQueue();
// dispatch_async(dispatch_get_global_queue(...), fn).
void dispatchBackground(std::function<void()> fn);

}  // namespace ns
