/*
 * Draws the current image, placed in the bounds by the view's content mode. The placement is a
 * free function of bounds, size and mode, and its result may reach outside the bounds.
 */
#include "platform/uikit/ImageView.h"

#include <algorithm>

#include "platform/graphics/Context.h"

namespace ui {

ImageView::ImageView() { userInteractionEnabled_ = false; }
ImageView::ImageView(const cg::Rect& frame) : View(frame) { userInteractionEnabled_ = false; }
// The base class is initialised first, so the size is read before the image is moved into the
// member.
ImageView::ImageView(ImageRef image) : View(cg::Rect(cg::Point{}, image ? image->size() : cg::Size{})), image_(std::move(image)) {
    userInteractionEnabled_ = false;
}

cg::Rect placeImage(const cg::Rect& b, cg::Size s, ContentMode mode) {
    // An image without area has no ratio to scale by, and returning here also keeps the divisions
    // below from dividing by zero.
    if (s.width <= 0 || s.height <= 0) return b;
    switch (mode) {
    case ContentMode::ScaleToFill:
    case ContentMode::Redraw: return b;
    case ContentMode::ScaleAspectFit:
    case ContentMode::ScaleAspectFill: {
        // A 100x50 image in 200x200 bounds has factors 2 and 4: fit gives 200x100 with 50 free
        // above and below, fill gives 400x200 reaching 100 past each side.
        const double kx = b.width() / s.width, ky = b.height() / s.height;
        const double k = mode == ContentMode::ScaleAspectFit ? std::min(kx, ky) : std::max(kx, ky);
        const cg::Size d{s.width * k, s.height * k};
        return cg::Rect(b.midX() - d.width / 2, b.midY() - d.height / 2, d.width, d.height);
    }
    default: break;
    }
    // The unscaled modes start centred, and each case below replaces only the axis it pins.
    double x = b.midX() - s.width / 2, y = b.midY() - s.height / 2;
    switch (mode) {
    case ContentMode::Top: y = b.minY(); break;
    case ContentMode::Bottom: y = b.maxY() - s.height; break;
    case ContentMode::Left: x = b.minX(); break;
    case ContentMode::Right: x = b.maxX() - s.width; break;
    case ContentMode::TopLeft: x = b.minX(); y = b.minY(); break;
    case ContentMode::TopRight: x = b.maxX() - s.width; y = b.minY(); break;
    case ContentMode::BottomLeft: x = b.minX(); y = b.maxY() - s.height; break;
    case ContentMode::BottomRight: x = b.maxX() - s.width; y = b.maxY() - s.height; break;
    default: break;
    }
    return cg::Rect(x, y, s.width, s.height);
}

void ImageView::renderContent(cg::Context& ctx) const {
    const ImageRef& img = currentImage();
    if (!img) return;
    ctx.drawImageUpright(placeImage(bounds(), img->size(), contentMode()), img->cgImage());
}

}  // namespace ui
