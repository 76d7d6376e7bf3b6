/*
 * Gives each test its own process-wide state and puts it back afterwards. SetUp saves the time
 * zone and clock, installs its own, resets the main loop and environment, and points the home
 * folder into a new temporary folder. TearDown drains the loop first, then undoes these settings
 * and deletes the folder. makeBundle works inside that folder, so it needs SetUp to have run.
 */
#include "platform/testkit/PlatformFixture.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/Home.h"
#include "platform/foundation/PropertyList.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Thread.h"
#include "platform/sys/ClockVirtual.h"

namespace ns::test {

namespace {

// Null removes the variable, which differs from setting it to an empty text. tzset makes the C
// library read the change.
void setTz(const char* tz) {
  if (tz) ::setenv("TZ", tz, 1);
  else ::unsetenv("TZ");
  ::tzset();
}

std::string makeTempDir() {
  // mkdtemp overwrites the six X's in place, so the template must be a writable string, and that
  // same string is then the result.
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
  // Kept apart from the text, so that an unset TZ is restored as unset and not as empty.
  had_ = old != nullptr;
  if (old) previous_ = old;
  setTz(tz);
}

TimeZoneOverride::~TimeZoneOverride() { setTz(had_ ? previous_.c_str() : nullptr); }

void PlatformFixture::SetUp() {
  const char* old = std::getenv("TZ");
  hadTz_ = old != nullptr;
  if (old) previousTz_ = old;
  // POSIX counts hours west of Greenwich, so -8 means UTC+8.
  setTz("CST-8");
  clock = std::make_shared<sys::VirtualClock>();
  previousClock_ = sys::setClock(clock);
  RunLoop::main().reset();
  setNestedRunLimit(600);
  Environment::reset();
  tempDir_ = makeTempDir();
  setHomeDirectoryForTesting(tempDir_ + "/home");
}

void PlatformFixture::setNestedRunLimit(double virtualSeconds) {
  RunLoop::main().setNestedRunLimit(virtualSeconds, [virtualSeconds] {
    // A modal wait that nothing answers would spin for ever; stop the test here instead.
    ADD_FAILURE() << "a nested run loop wait lasted over " << virtualSeconds << " s of virtual time";
    std::fprintf(stderr, "nested run loop wait never answered; stopping the test\n");
    std::abort();
  });
}

// The folder is the same for each call within a test: a second call rewrites Info.plist and the
// named files, and leaves other files from the first in place.
std::string PlatformFixture::makeBundle(const std::vector<std::pair<std::string, std::string>>& files,
                                        const std::string& shortVersion, const std::string& version) {
  const std::string dir = tempDir_ + "/bundle";
  std::filesystem::create_directories(dir);
  PropertyList::write(dir + "/Info.plist",
                      Value(Dictionary::make({{"CFBundleShortVersionString", Value(shortVersion)},
                                              {"CFBundleVersion", Value(version)},
                                              {"CFBundleName", Value("qor-client")},
                                              {"CFBundleExecutable", Value("qor-client")}})));
  for (const auto& [name, content] : files) {
    auto path = std::filesystem::path(dir) / name;
    // A name may contain folders: "img/a.png" needs bundle/img before the write.
    std::filesystem::create_directories(path.parent_path());
    atomicWrite(path.string(), content);
  }
  Bundle::main().setResourcePath(dir);
  return dir;
}

void PlatformFixture::TearDown() {
  // Work still queued runs now, while the virtual clock, home folder and bundle it may use are in
  // place.
  loop.runUntilIdle();
  RunLoop::main().reset();
  RunLoop::main().setNestedRunLimit(0, nullptr);
  Bundle::main().setResourcePath("");
  Environment::reset();
  setHomeDirectoryForTesting("");
  sys::setClock(previousClock_);
  setTz(hadTz_ ? previousTz_.c_str() : nullptr);
  std::error_code ec;
  // The error_code overload reports a failed removal through ec instead of throwing out of the
  // teardown.
  if (!tempDir_.empty()) std::filesystem::remove_all(tempDir_, ec);
}

}  // namespace ns::test
