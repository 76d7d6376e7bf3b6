// No display, or a display that goes away: a clear message, no window, and the program goes on as
// it does without one. Each case runs in a child process (the toolkit is opened once a process).
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/foundation/Date.h"
#include "platform/foundation/RunLoop.h"
#include "platform/uikit/Application.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Window.h"
#include "platform/window/DeviceWindow.h"
#include "tests/platform/window/OwnDisplay.h"

namespace ui::window {
namespace {

int openWithDisplay(const char* display) {
  if (display) ::setenv("DISPLAY", display, 1);
  else ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  std::string error;
  auto device = DeviceWindow::open(error);
  std::fprintf(stderr, "open: %s\n", error.c_str());
  return device ? 1 : 0;
}

TEST(DisplayLossTest, NoDisplayIsAClearErrorAndNoWindow) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(openWithDisplay(nullptr)), ::testing::ExitedWithCode(0), "open: no display");
  EXPECT_EXIT(std::exit(openWithDisplay(":4077")), ::testing::ExitedWithCode(0), "open: cannot open the display :4077");
}

void loseTheDisplay() {
  qor_test::OwnDisplay server("1100x900x24");
  if (server.name().empty()) std::exit(3);
  ::setenv("DISPLAY", server.name().c_str(), 1);
  auto window = std::make_shared<Window>(cg::Rect(0, 0, 1024, 768));
  window->makeKeyAndVisible();
  auto label = std::make_shared<Label>(cg::Rect(20, 20, 300, 30));
  label->setText("行情");
  window->addSubview(label);
  std::string error;
  auto device = DeviceWindow::open(error);
  if (!device) std::exit(4);
  std::string why;
  device->setOnClosed([&](const std::string& w) { why = w; });
  ns::RunLoop& loop = ns::RunLoop::main();
  loop.runUntil(ns::Date::now() + 0.3);
  server.end(SIGKILL);
  // Keep changing the screen: the next frame or event finds the connection gone.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int n = 0;
  while (device->isOpen() && std::chrono::steady_clock::now() < giveUp) {
    label->setText("行情 " + std::to_string(++n));
    loop.runUntil(ns::Date::now() + 0.05);
  }
  if (device->isOpen() || why != "display lost") std::exit(5);
  // The program goes on headless: timers and posts still run.
  bool ticked = false;
  loop.performAfter(0.05, ns::Action("tick", [&](const ns::Value&) { ticked = true; }));
  while (!ticked && std::chrono::steady_clock::now() < giveUp) loop.runUntil(ns::Date::now() + 0.05);
  device.reset();
  std::exit(ticked ? 0 : 6);
}

TEST(DisplayLossTest, ADisplayThatGoesAwayLeavesTheProgramRunningHeadless) {
  if (::system("command -v Xvfb >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Xvfb";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(loseTheDisplay(), ::testing::ExitedWithCode(0), "the display went away");
}

}  // namespace
}  // namespace ui::window
