/*
 * Serves reachability answers from values a test sets. A Scope installs the fake as the backend
 * and installs null when it ends. Status lookups read the per-host map and fall back on the shared
 * value, while setStatus and post reach the stored callback through signal.
 */
#include "platform/testkit/FakeReachability.h"

namespace ns::test {

FakeReachability::Scope::Scope() : fake_(std::make_shared<FakeReachability>()) { ReachabilityBackend::install(fake_); }

FakeReachability::Scope::~Scope() { ReachabilityBackend::install(nullptr); }

void FakeReachability::setStatus(const std::string& host, int status) {
  {
    std::lock_guard lock(mutex_);
    if (host.empty()) {
      all_ = status;
      // The general status also wipes single-host settings, so set it before the exceptions.
      hosts_.clear();
    } else {
      hosts_[host] = status;
    }
  }
  // signal takes the same non-recursive mutex, so the block above must have released it.
  signal(std::nullopt);
}

void FakeReachability::post(const std::string& host) { signal(host); }

void FakeReachability::failCreation(const std::string& host) {
  std::lock_guard lock(mutex_);
  failing_.insert(host);
}

bool FakeReachability::canMonitor(const std::string& host) {
  std::lock_guard lock(mutex_);
  return !failing_.count(host);
}

NetworkStatus FakeReachability::status(const std::string& host) {
  std::lock_guard lock(mutex_);
  auto it = hosts_.find(host);
  return static_cast<NetworkStatus>(it != hosts_.end() ? it->second : all_);
}

void FakeReachability::watch(std::function<void(const std::optional<std::string>&)> changed) {
  std::lock_guard lock(mutex_);
  changed_ = std::move(changed);
}

void FakeReachability::signal(const std::optional<std::string>& forced) {
  std::function<void(const std::optional<std::string>&)> changed;
  {
    std::lock_guard lock(mutex_);
    // Copied so that the callback runs unlocked and may call status() without deadlock.
    changed = changed_;
  }
  if (changed) changed(forced);
}

}  // namespace ns::test
