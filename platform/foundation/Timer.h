#pragma once
// NSTimer on the main run loop. Created by RunLoop::scheduledTimer; used on the main thread only.
#include <memory>

#include "platform/foundation/Action.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Value.h"

namespace ns {

class RunLoop;

class Timer {
 public:
  // Stops further fires; inside the timer's own callback too.
  void invalidate();
  // A one-shot timer is valid during its callback and invalid after it.
  bool isValid() const { return valid_; }
  Date fireDate() const;
  double timeInterval() const { return interval_; }
  bool repeats() const { return repeats_; }
  const Value& userInfo() const { return userInfo_; }
  const Action& action() const { return action_; }
  // Runs the action now without changing the schedule; a one-shot timer becomes invalid.
  void fire();

 private:
  friend class RunLoop;
  Timer(RunLoop* loop, double interval, Action action, bool repeats, Value userInfo)
      : loop_(loop), interval_(interval), action_(std::move(action)), repeats_(repeats), userInfo_(std::move(userInfo)) {}

  RunLoop* loop_;
  double interval_;
  Action action_;
  bool repeats_;
  Value userInfo_;
  bool valid_ = true;
  double due_ = 0;          // scheduled fire, loop time
  unsigned long long seq_ = 0;
  bool queued_ = false;
};

using TimerRef = std::shared_ptr<Timer>;

}  // namespace ns
