// An immutable raster image: premultiplied ARGB32 pixels (cairo's layout), shared between copies.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace cg {

class Image {
public:
    Image() = default;   // the empty image: width and height 0
    // Takes premultiplied ARGB32 pixels, row by row, `width` pixels a row.
    Image(int width, int height, std::vector<uint32_t> pixels, std::string name = {});

    static std::optional<Image> loadPNG(const std::string& path);   // nullopt: missing or undecodable
    // A PNG decoded when its pixels are first read (drawn, compared, saved): opening reads only the
    // header, so pictures a screen builds but never shows cost no decoding and no memory. nullopt:
    // missing, not a PNG, or larger than kMaxPixels. A file damaged past its header reads as
    // transparent pixels of the header's size.
    static std::optional<Image> openPNG(const std::string& path);
    static constexpr int64_t kMaxPixels = int64_t{1} << 26;   // 64 Mpx: 256 MiB of pixels
    // A picture of a known size whose pixels `draw` makes when they are first read (drawn,
    // compared, saved), on the thread that reads them: a control can hold a picture for each of
    // its states and pay only for those it shows. A drawing of another size reads as transparent
    // pixels of this one. An empty image when a side is not positive or `draw` is empty.
    static Image drawnOnFirstUse(int width, int height, std::function<Image()> draw, std::string name = {});
    bool savePNG(const std::string& path) const;                    // written atomically

    int width() const { return data_ ? data_->width : 0; }
    int height() const { return data_ ? data_->height : 0; }
    bool isEmpty() const { return width() == 0 || height() == 0; }
    const uint32_t* pixels() const { return data_ ? data_->decoded().data() : nullptr; }
    uint32_t pixel(int x, int y) const;   // 0 outside
    // A label for recordings and dumps: the file name it came from, or what its maker chose.
    const std::string& name() const { return data_ ? data_->name : emptyName(); }
    // Same pixel buffer (identity, not content).
    bool sameAs(const Image& o) const { return data_ == o.data_; }
    // The pixel buffer of an image that nothing else holds, for the next picture of the same kind
    // to be drawn into: a picture redrawn on every frame then reuses warm memory instead of
    // faulting in and zeroing fresh pages each time. Empty (and `image` left as it was) when a copy
    // of the image is held elsewhere, whose pixels must not change, or when the image is drawn or
    // decoded on first use.
    static std::vector<uint32_t> reclaimPixels(Image&& image);

    // Fraction of pixels whose channels differ by more than `channelTolerance` (0..255);
    // 1 when the sizes differ.
    double differenceTo(const Image& other, int channelTolerance = 0) const;

private:
    struct Data {
        Data(int w, int h, std::vector<uint32_t> px, std::string n, std::string source = {})
            : width(w), height(h), name(std::move(n)), source(std::move(source)), pixels(std::move(px)) {}
        int width = 0, height = 0;
        std::string name;
        std::string source;   // the PNG a lazily opened image decodes on first use; empty otherwise
        std::function<Image()> draw;   // or what draws it on first use
        // Exactly width x height pixels, decoded from `source` on the first call (any thread).
        const std::vector<uint32_t>& decoded() const;
        // Moves the pixels out; only for a holder that is about to drop the last reference.
        std::vector<uint32_t> takePixels() const { return std::move(pixels); }

    private:
        mutable std::once_flag once;
        mutable std::vector<uint32_t> pixels;
    };
    static const std::string& emptyName();
    std::shared_ptr<const Data> data_;
};

}  // namespace cg
