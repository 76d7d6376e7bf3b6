/*
 * Works out the home folder, creates its standard subfolders when that home is first asked for,
 * and builds the other paths on it. The override and the record of the last home set up are
 * shared, so homeMutex guards them.
 */
#include "platform/foundation/Home.h"

#include "platform/sys/Settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace ns {

namespace {

std::mutex homeMutex;
std::string homeOverride;
std::string homeCreated;

void makeFolders(const std::string& path) {
  std::string partial;
  size_t pos = 0;
  while (pos != std::string::npos) {
    // Searching from pos + 1 skips a leading slash: "/a/b" makes /a, then /a/b. mkdir fails on a
    // level that exists, which is ignored.
    pos = path.find('/', pos + 1);
    partial = path.substr(0, pos);
    if (!partial.empty()) ::mkdir(partial.c_str(), 0755);
  }
}

std::string defaultHome() { return sys::homeFolder(); }

}  // namespace

std::string homeDirectory() {
  std::lock_guard lock(homeMutex);
  std::string home = homeOverride.empty() ? defaultHome() : homeOverride;
  while (home.size() > 1 && home.back() == '/') home.pop_back();
  if (homeCreated != home) {
    for (const char* sub : {"/Library/Caches", "/Library/Preferences", "/Documents", "/tmp"})
      makeFolders(home + sub);
    homeCreated = home;
  }
  return home;
}

std::string searchPath(Directory d) {
  std::string home = homeDirectory();
  switch (d) {
    case Directory::Caches: return home + "/Library/Caches";
    case Directory::Documents: return home + "/Documents";
    case Directory::Library: return home + "/Library";
    case Directory::Applications: return home + "/Applications";
  }
  return home;
}

std::string temporaryDirectory() { return homeDirectory() + "/tmp/"; }

void setHomeDirectoryForTesting(const std::string& path) {
  std::lock_guard lock(homeMutex);
  homeOverride = path;
  // Clearing the record makes the next call create the folders again, even for the same path; an
  // empty path returns to the default home.
  homeCreated.clear();
}

}  // namespace ns
