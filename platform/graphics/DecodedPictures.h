// Pictures kept decoded between runs: the pixels of each PNG a lazily opened picture decodes are
// written once into a folder of the home, and a later run reads them back instead of decoding
// the PNG again (decoding the window's first frame's pictures costs a start about 60 ms of CPU;
// reading them back, under one).
//
// The folder is outside input like any file of the home: an entry is taken only when it names
// the PNG it was made from (its path, and its size, change time and inode as they are now), holds
// exactly the size the PNG's header gives (which the caller has bounded), has exactly the length
// that size needs, and its pixels still sum to the digest written with them. Anything else is
// ignored and the PNG decoded (and the entry written again). Entries are written whole (a
// temporary renamed over them), owner-only, and the folder is held to kMaxFolderBytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cg::decoded {

// The folder's bound: an entry that would take it past this is not written.
inline constexpr int64_t kMaxFolderBytes = int64_t{64} << 20;

// Where entries are kept (created owner-only when first written); "" keeps none (the default).
void setFolder(const std::string& folder);
std::string folder();

// The pixels kept for the PNG at `png`, `width` x `height`, when the entry is still its own.
std::optional<std::vector<uint32_t>> read(const std::string& png, int width, int height);
// Keeps `pixels` (width x height) for the PNG at `png`; false when nothing was written.
bool write(const std::string& png, int width, int height, const std::vector<uint32_t>& pixels);

// The entry's file for `png` (tests damage it).
std::string entryPath(const std::string& png);

}  // namespace cg::decoded
