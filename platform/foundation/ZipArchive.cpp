/*
 * Walks the entries of a zip package with minizip and extracts them to a folder. The archive
 * handle has one current entry, moved by first(), next() and locate(), and the queries and reads
 * act on it; openEntry(), read() to the end and closeEntry() must run in that order, which
 * readEntry() does. unzipAll() makes one pass that checks names and types, then a second that
 * writes each file through folder descriptors to a temporary name and renames it.
 */
#include "platform/foundation/ZipArchive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <minizip/unzip.h>

#include <cerrno>
#include <vector>

#include "platform/foundation/Strings.h"

namespace ns {

namespace {

unzFile Z(void* p) { return static_cast<unzFile>(p); }

// write() may take fewer bytes than asked, so the rest is sent again until none is left; an
// interrupted call is retried.
bool writeAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Splits at both kinds of slash and drops empty and "." parts: "a//b/./c" gives a, b, c. A ".." is
// kept for isSafeEntryName to find.
std::vector<std::string> components(std::string_view name) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : name) {
    if (c == '/' || c == '\\') {
      if (!cur.empty() && cur != ".") out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty() && cur != ".") out.push_back(cur);
  return out;
}

// Opens (creating when asked) the folder `parts` beneath `base`, one component at a time, never
// following a symbolic link. Returns a descriptor or -1.
int openFolder(int base, const std::vector<std::string>& parts, size_t count) {
  // Works on a duplicate, because each step closes the descriptor it came from and the caller's
  // base has to stay open.
  int fd = ::dup(base);
  for (size_t i = 0; i < count && fd >= 0; ++i) {
    ::mkdirat(fd, parts[i].c_str(), 0755);
    // The result of mkdirat is not needed: a folder that could not be made, or a link or file in
    // its place, makes this open fail.
    int next = ::openat(fd, parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(fd);
    fd = next;
  }
  return fd;
}

}  // namespace

bool ZipArchive::isSafeEntryName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // a drive letter
  if (name.find('\0') != std::string_view::npos) return false;
  for (const auto& c : components(name))
    if (c == "..") return false;
  // A name such as "./" has no parts left. Refusing it lets unzipAll take parts.back() without a
  // check.
  return !components(name).empty();
}

bool ZipArchive::open(const std::string& path) {
  close();
  zip_ = unzOpen64(path.c_str());
  return zip_ != nullptr;
}

void ZipArchive::close() {
  if (zip_) unzClose(Z(zip_));
  zip_ = nullptr;
}

bool ZipArchive::first() { return zip_ && unzGoToFirstFile(Z(zip_)) == UNZ_OK; }
bool ZipArchive::next() { return zip_ && unzGoToNextFile(Z(zip_)) == UNZ_OK; }

bool ZipArchive::locate(std::string_view name) {
  if (!zip_) return false;
  std::string n(name);
  return unzLocateFile(Z(zip_), n.c_str(), 1) == UNZ_OK;
}

std::string ZipArchive::entryName() const {
  if (!zip_) return {};
  unz_file_info64 info{};
  char name[1024];
  if (unzGetCurrentFileInfo64(Z(zip_), &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) return {};
  // A name of 1024 bytes or more does not fit with its terminator; the empty answer makes unzipAll
  // refuse the package.
  if (info.size_filename >= sizeof name) return {};
  return std::string(name, info.size_filename);
}

uint64_t ZipArchive::uncompressedSize() const {
  unz_file_info64 info{};
  if (!zip_ || unzGetCurrentFileInfo64(Z(zip_), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return 0;
  return info.uncompressed_size;
}

bool ZipArchive::currentIsSymlink() const {
  unz_file_info64 info{};
  if (!zip_ || unzGetCurrentFileInfo64(Z(zip_), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  // The high byte names the system that made the entry; 3 is Unix, where the upper half of the
  // attributes is the file mode: 0xA1FF0000 gives 0xA1FF, a link.
  bool unixHost = (info.version >> 8) == 3;
  return unixHost && S_ISLNK(static_cast<mode_t>(info.external_fa >> 16));
}

bool ZipArchive::openEntry() { return zip_ && unzOpenCurrentFile(Z(zip_)) == UNZ_OK; }

int ZipArchive::read(void* buf, unsigned n) { return zip_ ? unzReadCurrentFile(Z(zip_), buf, n) : -1; }

bool ZipArchive::closeEntry() { return zip_ && unzCloseCurrentFile(Z(zip_)) == UNZ_OK; }

bool ZipArchive::readEntry(const std::function<bool(std::string_view bytes)>& take) {
  if (!openEntry()) return false;
  const uint64_t claimed = uncompressedSize();
  uint64_t total = 0;
  char buf[65536];
  for (;;) {
    int n = read(buf, sizeof buf);
    if (n == 0) break;
    if (n < 0 || !take(std::string_view(buf, static_cast<size_t>(n)))) {
      closeEntry();
      return false;
    }
    total += static_cast<uint64_t>(n);
  }
  // Closing checks the CRC of what was read, but only when the entry gave every byte its
  // directory claims: one that ends short (cut, or claiming more than it holds) passes that
  // check unseen.
  const bool closed = closeEntry();
  return closed && total == claimed;
}

std::optional<std::string> ZipArchive::readEntry() {
  std::string out;
  if (!readEntry([&out](std::string_view bytes) {
        out.append(bytes);
        return true;
      }))
    return std::nullopt;
  return out;
}

bool ZipArchive::unzipAll(const std::string& folder, bool overwrite,
                          const std::function<bool(std::string_view entry)>& keepExisting) {
  if (!zip_) return false;
  // Refuse the whole package before writing anything.
  if (!first()) return false;
  do {
    std::string name = entryName();
    if (!isSafeEntryName(name) || currentIsSymlink()) return false;
  } while (next());

  ::mkdir(folder.c_str(), 0755);
  int base = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (base < 0) {
    // Create missing parents of the target folder.
    std::string partial;
    for (const auto& c : components(folder)) {
      partial += "/" + c;
      ::mkdir(partial.c_str(), 0755);
    }
    base = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base < 0) return false;
  }
  bool ok = first();
  for (bool more = ok; more; more = next()) {
    std::string name = entryName();
    auto parts = components(name);
    bool isFolder = name.back() == '/' || name.back() == '\\';
    // For "a/b/c.txt" this opens a/b and leaves c.txt as the leaf; for "a/b/" it opens both.
    int dir = openFolder(base, parts, isFolder ? parts.size() : parts.size() - 1);
    if (dir < 0) {
      // One failed entry makes the result false, but the walk goes on.
      ok = false;
      continue;
    }
    if (isFolder) {
      ::close(dir);
      continue;
    }
    const char* leaf = parts.back().c_str();
    struct stat st {};
    const bool keep = !overwrite || (keepExisting && keepExisting(name));
    // AT_SYMLINK_NOFOLLOW makes a link count as an existing file even when its target is missing.
    // A name to be kept that does not exist yet is still extracted.
    if (keep && ::fstatat(dir, leaf, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      ::close(dir);
      continue;
    }
    // Write beside the target and rename over it, never through an existing link. The entry
    // goes to the file as it inflates: what it inflates to is never held in memory whole.
    std::string tmp = std::string(".") + leaf + ".unzip";
    int fd = ::openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    bool written = fd >= 0 && readEntry([fd](std::string_view bytes) { return writeAll(fd, bytes.data(), bytes.size()); });
    // close() stands first so that the descriptor is released even after a failed write, and its
    // own error also counts as a failure.
    if (fd >= 0) written = (::close(fd) == 0) && written;
    if (!written || ::renameat(dir, tmp.c_str(), dir, leaf) != 0) {
      ::unlinkat(dir, tmp.c_str(), 0);
      ok = false;
    }
    ::close(dir);
  }
  ::close(base);
  return ok;
}

}  // namespace ns
