// Pictures are opened from the bundle and from the cache folder, where an earlier run, a crash or
// another program may have left anything. Opening reads only the signature and the header chunk;
// whatever they hold must give "no picture" or a picture within the pixel limit, never a crash,
// and a picture damaged past its header must still draw (as transparent pixels of its size).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "fuzz/FuzzInputs.h"
#include "platform/graphics/Image.h"

namespace {
// Decoding a picture as large as the limit takes a quarter of a gigabyte; the header rules are
// what this target is about, so only small pictures are decoded.
constexpr int64_t kDecodedPixels = 4096;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    const std::filesystem::path file = fuzz_inputs::ScratchFile("png", data, size);
    {
        const std::optional<cg::Image> image = cg::Image::openPNG(file.string());
        if (image) {
            const int64_t w = image->width(), h = image->height();
            if (w <= 0 || h <= 0 || w > 32767 || h > 32767 || w * h > cg::Image::kMaxPixels) std::abort();
            if (w * h <= kDecodedPixels) {
                if (!image->pixels()) std::abort();
                (void)image->pixel(static_cast<int>(w) - 1, static_cast<int>(h) - 1);
            }
        }
    }
    std::error_code ec;
    std::filesystem::remove(file, ec);
    return 0;
}
