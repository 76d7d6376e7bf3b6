#pragma once
// A test fixture for code on the platform layer: a virtual clock at a fixed "today", the process
// time zone at UTC+8, a temporary home folder, an empty main loop, and a LoopDriver over it.
// Everything is put back when the test ends.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/testkit/LoopDriver.h"

namespace sys {
class Clock;
class VirtualClock;
}  // namespace sys

namespace ns::test {

class PlatformFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A fresh folder removed at the end of the test.
  const std::string& tempDir() const { return tempDir_; }
  // Makes a bundle folder with an Info.plist ({CFBundleShortVersionString: "3.09",
  // CFBundleVersion: "1"} unless given) and the named files, and points the main bundle at it.
  std::string makeBundle(const std::vector<std::pair<std::string, std::string>>& files = {},
                         const std::string& shortVersion = "3.09", const std::string& version = "1");
  // Virtual seconds a nested run loop wait may last before the test fails (an unanswered modal
  // wait); 0 turns the check off. Default 600.
  void setNestedRunLimit(double virtualSeconds);

  std::shared_ptr<sys::VirtualClock> clock;
  LoopDriver loop;

 private:
  std::shared_ptr<sys::Clock> previousClock_;
  std::string previousTz_;
  bool hadTz_ = false;
  std::string tempDir_;
};

// Waits (in real time) for every ns::Thread::detach thread to end; fails the test on the time-out.
bool joinDetachedThreads(double realTimeout = 5);

// Sets the process time zone (a POSIX TZ text such as "CST-8") and restores it on destruction.
class TimeZoneOverride {
 public:
  explicit TimeZoneOverride(const char* tz);
  ~TimeZoneOverride();

 private:
  std::string previous_;
  bool had_;
};

}  // namespace ns::test
