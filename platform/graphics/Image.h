// An immutable raster image: premultiplied ARGB32 pixels (cairo's layout), shared between copies.
#pragma once

#include <cstdint>
#include <memory>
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
    bool savePNG(const std::string& path) const;                    // written atomically

    int width() const { return data_ ? data_->width : 0; }
    int height() const { return data_ ? data_->height : 0; }
    bool isEmpty() const { return width() == 0 || height() == 0; }
    const uint32_t* pixels() const { return data_ ? data_->pixels.data() : nullptr; }
    uint32_t pixel(int x, int y) const;   // 0 outside
    // A label for recordings and dumps: the file name it came from, or what its maker chose.
    const std::string& name() const { return data_ ? data_->name : emptyName(); }
    // Same pixel buffer (identity, not content).
    bool sameAs(const Image& o) const { return data_ == o.data_; }

    // Fraction of pixels whose channels differ by more than `channelTolerance` (0..255);
    // 1 when the sizes differ.
    double differenceTo(const Image& other, int channelTolerance = 0) const;

private:
    struct Data {
        int width = 0, height = 0;
        std::vector<uint32_t> pixels;
        std::string name;
    };
    static const std::string& emptyName();
    std::shared_ptr<const Data> data_;
};

}  // namespace cg
