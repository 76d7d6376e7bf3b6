// UIImageView: shows an image (or its highlighted image) by its content mode.
#pragma once

#include "platform/uikit/Image.h"
#include "platform/uikit/View.h"

namespace ui {

class ImageView : public View {
public:
    ImageView();
    explicit ImageView(const cg::Rect& frame);
    explicit ImageView(ImageRef image);   // frame = the image's size
    std::string className() const override { return "ImageView"; }

    const ImageRef& image() const { return image_; }
    void setImage(ImageRef image) { image_ = std::move(image); setNeedsDisplay(); }
    const ImageRef& highlightedImage() const { return highlightedImage_; }
    void setHighlightedImage(ImageRef image) { highlightedImage_ = std::move(image); setNeedsDisplay(); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool h) { highlighted_ = h; setNeedsDisplay(); }
    const ImageRef& currentImage() const { return highlighted_ && highlightedImage_ ? highlightedImage_ : image_; }

    cg::Size sizeThatFits(cg::Size) const override { return image_ ? image_->size() : cg::Size{}; }
    void renderContent(cg::Context& ctx) const override;

private:
    ImageRef image_, highlightedImage_;
    bool highlighted_ = false;
};

// Where an image of `size` goes inside `bounds` under `mode`.
cg::Rect placeImage(const cg::Rect& bounds, cg::Size size, ContentMode mode);

}  // namespace ui
