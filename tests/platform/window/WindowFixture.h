#pragma once
// A window test: the UI fixture plus the device window on the test display, on the real clock
// (the toolkit's events, the web engine's pages and its processes all run in real time).
#include <memory>
#include <string>

#include "platform/testkit/UiHarness.h"
#include "platform/window/DeviceWindow.h"

namespace ui::window::test {

// The display the window tests use: with QOR_TEST_XVFB (scripts/test.sh sets it) an Xvfb server
// of the process's own, so that no other test's window lies over this one's; else the display
// QOR_TEST_DISPLAY names, else DISPLAY. Sets DISPLAY to it; "" when there is none.
std::string useTestDisplay();

class WindowFixture : public ui::test::UiFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Runs the loop (passes and real-time waits) until `pred` holds; fails after `seconds`.
  bool waitFor(const std::function<bool()>& pred, double seconds = 10) { return loop.waitFor(pred, seconds); }
  // Lets the toolkit's queued events reach their handlers.
  void settle(double seconds = 0.1);

  std::unique_ptr<DeviceWindow> device;
};

}  // namespace ui::window::test
