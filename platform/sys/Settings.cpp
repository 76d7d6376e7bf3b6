/*
 * Holds one JSON tree built from the defaults file with the user's file laid over it, and answers
 * typed lookups by dotted path. load reads and merges both files without holding the lock, then
 * puts the finished tree in place under the exclusive lock, so readers see either the old tree or
 * the new one. Lookups take the shared lock and return copies, because a pointer into the tree is
 * good only while the lock is held. defaultsPath and homeFolder decide which files are read.
 */
#include "platform/sys/Settings.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/sys/Process.h"

namespace sys {

namespace fs = std::filesystem;
using Json = nlohmann::json;

struct Settings::Tree {
    Json root = Json::object();
};

namespace {

// The bundle folder the program named (Settings::useBundle).
std::mutex gBundleLock;
// Guarded by gBundleLock; empty means that no bundle was named.
std::string gBundleFolder;

// Reads a JSON object file. Missing is not an error when `mayBeMissing`.
bool readObject(const std::string& path, bool mayBeMissing, Json& out, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (mayBeMissing) return true;
        error = "settings: cannot read " + path;
        return false;
    }
    std::stringstream bytes;
    bytes << in.rdbuf();
    Json parsed = Json::parse(bytes.str(), nullptr, /*allow_exceptions=*/false);
    // With exceptions off, a syntax error comes back as a discarded value. An empty file ends here
    // as well, and `out` is left untouched.
    if (parsed.is_discarded() || !parsed.is_object()) {
        error = "settings: " + path + " is not a JSON object";
        return false;
    }
    out = std::move(parsed);
    return true;
}

void overlay(Json& base, const Json& top) {
    for (auto it = top.begin(); it != top.end(); ++it) {
        // operator[] creates a null slot for a key the base lacks, and the assignment below then
        // fills it.
        Json& slot = base[it.key()];
        // Laying {"Device":{"b":3}} over {"Device":{"a":1,"b":2}} gives {"Device":{"a":1,"b":3}}.
        // Arrays are replaced whole, and a null on top overwrites the value rather than removing
        // the key.
        if (slot.is_object() && it->is_object())
            overlay(slot, *it);
        else
            slot = *it;
    }
}

const Json* find(const Json& root, std::string_view path) {
    const Json* node = &root;
    // Each round consumes one key: "Tokens.mobileToken" looks up "Tokens", then "mobileToken"
    // inside it. An empty path returns the root, and a key that itself contains a dot cannot be
    // reached.
    while (!path.empty()) {
        const size_t dot = path.find('.');
        const std::string key(path.substr(0, dot));
        if (!node->is_object()) return nullptr;
        auto it = node->find(key);
        if (it == node->end()) return nullptr;
        node = &*it;
        path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
    }
    return node;
}

}  // namespace

Settings::Settings() : tree_(std::make_unique<Tree>()) {}
Settings::~Settings() = default;

Settings& Settings::shared() {
    static Settings settings;
    bool loaded;
    {
        // The shared lock ends with this block, since loadDefault takes the same mutex exclusively
        // and would deadlock if it were still held.
        std::shared_lock lock(settings.mutex_);
        loaded = settings.loaded_;
    }
    if (!loaded) {
        std::string error;
        if (!settings.loadDefault(&error)) std::fprintf(stderr, "%s\n", error.c_str());
    }
    return settings;
}

bool Settings::load(const std::string& defaultsFile, const std::string& userFile, std::string* error) {
    Json merged = Json::object();
    std::string why;
    bool ok = readObject(defaultsFile, /*mayBeMissing=*/false, merged, why);
    const bool defaultsRead = ok;
    Json user = Json::object();
    if (!userFile.empty()) {
        std::string userWhy;
        // The user's file is laid over even when the defaults failed, in which case the tree holds
        // the user's values alone.
        if (readObject(userFile, /*mayBeMissing=*/true, user, userWhy))
            overlay(merged, user);
        else {
            ok = false;
            // When both files fail, the two messages are joined with "; " so neither is lost.
            why += why.empty() ? userWhy : "; " + userWhy;
        }
    }
    std::unique_lock lock(mutex_);
    tree_->root = std::move(merged);
    // Set after a failed load too, so shared() does not read the files again and repeat the
    // message on each call.
    loaded_ = true;
    unreadDefaultsFile_ = defaultsRead ? std::string() : defaultsFile;
    if (error) *error = why;
    return ok;
}

std::string Settings::unreadDefaultsFile() const {
    std::shared_lock lock(mutex_);
    return unreadDefaultsFile_;
}

bool Settings::loadDefault(std::string* error) {
    return load(defaultsPath(), homeFolder() + "/settings.json", error);
}

std::optional<std::string> Settings::text(std::string_view path) const {
    std::shared_lock lock(mutex_);
    const Json* node = find(tree_->root, path);
    if (!node) return std::nullopt;
    if (node->is_string()) return node->get<std::string>();
    // Numbers and booleans come back as their JSON text, 8080 as "8080" and true as "true".
    // Objects, arrays and null count as absent.
    if (node->is_number() || node->is_boolean()) return node->dump();
    return std::nullopt;
}

std::string Settings::text(std::string_view path, std::string_view fallback) const {
    return text(path).value_or(std::string(fallback));
}

std::optional<int64_t> Settings::integer(std::string_view path) const {
    std::shared_lock lock(mutex_);
    const Json* node = find(tree_->root, path);
    // There is no conversion from other types: 3.0 and "3" both give nullopt.
    if (!node || !node->is_number_integer()) return std::nullopt;
    return node->get<int64_t>();
}

std::optional<bool> Settings::flag(std::string_view path) const {
    std::shared_lock lock(mutex_);
    const Json* node = find(tree_->root, path);
    if (!node || !node->is_boolean()) return std::nullopt;
    return node->get<bool>();
}

SecretString Settings::secret(std::string_view path) const {
    std::shared_lock lock(mutex_);
    const Json* node = find(tree_->root, path);
    if (!node || !node->is_string()) return {};
    // get_ref hands over a reference to the stored string, so no temporary plain copy of the
    // secret is made.
    return SecretString(node->get_ref<const std::string&>());
}

void Settings::set(std::string_view path, std::string_view text) {
    std::unique_lock lock(mutex_);
    Json* node = &tree_->root;
    while (true) {
        const size_t dot = path.find('.');
        const std::string key(path.substr(0, dot));
        // A value in the way is replaced by an object: setting "A.b" while "A" holds a text drops
        // that text. The new value is stored as a string, so integer() and flag() then answer
        // nullopt for this path. A later load() discards the change.
        if (!node->is_object()) *node = Json::object();
        node = &(*node)[key];
        if (dot == std::string_view::npos) break;
        path = path.substr(dot + 1);
    }
    *node = std::string(text);
    loaded_ = true;
}

void Settings::useBundle(std::string folder) {
    std::lock_guard lock(gBundleLock);
    gBundleFolder = std::move(folder);
}

std::string Settings::defaultsPath() {
    // Returned without checking that the file exists, so a wrong path shows up as a load error
    // instead of falling through to another file.
    if (const char* env = std::getenv("QOR_SETTINGS_DEFAULTS"); env && *env) return env;
    std::error_code ec;
    {
        std::lock_guard lock(gBundleLock);
        const fs::path bundled = fs::path(gBundleFolder) / "settings.json";
        // With no folder named, the joined path would be a plain "settings.json" in the working
        // directory, hence the test for empty.
        if (!gBundleFolder.empty() && fs::is_regular_file(bundled, ec)) return bundled.string();
    }
    const fs::path relative = fs::path("resources") / "bundle" / "settings.json";
    fs::path dir = fs::path(executableFolder());
    // Tries up to seven folders, the executable's own and six above. From /src/build/bin it tries
    // that folder, /src/build, /src and then /, where the parent equals the folder itself and the
    // search stops.
    for (int up = 0; up <= 6 && !dir.empty(); ++up) {
        if (fs::is_regular_file(dir / relative, ec)) return (dir / relative).string();
        if (dir == dir.parent_path()) break;
        dir = dir.parent_path();
    }
    // Nothing was found, but a path is still returned so that the load error can name the place
    // expected.
    return (fs::path(executableFolder()) / relative).string();
}

std::string homeFolder() {
    std::string home;
    if (const char* q = std::getenv("QOR_HOME"); q && *q) {
        // QOR_HOME is taken as the folder itself; "/.qor-client" is appended just to the other
        // choices.
        home = q;
    } else {
        const char* h = std::getenv("HOME");
        passwd entry{};
        passwd* found = nullptr;
        char buffer[4096];
        if (h && *h)
            home = h;
        else if (::getpwuid_r(::getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir)
            home = found->pw_dir;
        else
            home = "/tmp";
        home += "/.qor-client";
    }
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home;
}

}  // namespace sys
