#pragma once
// Where the client-state files live: the application's home folder ($QOR_HOME, default
// ~/.qor-client) and the bundle of shipped resources. Tests point both at fixture folders.

#include <string>

#include "Classes/Model/ModelBase.h"

namespace model {

// The application's home folder (no trailing "/").
std::string homeDirectory();
void setHomeDirectory(const std::string& path);  // tests; empty restores the default

// The bundle folder of shipped resources (the platform bundle's resource folder).
std::string bundlePath();
void setBundlePath(const std::string& path);      // tests; empty restores the default
// "<bundle>/<name>.<type>" when that file exists.
Text bundleResource(const std::string& name, const std::string& type);

// An outside name (broker short name, account token) as a safe file-name component: kept as it is
// when it is non-empty and holds only [A-Za-z0-9_-], otherwise "x" followed by its bytes in hex.
std::string safeFileName(const std::string& name);

// Creates a folder and its missing parents (0700); false when it cannot be made.
bool createDirectories(const std::string& path);

}  // namespace model
