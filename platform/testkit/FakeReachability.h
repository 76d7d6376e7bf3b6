#pragma once
// Reachability answers from a test's script:
//
//   FakeReachability::Scope net;       // installed until the scope ends; everything reachable by Wi-Fi
//   net->setStatus("", 0);             // every host (and the internet status) not reachable
//   net->setStatus("hq.test", 2);      // one host over mobile data
//   net->post("hq.test");              // its started monitors notify, changed or not
//   net->failCreation("bad.test");     // Reachability::withHostName answers null
//
// Changes reach started monitors on the main loop, as the machine's would.
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/foundation/Reachability.h"

namespace ns::test {

class FakeReachability : public ReachabilityBackend {
 public:
  class Scope {
   public:
    Scope();
    ~Scope();
    FakeReachability* operator->() const { return fake_.get(); }

   private:
    std::shared_ptr<FakeReachability> fake_;
  };

  // host "" sets every host without a status of its own, and the internet status.
  void setStatus(const std::string& host, int status);
  void post(const std::string& host);
  void failCreation(const std::string& host);

  bool canMonitor(const std::string& host) override;
  NetworkStatus status(const std::string& host) override;
  void watch(std::function<void(const std::optional<std::string>&)> changed) override;

 private:
  void signal(const std::optional<std::string>& forced);
  std::mutex mutex_;
  int all_ = 1;
  std::map<std::string, int> hosts_;
  std::set<std::string> failing_;
  std::function<void(const std::optional<std::string>&)> changed_;
};

}  // namespace ns::test
