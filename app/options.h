#pragma once
// The program's command line.

#include <optional>
#include <string>

namespace qor {

struct Options {
    bool version = false;
    bool help = false;
    std::string snapshotDir;        // --snapshot DIR: a PNG of the window at each launch step
    std::optional<double> exitAfter;   // --exit-after SECONDS
    bool acceptDisclaimer = false;  // --accept-disclaimer: ticks and agrees as a person would
    bool headless = false;          // --headless: no window even when a display is present
    std::string error;              // set when the line cannot be read
};

Options parseOptions(int argc, const char* const* argv);

// The bundle's folder: $QOR_RESOURCES when set, else `builtIn`, the one assembled for this build.
std::string bundleFolder(const char* builtIn);

// What the program answers by itself, without the application: a wrong command line, "--help"
// and "--version" (read from the bundle in `bundleFolder`). The exit status, or nullopt when the
// application is to run.
std::optional<int> answerAlone(const Options& options, const std::string& bundleFolder);

}  // namespace qor
