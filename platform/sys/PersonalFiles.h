#pragma once
// The files of the home that hold a person's data or a secret: account numbers, the mobile number,
// per-account lists, watch lists and their groups, the request cache (it names the stocks watched),
// the device identifiers and the key pairs. One table in PersonalFiles.cpp says which they are and
// where they lie; writers take their file's mode from it (owner-only for these), and the launch
// narrows, from the same table, the copies an older version left readable by others.
//
// A file is personal by its name (and, for a key folder, by the folder it lies in), wherever the
// home is: the folders of the table only tell the launch where to look, so that it reads a few
// folders instead of walking the whole home. Any thread.
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace sys::personal {

// Whether the file at `path` is one of the table's.
bool isPersonal(std::string_view path);

// The mode a writer creates the file at `path` with (less the umask): 0600 for a personal file,
// 0666 for any other.
mode_t modeFor(std::string_view path);

// The mode a folder that holds personal files is made with: 0700.
constexpr mode_t kFolderMode = 0700;

// What the launch finds under the home: the personal files there (regular files, never through a
// link) and the folders that hold them and are their owner's only.
struct Found {
    std::vector<std::string> files;
    std::vector<std::string> folders;
};
Found find(const std::string& home);

}  // namespace sys::personal
