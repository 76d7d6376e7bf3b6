/*
 * Keeps a list of observer registrations and calls the matching ones when a notification is
 * posted. The mutex guards the list but is not held during callbacks, so these may add, remove or
 * post themselves.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

namespace ns {

NotificationCenter& NotificationCenter::defaultCenter() {
  static NotificationCenter* center = new NotificationCenter;  // lives for the process
  return *center;
}

void NotificationCenter::addObserver(std::weak_ptr<Object> observer, std::string name, const Object* sender,
                                     std::function<void(const Notification&)> fn) {
  std::lock_guard lock(mutex_);
  // The raw address is kept for comparison only. It still matches in removeObserver when the weak
  // pointer can no longer be locked, as in the observer's destructor.
  const Object* id = observer.lock().get();
  entries_.push_back({std::move(observer), id, std::move(name), sender,
                      std::make_shared<std::function<void(const Notification&)>>(std::move(fn))});
}

void NotificationCenter::removeObserver(const Object* observer) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const Entry& e) { return e.observerId == observer; });
}

void NotificationCenter::removeObserver(const Object* observer, std::string_view name) {
  std::lock_guard lock(mutex_);
  std::erase_if(entries_, [&](const Entry& e) { return e.observerId == observer && e.name == name; });
}

void NotificationCenter::post(std::string name, Value object, Value userInfo) {
  std::vector<Entry> snapshot;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [](const Entry& e) { return e.observer.expired(); });
    snapshot = entries_;
  }
  Notification n{std::move(name), std::move(object), std::move(userInfo)};
  const Object* sender = n.object.object().get();
  for (const auto& e : snapshot) {
    if (e.name != n.name || (e.sender && e.sender != sender)) continue;
    // Holds the observer alive until its callback returns.
    auto hold = e.observer.lock();
    if (!hold) continue;
    {
      // An observer removed by an earlier callback of this post is not called.
      std::lock_guard lock(mutex_);
      // Each registration has its own function pointer, so this finds the exact one even if an
      // observer registered twice for one name.
      bool still = std::any_of(entries_.begin(), entries_.end(), [&](const Entry& x) { return x.fn == e.fn; });
      if (!still) continue;
    }
    (*e.fn)(n);
  }
}

size_t NotificationCenter::observerCount() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

}  // namespace ns
