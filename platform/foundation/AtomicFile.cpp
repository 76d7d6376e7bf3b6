/*
 * Reads and writes whole files through POSIX descriptors. Atomic replacement is passed on to
 * sys::replaceFile together with the test hook, while the in-place write and the read are done
 * here.
 */
#include "platform/foundation/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/sys/TempFile.h"

namespace ns {

namespace {

void (*gMidWriteHook)() = nullptr;

}  // namespace

void setAtomicWriteHookForTesting(void (*hook)()) { gMidWriteHook = hook; }

bool atomicWrite(const std::string& path, std::string_view bytes, mode_t mode) {
  return sys::replaceFile(path, bytes, mode, gMidWriteHook);
}

bool writeFileInPlace(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = sys::writeAll(fd, bytes);
  // close() runs even after a failed write, and its own failure counts too, as some write errors
  // only show up there.
  return (::close(fd) == 0) && ok;
}

std::optional<std::string> readFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  // Linux lets a directory be opened read-only, so it is turned away here.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string out;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace ns
