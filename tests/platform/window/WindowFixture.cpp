#include "tests/platform/window/WindowFixture.h"

#include <chrono>
#include <cstdlib>

#include "platform/sys/Clock.h"
#include "platform/sys/ClockVirtual.h"
#include "tests/platform/window/OwnDisplay.h"

namespace ui::window::test {

namespace {
bool ownServerAsked() {
  const char* x = std::getenv("QOR_TEST_XVFB");
  return x && *x;
}
}  // namespace

std::string useTestDisplay() {
  if (ownServerAsked()) {
    // Made on the first call (a test's set-up, on the main thread, whose end ends the server) and
    // kept to the process's end: the toolkit opens the display once and holds it.
    static const qor_test::OwnDisplay own;
    if (own.name().empty()) return "";
    ::setenv("DISPLAY", own.name().c_str(), 1);
  } else if (const char* t = std::getenv("QOR_TEST_DISPLAY"); t && *t) {
    ::setenv("DISPLAY", t, 1);
  }
  const char* d = std::getenv("DISPLAY");
  return d ? d : "";
}

void WindowFixture::SetUp() {
  UiFixture::SetUp();
  if (useTestDisplay().empty()) {
    ASSERT_FALSE(ownServerAsked()) << "Xvfb did not start";
    GTEST_SKIP() << "no display: scripts/test.sh runs these each on an Xvfb server of its own";
  }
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
