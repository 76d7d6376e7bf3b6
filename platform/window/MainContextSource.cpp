#include "platform/window/MainContextSource.h"

#include <glib.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace ui::window {

namespace {
// Iterations of GLib per loop pass: enough to drain a burst of input and messages, bounded so a
// context that always has work cannot starve the loop's own entries.
constexpr int kIterationsPerPass = 8;
// A pass that follows another pass leaves GLib alone if it was looked at within this time.
constexpr int64_t kRecentLookMicros = 16000;
}  // namespace

MainContextSource::MainContextSource() { ns::setMainEventSource(this); }

MainContextSource::~MainContextSource() {
  if (ns::mainEventSource() == this) ns::setMainEventSource(nullptr);
}

bool MainContextSource::dispatch() {
  if (abandoned_) return false;
  const int64_t now = g_get_monotonic_time();
  const bool skip = waited_ ? !glibReady_ : lastLook_ >= 0 && now - lastLook_ < kRecentLookMicros;
  waited_ = false;
  if (skip) return false;
  lastLook_ = now;
  volatile bool ran = false;
  auto run = [&] {
    // GLib does not re-enter a source that is dispatching; a nested run inside one of its
    // callbacks still serves the others.
    GMainContext* ctx = g_main_context_default();
    for (int i = 0; i < kIterationsPerPass && !abandoned_; ++i) {
      if (!g_main_context_iteration(ctx, FALSE)) break;
      ran = true;
    }
  };
  if (guard_) guard_(run);
  else run();
  return ran;
}

void MainContextSource::pollOnly(int loopFd, int ms) {
  GPollFD own{loopFd, G_IO_IN, 0};
  g_poll(&own, 1, ms);
}

void MainContextSource::wait(int loopFd, double seconds) {
  int ms = static_cast<int>(std::ceil(std::min(seconds, 3600.0) * 1000));
  if (abandoned_) return pollOnly(loopFd, ms);
  volatile bool waited = false;
  auto run = [&] {
    waitOnContext(loopFd, ms);
    waited = true;
  };
  if (guard_) guard_(run);
  else run();
  if (!waited) pollOnly(loopFd, 0);
}

void MainContextSource::waitOnContext(int loopFd, int ms) {
  GMainContext* ctx = g_main_context_default();
  if (!g_main_context_acquire(ctx)) return pollOnly(loopFd, std::min(ms, 5));
  // Only waits: the next pass's iteration polls again and dispatches what is ready, if anything
  // of GLib's was (a source ready before the poll, a descriptor, or GLib's own timeout).
  gint priority = 0;
  const bool readyBefore = g_main_context_prepare(ctx, &priority);
  std::vector<GPollFD> fds(16);
  gint timeout = -1;
  for (;;) {
    const gint n = g_main_context_query(ctx, priority, &timeout, fds.data(), static_cast<gint>(fds.size()));
    if (n <= static_cast<gint>(fds.size())) {
      fds.resize(static_cast<size_t>(n));
      break;
    }
    fds.resize(static_cast<size_t>(n));
  }
  const size_t glibFds = fds.size();
  fds.push_back(GPollFD{loopFd, G_IO_IN, 0});
  const bool glibDue = timeout >= 0 && timeout <= ms;
  if (glibDue) ms = static_cast<int>(timeout);
  const gint n = g_poll(fds.data(), static_cast<guint>(fds.size()), ms);
  bool ready = readyBefore || (glibDue && n == 0) || n < 0;
  for (size_t i = 0; i < glibFds && !ready; ++i) ready = fds[i].revents != 0;
  g_main_context_release(ctx);
  glibReady_ = ready;
  waited_ = true;
  lastLook_ = g_get_monotonic_time();
}

}  // namespace ui::window
