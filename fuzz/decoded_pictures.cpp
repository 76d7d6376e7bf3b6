// The kept decoded pictures live in the home's caches, where an earlier run, a crash or another
// program may have left anything. An entry is read only when it is still its PNG's and exactly as
// long as the caller's size needs; whatever the file holds must give "not kept" or exactly the
// caller's count of pixels, and an entry as written must read back as written.
//
// Input: a flags byte (1: start from a good entry of the picture, 2: read with a width one larger
// than written, 4: cut the entry at the offset), the width and height (1 to 8 each), a two-byte
// offset, then bytes laid over the entry from that offset (the whole entry when no good one).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/FuzzInputs.h"
#include "platform/graphics/DecodedPictures.h"

namespace {

const fuzz_inputs::ScratchFolder& KeptFolder() {
    static const fuzz_inputs::ScratchFolder folder("qor_fuzz_decoded_");
    return folder;
}

std::string KeptEntryBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5 || size > (1u << 16)) return 0;
    const std::filesystem::path dir = KeptFolder().dir;
    cg::decoded::setFolder((dir / "kept").string());
    // Only the PNG's path and its file's size, inode and change time are read, never its bytes.
    const std::string png = (dir / "picture.png").string();
    if (!std::filesystem::exists(png)) std::ofstream(png, std::ios::binary) << "\x89PNG picture";

    const uint8_t flags = data[0];
    const int width = 1 + data[1] % 8, height = 1 + data[2] % 8;
    const size_t offset = static_cast<size_t>(data[3] | data[4] << 8);
    const std::string entry = cg::decoded::entryPath(png);
    std::error_code ec;
    std::filesystem::remove(entry, ec);

    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint32_t>(i * 0x01030507u);
    std::string bytes;
    if (flags & 1) {
        if (!cg::decoded::write(png, width, height, pixels)) std::abort();
        bytes = KeptEntryBytes(entry);
    }
    const std::string over(reinterpret_cast<const char*>(data) + 5, size - 5);
    const size_t at = (flags & 1) ? std::min(offset, bytes.size()) : 0;
    if (bytes.size() < at + over.size()) bytes.resize(at + over.size());
    bytes.replace(at, over.size(), over);
    if (flags & 4) bytes.resize(std::min(bytes.size(), offset));
    std::ofstream(entry, std::ios::binary | std::ios::trunc) << bytes;

    const int readWidth = width + ((flags & 2) ? 1 : 0);
    const std::optional<std::vector<uint32_t>> kept = cg::decoded::read(png, readWidth, height);
    if (kept && kept->size() != static_cast<size_t>(readWidth) * height) std::abort();
    const bool untouched = (flags & 1) && !(flags & 2) && !(flags & 4) && over.empty();
    if (untouched && kept != pixels) std::abort();
    return 0;
}
