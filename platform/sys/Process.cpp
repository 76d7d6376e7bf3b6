/*
 * Gathers figures about the running process and its host from libc calls and from texts under
 * /proc. The memory, CPU brand and CPU load functions work in two steps: proc::readFile fetches
 * the whole text, then a parser in proc picks out the value, so the parsers work on plain strings
 * and need no live system. An unreadable file becomes an empty text, which the parsers treat as a
 * missing value. cpuLoad is the one figure that depends on earlier calls, since it keeps the last
 * counters it saw.
 */
#include "platform/sys/Process.h"

#include <pwd.h>
#include <signal.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

namespace sys {

void ignoreSigpipe() {
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

std::string executablePath() {
    std::string buf(256, '\0');
    for (;;) {
        // readlink neither terminates the text nor reports truncation. A result that fills the
        // buffer may therefore be cut short, so the size doubles (256, 512, ...) until at least
        // one byte stays unused.
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) return {};
        if (static_cast<size_t>(n) < buf.size()) {
            buf.resize(static_cast<size_t>(n));
            return buf;
        }
        buf.resize(buf.size() * 2);
    }
}

std::string executableFolder() {
    std::string path = executablePath();
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // "/usr/bin/app" gives "/usr/bin". For "/app" the slash is at 0 and the substring would be
    // empty, so the root is returned by name.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string hostName() {
    char buf[256] = {};
    // The last byte is held back and stays zero, because a truncated host name need not come with
    // a terminator.
    if (::gethostname(buf, sizeof buf - 1) != 0) return {};
    return buf;
}

std::string userName() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf answers -1 when the system states no limit, hence the fixed size. The entry's
    // strings point into this buffer, so the name is copied into the returned string before the
    // buffer goes.
    std::vector<char> buf(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found &&
        found->pw_name && *found->pw_name)
        return found->pw_name;
    return "root";
}

Uname uname() {
    struct utsname u {};
    // The leading :: selects the libc call; inside this namespace the plain name would find this
    // function instead.
    if (::uname(&u) != 0) return {};
    return {u.sysname, u.nodename, u.release, u.version, u.machine};
}

int cpuCount() {
    long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

uint64_t totalMemoryBytes() {
    return proc::meminfoBytes(proc::readFile("/proc/meminfo"), "MemTotal").value_or(0);
}

uint64_t freeMemoryBytes() {
    std::string text = proc::readFile("/proc/meminfo");
    // Both keys are looked up in one text, so the fallback needs no second read.
    if (auto avail = proc::meminfoBytes(text, "MemAvailable")) return *avail;
    return proc::meminfoBytes(text, "MemFree").value_or(0);
}

std::string cpuBrand() { return proc::cpuinfoModelName(proc::readFile("/proc/cpuinfo")); }

std::optional<double> cpuLoad() {
    static std::mutex mutex;
    static proc::CpuTimes previous;
    auto now = proc::statCpuTimes(proc::readFile("/proc/stat"));
    if (!now) return std::nullopt;
    // The lock covers the exchange of the shared counters but not the file read. Two callers can
    // thus arrive here in a different order than they read.
    std::lock_guard lock(mutex);
    // Clamping to the current value turns a counter that went backwards into a difference of 0
    // instead of a huge unsigned wrap. With previous busy 100 of 400 and now 160 of 600, the
    // result is 60 / 200 = 0.3.
    proc::CpuTimes delta{now->busy - std::min(now->busy, previous.busy),
                         now->total - std::min(now->total, previous.total)};
    previous = *now;
    // Two calls within the same clock tick see equal totals; this avoids dividing by zero.
    if (delta.total == 0) return 0.0;
    return std::min(1.0, static_cast<double>(delta.busy) / static_cast<double>(delta.total));
}

namespace proc {

namespace {
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

template <class F>
void forEachLine(std::string_view text, F&& f) {
    // The callback returns true to go on and false to stop. A last line without a newline is still
    // delivered, and a final newline yields no extra empty line.
    while (!text.empty()) {
        auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!f(line)) return;
        if (end == std::string_view::npos) return;
        text.remove_prefix(end + 1);
    }
}
}  // namespace

std::optional<uint64_t> meminfoBytes(std::string_view meminfo, std::string_view key) {
    std::optional<uint64_t> result;
    forEachLine(meminfo, [&](std::string_view line) {
        auto colon = line.find(':');
        if (colon == std::string_view::npos || line.substr(0, colon) != key) return true;
        // from_chars does not skip leading blanks, so the padding after the colon has to go first.
        std::string_view rest = trim(line.substr(colon + 1));
        uint64_t value = 0;
        auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
        if (ec != std::errc()) return false;
        std::string_view unit = trim(rest.substr(static_cast<size_t>(end - rest.data())));
        // "16384 kB" gives 16384 * 1024 = 16777216, and a bare number counts as bytes. Another
        // unit sets the scale to 0, which leaves the result empty, as does a product that would
        // overflow 64 bits.
        uint64_t scale = unit == "kB" ? 1024 : unit.empty() ? 1 : 0;
        if (scale != 0 && value <= UINT64_MAX / scale) result = value * scale;
        return false;
    });
    return result;
}

std::string cpuinfoModelName(std::string_view cpuinfo) {
    std::string result;
    forEachLine(cpuinfo, [&](std::string_view line) {
        auto colon = line.find(':');
        if (colon == std::string_view::npos || trim(line.substr(0, colon)) != "model name")
            return true;
        result = std::string(trim(line.substr(colon + 1)));
        return false;
    });
    return result;
}

std::optional<CpuTimes> statCpuTimes(std::string_view stat) {
    std::optional<CpuTimes> result;
    forEachLine(stat, [&](std::string_view line) {
        // The blank after "cpu" selects the summary line and passes over "cpu0", "cpu1" and so on.
        if (line.substr(0, 4) != "cpu ") return true;
        line.remove_prefix(4);
        CpuTimes t;
        int column = 0;
        while (!(line = trim(line)).empty()) {
            uint64_t v = 0;
            auto [end, ec] = std::from_chars(line.data(), line.data() + line.size(), v);
            if (ec != std::errc()) return false;
            line.remove_prefix(static_cast<size_t>(end - line.data()));
            // user nice system idle iowait irq softirq steal; guest columns are already in user.
            if (column < 8) {
                t.total += v;
                // Columns 3 and 4 are idle and iowait, which count towards the total but not as
                // busy. "cpu 10 0 5 80 5 0 0 0" gives total 100 and busy 15.
                if (column != 3 && column != 4) t.busy += v;
            }
            ++column;
        }
        // A line with fewer than four columns lacks the idle figure, so no load could be derived
        // from it.
        if (column >= 4) result = t;
        return false;
    });
    return result;
}

std::string readFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream out;
    // Reads to the end of the stream rather than asking for the size first, since files under
    // /proc report a size of 0.
    out << in.rdbuf();
    return out.str();
}

}  // namespace proc
}  // namespace sys
