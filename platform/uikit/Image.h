// UIImage: a cg::Image with a point scale and a stored rendering mode.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"

namespace ui {

class Image;
using ImageRef = std::shared_ptr<const Image>;

class Image {
public:
    enum class RenderingMode : int { Automatic = 0, AlwaysOriginal = 1, AlwaysTemplate = 2 };

    explicit Image(cg::Image image, double scale = 1) : image_(std::move(image)), scale_(scale > 0 ? scale : 1) {}
    // PNG, decoded when first drawn (cg::Image::openPNG); null when missing or not a PNG. A "@2x"
    // file name gives scale 2.
    static ImageRef contentsOfFile(const std::string& path);
    // Lookup in the bundle's resources: the exact name, then "<name>.png", then "<name>@2x.png" at
    // scale 2. Names that would leave the folder find nothing.
    static ImageRef named(const std::string& name);
    static ImageRef fromCGImage(cg::Image image, double scale = 1) { return std::make_shared<Image>(std::move(image), scale); }

    cg::Size size() const { return {image_.width() / scale_, image_.height() / scale_}; }
    double scale() const { return scale_; }
    const cg::Image& cgImage() const { return image_; }
    const std::string& name() const { return image_.name(); }
    RenderingMode renderingMode() const { return mode_; }
    ImageRef withRenderingMode(RenderingMode m) const;

    // Upright, into ui::currentContext() (nothing without one).
    void drawInRect(const cg::Rect& r) const;
    void drawAtPoint(cg::Point p) const;

private:
    cg::Image image_;
    double scale_ = 1;
    RenderingMode mode_ = RenderingMode::Automatic;
};

}  // namespace ui
