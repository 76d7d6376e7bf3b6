/*
 * Builds the text for the command line's version and help answers and recognises the version
 * argument. The bundle's version is read straight from its Info.plist, and the two strings found
 * there can then go to versionLine, which adds the program's own version. Nothing is kept between
 * calls, so the functions can be used in any order.
 */
#include "app/version.h"

#include <cstdio>
#include <memory>

#include "platform/foundation/PlistParse.h"

namespace qor {

std::string_view version() { return QOR_VERSION; }

std::string versionLine(std::string_view shortVersion, std::string_view build) {
    // With "2.3" and "45" the result is "qor-client 2.3 (build 45), program " and then version();
    // an empty build drops the parenthesis.
    std::string line = "qor-client " + std::string(shortVersion);
    if (!build.empty()) line += " (build " + std::string(build) + ")";
    return line + ", program " + std::string(version());
}

std::optional<BundleVersion> readBundleVersion(const std::string& folder) {
    const std::string path = folder + "/Info.plist";
    // The deleter closes the file on every return below, and isn't run for a null pointer.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return std::nullopt;
    std::string bytes;
    char buffer[8192];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file.get())) > 0;) bytes.append(buffer, n);
    // fread gives 0 both at the end and on an error, so this check keeps a partly read file from
    // being parsed.
    if (std::ferror(file.get())) return std::nullopt;
    ns::plist::Node root = ns::plist::parse(bytes);
    if (!root) return std::nullopt;
    // The texts go into the struct's own strings before the tree is released. A missing key
    // becomes an empty string.
    BundleVersion found{ns::plist::stringForKey(root, "CFBundleShortVersionString").value_or(""),
                        ns::plist::stringForKey(root, "CFBundleVersion").value_or("")};
    ns::plist::release(root);
    // A missing and an empty short version count alike; an empty build is accepted.
    if (found.shortVersion.empty()) return std::nullopt;
    return found;
}

std::string_view usage() {
    return "usage: qor-client [--headless] [--snapshot DIR] [--exit-after SECONDS] [--accept-disclaimer] [--version]\n"
           "                  [--help]\n"
           "  Runs the trading client against the broker sites of its configuration, in a window when a\n"
           "  display is present (Ctrl+R or Device > Turn turns the device).\n"
           "  The application home is $QOR_HOME (default ~/.qor-client); the bundle is $QOR_RESOURCES\n"
           "  or the one built beside the program.\n"
           "  --headless           no window, even with a display\n"
           "  --snapshot DIR       write a PNG of the window at each launch step and at the end\n"
           "  --exit-after SECONDS end the program after that many seconds\n"
           "  --accept-disclaimer  tick the first-use disclaimer and agree, as a person would\n"
           "  --version            print the application's version and build (from the bundle) and exit\n"
           "  --help               print this text and exit\n";
}

bool parseVersionArg(const char* arg, size_t length) {
    // The length bounds the view, so arg needs no terminating zero. The whole word must match:
    // "--version=1" does not.
    const std::string_view word(arg, length);
    return word == "--version" || word == "-v";
}

}  // namespace qor
