/*
 * Passes questions about the home folder, the bundle folder and file names on to the platform
 * layer and a clib helper, keeping no path state here. createDirectories does its own work,
 * building a path level by level from the top.
 */
#include "Classes/Model/ModelPaths.h"

#include <sys/stat.h>

#include <cerrno>

#include "clib/SafeName.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Home.h"

namespace model {

std::string homeDirectory() { return ns::homeDirectory(); }

void setHomeDirectory(const std::string& path) { ns::setHomeDirectoryForTesting(path); }

std::string bundlePath() { return ns::Bundle::main().resourcePath(); }

void setBundlePath(const std::string& path) { ns::Bundle::main().setResourcePath(path); }

Text bundleResource(const std::string& name, const std::string& type) {
    return ns::Bundle::main().pathForResource(name, type);
}

std::string safeFileName(const std::string& name) { return clibSafeFileName(name); }

bool createDirectories(const std::string& path) {
    if (path.empty()) return false;
    for (std::size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        std::string prefix = path.substr(0, pos);
        // For "/a/b" the calls are mkdir "/a", then mkdir "/a/b". Levels that already exist pass,
        // and the stat below catches a plain file in the last place.
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace model
