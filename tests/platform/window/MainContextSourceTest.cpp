// The run loop serving GLib's main context keeps its own ordering, and GLib's sources run beside
// it: in passes, in blocking waits and inside nested runs.
#include "platform/window/MainContextSource.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/foundation/Activity.h"
#include "platform/foundation/Date.h"
#include "platform/sys/Clock.h"
#include "platform/sys/ClockVirtual.h"
#include "platform/testkit/PlatformFixture.h"

namespace ui::window {
namespace {

// Counts the polls GLib's own iterations make (a wait on the context polls by itself, uncounted).
class PollCounter {
 public:
  PollCounter() : plain_(g_main_context_get_poll_func(g_main_context_default())) {
    count() = 0;
    forward() = plain_;
    g_main_context_set_poll_func(g_main_context_default(), [](GPollFD* fds, guint n, gint timeout) -> gint {
      ++count();
      return forward()(fds, n, timeout);
    });
  }
  ~PollCounter() { g_main_context_set_poll_func(g_main_context_default(), plain_); }
  PollCounter(const PollCounter&) = delete;
  PollCounter& operator=(const PollCounter&) = delete;
  int polls() const { return count(); }

 private:
  static int& count() {
    static int n = 0;
    return n;
  }
  static GPollFunc& forward() {
    static GPollFunc f = nullptr;
    return f;
  }
  GPollFunc plain_;
};

class MainContextSourceTest : public ns::test::PlatformFixture {
 protected:
  ns::RunLoop& main = ns::RunLoop::main();
  MainContextSource source;
  std::vector<std::string> log;
  ns::Action note(const std::string& text) {
    return ns::Action(text, [this, text](const ns::Value&) { log.push_back(text); });
  }
};

TEST_F(MainContextSourceTest, LoopOrderingStaysAsWithoutTheToolkit) {
  // Scheduling order for ties, next-turn rule, delayed performs and repeating timers on virtual time.
  main.post([&] {
    log.push_back("outer");
    main.post([&] { log.push_back("posted-inside"); });
  });
  main.performAfter(0, note("perform0"));
  main.scheduledTimer(0, note("timer0"), false);
  main.performAfter(1.5, note("perform1.5"));
  auto repeat = main.scheduledTimer(1, note("tick"), true);
  g_idle_add([](gpointer data) -> gboolean {
    static_cast<std::vector<std::string>*>(data)->push_back("glib-idle");
    return G_SOURCE_REMOVE;
  }, &log);
  EXPECT_TRUE(main.runPass());
  // GLib's ready work runs in the same pass, after the loop's own entries.
  EXPECT_EQ(log, (std::vector<std::string>{"outer", "perform0", "timer0", "glib-idle"}));
  loop.advance(2);
  repeat->invalidate();
  EXPECT_EQ(log, (std::vector<std::string>{"outer", "perform0", "timer0", "glib-idle", "posted-inside", "tick",
                                           "perform1.5", "tick"}));
}

TEST_F(MainContextSourceTest, NestedRunServesGlibAndTheLoop) {
  bool glibFired = false, timerFired = false, done = false;
  main.post([&] {
    // A modal wait inside a loop callback, as a script confirm does.
    g_timeout_add(20, [](gpointer data) -> gboolean {
      *static_cast<bool*>(data) = true;
      return G_SOURCE_REMOVE;
    }, &glibFired);
    main.performAfter(0.5, ns::Action("timer", [&](const ns::Value&) { timerFired = true; }));
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!(glibFired && timerFired) && std::chrono::steady_clock::now() < giveUp) {
      ns::Activity::Scope realTime;   // GLib's timeout is real time: wait for it, not jump
      main.runUntil(ns::Date::now() + 0.01);
      if (glibFired) break;
    }
    while (!timerFired && std::chrono::steady_clock::now() < giveUp) main.runUntil(ns::Date::now() + 0.1);
    done = true;
  });
  loop.runUntil([&] { return done; }, 10);
  EXPECT_TRUE(glibFired);
  EXPECT_TRUE(timerFired);
}

TEST_F(MainContextSourceTest, PostFromAnotherThreadWakesAWaitOnTheContext) {
  sys::setClock(nullptr);   // a real wait
  std::atomic<bool> ran{false};
  const auto start = std::chrono::steady_clock::now();
  std::thread worker([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    main.post([&] { ran = true; });
  });
  while (!ran && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
    main.waitForEvents(10);   // would sleep 10 s unless the post wakes it
    main.runPass();
  }
  worker.join();
  sys::setClock(clock);
  EXPECT_TRUE(ran);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(MainContextSourceTest, GlibDescriptorWakesTheLoopsWait) {
  sys::setClock(nullptr);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  bool read = false;
  GIOChannel* ch = g_io_channel_unix_new(fds[0]);
  g_io_add_watch(ch, G_IO_IN, [](GIOChannel*, GIOCondition, gpointer data) -> gboolean {
    *static_cast<bool*>(data) = true;
    return G_SOURCE_REMOVE;
  }, &read);
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    [[maybe_unused]] auto n = ::write(fds[1], "x", 1);
  });
  const auto start = std::chrono::steady_clock::now();
  while (!read && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
    main.waitForEvents(10);
    main.runPass();
  }
  writer.join();
  g_io_channel_unref(ch);
  ::close(fds[0]);
  ::close(fds[1]);
  sys::setClock(clock);
  EXPECT_TRUE(read);
}

// A pass right after a wait that found nothing of GLib's ready leaves GLib alone (no iteration,
// so no poll of its own); GLib's work that comes later, or that a pass without a wait meets, still
// runs.
TEST_F(MainContextSourceTest, APassAfterAWaitThatFoundNothingLeavesGlibAlone) {
  sys::setClock(nullptr);
  PollCounter counter;
  main.runPass();   // no wait before: GLib is served
  EXPECT_EQ(counter.polls(), 1);
  for (int i = 0; i < 3; ++i) {
    main.waitForEvents(0.02);
    main.runPass();
  }
  EXPECT_EQ(counter.polls(), 1);

  // Work added in that pass runs in the next.
  bool idled = false;
  g_idle_add([](gpointer data) -> gboolean {
    *static_cast<bool*>(data) = true;
    return G_SOURCE_REMOVE;
  }, &idled);
  main.waitForEvents(10);   // the ready idle ends the wait at once
  main.runPass();
  EXPECT_TRUE(idled);
  sys::setClock(clock);
}

// Passes that follow one another without a wait look at GLib at most once a frame; GLib's work
// left meanwhile runs at the next look, or when the next wait finds it ready.
TEST_F(MainContextSourceTest, PassesWithoutAWaitLookAtGlibOnceAFrame) {
  sys::setClock(nullptr);
  PollCounter counter;
  main.runPass();
  main.runPass();
  EXPECT_EQ(counter.polls(), 1);
  bool idled = false;
  auto idle = [](gpointer data) -> gboolean {
    *static_cast<bool*>(data) = true;
    return G_SOURCE_REMOVE;
  };
  g_idle_add(idle, &idled);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  main.runPass();
  EXPECT_TRUE(idled);
  const int served = counter.polls();
  EXPECT_GT(served, 1);

  idled = false;
  g_idle_add(idle, &idled);
  main.runPass();   // looked at a moment ago: left for the wait
  EXPECT_FALSE(idled);
  EXPECT_EQ(counter.polls(), served);
  main.waitForEvents(10);   // ends at once: GLib has work
  main.runPass();
  EXPECT_TRUE(idled);
  sys::setClock(clock);
}
}  // namespace
}  // namespace ui::window
