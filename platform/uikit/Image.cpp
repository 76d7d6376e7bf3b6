/*
 * Loads PNG files as shared, immutable images and draws them into the current context. A lookup by
 * name builds paths in the bundle's resource folder and tries each through the file loader, which
 * also sets the scale.
 */
#include "platform/uikit/Image.h"

#include "platform/foundation/Bundle.h"
#include "platform/uikit/Graphics.h"

namespace ui {

ImageRef Image::contentsOfFile(const std::string& path) {
    std::optional<cg::Image> img = cg::Image::openPNG(path);
    if (!img) return nullptr;
    const bool retina = path.find("@2x.") != std::string::npos;
    // At scale 2 a file 64 pixels wide measures 32 points.
    return std::make_shared<Image>(std::move(*img), retina ? 2 : 1);
}

ImageRef Image::named(const std::string& name) {
    // Any ".." is refused, even inside a plain file name such as "a..b".
    if (name.empty() || name.front() == '/' || name.find("..") != std::string::npos) return nullptr;
    const std::string folder = ns::Bundle::main().resourcePath();
    if (folder.empty()) return nullptr;
    const std::string base = folder + "/" + name;
    if (ImageRef img = contentsOfFile(base)) return img;
    if (ImageRef img = contentsOfFile(base + ".png")) return img;
    if (ImageRef img = contentsOfFile(base + "@2x.png")) return img;
    return nullptr;
}

ImageRef Image::withRenderingMode(RenderingMode m) const {
    // Holders of the original share it, so the mode is set on a copy.
    auto copy = std::make_shared<Image>(*this);
    copy->mode_ = m;
    return copy;
}

void Image::drawInRect(const cg::Rect& r) const {
    if (cg::Context* ctx = currentContext()) ctx->drawImageUpright(r, image_);
}

void Image::drawAtPoint(cg::Point p) const { drawInRect(cg::Rect(p, size())); }

}  // namespace ui
