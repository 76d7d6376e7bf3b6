#include "app/version.h"

namespace qor {

std::string_view version() { return QOR_VERSION; }

std::string versionLine(std::string_view shortVersion, std::string_view build) {
    std::string line = "qor-client " + std::string(shortVersion);
    if (!build.empty()) line += " (build " + std::string(build) + ")";
    return line + ", program " + std::string(version());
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
    const std::string_view word(arg, length);
    return word == "--version" || word == "-v";
}

}  // namespace qor
