/*
 * Wraps std::filesystem, using error codes in place of exceptions, and turns each outcome into a
 * bool or an optional. The object holds no state, and moving falls back on copying.
 */
#include "platform/foundation/FileManager.h"

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace ns {

FileManager& FileManager::defaultManager() {
  static FileManager m;
  return m;
}

bool FileManager::fileExists(const std::string& path, bool* isDir) const {
  std::error_code ec;
  // Looks at the entry itself, so a link whose target is gone still exists; `isDir` follows the
  // link, and is not written when nothing is there.
  auto st = fs::symlink_status(path, ec);
  if (ec || !fs::exists(st)) return false;
  if (isDir) *isDir = fs::is_directory(fs::status(path, ec));
  return true;
}

bool FileManager::createDirectory(const std::string& path, bool withIntermediates) const {
  std::error_code ec;
  if (withIntermediates) {
    fs::create_directories(path, ec);
    // A folder that is already there counts as success here, but as failure in the single-level
    // case below.
    return !ec && fs::is_directory(path, ec);
  }
  return fs::create_directory(path, ec) && !ec;
}

bool FileManager::removeItem(const std::string& path) const {
  std::error_code ec;
  auto n = fs::remove_all(path, ec);
  // remove_all reports a missing path as zero removals and no error, hence the count.
  return !ec && n > 0;
}

std::optional<std::vector<std::string>> FileManager::contentsOfDirectory(const std::string& path) const {
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  if (ec) return std::nullopt;
  std::vector<std::string> names;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return std::nullopt;
    names.push_back(it->path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool FileManager::copyItem(const std::string& from, const std::string& to) const {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(to, ec))) return false;
  // Links are copied as links, not followed.
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
  return !ec;
}

bool FileManager::moveItem(const std::string& from, const std::string& to) const {
  std::error_code ec;
  // Checked first because rename can silently replace an existing file.
  if (fs::exists(fs::symlink_status(to, ec))) return false;
  fs::rename(from, to, ec);
  if (!ec) return true;
  // Across file systems: copy, then remove the source.
  if (!copyItem(from, to)) return false;
  fs::remove_all(from, ec);
  return true;
}

std::optional<uint64_t> FileManager::fileSize(const std::string& path) const {
  std::error_code ec;
  auto n = fs::file_size(path, ec);
  if (ec) return std::nullopt;
  return static_cast<uint64_t>(n);
}

}  // namespace ns
