#pragma once
// The program's version and command-line words.

#include <cstddef>
#include <string>
#include <string_view>

namespace qor {

// The version of this build, e.g. "0.1.0".
std::string_view version();

// What "--version" prints: the application's version and build (the bundle's
// CFBundleShortVersionString and CFBundleVersion), then this program's version.
std::string versionLine(std::string_view shortVersion, std::string_view build);

// The usage text printed by "--help" and on a wrong argument.
std::string_view usage();

// True when the argument asks for the version ("--version" or "-v").
bool parseVersionArg(const char* arg, size_t length);

}  // namespace qor
