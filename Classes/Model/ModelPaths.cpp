#include "Classes/Model/ModelPaths.h"

#include "platform/foundation/Home.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

namespace model {

namespace {

std::mutex g_pathsLock;
std::string g_bundle;

std::string envOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::string(value) : fallback;
}

std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

std::string homeDirectory() { return ns::homeDirectory(); }

void setHomeDirectory(const std::string& path) { ns::setHomeDirectoryForTesting(path); }

std::string bundlePath() {
    std::lock_guard<std::mutex> lock(g_pathsLock);
    if (!g_bundle.empty()) return g_bundle;
#ifdef QOR_DEFAULT_BUNDLE
    return withoutTrailingSlash(envOr("QOR_BUNDLE", QOR_DEFAULT_BUNDLE));
#else
    return withoutTrailingSlash(envOr("QOR_BUNDLE", "bundle"));
#endif
}

void setBundlePath(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_pathsLock);
    g_bundle = path.empty() ? path : withoutTrailingSlash(path);
}

Text bundleResource(const std::string& name, const std::string& type) {
    std::string path = bundlePath() + "/" + name + "." + type;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return path;
}

std::string safeFileName(const std::string& name) {
    bool plain = !name.empty();
    for (unsigned char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-'))
            plain = false;
    if (plain) return name;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "x";
    for (unsigned char c : name) {
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

bool createDirectories(const std::string& path) {
    if (path.empty()) return false;
    for (std::size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/') continue;
        std::string prefix = path.substr(0, pos);
        if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace model
