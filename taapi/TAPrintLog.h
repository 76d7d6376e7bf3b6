// The engine's process-wide text log. Every line is "HH:MM:SS.mmm", a level tag (" [E]" " [W]"
// " [I]" " [T]" " [D]" for levels 1 to 5), the payload and a line feed. The file is a ring: once
// the bytes written since its start reach the maximum size, writing returns to the start and
// overwrites the oldest lines; the file is never shortened.
//
// Payloads pass the core's redactor, so a password or key in a message or in a dumped body is
// written as "***". The file is created with mode 0600 and never through a symbolic link; lines are
// echoed to standard output only when the echo is switched on.
//
// Any thread may log. Calls before the log is open, above its level or with nothing to write do
// nothing and return TRUE; FALSE only when writing the file failed.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "clib/clibTypes.h"

// The file used for a null or empty path: "taapi.log" in the core's log folder.
std::string TAPrintLogDefaultPath();

// Opens the log unless it is open already ("@DATE" in the path becomes today's YYYYMMDD), writes
// the version line, and in every case takes the level, flush flag and maximum size.
void TAPrintLogOpen(const char* path, int level, BOOL flush, int maxSize);
void TAPrintLogSetLevel(int level);
int TAPrintLogGetLevel();
// Copies lines to standard output as well (off by default).
void TAPrintLogSetEcho(BOOL echo);
// Closes the file and restores the defaults, so the log can be opened again elsewhere.
void TAPrintLogClose();
// The path of the open file, empty when none is.
std::string TAPrintLogPath();

BOOL TAPrintLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The level, readable inline: a busy call path logs tens of lines above the level, and a call of
// a variadic function costs more than the look. Written only through the functions above.
extern std::atomic<int> g_taPrintLogLevel;
inline bool TAPrintLogWanted(int level) { return level <= g_taPrintLogLevel.load(std::memory_order_relaxed); }
// Lines above the level are dropped before their arguments are even worked out. The parenthesised
// name calls the function itself.
#define TAPrintLog(level, ...) (TAPrintLogWanted(level) ? (TAPrintLog)((level), __VA_ARGS__) : TRUE)
// The bytes as the payload (at most kTAPrintLogCapacity of them).
BOOL TAPrintLogData(int level, const void* data, size_t length);
// The bytes as two uppercase hexadecimal digits each (at most kTAPrintLogCapacity / 2 of them).
BOOL TAPrintLogHex(int level, const void* data, size_t length);

constexpr size_t kTAPrintLogBufferSize = 1048576;
constexpr size_t kTAPrintLogHeadSize = 16;
constexpr size_t kTAPrintLogCapacity = kTAPrintLogBufferSize - kTAPrintLogHeadSize - 2;  // 1048558
