/*
 * Reads the command line into Options and settles what needs no application. parseOptions only
 * records what it finds, including the first error; answerAlone then prints the answer and gives
 * an exit status, or nullopt to let the caller go on.
 */
#include "app/options.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "app/version.h"

namespace qor {

Options parseOptions(int argc, const char* const* argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        // Advances `i` past the value, so the loop does not read it again as an option; null at
        // the end of the line.
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (parseVersionArg(argv[i], std::strlen(argv[i]))) {
            o.version = true;
        } else if (arg == "--help" || arg == "-h") {
            o.help = true;
        } else if (arg == "--accept-disclaimer") {
            o.acceptDisclaimer = true;
        } else if (arg == "--headless") {
            o.headless = true;
        } else if (arg == "--snapshot") {
            const char* dir = value();
            if (!dir || !*dir) o.error = "--snapshot needs a folder";
            else o.snapshotDir = dir;
        } else if (arg == "--exit-after") {
            const char* text = value();
            char* end = nullptr;
            const double seconds = text ? std::strtod(text, &end) : 0;
            // The whole text must be a number, so "5s" fails. !(seconds > 0) also refuses NaN, and
            // the upper bound refuses infinity.
            if (!text || end == text || *end != '\0' || !(seconds > 0) || seconds > 1e7)
                o.error = "--exit-after needs a number of seconds above 0";
            else
                o.exitAfter = seconds;
        } else {
            o.error = "unknown argument: " + std::string(arg);
        }
        // Stops at the first error, so a later one cannot replace its message.
        if (!o.error.empty()) break;
    }
    return o;
}

std::string bundleFolder(const char* builtIn) {
    const char* env = std::getenv("QOR_RESOURCES");
    // An empty variable counts as unset.
    return env && *env ? env : builtIn;
}

std::optional<int> answerAlone(const Options& options, const std::string& bundleFolder) {
    // Errors come before help and version: "--help" followed by an unknown argument prints the
    // usage to stderr and gives 2.
    if (!options.error.empty()) {
        std::fprintf(stderr, "qor-client: %s\n%s", options.error.c_str(), std::string(usage()).c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(std::string(usage()).c_str(), stdout);
        return 0;
    }
    if (!options.version) return std::nullopt;
    // The application's version is the bundle's, as the version check sends it.
    const std::optional<BundleVersion> found = readBundleVersion(bundleFolder);
    if (!found) {
        std::fprintf(stderr, "qor-client: no version in the bundle's Info.plist under %s\n", bundleFolder.c_str());
        return 1;
    }
    std::printf("%s\n", versionLine(found->shortVersion, found->build).c_str());
    return 0;
}

}  // namespace qor
