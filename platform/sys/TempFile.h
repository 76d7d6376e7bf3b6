#pragma once
// The temporary file an atomic write fills before renaming it over its target.
#include <sys/types.h>

#include <string>
#include <string_view>

namespace sys {

// Creates a new file "<target>.tmp.XXXXXX" (random suffix) beside `target`, never through a
// symbolic link, and returns its descriptor (or -1) with its name in `name`. The file gets
// `mode` less the process umask, as any created file does: 0666 for ordinary files, 0600 where
// only the owner may read it.
int openTemporaryBeside(const std::string& target, std::string& name, mode_t mode = 0666);

// Writes every byte (retrying interrupted writes); false on an error.
bool writeAll(int fd, std::string_view bytes);

// The one atomic write: the bytes go into such a temporary, which is flushed to disk and renamed
// over the target, and the rename is made durable by syncing the folder; a crash leaves the old
// content or the new, never a torn file (and, at worst, a stale temporary). False when any step
// fails (the temporary is then removed). midWrite, when given, is called after half the bytes
// (tests of a write interrupted half-way).
bool replaceFile(const std::string& path, std::string_view bytes, mode_t mode = 0666, void (*midWrite)() = nullptr);

// Tests of a process killed between two writes: when set, every replaceFile first asks the gate
// with the target's path, and a gate answering false leaves the disk untouched and makes the write
// fail. A test models a kill at the k-th write by answering false from that write on and then
// rebuilding the program's state from what the disk holds. nullptr removes the gate. Any thread.
using WriteGate = bool (*)(const std::string& path);
void setWriteGateForTesting(WriteGate gate);

}  // namespace sys
