#pragma once
// The network reachability monitor (SystemConfiguration's, as the sample class wraps it).
//
// On Linux the answer does not depend on the host, as the platform's monitor did not contact it
// either: 1 (Wi-Fi) while any up, non-loopback interface has an address, else 0; never 2.
// Changes are watched through a netlink route socket on the main loop (a 2-second interface poll
// when netlink is unavailable). A started monitor posts "kNetworkReachabilityChangedNotification",
// with itself as the object, on the main loop whenever its status changes.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Object.h"

namespace ns {

inline constexpr const char* kReachabilityChangedNotification = "kNetworkReachabilityChangedNotification";

enum class NetworkStatus : int { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

// Where the answers come from: the interfaces of the machine, or a test's script.
class ReachabilityBackend {
 public:
  virtual ~ReachabilityBackend() = default;
  virtual bool canMonitor(const std::string& host) = 0;  // false: creation fails
  virtual NetworkStatus status(const std::string& host) = 0;
  // Begins watching; `changed` is then called on the main loop after a possible change, with a
  // host whose monitors must notify even without a change (a test's explicit post), or none.
  virtual void watch(std::function<void(const std::optional<std::string>& forcedHost)> changed) = 0;

  // The installed backend: the machine's unless a test installed another; null restores it.
  static std::shared_ptr<ReachabilityBackend> current();
  static void install(std::shared_ptr<ReachabilityBackend> backend);
};

class Reachability : public Object {
 public:
  // reachabilityWithHostName: null for an empty or malformed host, or when creation fails.
  static std::shared_ptr<Reachability> withHostName(const std::string& host);
  // The status of the network as a whole (reachabilityForInternetConnection).
  static NetworkStatus internetStatus();

  std::string className() const override { return "Reachability"; }
  const std::string& host() const { return host_; }
  NetworkStatus currentStatus() const;
  bool startNotifier();
  void stopNotifier();
  bool isNotifying() const { return notifying_; }

  explicit Reachability(std::string host) : host_(std::move(host)) {}
  ~Reachability() override;

 private:
  friend class ReachabilityHub;
  std::string host_;
  bool notifying_ = false;
  NetworkStatus last_ = NetworkStatus::NotReachable;
};

}  // namespace ns
