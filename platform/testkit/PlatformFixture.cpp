#include "platform/testkit/PlatformFixture.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "platform/foundation/Home.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/sys/ClockVirtual.h"

namespace ns::test {

namespace {

void setTz(const char* tz) {
  if (tz) ::setenv("TZ", tz, 1);
  else ::unsetenv("TZ");
  ::tzset();
}

std::string makeTempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "qor-test-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) return {};
  return tmpl;
}

}  // namespace

bool joinDetachedThreads(double realTimeout) {
  if (Thread::waitForDetachedThreads(realTimeout)) return true;
  ADD_FAILURE() << Thread::detachedCount() << " detached threads still running after " << realTimeout << " s";
  return false;
}

TimeZoneOverride::TimeZoneOverride(const char* tz) {
  const char* old = std::getenv("TZ");
  had_ = old != nullptr;
  if (old) previous_ = old;
  setTz(tz);
}

TimeZoneOverride::~TimeZoneOverride() { setTz(had_ ? previous_.c_str() : nullptr); }

void PlatformFixture::SetUp() {
  const char* old = std::getenv("TZ");
  hadTz_ = old != nullptr;
  if (old) previousTz_ = old;
  setTz("CST-8");
  clock = std::make_shared<sys::VirtualClock>();
  previousClock_ = sys::setClock(clock);
  RunLoop::main().reset();
  tempDir_ = makeTempDir();
  setHomeDirectoryForTesting(tempDir_ + "/home");
}

void PlatformFixture::TearDown() {
  loop.runUntilIdle();
  RunLoop::main().reset();
  setHomeDirectoryForTesting("");
  sys::setClock(previousClock_);
  setTz(hadTz_ ? previousTz_.c_str() : nullptr);
  std::error_code ec;
  if (!tempDir_.empty()) std::filesystem::remove_all(tempDir_, ec);
}

}  // namespace ns::test
