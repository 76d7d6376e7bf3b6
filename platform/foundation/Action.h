#pragma once
// Target-action with a weak target. A delivery whose target has gone is dropped, never made to
// freed memory (the one deliberate difference from Objective-C, where timers and delayed performs
// retain their targets). `name` carries the selector text so tests can see what was scheduled.
#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

namespace ns {

struct Action {
  std::weak_ptr<Object> target;
  const Object* targetId = nullptr;  // identity for cancelling; null: no target, always delivered
  std::string name;
  std::function<void(const Value&)> fn;

  Action() = default;
  // An action without a target.
  Action(std::string name, std::function<void(const Value&)> fn) : name(std::move(name)), fn(std::move(fn)) {}
  template <class T>
  Action(const std::shared_ptr<T>& t, std::string name, std::function<void(const Value&)> fn)
      : target(std::static_pointer_cast<Object>(t)), targetId(t.get()), name(std::move(name)), fn(std::move(fn)) {}

  // A member function of the target, called only while the target lives.
  template <class T>
  static Action method(const std::shared_ptr<T>& t, std::string name, void (T::*m)(const Value&)) {
    T* raw = t.get();
    return Action(t, std::move(name), [raw, m](const Value& v) { (raw->*m)(v); });
  }
  template <class T>
  static Action method(const std::shared_ptr<T>& t, std::string name, void (T::*m)()) {
    T* raw = t.get();
    return Action(t, std::move(name), [raw, m](const Value&) { (raw->*m)(); });
  }

  bool hasTarget() const { return targetId != nullptr; }
  bool isAlive() const { return !hasTarget() || !target.expired(); }
  // Calls fn(arg) while holding the target alive. False (and no call) when the target has gone.
  bool invoke(const Value& arg) const {
    std::shared_ptr<Object> hold;
    if (hasTarget()) {
      hold = target.lock();
      if (!hold) return false;
    }
    if (fn) fn(arg);
    return true;
  }
};

}  // namespace ns
