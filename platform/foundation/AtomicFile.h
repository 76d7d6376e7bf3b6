#pragma once
// Whole-file reads and writes. atomicWrite writes a temporary file in the same folder, flushes it
// to disk and renames it over the target, so a crash at any point leaves either the old content
// or the new, never a torn file. Every archive, property list and atomic writeToFile goes here.
// A new file gets `mode` less the umask (0666 unless the caller keeps it to its owner); the
// temporary is never opened through a symbolic link.
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace ns {

bool atomicWrite(const std::string& path, std::string_view bytes, mode_t mode = 0666);
// Truncates and writes in place (writeToFile:atomically:NO).
bool writeFileInPlace(const std::string& path, std::string_view bytes);
// Tests: called by atomicWrite after half of the bytes are in the temporary file.
void setAtomicWriteHookForTesting(void (*hook)());

// The whole file, or nullopt when it cannot be read.
std::optional<std::string> readFile(const std::string& path);

}  // namespace ns
