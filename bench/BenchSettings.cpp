// Linked into every benchmark program: the settings are found before any benchmark runs, or the
// program stops with a clear message. A benchmark built outside the source tree has no
// resources/bundle/settings.json above it, so it is pointed at the source tree's; without the
// settings the engine has no keys and its benchmarks would fail half-way with no reason given.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/sys/Settings.h"

namespace {

struct SettingsFound {
    SettingsFound() {
        const char* given = std::getenv("QOR_SETTINGS_DEFAULTS");
        const std::string shipped = std::string(QOR_BENCH_SOURCE_DIR) + "/resources/bundle/settings.json";
        std::error_code ec;
        if ((!given || !*given) && !std::filesystem::is_regular_file(sys::Settings::defaultsPath(), ec) &&
            std::filesystem::is_regular_file(shipped, ec))
            ::setenv("QOR_SETTINGS_DEFAULTS", shipped.c_str(), 1);
        const std::string path = sys::Settings::defaultsPath();
        std::string error;
        if (!std::filesystem::is_regular_file(path, ec) || !sys::Settings::shared().load(path, "", &error) ||
            sys::Settings::shared().secret("Tokens.engine_peer_key").empty()) {
            std::fprintf(stderr,
                         "benchmarks: the settings defaults were not found or hold no engine keys (%s%s%s); set "
                         "QOR_SETTINGS_DEFAULTS to resources/bundle/settings.json of the source tree\n",
                         path.c_str(), error.empty() ? "" : ": ", error.c_str());
            std::exit(2);
        }
    }
} settingsFound;

}  // namespace
