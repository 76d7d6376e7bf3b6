#pragma once
// The program's version and command-line words.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qor {

// The version of this build, e.g. "0.1.0".
std::string_view version();

// What "--version" prints: the application's version and build (the bundle's
// CFBundleShortVersionString and CFBundleVersion), then this program's version.
std::string versionLine(std::string_view shortVersion, std::string_view build);

// The application's version and build as the bundle's Info.plist states them.
struct BundleVersion {
    std::string shortVersion;
    std::string build;  // may be empty
};

// Read from "<folder>/Info.plist" without the rest of the platform layer, so that the program can
// answer "--version" before (and without) loading the application. nullopt when the file is
// missing, damaged or names no short version.
std::optional<BundleVersion> readBundleVersion(const std::string& folder);

// The usage text printed by "--help" and on a wrong argument.
std::string_view usage();

// True when the argument asks for the version ("--version" or "-v").
bool parseVersionArg(const char* arg, size_t length);

}  // namespace qor
