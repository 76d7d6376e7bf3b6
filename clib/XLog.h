// The core's loggers.
//
// An XLog writes one file. Each line is a header "[date/time][thread][level][code][source:line]:"
// followed by the message, with every secret the redactor recognises replaced by "***". A line is
// written when its level is not above the logger's level. With a maximum size the file is a ring:
// its first 32 bytes hold "##%028d##", the offset of the next write, rewritten after every line;
// a line that would pass the maximum starts again at offset 32.
//
// Files are created with mode 0600 and never through a symbolic link.
// Every member is safe to call from any thread.
#pragma once

#include <atomic>
#include <cstdarg>
#include <mutex>
#include <string>
#include <string_view>

#include "clib/WinTypes.h"

enum XLogLevel { XLOG_ERR = 0, XLOG_WARN = 1, XLOG_NOTICE = 2, XLOG_INFO = 3, XLOG_DEBUG = 4 };

class XLog {
public:
    static constexpr int kRingHeaderSize = 32;
    static constexpr int kHeaderSize = 128;

    XLog() = default;
    ~XLog();
    XLog(const XLog&) = delete;
    XLog& operator=(const XLog&) = delete;

    // Opens folder + ["YYYY-MM-DD" when dateInName] + file, creating the folder. maxSize > 0 makes
    // the file a ring of that many bytes (at least 33; smaller values are raised to 4096); 0 means
    // no limit. Closes a file opened before. FALSE when the file cannot be opened.
    BOOL Init(int level, const char* folder, const char* file, BOOL dateInName, long maxSize);
    void Close();
    BOOL IsOpen() const;
    std::string Path() const;

    void SetLevel(int level) { level_.store(level, std::memory_order_relaxed); }
    int GetLevel() const { return level_.load(std::memory_order_relaxed); }
    BOOL IsEnabled(int level) const { return level <= GetLevel(); }

    // "[%s/%s][%08X][%4s][%3d][%s:%4d]:" of now, this thread, the level's name, code, source and
    // line, into buf (size bytes, 128 is always enough for short source names). Returns its length.
    static int FormatHeader(int level, int code, int line, const char* source, char* buf, int size);
    // Writes header + message + "\n" when the level passes. The message is redacted.
    void Print(int level, const char* header, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
    void VPrint(int level, const char* header, const char* fmt, va_list args);
    // FormatHeader + Print in one call.
    void Log(int level, int code, const char* source, int line, const char* fmt, ...)
        __attribute__((format(printf, 6, 7)));

private:
    void writeLine(std::string_view line);

    mutable std::mutex mutex_;
    std::atomic<int> level_{XLOG_NOTICE};
    int fd_ = -1;
    long maxSize_ = 0;
    long offset_ = 0;
    std::string path_;
};

// The process-wide core logger ("DataModule.log" by convention of its callers).
XLog& clibGetGlobalXLog();
BOOL InitGlobalXLog(int level, const char* folder, const char* file, BOOL dateInName, long maxSize);
// Gates every core log call.
void SetGlobalLogLevel(int level);
int GetGlobalLogLevel();

// Logs through the global logger with this source position.
#define XLOG(level, code, ...) clibGetGlobalXLog().Log((level), (code), __FILE__, __LINE__, __VA_ARGS__)

// Replaces the values of secret fields with "***": name=value, name: value, "name":"value" and
// "name":value forms, where the name contains "pass", "pswd", "authcode" or "token", ends with
// "key" (any case), is "OID", or is one of the record fields 134-138, 1238, 1239.
std::string clibRedactSecrets(std::string_view text);

// Once the global logger has been initialised, failed consistency checks (clibReportVerify,
// ReportVerify) go to it at level ERR; while it is not open they still go to standard error.

// Appends one line to the runtime's safe log, "SafeVCRT.log" in clibGetLogDir() unless another
// file was set. Used where nothing else can take a message.
void clibLog(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void clibSetSafeLogPath(const char* path);
std::string clibGetSafeLogPath();
