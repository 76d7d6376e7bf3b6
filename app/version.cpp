#include "app/version.h"

namespace qor {

std::string_view version() { return QOR_VERSION; }

std::string_view usage() {
    return "usage: qor-client [--version] [--help]\n"
           "  Runs the trading client against the broker sites of its configuration.\n"
           "  --version  print the version and exit\n"
           "  --help     print this text and exit\n";
}

bool parseVersionArg(const char* arg, size_t length) {
    const std::string_view word(arg, length);
    return word == "--version" || word == "-v";
}

}  // namespace qor
