#pragma once
// Serves GLib's default main context (GTK's events, WebKit's messages) from ns::RunLoop, which
// stays the program's main loop: each loop pass dispatches what GLib has ready, and the loop's
// blocking waits poll GLib's descriptors together with the loop's own, so timers, delayed performs,
// posts from other threads and nested runs behave as they do without a window.
#include <cstdint>
#include <functional>

#include "platform/foundation/RunLoopSource.h"

namespace ui::window {

class MainContextSource final : public ns::EventSource {
 public:
  // Installs itself on the main loop; the destructor removes it.
  MainContextSource();
  ~MainContextSource() override;
  MainContextSource(const MainContextSource&) = delete;
  MainContextSource& operator=(const MainContextSource&) = delete;

  bool dispatch() override;
  void wait(int loopFd, double seconds) override;

  // Stops serving GLib for good (the display went away): later passes skip it.
  void abandon() { abandoned_ = true; }
  // Every call into GLib goes through `guard` (the window's recovery from a lost display).
  using Guard = std::function<void(const std::function<void()>&)>;
  void setGuard(Guard guard) { guard_ = std::move(guard); }

 private:
  void pollOnly(int loopFd, int ms);
  void waitOnContext(int loopFd, int ms);
  bool abandoned_ = false;
  // What the last blocking wait learnt: a pass right after a wait that found nothing of GLib's
  // ready skips GLib's iteration (its sources' prepare and check, a poll, and an empty read of
  // the display's connection). A pass after no wait serves GLib unless GLib was looked at less
  // than a frame ago (by a wait or a pass): a step of the news ticker is one wait and two passes,
  // and whatever the first pass gave GLib to do the next wait finds ready and ends at once.
  bool waited_ = false;
  bool glibReady_ = false;
  int64_t lastLook_ = -1;   // GLib's monotonic microseconds of the last look; -1 never
  Guard guard_;
};

}  // namespace ui::window
