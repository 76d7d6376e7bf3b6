// The sys clock and iconv, tested here because the layer above is their first user.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/sys/Clock.h"
#include "platform/sys/ClockVirtual.h"
#include "platform/sys/TextConversion.h"

namespace sys {
namespace {

TEST(IconvTest, StrictFailsAndSkipDropsWhatCannotConvert) {
  struct Case {
    const char* from;
    const char* to;
    std::string in;
    std::optional<std::string> strict;
    std::string skipped;
  };
  const Case cases[] = {
      {"UTF-8", "GBK", "中A", std::string("\xD6\xD0" "A"), "\xD6\xD0" "A"},
      {"UTF8", "GB18030", "😀", std::string("\x94\x39\xFC\x36"), "\x94\x39\xFC\x36"},
      {"UTF-8", "GBK", "😀x", std::nullopt, "x"},                    // unmappable in GBK
      {"GB18030", "UTF-8", "\xD6\xD0\xD6", std::nullopt, "中"},        // half character at the end
      {"UTF-8", "UCS-2LE", "a中", std::string("a\0\x2D\x4E", 4), std::string("a\0\x2D\x4E", 4)},
      {"CP950", "UTF-8", "\xA4\xA4", std::string("中"), "中"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.from) + "->" + c.to);
    EXPECT_EQ(Iconv::convert(c.from, c.to, c.in), c.strict);
    EXPECT_EQ(Iconv::convert(c.from, c.to, c.in, Iconv::Mode::Skip), c.skipped);
  }
  Iconv unknown("NO-SUCH-CODE", "UTF-8");
  EXPECT_FALSE(unknown.isValid());
  EXPECT_FALSE(unknown.convert("x"));
  EXPECT_EQ(Iconv::convert("UTF-8", "GBK", std::string(100000, 'a'))->size(), 100000u);
}

// The one-shot helper keeps its converters per thread: each conversion must still come out as a
// fresh converter's, whatever the conversions before it left behind (a failure half-way, a
// byte-order mark a decoder learnt from), on any thread.
TEST(IconvTest, OneShotConvertsAsAFreshConverterEveryTime) {
  struct Step {
    const char* from;
    const char* to;
    std::string in;
    Iconv::Mode mode;
  };
  const Step steps[] = {
      {"GB18030", "UTF-8", "\xD6\xD0\xD6", Iconv::Mode::Strict},  // fails on the half character
      {"GB18030", "UTF-8", "\xD6\xD0", Iconv::Mode::Strict},
      {"GB18030", "UTF-8", "\xD6\xD0\xD6", Iconv::Mode::Skip},
      {"UTF-8", "GBK", "😀x", Iconv::Mode::Skip},
      {"UTF-8", "GBK", "😀x", Iconv::Mode::Strict},
      {"UTF-16", "UTF-8", std::string("\xFE\xFF\0a", 4), Iconv::Mode::Strict},  // big-endian mark
      {"UTF-16", "UTF-8", std::string("\0a", 2), Iconv::Mode::Strict},          // no mark
      {"utf-16", "UTF-8", std::string("\0a", 2), Iconv::Mode::Strict},
      {"UTF-8", "UTF-16", "a", Iconv::Mode::Strict},
      {"UTF-8", "UTF-16", "a", Iconv::Mode::Strict},
      {"UTF-8", "NO-SUCH-CODE", "a", Iconv::Mode::Strict},
  };
  auto fresh = [](const Step& s) { return Iconv(s.from, s.to, s.mode).convert(s.in); };
  auto runAll = [&] {
    for (int round = 0; round < 2; ++round)
      for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.from) + "->" + s.to + " round " + std::to_string(round));
        EXPECT_EQ(Iconv::convert(s.from, s.to, s.in, s.mode), fresh(s));
      }
  };
  runAll();
  std::thread a(runAll), b(runAll);
  a.join();
  b.join();
}

TEST(ClockTest, InstalledClockAndVirtualWaits) {
  auto vc = std::make_shared<VirtualClock>(1000);
  auto previous = setClock(vc);
  EXPECT_EQ(clock().wallSeconds(), 1000);
  EXPECT_EQ(clock().monotonicSeconds(), 1000);
  std::mutex m;
  std::condition_variable_any cv;
  bool flag = false;
  std::thread waiter([&] {
    std::unique_lock lock(m);
    EXPECT_FALSE(clock().waitFor(cv, lock, 6, [&] { return flag; }));  // times out on virtual time
    EXPECT_TRUE(clock().waitUntil(cv, lock, 2000, [&] { return flag; }));
  });
  while (vc->waiterCount() == 0) std::this_thread::yield();
  EXPECT_EQ(vc->pendingDeadlines(), std::vector<double>{1006});
  vc->advance(6);
  while (vc->pendingDeadlines() != std::vector<double>{2000}) std::this_thread::yield();
  {
    std::lock_guard lock(m);
    flag = true;
  }
  cv.notify_all();
  waiter.join();
  setClock(previous);
  EXPECT_FALSE(clock().isVirtual());
  EXPECT_GT(clock().wallSeconds(), 1.7e9);
}

TEST(ClockTest, BuildDateIsOverridable) {
  EXPECT_EQ(buildDate().size(), 11u);  // "Mmm dd yyyy"
  setBuildDateForTesting("Jan  5 2026", "09:30:00");
  EXPECT_EQ(buildDate(), "Jan  5 2026");
  EXPECT_EQ(buildTime(), "09:30:00");
  setBuildDateForTesting("", "");
  EXPECT_EQ(buildTime().size(), 8u);
}

}  // namespace
}  // namespace sys
