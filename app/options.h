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

}  // namespace qor
