#include "tests/platform/window/WindowFixture.h"

#include <chrono>
#include <cstdlib>

#include "platform/sys/Clock.h"
#include "platform/sys/ClockVirtual.h"

namespace ui::window::test {

std::string useTestDisplay() {
  const char* t = std::getenv("QOR_TEST_DISPLAY");
  if (t && *t) ::setenv("DISPLAY", t, 1);
  const char* d = std::getenv("DISPLAY");
  return d ? d : "";
}

void WindowFixture::SetUp() {
  UiFixture::SetUp();
  if (useTestDisplay().empty()) GTEST_SKIP() << "no display: scripts/test.sh runs these under xvfb-run";
  // The plain input method: what it commits per key is fixed, whatever the machine has installed.
  ::setenv("GTK_IM_MODULE", "gtk-im-context-simple", 1);
  sys::setClock(nullptr);
  usePangoMetrics();
  std::string error;
  device = DeviceWindow::open(error);
  ASSERT_TRUE(device) << error;
  settle();
}

void WindowFixture::settle(double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  loop.waitFor([&] { return std::chrono::steady_clock::now() >= until; }, seconds + 5);
}

void WindowFixture::TearDown() {
  if (device) {
    loop.waitFor([] { return true; });
    device.reset();
  }
  sys::setClock(clock);
  UiFixture::TearDown();
}

}  // namespace ui::window::test
