/*
 * Reports whether the network is reachable and posts a notification when that changes. A backend
 * gives the status and signals possible changes; the hub moves each signal to the main loop, asks
 * again for the status of the started monitors and compares it with the last one seen. The hub's
 * list has no lock and is walked on the main loop, so monitors must be started and stopped on that
 * thread.
 */
#include "platform/foundation/Reachability.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/sys/Interfaces.h"

namespace ns {

namespace {

NetworkStatus machineStatus() {
  return sys::hasRoutableInterface(sys::interfaces()) ? NetworkStatus::ReachableViaWiFi : NetworkStatus::NotReachable;
}

// A name or a numeric address: letters, digits, "-", ".", ":" (IPv6) and "_", at most 253 bytes.
bool validHost(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  return std::all_of(host.begin(), host.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == ':' || c == '_';
  });
}

// Watches address and link changes through a netlink route socket on the main loop.
class MachineBackend final : public ReachabilityBackend {
 public:
  ~MachineBackend() override {
    // The watch is dropped before its descriptor is closed, so the loop is not left with a dead or
    // reused number.
    watch_.reset();
    if (pollTimer_) pollTimer_->invalidate();
    if (fd_ >= 0) ::close(fd_);
  }
  bool canMonitor(const std::string&) override { return true; }
  NetworkStatus status(const std::string&) override { return machineStatus(); }

  void watch(std::function<void(const std::optional<std::string>&)> changed) override {
    changed_ = std::move(changed);
    // A repeated call only replaces the callback; the socket or timer already set up goes on
    // serving it.
    if (watch_ || pollTimer_) return;
    fd_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    sockaddr_nl addr{};
    addr.nl_family = AF_NETLINK;
    addr.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
      watch_ = RunLoop::main().watch(fd_, Events::Read, [this](Events) { drain(); });
    if (!watch_) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = -1;
      // The timer signals every 2 seconds whether or not anything changed; the hub's comparison
      // drops the signals that bring no news.
      pollTimer_ = RunLoop::main().scheduledTimer(
          2, Action("reachabilityPoll", [this](const Value&) { notify(); }), true);
    }
  }

 private:
  void drain() {
    char buf[8192];
    // The messages are not looked at. The non-blocking socket is read until nothing is left, and
    // the whole burst counts as one signal.
    while (::recv(fd_, buf, sizeof buf, 0) > 0) {
    }
    notify();
  }
  void notify() {
    if (changed_) changed_(std::nullopt);
  }

  int fd_ = -1;
  WatchRef watch_;
  TimerRef pollTimer_;
  std::function<void(const std::optional<std::string>&)> changed_;
};

std::mutex backendMutex;
std::shared_ptr<ReachabilityBackend>& installedBackend() {
  static std::shared_ptr<ReachabilityBackend> backend;
  return backend;
}

}  // namespace

// The started monitors, re-evaluated on the main loop after every change the backend reports.
class ReachabilityHub {
 public:
  static ReachabilityHub& shared() {
    static ReachabilityHub hub;
    return hub;
  }
  void add(const std::shared_ptr<Reachability>& r) {
    prune();
    monitors_.push_back(r);
    auto backend = ReachabilityBackend::current();
    // Watching is set up once per backend. The weak reference does not keep a replaced backend
    // alive.
    if (backend != watched_.lock()) {
      watched_ = backend;
      backend->watch([](const std::optional<std::string>& forced) {
        RunLoop::main().post([forced] { ReachabilityHub::shared().changed(forced); });
      });
    }
  }
  void remove(const Reachability* r) {
    monitors_.erase(std::remove_if(monitors_.begin(), monitors_.end(),
                                   [r](const std::weak_ptr<Reachability>& w) {
                                     // When ~Reachability calls this, the monitor has no owner
                                     // left and lock gives null, so the first test is the one that
                                     // removes it.
                                     auto s = w.lock();
                                     return !s || s.get() == r;
                                   }),
                    monitors_.end());
  }
  void reset() {
    monitors_.clear();
    watched_.reset();
  }

 private:
  void prune() {
    monitors_.erase(std::remove_if(monitors_.begin(), monitors_.end(), [](auto& w) { return w.expired(); }),
                    monitors_.end());
  }
  void changed(const std::optional<std::string>& forced) {
    // Notification handlers may start or stop monitors and so change monitors_ during the loop.
    // The copy keeps the iteration valid, and the notifying_ test skips a monitor that a handler
    // has just stopped.
    auto snapshot = monitors_;
    for (auto& w : snapshot) {
      auto r = w.lock();
      if (!r || !r->notifying_) continue;
      NetworkStatus now = r->currentStatus();
      // If the status was 1 and still is, only monitors of the forced host post; if it went from 1
      // to 0, a monitor posts with or without a forced host.
      bool post = now != r->last_ || (forced && *forced == r->host_);
      r->last_ = now;
      if (post) NotificationCenter::defaultCenter().post(kReachabilityChangedNotification, Value(r));
    }
    prune();
  }

  std::vector<std::weak_ptr<Reachability>> monitors_;
  std::weak_ptr<ReachabilityBackend> watched_;
};

std::shared_ptr<ReachabilityBackend> ReachabilityBackend::current() {
  std::lock_guard lock(backendMutex);
  // Made on first use, and again after install was given null.
  if (!installedBackend()) installedBackend() = std::make_shared<MachineBackend>();
  return installedBackend();
}

void ReachabilityBackend::install(std::shared_ptr<ReachabilityBackend> backend) {
  {
    std::lock_guard lock(backendMutex);
    installedBackend() = std::move(backend);
  }
  // With the watched backend forgotten, the next monitor to start calls watch on the new one.
  ReachabilityHub::shared().reset();
}

std::shared_ptr<Reachability> Reachability::withHostName(const std::string& host) {
  if (!validHost(host) || !ReachabilityBackend::current()->canMonitor(host)) return nullptr;
  return std::make_shared<Reachability>(host);
}

NetworkStatus Reachability::internetStatus() { return ReachabilityBackend::current()->status(""); }

NetworkStatus Reachability::currentStatus() const { return ReachabilityBackend::current()->status(host_); }

Reachability::~Reachability() {
  if (notifying_) ReachabilityHub::shared().remove(this);
}

bool Reachability::startNotifier() {
  if (notifying_) return true;
  notifying_ = true;
  // This is the baseline: only later differences from it are posted.
  last_ = currentStatus();
  ReachabilityHub::shared().add(std::static_pointer_cast<Reachability>(shared_from_this()));
  return true;
}

void Reachability::stopNotifier() {
  if (!notifying_) return;
  notifying_ = false;
  ReachabilityHub::shared().remove(this);
}

}  // namespace ns
