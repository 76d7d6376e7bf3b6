#pragma once
// An outside event loop that the main run loop serves (the window system's). Each pass of the main
// loop dispatches what the source has ready, after the descriptors and before the end-of-pass
// hooks. Its work ends a runUntil wait (an answer may have come) but does not count for runPass,
// so a source that is never idle cannot keep a harness from seeing the loop idle. The loop's
// blocking waits go through the source's `wait`, which returns when the source or the loop's own
// descriptor (`loopFd`: posts, wake-ups, watched sockets) is ready, or after `seconds`.
namespace ns {

struct EventSource {
  virtual ~EventSource() = default;
  virtual bool dispatch() = 0;   // true when anything ran
  virtual void wait(int loopFd, double seconds) = 0;
};

// Null removes the source. The source must outlive its installation. Main thread only.
void setMainEventSource(EventSource* source);
EventSource* mainEventSource();

}  // namespace ns
