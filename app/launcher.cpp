// qor-client: answers the command line's own questions ("--help", "--version") by itself, and for
// everything else loads the application, libqor-client.so beside it, and runs it in this process.
// Loading the application maps some seventy shared objects and applies their relocations, most of
// a start's time and memory; a version question needs none of them.

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "app/options.h"
#include "platform/sys/LeakSuppressions.h"
#include "platform/sys/Sanitizers.h"

namespace {

// The folder this program lies in, from the kernel: never the current directory or the
// environment, which would let whoever sets them choose the code that runs.
std::optional<std::string> programFolder() {
    std::string path(4096, '\0');
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<size_t>(n) >= path.size()) return std::nullopt;
    path.resize(static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    return path.substr(0, slash);
}

}  // namespace

#if defined(QOR_ADDRESS_SANITIZER)
// The sanitizer runtime takes its defaults from the program alone, never from the application
// loaded later. The window's threads (the toolkit's and the web engine's) are still running when
// the program ends; the records the runtime keeps of their dynamically allocated thread-local
// blocks can hold addresses that are not mapped, and the leak check's scan of them faulted
// ("Tracer caught signal 11"), so no window run ended with its report. Those blocks belong to
// the system libraries loaded with the window, so the runtime does not track them.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
extern "C" const char* __lsan_default_suppressions() { return sys::kLeakSuppressions; }
#endif

int main(int argc, char** argv) {
    if (const std::optional<int> status = qor::answerAlone(qor::parseOptions(argc, argv), qor::bundleFolder(QOR_BUNDLE_DIR)))
        return *status;
    const std::optional<std::string> folder = programFolder();
    if (!folder) {
        std::fprintf(stderr, "qor-client: cannot tell the program's folder: %s\n", std::strerror(errno));
        return 1;
    }
    // The window module, loaded later by the application, takes the views, the drawing and the
    // loop from it: its names have to be global.
    const std::string library = *folder + "/libqor-client.so";
    void* application = dlopen(library.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (!application) {
        std::fprintf(stderr, "qor-client: %s\n", dlerror());
        return 1;
    }
    using Entry = int (*)(int, char**);
    auto entry = reinterpret_cast<Entry>(dlsym(application, "qor_client_main"));
    if (!entry) {
        std::fprintf(stderr, "qor-client: %s\n", dlerror());
        return 1;
    }
    // The application stays loaded to the end: its objects' destructors run at exit.
    return entry(argc, argv);
}
