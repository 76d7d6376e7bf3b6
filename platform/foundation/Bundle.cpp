/*
 * Locates the resources folder and the files in it. The folder is worked out again on each call,
 * so a changed override or environment takes effect at once, and both file lookups build on
 * resourcePath().
 */
#include "platform/foundation/Bundle.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/foundation/Dictionary.h"
#include "platform/foundation/PropertyList.h"

namespace fs = std::filesystem;

namespace ns {

namespace {
std::mutex gMutex;
std::string gOverride;
}  // namespace

Bundle& Bundle::main() {
  static Bundle b;
  return b;
}

void Bundle::setResourcePath(std::string path) {
  std::lock_guard lock(gMutex);
  gOverride = std::move(path);
}

std::string Bundle::executablePath() const {
  std::error_code ec;
  auto p = fs::read_symlink("/proc/self/exe", ec);
  // Without a readable link the path is empty, which also makes the folder search in
  // resourcePath() stop before its first step.
  return ec ? std::string() : p.string();
}

std::string Bundle::resourcePath() const {
  {
    // The lock covers only the override, which is copied out under it; the search below runs
    // unlocked.
    std::lock_guard lock(gMutex);
    if (!gOverride.empty()) return gOverride;
  }
  if (const char* env = std::getenv("QOR_RESOURCES"); env && *env) return env;
  std::error_code ec;
  fs::path dir = fs::path(executablePath()).parent_path();
  // Four passes: the executable's own folder, then three parents. For /a/b/c/app these are /a/b/c,
  // /a/b, /a and /, where the root check also ends the walk.
  for (int i = 0; i < 4 && !dir.empty(); ++i) {
    fs::path candidate = dir / "resources";
    if (fs::is_directory(candidate, ec)) return candidate.string();
    if (dir == dir.parent_path()) break;
    dir = dir.parent_path();
  }
  // Nothing was found, so this path may not exist; callers find out when they look for a file in
  // it.
  return (fs::path(executablePath()).parent_path() / "resources").string();
}

std::optional<std::string> Bundle::pathForResource(std::string_view name, std::string_view type) const {
  // A resource name never leaves the bundle folder.
  if (name.empty() || name.find('/') != std::string_view::npos || name == "." || name == ".." ||
      type.find('/') != std::string_view::npos)
    return std::nullopt;
  std::string path = resourcePath();
  path.push_back('/');
  path.append(name);
  if (!type.empty()) {
    path.push_back('.');
    path.append(type);
  }
  std::error_code ec;
  // The error_code form answers false on a file system error instead of throwing.
  if (!fs::exists(path, ec)) return std::nullopt;
  return path;
}

DictRef Bundle::infoDictionary() const {
  auto v = PropertyList::read(resourcePath() + "/Info.plist");
  if (v && v->isDictionary()) return v->dictionary();
  return Dictionary::make();
}

}  // namespace ns
