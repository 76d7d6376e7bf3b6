#include "platform/foundation/RunLoop.h"

#include <malloc.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/foundation/Activity.h"
#include "platform/foundation/RunLoopSource.h"
#include "platform/sys/Clock.h"
#include "platform/sys/ClockVirtual.h"

namespace ns {

namespace {

// Recorded during static initialisation, which runs on the thread that starts the process.
const std::thread::id gMainThread = std::this_thread::get_id();

uint32_t toEpoll(Events e) {
  uint32_t m = 0;
  if (any(e & Events::Read)) m |= EPOLLIN | EPOLLRDHUP;
  if (any(e & Events::Write)) m |= EPOLLOUT;
  return m;
}

Events fromEpoll(uint32_t m) {
  Events e = Events::None;
  if (m & EPOLLIN) e = e | Events::Read;
  if (m & EPOLLOUT) e = e | Events::Write;
  if (m & (EPOLLERR | EPOLLHUP | EPOLLRDHUP)) e = e | Events::Error;
  return e;
}

// The window system's loop, served by the main loop only.
EventSource* gSource = nullptr;
bool gSourceRan = false;   // the source dispatched something in the main loop's last pass

// Loop seconds between a screen leaving the window and handing freed memory back: its
// dismissal's animation and the objects released after it are done by then.
constexpr double kQuietReleaseDelay = 1.0;

sys::VirtualClock* virtualClock() {
  auto& c = sys::clock();
  return c.isVirtual() ? static_cast<sys::VirtualClock*>(&c) : nullptr;
}

}  // namespace

struct RunLoop::Impl {
  struct Entry {
    enum class Kind { Post, Perform, Timer } kind = Kind::Post;
    std::function<void()> fn;
    Action action;
    Value object;
    TimerRef timer;
  };
  using Key = std::pair<double, uint64_t>;

  mutable std::mutex mutex;
  std::map<Key, Entry> queue;
  uint64_t nextSeq = 1;
  int epollFd = -1;
  int wakeFd = -1;
  // Set by the first wake-up since the loop last drained the eventfd: a later one finds the loop
  // already signalled, so posts that arrive together cost one write and one return from the wait.
  std::atomic<bool> wakePending{false};
  std::atomic<uint64_t> wakeWrites{0};
  std::unordered_map<int, Watch*> watches;
  std::vector<std::function<void()>> hooks;
  bool stopped = false;
  int executing = 0;             // entries running now (more than one inside nested runs)
  double nestedLimit = 0;
  std::function<void()> nestedExceeded;
  std::optional<double> nestedStart;  // loop time the outermost nested wait began
  bool nestedReported = false;
  std::optional<double> releaseDue;  // loop time from which freed memory is handed back
  uint64_t releases = 0;

  void push(double due, Entry e) {
    std::lock_guard lock(mutex);
    queue.emplace(Key{due, nextSeq++}, std::move(e));
  }
};

// ---- Watch ---------------------------------------------------------------------------------

Watch::~Watch() { cancel(); }

void Watch::cancel() {
  if (loop_) loop_->unwatch(this);
  loop_ = nullptr;
}

void Watch::setEvents(Events e) {
  events_ = e;
  if (loop_) loop_->updateWatch(this);
}

// ---- Timer ---------------------------------------------------------------------------------

void Timer::invalidate() {
  valid_ = false;
  if (queued_ && loop_) loop_->unschedule(this);
}

Date Timer::fireDate() const { return loop_ ? loop_->dateOfLoopTime(due_) : Date(); }

void Timer::fire() {
  if (!valid_) return;
  if (!action_.invoke(userInfo_)) {
    invalidate();
    return;
  }
  if (!repeats_) invalidate();
}

// ---- RunLoop -------------------------------------------------------------------------------

RunLoop::RunLoop() : impl_(std::make_unique<Impl>()) {
  impl_->epollFd = ::epoll_create1(EPOLL_CLOEXEC);
  impl_->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = impl_->wakeFd;
  ::epoll_ctl(impl_->epollFd, EPOLL_CTL_ADD, impl_->wakeFd, &ev);
}

RunLoop::~RunLoop() {
  for (auto& [fd, w] : impl_->watches) w->loop_ = nullptr;
  {
    std::lock_guard lock(impl_->mutex);
    for (auto& [key, e] : impl_->queue)
      if (e.timer) e.timer->queued_ = false;
  }
  ::close(impl_->epollFd);
  ::close(impl_->wakeFd);
}

RunLoop& RunLoop::main() {
  static RunLoop* loop = new RunLoop;  // never destroyed: workers may post during exit
  return *loop;
}

bool RunLoop::isMainThread() { return std::this_thread::get_id() == gMainThread; }

double RunLoop::loopTime() const { return sys::clock().monotonicSeconds(); }

Date RunLoop::dateOfLoopTime(double t) const {
  auto& c = sys::clock();
  return Date(c.wallSeconds() + (t - c.monotonicSeconds()));
}

double RunLoop::loopTimeOfDate(Date d) const {
  auto& c = sys::clock();
  return c.monotonicSeconds() + (d.timeIntervalSince1970() - c.wallSeconds());
}

void RunLoop::wakeUp() {
  if (impl_->wakePending.exchange(true)) return;
  impl_->wakeWrites.fetch_add(1, std::memory_order_relaxed);
  uint64_t one = 1;
  [[maybe_unused]] auto n = ::write(impl_->wakeFd, &one, sizeof one);
}

uint64_t RunLoop::wakeUpWrites() const { return impl_->wakeWrites.load(std::memory_order_relaxed); }

void RunLoop::post(std::function<void()> fn) {
  Impl::Entry e;
  e.kind = Impl::Entry::Kind::Post;
  e.fn = std::move(fn);
  impl_->push(loopTime(), std::move(e));
  if (!isMainThread()) wakeUp();
}

void RunLoop::post(Action action, Value object) {
  Impl::Entry e;
  e.kind = Impl::Entry::Kind::Perform;
  e.action = std::move(action);
  e.object = std::move(object);
  impl_->push(loopTime(), std::move(e));
  if (!isMainThread()) wakeUp();
}

TimerRef RunLoop::scheduledTimer(double interval, Action action, bool repeats, Value userInfo) {
  // A repeating timer of no interval would spin; iOS uses 0.1 ms the same way.
  if (repeats && interval <= 0) interval = 0.0001;
  TimerRef t(new Timer(this, std::max(0.0, interval), std::move(action), repeats, std::move(userInfo)));
  t->due_ = loopTime() + t->interval_;
  schedule(t);
  return t;
}

void RunLoop::schedule(TimerRef timer) {
  Impl::Entry e;
  e.kind = Impl::Entry::Kind::Timer;
  e.timer = timer;
  std::lock_guard lock(impl_->mutex);
  timer->seq_ = impl_->nextSeq++;
  timer->queued_ = true;
  impl_->queue.emplace(Impl::Key{timer->due_, timer->seq_}, std::move(e));
}

void RunLoop::unschedule(Timer* timer) {
  std::lock_guard lock(impl_->mutex);
  impl_->queue.erase(Impl::Key{timer->due_, timer->seq_});
  timer->queued_ = false;
}

void RunLoop::performAfter(double delay, Action action, Value object) {
  Impl::Entry e;
  e.kind = Impl::Entry::Kind::Perform;
  e.action = std::move(action);
  e.object = std::move(object);
  impl_->push(loopTime() + std::max(0.0, delay), std::move(e));
}

void RunLoop::cancelPerforms(const Object* target, std::string_view name, const Value& object) {
  std::lock_guard lock(impl_->mutex);
  std::erase_if(impl_->queue, [&](const auto& kv) {
    const auto& e = kv.second;
    return e.kind == Impl::Entry::Kind::Perform && e.action.hasTarget() && e.action.targetId == target &&
           e.action.name == name && e.object.isEqual(object);
  });
}

void RunLoop::cancelPerforms(const Object* target) {
  std::lock_guard lock(impl_->mutex);
  std::erase_if(impl_->queue, [&](const auto& kv) {
    const auto& e = kv.second;
    return e.kind == Impl::Entry::Kind::Perform && e.action.hasTarget() && e.action.targetId == target;
  });
}

WatchRef RunLoop::watch(int fd, Events events, std::function<void(Events)> fn) {
  if (fd < 0 || impl_->watches.count(fd)) return nullptr;
  epoll_event ev{};
  ev.events = toEpoll(events);
  ev.data.fd = fd;
  if (::epoll_ctl(impl_->epollFd, EPOLL_CTL_ADD, fd, &ev) != 0) return nullptr;
  WatchRef w(new Watch(this, fd, events, std::move(fn)));
  impl_->watches[fd] = w.get();
  return w;
}

void RunLoop::unwatch(Watch* w) {
  auto it = impl_->watches.find(w->fd_);
  if (it == impl_->watches.end() || it->second != w) return;
  impl_->watches.erase(it);
  // The descriptor may already be closed; then the kernel has dropped it from the set.
  ::epoll_ctl(impl_->epollFd, EPOLL_CTL_DEL, w->fd_, nullptr);
}

void RunLoop::updateWatch(Watch* w) {
  epoll_event ev{};
  ev.events = toEpoll(w->events_);
  ev.data.fd = w->fd_;
  ::epoll_ctl(impl_->epollFd, EPOLL_CTL_MOD, w->fd_, &ev);
}

void RunLoop::addEndOfPassHook(std::function<void()> hook) { impl_->hooks.push_back(std::move(hook)); }

void setMainEventSource(EventSource* source) { gSource = source; }

EventSource* mainEventSource() { return gSource; }

bool RunLoop::runPass() {
  const double T = loopTime();
  EventSource* source = this == &main() ? gSource : nullptr;
  if (source) gSourceRan = false;
  uint64_t S;
  {
    std::lock_guard lock(impl_->mutex);
    S = impl_->nextSeq;
  }
  bool did = false;
  for (;;) {
    Impl::Entry e;
    {
      std::lock_guard lock(impl_->mutex);
      auto it = impl_->queue.begin();
      while (it != impl_->queue.end() && it->first.first <= T && it->first.second >= S) ++it;
      if (it == impl_->queue.end() || it->first.first > T) break;
      e = std::move(it->second);
      impl_->queue.erase(it);
      if (e.timer) e.timer->queued_ = false;
    }
    did = true;
    ++impl_->executing;
    struct Done {
      Impl& impl;
      ~Done() {
        if (--impl.executing == 0) {
          impl.nestedStart.reset();
          impl.nestedReported = false;
        }
      }
    } done{*impl_};
    switch (e.kind) {
      case Impl::Entry::Kind::Post:
        if (e.fn) e.fn();
        break;
      case Impl::Entry::Kind::Perform: e.action.invoke(e.object); break;
      case Impl::Entry::Kind::Timer: {
        TimerRef t = e.timer;
        if (!t->valid_) break;
        if (!t->action_.invoke(t->userInfo_)) {
          t->valid_ = false;  // the target has gone
          break;
        }
        if (!t->repeats_) {
          t->valid_ = false;
        } else if (t->valid_ && !t->queued_) {
          double now = loopTime();
          double k = std::floor((now - t->due_) / t->interval_) + 1;
          t->due_ += std::max(1.0, k) * t->interval_;
          schedule(t);
        }
        break;
      }
    }
  }

  epoll_event evs[64];
  int n = ::epoll_wait(impl_->epollFd, evs, 64, 0);
  for (int i = 0; i < n; ++i) {
    int fd = evs[i].data.fd;
    if (fd == impl_->wakeFd) {
      // Drained before the flag is cleared: cleared first, a wake-up landing in between would
      // write a signal this read swallows and leave the flag set with nothing left to read, so
      // every later post would go unheard. A post whose wake-up still saw the flag set is in the
      // queue already and due, and the caller looks at the queue before it waits.
      uint64_t v;
      [[maybe_unused]] auto r = ::read(impl_->wakeFd, &v, sizeof v);
      impl_->wakePending.store(false);
      continue;
    }
    auto it = impl_->watches.find(fd);
    if (it == impl_->watches.end()) continue;  // cancelled by an earlier callback
    // Hold the callback: it may cancel its own watch.
    auto fn = it->second->fn_;
    Events ready = fromEpoll(evs[i].events);
    ++impl_->executing;
    if (fn) fn(ready);
    if (--impl_->executing == 0) {
      impl_->nestedStart.reset();
      impl_->nestedReported = false;
    }
    did = true;
  }

  if (source) {
    ++impl_->executing;
    gSourceRan = source->dispatch();
    if (--impl_->executing == 0) {
      impl_->nestedStart.reset();
      impl_->nestedReported = false;
    }
  }

  for (size_t i = 0; i < impl_->hooks.size(); ++i) impl_->hooks[i]();
  return did;
}

std::optional<double> RunLoop::nextDueTime() const {
  std::lock_guard lock(impl_->mutex);
  if (impl_->queue.empty()) return std::nullopt;
  return impl_->queue.begin()->first.first;
}

bool RunLoop::hasDueWork() const {
  auto next = nextDueTime();
  return next && *next <= loopTime();
}

void RunLoop::waitForEvents(double seconds) {
  if (gSource && this == &main()) {
    gSource->wait(impl_->epollFd, std::max(0.0, seconds));
    return;
  }
  int ms = seconds <= 0 ? 0 : static_cast<int>(std::ceil(std::min(seconds, 3600.0) * 1000));
  epoll_event ev;
  // Only waits: the next pass polls again and dispatches what is ready (level-triggered).
  ::epoll_wait(impl_->epollFd, &ev, 1, ms);
}

void RunLoop::reset() {
  std::lock_guard lock(impl_->mutex);
  for (auto& [key, e] : impl_->queue)
    if (e.timer) e.timer->queued_ = false;
  impl_->queue.clear();
  impl_->stopped = false;
  impl_->releaseDue.reset();
}

void RunLoop::stop() {
  impl_->stopped = true;
  wakeUp();
}

void RunLoop::setNestedRunLimit(double virtualSeconds, std::function<void()> onExceeded) {
  impl_->nestedLimit = virtualSeconds;
  impl_->nestedExceeded = std::move(onExceeded);
}

bool RunLoop::runUntil(Date limitDate) {
  const double limit = loopTimeOfDate(limitDate);
  const bool nested = impl_->executing > 0;
  // Measured from the first nested wait of the callback that is running, so a callback spinning
  // in short slices (a modal confirm) is one wait.
  if (nested && !impl_->nestedStart) impl_->nestedStart = loopTime();
  for (;;) {
    if (nested && impl_->nestedLimit > 0 && virtualClock() && !impl_->nestedReported &&
        loopTime() - *impl_->nestedStart > impl_->nestedLimit) {
      impl_->nestedReported = true;
      if (impl_->nestedExceeded) impl_->nestedExceeded();
      return false;
    }
    if (runPass() || (gSourceRan && this == &main())) return true;
    double now = loopTime();
    if (now >= limit || impl_->stopped) return false;
    auto next = nextDueTime();
    if (auto* vc = virtualClock()) {
      if (!Activity::quiet()) {
        waitForEvents(0.002);
        continue;
      }
      double target = limit;
      if (next) target = std::min(target, *next);
      auto deadlines = vc->pendingDeadlines();
      if (!deadlines.empty()) target = std::min(target, deadlines.front());
      if (target > now) vc->set(vc->wallSeconds() + (target - now));
      else waitForEvents(0.001);
      continue;
    }
    double until = next ? std::min(*next, limit) : limit;
    waitForEvents(until - now);
  }
}

void RunLoop::releaseFreedMemoryWhenQuiet() { impl_->releaseDue = loopTime() + kQuietReleaseDelay; }

bool RunLoop::freedMemoryReleasePending() const { return impl_->releaseDue.has_value(); }

uint64_t RunLoop::freedMemoryReleases() const { return impl_->releases; }

void RunLoop::run() {
  impl_->stopped = false;
  while (!impl_->stopped) {
    if (runPass()) continue;
    if (impl_->stopped) break;
    auto next = nextDueTime();
    double now = loopTime();
    if (impl_->releaseDue && now >= *impl_->releaseDue && !(next && *next <= now)) {
      // glibc keeps what a screen's objects freed in its arenas (the main heap's top and the
      // threads' own arenas) for the next allocations; after a screen has gone that is megabytes
      // the process holds for nothing. Handing it back costs a walk of the arenas, so it waits
      // for a quiet moment after the screen has gone rather than running on every pass.
      impl_->releaseDue.reset();
      ::malloc_trim(0);
      ++impl_->releases;
      continue;
    }
    if (impl_->releaseDue) next = next ? std::min(*next, *impl_->releaseDue) : *impl_->releaseDue;
    if (auto* vc = virtualClock()) {
      if (Activity::quiet()) {
        std::optional<double> target = next;
        auto deadlines = vc->pendingDeadlines();
        if (!deadlines.empty()) target = target ? std::min(*target, deadlines.front()) : deadlines.front();
        if (target && *target > now) {
          vc->set(vc->wallSeconds() + (*target - now));
          continue;
        }
      }
      waitForEvents(0.002);
      continue;
    }
    waitForEvents(next ? *next - now : 3600.0);
  }
  impl_->stopped = false;
}

}  // namespace ns
