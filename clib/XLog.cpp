/*
 * Formats log lines, redacts secret values in them and writes them to a plain file or a fixed-size
 * ring file. Log builds a header and hands it to VPrint, which expands the message, runs the
 * redactor over it and passes the finished line to writeLine. The descriptor, path, size limit and
 * ring offset are guarded by mutex_, while the level is an atomic that is tested before any
 * formatting. InitGlobalXLog routes failed consistency checks to the process-wide logger once its
 * file is open. clibLog shares the redactor but has its own lock and path, and opens its file anew
 * for each line.
 */
#include "clib/XLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "clib/Files.h"
#include "clib/clibReportVerify.h"
#include "clib/clibText.h"
#include "clib/clibTime.h"

namespace {

// Indexed by XLogLevel, so the order has to follow the enum's values.
constexpr const char* kLevelNames[] = {"ERR ", "WARN", "NOTICE", "INFO", "DEBUG"};
constexpr long kDefaultRingSize = 4096;

const char* levelName(int level) {
    return level >= 0 && level <= XLOG_DEBUG ? kLevelNames[level] : "????";
}

unsigned threadNumber() { return static_cast<unsigned>(syscall(SYS_gettid)); }

// O_NOFOLLOW makes the open fail when the last part of the path is a symbolic link. A ring does
// without O_APPEND because on Linux pwrite to an append descriptor ignores its offset and writes
// at the end.
int openLogFile(const std::string& path, bool ring) {
    int flags = O_CREAT | O_NOFOLLOW | O_CLOEXEC | (ring ? O_RDWR : (O_WRONLY | O_APPEND));
    return ::open(path.c_str(), flags, 0600);
}

// Repeats after short writes until n bytes are out. With at of 0 or more it writes at that offset;
// a negative at writes at the file position, which O_APPEND keeps at the end.
bool writeAll(int fd, const char* data, size_t n, off_t at) {
    while (n) {
        ssize_t w = at >= 0 ? pwrite(fd, data, n, at) : write(fd, data, n);
        if (w <= 0) return false;
        data += w;
        n -= static_cast<size_t>(w);
        if (at >= 0) at += w;
    }
    return true;
}

void writeRingHeader(int fd, long offset) {
    char header[XLog::kRingHeaderSize + 1];
    snprintf(header, sizeof header, "##%028ld##", offset);
    writeAll(fd, header, XLog::kRingHeaderSize, 0);
}

// The offset kept in a ring file's header, or -1 when the header is not ours.
long readRingHeader(int fd) {
    char header[XLog::kRingHeaderSize];
    if (pread(fd, header, sizeof header, 0) != static_cast<ssize_t>(sizeof header)) return -1;
    if (memcmp(header, "##", 2) != 0 || memcmp(header + 30, "##", 2) != 0) return -1;
    long v = 0;
    for (int i = 2; i < 30; ++i) {
        if (!isdigit(static_cast<unsigned char>(header[i]))) return -1;
        // Stops adding digits once v reaches 10^11, so 28 digits cannot overflow, while the rest
        // are still checked.
        if (v < 100000000000L) v = v * 10 + (header[i] - '0');
    }
    return v;
}

// Secret field names: see clibRedactSecrets in the header.
bool isSecretName(std::string_view name) {
    if (name.empty()) return false;
    // OID and the numbers must match whole and in exact case, unlike the fragments below: "oid"
    // does not count.
    if (name == "OID") return true;
    static constexpr std::string_view kFields[] = {"134", "135", "136", "137", "138", "1238", "1239"};
    for (auto f : kFields)
        if (name == f) return true;
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    // Found anywhere in the name, so "UserPassword" counts; "key" has to end it, so "ApiKey"
    // counts and "keyboard" does not.
    for (std::string_view part : {"pass", "pswd", "authcode", "token"})
        if (lower.find(part) != std::string::npos) return true;
    return lower.size() >= 3 && lower.compare(lower.size() - 3, 3, "key") == 0;
}

bool isNameChar(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'; }

bool endsPlainValue(char c) {
    return c == '&' || c == ';' || c == ',' || c == '|' || c == '"' || c == '\'' || c == '}' ||
           c == ']' || c == '\x01' || isspace(static_cast<unsigned char>(c));
}

std::mutex& safeLogMutex() {
    static std::mutex m;
    return m;
}

std::string& safeLogPath() {
    static std::string path;
    return path;
}

void logVerifyLine(const char* text);

}  // namespace

XLog::~XLog() { Close(); }

BOOL XLog::Init(int level, const char* folder, const char* file, BOOL dateInName, long maxSize) {
    // Set before any check, so the new level holds even when Init returns FALSE.
    SetLevel(level);
    if (!file || !*file) return FALSE;
    std::string path = folder ? folder : "";
    if (!path.empty() && path.back() != '/') path += '/';
    std::error_code ec;
    if (!path.empty()) std::filesystem::create_directories(path, ec);
    if (dateInName) {
        char date[16];
        // The date is taken once and put right before the file name, without a separator; a logger
        // that runs past midnight keeps its file.
        clibFormatDate(time(nullptr), date, sizeof date);
        path += date;
    }
    path += file;
    if (maxSize > 0 && maxSize <= kRingHeaderSize) maxSize = kDefaultRingSize;

    std::lock_guard lock(mutex_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = openLogFile(path, maxSize > 0);
    path_ = path;
    maxSize_ = maxSize > 0 ? maxSize : 0;
    offset_ = 0;
    if (fd_ < 0) return FALSE;
    if (maxSize_) {
        long kept = readRingHeader(fd_);
        // An offset equal to maxSize_ is valid: the ring is exactly full and the next line wraps.
        if (kept < kRingHeaderSize || kept > maxSize_) {
            // Not a ring of ours (or a ring of another size): start it afresh.
            if (ftruncate(fd_, 0) != 0) {}
            kept = kRingHeaderSize;
        }
        offset_ = kept;
        writeRingHeader(fd_, offset_);
    }
    return TRUE;
}

void XLog::Close() {
    std::lock_guard lock(mutex_);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

BOOL XLog::IsOpen() const {
    std::lock_guard lock(mutex_);
    return fd_ >= 0;
}

std::string XLog::Path() const {
    std::lock_guard lock(mutex_);
    return path_;
}

int XLog::FormatHeader(int level, int code, int line, const char* source, char* buf, int size) {
    INT64 ms = clibGetTimeMillis();
    char date[16], clock[16];
    clibFormatDate(static_cast<time_t>(ms / 1000), date, sizeof date);
    clibFormatTimeMillis(ms, clock, sizeof clock);
    return clibSnprintf(buf, size, "[%s/%s][%08X][%4s][%3d][%s:%4d]:", date, clock, threadNumber(),
                        levelName(level), code, source ? source : "", line);
}

void XLog::Print(int level, const char* header, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    VPrint(level, header, fmt, args);
    va_end(args);
}

void XLog::VPrint(int level, const char* header, const char* fmt, va_list args) {
    if (!IsEnabled(level) || !fmt) return;
    // The measuring pass uses up its va_list, so it gets a copy and args stays fresh for the pass
    // that fills the buffer.
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n < 0) return;
    std::string message(static_cast<size_t>(n) + 1, '\0');
    vsnprintf(message.data(), message.size(), fmt, args);
    message.resize(static_cast<size_t>(n));
    std::string line = header ? header : "";
    line += clibRedactSecrets(message);
    line += '\n';
    writeLine(line);
}

void XLog::Log(int level, int code, const char* source, int line, const char* fmt, ...) {
    if (!IsEnabled(level)) return;
    char header[kHeaderSize];
    FormatHeader(level, code, line, source, header, sizeof header);
    va_list args;
    va_start(args, fmt);
    VPrint(level, header, fmt, args);
    va_end(args);
}

void XLog::writeLine(std::string_view line) {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return;
    if (!maxSize_) {
        writeAll(fd_, line.data(), line.size(), -1);
        return;
    }
    const size_t room = static_cast<size_t>(maxSize_ - kRingHeaderSize);
    if (line.size() > room) line = line.substr(0, room);
    // A line is not split across the wrap. With maxSize_ 4096 and offset_ 4000, 96 bytes still
    // fit, while 97 go to offset 32.
    if (offset_ + static_cast<long>(line.size()) > maxSize_) offset_ = kRingHeaderSize;
    // The line goes out before the header, so a process that stops between the two writes leaves
    // the header at the older offset.
    writeAll(fd_, line.data(), line.size(), offset_);
    offset_ += static_cast<long>(line.size());
    writeRingHeader(fd_, offset_);
}

XLog& clibGetGlobalXLog() {
    static XLog global;
    return global;
}

BOOL InitGlobalXLog(int level, const char* folder, const char* file, BOOL dateInName, long maxSize) {
    BOOL ok = clibGetGlobalXLog().Init(level, folder, file, dateInName, maxSize);
    if (ok) clibSetVerifySink(logVerifyLine);
    return ok;
}

void SetGlobalLogLevel(int level) { clibGetGlobalXLog().SetLevel(level); }

int GetGlobalLogLevel() { return clibGetGlobalXLog().GetLevel(); }

// Copies the text up to each '=' or ':', looks back for the name and, if it is secret, skips the
// value: "user=ann password=x1&n=2" becomes "user=ann password=***&n=2".
std::string clibRedactSecrets(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        out += c;
        ++i;
        if (c != '=' && c != ':') continue;
        // The name before the separator: "quoted" or a run of name characters.
        size_t sep = i - 1;
        while (sep > 0 && text[sep - 1] == ' ') --sep;  // "name" : value
        std::string_view name;
        if (sep > 0 && text[sep - 1] == '"') {
            // The search for the opening quote starts just before the closing one. For "token" in
            // quotes at the start of the text, sep is 7 and the closing quote is at 6, so it
            // searches back from 5, finds 0 and takes 5 characters.
            size_t open = sep >= 2 ? text.rfind('"', sep - 2) : std::string_view::npos;
            if (open != std::string_view::npos) name = text.substr(open + 1, sep - 2 - open);
        } else {
            size_t begin = sep;
            while (begin > 0 && isNameChar(text[begin - 1])) --begin;
            name = text.substr(begin, sep - begin);
        }
        if (!isSecretName(name)) continue;
        while (i < text.size() && text[i] == ' ') out += text[i++];
        if (i < text.size() && text[i] == '"') {
            out += '"';
            // A backslash skips the character after it, so an escaped quote does not end the
            // value. A backslash as the last character takes j one past the end, which the clamp
            // on i corrects.
            size_t j = i + 1;
            while (j < text.size() && text[j] != '"') j += text[j] == '\\' ? 2 : 1;
            out += "***";
            i = j < text.size() ? j : text.size();  // the closing quote is copied next round
            continue;
        }
        size_t j = i;
        while (j < text.size() && !endsPlainValue(text[j])) ++j;
        if (j > i) out += "***";
        i = j;
    }
    return out;
}

namespace {
// The verify sink while the global logger is in use.
void logVerifyLine(const char* text) {
    XLog& log = clibGetGlobalXLog();
    if (!log.IsOpen()) {
        fputs(text, stderr);
        return;
    }
    std::string_view line(text);
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    char header[XLog::kHeaderSize];
    XLog::FormatHeader(XLOG_ERR, 0, 0, "clib", header, sizeof header);
    // Passed as an argument, not as the format, because the text of a failed check can hold
    // percent signs.
    log.Print(XLOG_ERR, header, "%.*s", static_cast<int>(line.size()), line.data());
}
}  // namespace

void clibSetSafeLogPath(const char* path) {
    std::lock_guard lock(safeLogMutex());
    safeLogPath() = path ? path : "";
}

std::string clibGetSafeLogPath() {
    std::lock_guard lock(safeLogMutex());
    if (!safeLogPath().empty()) return safeLogPath();
    return clibGetLogDir() + "SafeVCRT.log";
}

void clibLog(const char* fmt, ...) {
    if (!fmt) return;
    char message[2048];
    va_list args;
    va_start(args, fmt);
    clibVsnprintf(message, sizeof message, fmt, args);
    va_end(args);
    char stamp[32];
    clibFormatDateTimeMillis(clibGetTimeMillis(), stamp, sizeof stamp);
    std::string line = std::string("[") + stamp + "] " + clibRedactSecrets(message) + "\n";

    // Fetched before the lock is taken: clibGetSafeLogPath locks the same non-recursive mutex, so
    // calling it under the lock would deadlock.
    std::string path = clibGetSafeLogPath();
    std::lock_guard lock(safeLogMutex());
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    int fd = openLogFile(path, false);
    if (fd < 0) return;
    writeAll(fd, line.data(), line.size(), -1);
    ::close(fd);
}
