#pragma once
// NSNotificationCenter. Delivery is synchronous on the posting thread, to observers in
// registration order, over a snapshot of the observer list; observers that have gone are skipped
// and pruned.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace ns {

struct Notification {
  std::string name;
  Value object;    // the sender
  Value userInfo;  // a dictionary or nil
};

class NotificationCenter {
 public:
  static NotificationCenter& defaultCenter();

  // `sender` null observes every sender; otherwise only notifications whose object is it.
  void addObserver(std::weak_ptr<Object> observer, std::string name, const Object* sender,
                   std::function<void(const Notification&)> fn);
  void removeObserver(const Object* observer);
  void removeObserver(const Object* observer, std::string_view name);
  void post(std::string name, Value object = {}, Value userInfo = {});
  size_t observerCount() const;

 private:
  struct Entry {
    std::weak_ptr<Object> observer;
    const Object* observerId;
    std::string name;
    const Object* sender;
    std::shared_ptr<std::function<void(const Notification&)>> fn;
  };
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

}  // namespace ns
