/*
 * Runs queued operations on detached threads that share one record. add puts an operation at the
 * back of the deque and wakes an idle worker or starts a new one; workLoop takes from the front,
 * runs it outside the lock and signals changed. Every worker owns a reference to the record, so
 * the mutex and counters stay valid for a worker that outlasts the queue object.
 */
#include "platform/foundation/OperationQueue.h"

#include <pthread.h>

#include <chrono>

#include "platform/foundation/Activity.h"
#include "platform/sys/Sanitizers.h"

namespace ns {

namespace {

// Workers that find nothing to do for this long end; the next operation makes a new one. Well past
// the periods the screens repeat their requests at (the quote refresh every 10 s, a few with 20 or
// 30 s), so a periodic request finds its worker waiting instead of starting a thread each time.
constexpr auto kIdleEnd = std::chrono::seconds(60);

#if defined(QOR_ADDRESS_SANITIZER) || defined(QOR_THREAD_SANITIZER)
constexpr size_t kStackSize = 2 * 1024 * 1024;  // sanitizers need room for their redzones
#else
constexpr size_t kStackSize = 256 * 1024;
#endif

class FunctionOperation : public Operation {
 public:
  explicit FunctionOperation(std::function<void()> fn) : fn_(std::move(fn)) {}
  void main() override {
    if (fn_) fn_();
  }

 private:
  std::function<void()> fn_;
};

}  // namespace

struct OperationQueue::Shared : std::enable_shared_from_this<OperationQueue::Shared> {
  mutable std::mutex mutex;
  std::condition_variable work;
  std::condition_variable changed;
  std::deque<OperationRef> waiting;
  int maxConcurrent = 64;
  int running = 0;
  int threads = 0;
  int idle = 0;
  bool closing = false;  // the queue object has gone: idle workers end at once

  void startWorkerLocked() {
    ++threads;
    auto self = shared_from_this();
    // The thread receives its reference through a heap copy. entry takes it over and deletes it;
    // if pthread_create fails, it is deleted here and the thread count is taken back.
    auto* arg = new std::shared_ptr<Shared>(self);
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kStackSize);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t tid;
    if (pthread_create(&tid, &attr, &Shared::entry, arg) != 0) {
      --threads;
      delete arg;
    }
    pthread_attr_destroy(&attr);
  }

  static void* entry(void* p) {
    std::shared_ptr<Shared> self = std::move(*static_cast<std::shared_ptr<Shared>*>(p));
    delete static_cast<std::shared_ptr<Shared>*>(p);
    pthread_setname_np(pthread_self(), "ns.operation");
    self->workLoop();
    return nullptr;
  }

  void workLoop() {
    std::unique_lock lock(mutex);
    for (;;) {
      // The limit can be reached here after it was lowered: with 4 running and a new limit of 2,
      // the first two workers to finish see 3 and 2 still running and go idle.
      if (waiting.empty() || running >= maxConcurrent) {
        ++idle;
        bool woke = work.wait_for(lock, kIdleEnd,
                                  [&] { return closing || (!waiting.empty() && running < maxConcurrent); });
        --idle;
        if (!woke || waiting.empty()) break;
      }
      OperationRef op = std::move(waiting.front());
      waiting.pop_front();
      ++running;
      lock.unlock();
      if (!op->isCancelled()) op->main();
      op->finished_ = true;
      // Released outside the lock, since a destructor that calls back into this queue would
      // deadlock, and while running still counts it, so waiters return only after this reference
      // is gone.
      op.reset();
      Activity::end();
      lock.lock();
      --running;
      changed.notify_all();
    }
    --threads;
    changed.notify_all();
  }

  void add(OperationRef op) {
    // Comes before the push, since a worker could otherwise reach the matching end first.
    Activity::begin();
    std::lock_guard lock(mutex);
    waiting.push_back(std::move(op));
    if (idle > 0) {
      work.notify_one();
    } else if (threads < maxConcurrent) {
      startWorkerLocked();
    }
  }
};

OperationQueue::OperationQueue(int maxConcurrent) : s_(std::make_shared<Shared>()) {
  s_->maxConcurrent = maxConcurrent > 0 ? maxConcurrent : 1;
}

OperationQueue::~OperationQueue() {
  // Cancelled operations stay in the deque until workers take them out without calling main, so
  // the wait below still relies on workers. closing is set only after that and spares idle workers
  // the 60-second wait.
  cancelAllOperations();
  waitUntilAllOperationsAreFinished();
  {
    std::lock_guard lock(s_->mutex);
    s_->closing = true;
  }
  s_->work.notify_all();
}

void OperationQueue::addOperation(OperationRef op) {
  if (op) s_->add(std::move(op));
}

void OperationQueue::addOperation(std::function<void()> fn) {
  s_->add(std::make_shared<FunctionOperation>(std::move(fn)));
}

size_t OperationQueue::operationCount() const {
  std::lock_guard lock(s_->mutex);
  return s_->waiting.size() + static_cast<size_t>(s_->running);
}

void OperationQueue::cancelAllOperations() {
  std::lock_guard lock(s_->mutex);
  for (auto& op : s_->waiting) op->cancel();
}

// Must not be called from an operation of the same queue: running counts that operation, so it
// would wait for its own end.
void OperationQueue::waitUntilAllOperationsAreFinished() {
  std::unique_lock lock(s_->mutex);
  s_->changed.wait(lock, [&] { return s_->waiting.empty() && s_->running == 0; });
}

void OperationQueue::setMaxConcurrentOperationCount(int n) {
  std::lock_guard lock(s_->mutex);
  // A limit below 1 would let no operation start.
  s_->maxConcurrent = n > 0 ? n : 1;
  while (s_->threads < s_->maxConcurrent && static_cast<int>(s_->waiting.size()) > s_->idle) s_->startWorkerLocked();
  s_->work.notify_all();
}

int OperationQueue::maxConcurrentOperationCount() const {
  std::lock_guard lock(s_->mutex);
  return s_->maxConcurrent;
}

int OperationQueue::threadCount() const {
  std::lock_guard lock(s_->mutex);
  return s_->threads;
}

OperationQueue& globalQueue() {
  static OperationQueue* q = new OperationQueue(64);  // lives for the process
  return *q;
}

void dispatchBackground(std::function<void()> fn) { globalQueue().addOperation(std::move(fn)); }

}  // namespace ns
