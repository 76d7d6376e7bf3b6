/*
 * Builds each log line in one shared buffer and writes it to a file used as a ring. The logging
 * calls drop unwanted levels before locking, test again under the lock, and pass their payload to
 * WriteLine, which redacts, echoes, writes and rewinds. Opening allocates the buffer and closing
 * frees it, so a payload reaches WriteLine only between the two.
 */
#include "taapi/TAPrintLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string_view>

#include "clib/Files.h"
#include "clib/XLog.h"
#include "clib/clibTime.h"

std::atomic<int> g_taPrintLogLevel{3};

namespace {

constexpr const char* kLevelTags[] = {"", " [E]", " [W]", " [I]", " [T]", " [D]"};

// The lock guards the other fields; the level lives outside as an atomic so it can be tested
// without locking. The lock is recursive because TAPrintLogOpen logs its version line while
// holding it.
struct LogStream {
    std::recursive_mutex lock;
    int fd = -1;
    std::unique_ptr<char[]> buffer;
    BOOL flush = FALSE;
    int maxSize = 1073741824;
    long long written = 0;
    BOOL echo = FALSE;
    std::string path;
};

std::atomic<int>& Level() { return g_taPrintLogLevel; }

LogStream& Stream() {
    static LogStream stream;
    return stream;
}

// One write may take fewer bytes than asked, so the rest is sent in a loop; a call interrupted by
// a signal is repeated.
bool WriteAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Writes head (16 bytes in the buffer) + payload + "\n". Called with the lock held.
BOOL WriteLine(LogStream& s, int level, std::string_view payload) {
    char* line = s.buffer.get();
    char head[kTAPrintLogHeadSize + 1] = {};
    clibFormatTimeMillis(clibGetTimeMillis(), head, sizeof(head));
    const char* tag = level >= 0 && level <= 5 ? kLevelTags[level] : "";
    // The time takes 12 characters and the tag 4, as in "12:34:56.789 [W]". Level 0 has no tag and
    // so a head of 12, which is why the length is measured.
    std::snprintf(head + 12, sizeof(head) - 12, "%s", tag);
    size_t headLength = std::strlen(head);
    std::memcpy(line, head, headLength);

    std::string redacted = clibRedactSecrets(payload);
    // Redaction can change the length, so the limit is applied here too: 16 head bytes, 1048558 of
    // payload, the line feed and the terminator fill the 1048576-byte buffer exactly.
    size_t length = std::min(redacted.size(), kTAPrintLogCapacity);
    std::memcpy(line + headLength, redacted.data(), length);
    size_t total = headLength + length;
    line[total++] = '\n';
    line[total] = '\0';

    if (s.echo) std::fwrite(line, 1, total, stdout);
    if (!WriteAll(s.fd, line, total)) return FALSE;
    if (s.flush) ::fdatasync(s.fd);
    s.written += static_cast<long long>(total);
    // Checked after the write, so no line is split at the limit: with a maximum of 100 and 90
    // written, a 30-byte line ends at 120 and the next starts at 0. A maximum of zero or less
    // turns rewinding off.
    if (s.maxSize > 0 && s.written >= s.maxSize) {
        ::lseek(s.fd, 0, SEEK_SET);
        s.written = 0;
    }
    return TRUE;
}

bool Writable(LogStream& s, int level) { return level <= Level().load() && s.fd >= 0 && s.buffer; }

bool AboveLevel(int level) { return !TAPrintLogWanted(level); }

std::string ExpandDate(std::string path) {
    char date[16];
    std::snprintf(date, sizeof(date), "%08d", clibGetCurrentDate());
    // The search resumes behind the 8 digits just inserted, so several markers in one path are all
    // replaced.
    for (size_t at = path.find("@DATE"); at != std::string::npos; at = path.find("@DATE", at + 8)) {
        path.replace(at, 5, date);
    }
    return path;
}

}  // namespace

std::string TAPrintLogDefaultPath() { return clibGetLogDir() + "taapi.log"; }

void TAPrintLogOpen(const char* path, int level, BOOL flush, int maxSize) {
    LogStream& s = Stream();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (s.fd < 0) {
        std::string file = ExpandDate(path && *path ? path : TAPrintLogDefaultPath());
        size_t slash = file.rfind('/');
        if (slash != std::string::npos && slash > 0) clibCreateDirectoryTree(file.substr(0, slash).c_str());
        // Opened without O_APPEND, which would send every write to the end of the file whatever
        // lseek had set and so defeat the ring.
        int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            off_t end = ::lseek(fd, 0, SEEK_END);
            s.fd = fd;
            s.written = end > 0 ? end : 0;
            s.path = file;
            s.buffer.reset(new char[kTAPrintLogBufferSize]());
            // Raised to at least 3 so that the level 3 version line passes the tests in
            // TAPrintLog; the caller's level is stored afterwards. The descriptor and buffer must
            // be set by now.
            Level() = std::max(Level().load(), 3);
            (TAPrintLog)(3, "taapi version v%u.%u.%u.%u%s %s,%s", 1u, 1u, 0u, 10u, "c", "Sep 19 2020", "11:23:36");
        }
    }
    Level() = level;
    s.flush = flush;
    s.maxSize = maxSize;
}

void TAPrintLogSetLevel(int level) {
    LogStream& s = Stream();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    Level() = level;
}

int TAPrintLogGetLevel() { return Level().load(std::memory_order_relaxed); }

void TAPrintLogSetEcho(BOOL echo) {
    LogStream& s = Stream();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    s.echo = echo;
}

void TAPrintLogClose() {
    LogStream& s = Stream();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (s.fd >= 0) ::close(s.fd);
    s.fd = -1;
    s.buffer.reset();
    Level() = 3;
    s.flush = FALSE;
    s.maxSize = 1073741824;
    s.written = 0;
    s.path.clear();
}

std::string TAPrintLogPath() {
    LogStream& s = Stream();
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    return s.path;
}

BOOL(TAPrintLog)(int level, const char* format, ...) {
    if (!format) return TRUE;
    LogStream& s = Stream();
    if (AboveLevel(level)) return TRUE;
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    // Tested again because another thread may have closed the log or lowered the level before the
    // lock was taken.
    if (!Writable(s, level)) return TRUE;
    // Formatted into the line buffer behind the head, so even a 1 MiB message needs no allocation
    // beyond the redacted copy.
    char* message = s.buffer.get() + kTAPrintLogHeadSize;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(message, kTAPrintLogCapacity, format, args);
    va_end(args);
    // vsnprintf returns the length the whole text would have had, so 2000000 is cut to the 1048557
    // bytes really stored. A formatting error gives an empty payload.
    size_t length = n < 0 ? 0 : std::min(static_cast<size_t>(n), kTAPrintLogCapacity - 1);
    std::string copy(message, length);
    return WriteLine(s, level, copy);
}

BOOL TAPrintLogData(int level, const void* data, size_t length) {
    if (!data || length == 0) return TRUE;
    LogStream& s = Stream();
    if (AboveLevel(level)) return TRUE;
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!Writable(s, level)) return TRUE;
    length = std::min(length, kTAPrintLogCapacity);
    return WriteLine(s, level, std::string_view(static_cast<const char*>(data), length));
}

BOOL TAPrintLogHex(int level, const void* data, size_t length) {
    if (!data || length == 0) return TRUE;
    LogStream& s = Stream();
    if (AboveLevel(level)) return TRUE;
    std::lock_guard<std::recursive_mutex> guard(s.lock);
    if (!Writable(s, level)) return TRUE;
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Each byte becomes two digits, 0x3F for example "3F", so at most 524279 bytes fit.
    length = std::min(length, kTAPrintLogCapacity / 2);
    std::string hex(length * 2, '0');
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < length; ++i) {
        hex[2 * i] = kDigits[bytes[i] >> 4];
        hex[2 * i + 1] = kDigits[bytes[i] & 0x0F];
    }
    return WriteLine(s, level, hex);
}
