#pragma once
// The temporary file an atomic write fills before renaming it over its target.
#include <sys/types.h>

#include <string>

namespace sys {

// Creates a new file "<target>.tmp.XXXXXX" (random suffix) beside `target`, never through a
// symbolic link, and returns its descriptor (or -1) with its name in `name`. The file gets
// `mode` less the process umask, as any created file does: 0666 for ordinary files, 0600 where
// only the owner may read it.
int openTemporaryBeside(const std::string& target, std::string& name, mode_t mode = 0666);

}  // namespace sys
