#pragma once
// Process and host figures read from Linux: the executable, names, uname, memory and CPUs.
// Every function is thread-safe and answers an empty or zero value when Linux cannot tell.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sys {

// Writes to a peer that has gone must fail with EPIPE, never kill the process. Idempotent; the
// library calls it before its first socket use, and the program calls it at start.
void ignoreSigpipe();

std::string executablePath();    // /proc/self/exe resolved; "" when unreadable
std::string executableFolder();  // the folder holding the executable
std::string hostName();          // gethostname
std::string userName();          // the password database entry of the real user; "root" when none

struct Uname {
    std::string sysname, nodename, release, version, machine;
};
Uname uname();

int cpuCount();  // online processors, at least 1
uint64_t totalMemoryBytes();
uint64_t freeMemoryBytes();  // MemAvailable, else MemFree
std::string cpuBrand();      // "model name" of the first processor, "" when absent
// Busy share of all processors since the previous call (since boot on the first), in [0, 1];
// nullopt when /proc/stat cannot be read.
std::optional<double> cpuLoad();

// Parsers over the /proc texts, exposed so that fixtures can pin them.
namespace proc {
std::optional<uint64_t> meminfoBytes(std::string_view meminfo, std::string_view key);
std::string cpuinfoModelName(std::string_view cpuinfo);
struct CpuTimes {
    uint64_t busy = 0, total = 0;
};
std::optional<CpuTimes> statCpuTimes(std::string_view stat);
std::string readFile(const char* path);  // whole file, "" when unreadable
}  // namespace proc

}  // namespace sys
