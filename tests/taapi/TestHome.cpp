// Every engine test runs with the application's home in a fresh temporary folder, so that what the
// engine keeps under the home (key files, device identifiers) never lands in the source tree or
// the user's home.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

struct TestHome {
    TestHome() {
        char pattern[] = "/tmp/taapi-home-XXXXXX";
        if (const char* made = ::mkdtemp(pattern)) {
            path = made;
            ::setenv("QOR_HOME", made, 1);
        }
    }
    ~TestHome() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

const TestHome g_home;

}  // namespace
