#pragma once
// Settings: the application's settings, one process-wide object.
//
// The shipped defaults ("resources/bundle/settings.json": objects "Hosts", "Tokens", "Device", ...)
// are overlaid by the user's "$QOR_HOME/settings.json"; objects merge key by key, any other value
// of the user's file replaces the default. Every built-in address, token and key lives here and
// nowhere else in the code. Keys are dotted paths: "Tokens.mobileToken".
//
// Thread-safe. Values holding keys, tokens or passwords are read with secret() and never logged.
#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "platform/sys/SecretString.h"

namespace sys {

class Settings {
public:
    Settings();
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // The process-wide settings, loaded from the default files on first use.
    static Settings& shared();

    // Reads the defaults file, then overlays the user's file (which may be missing). A damaged or
    // unreadable file is left out whole and reported in `error`; what was read stays.
    bool load(const std::string& defaultsFile, const std::string& userFile, std::string* error = nullptr);
    // load() with the shipped defaults (defaultsPath()) and $QOR_HOME/settings.json.
    bool loadDefault(std::string* error = nullptr);
    // The defaults file the last load could not read (missing, unreadable, not a JSON object; the
    // load's error says which); empty when it read it. Without it no host, token or key is known:
    // the program cannot work, and says so rather than failing later for another reason.
    std::string unreadDefaultsFile() const;

    std::optional<std::string> text(std::string_view path) const;
    std::string text(std::string_view path, std::string_view fallback) const;
    std::optional<int64_t> integer(std::string_view path) const;
    std::optional<bool> flag(std::string_view path) const;
    // A text value as a secret; empty when absent.
    SecretString secret(std::string_view path) const;

    // Replaces one value in memory only (tests, and a screen that changes a setting before it
    // is saved by its owner).
    void set(std::string_view path, std::string_view text);

    // The shipped defaults file: $QOR_SETTINGS_DEFAULTS, else the bundle's "settings.json" when a
    // bundle folder was named (useBundle) and holds one, else "resources/bundle/settings.json"
    // beside the executable or up to six folders above it (a program run from its source tree).
    static std::string defaultsPath();
    // Names the folder of the bundle the program runs with, before anything reads a setting: a
    // build whose folder lies outside the source tree finds its defaults there.
    static void useBundle(std::string folder);

private:
    struct Tree;
    mutable std::shared_mutex mutex_;
    std::unique_ptr<Tree> tree_;
    bool loaded_ = false;
    std::string unreadDefaultsFile_;
};

// $QOR_HOME, else ~/.qor-client, without a trailing slash.
std::string homeFolder();

}  // namespace sys
