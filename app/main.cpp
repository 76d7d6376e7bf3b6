#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "app/version.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (qor::parseVersionArg(argv[i], std::strlen(argv[i]))) {
            std::printf("qor-client %.*s\n", int(qor::version().size()), qor::version().data());
            return 0;
        }
        const std::string_view arg(argv[i]);
        const bool help = arg == "--help" || arg == "-h";
        std::fputs(std::string(qor::usage()).c_str(), help ? stdout : stderr);
        return help ? 0 : 2;
    }
    std::printf("qor-client %.*s\n", int(qor::version().size()), qor::version().data());
    std::fputs(std::string(qor::usage()).c_str(), stdout);
    return 0;
}
