// CALayer: the properties the screens set, and the animations added to it (recorded). A layer
// belongs to one view; its setters note the change in the view's window, so a frame repaints the
// view, while reading the layer costs nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/Color.h"

namespace ui {

class View;
class ContentRaster;

class Layer {
public:
    struct AddedAnimation {
        std::string key, type, subtype;
        double duration = 0;
    };

    explicit Layer(View& owner);
    ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double r);
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool m);
    const Color& borderColor() const { return borderColor_; }
    void setBorderColor(const Color& c);
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double w);
    // Keeps the view's own drawing as pixels and paints it from them while it neither redraws
    // nor changes size (ContentRaster): for a view that moves on every frame, such as a running
    // text. Its look does not change.
    bool shouldRasterize() const { return raster_ != nullptr; }
    void setShouldRasterize(bool on);
    // The kept drawing of a rasterizing layer; null otherwise.
    ContentRaster* raster() const { return raster_.get(); }
    const std::vector<AddedAnimation>& animations() const { return animations_; }
    void addAnimation(AddedAnimation a);

private:
    View& owner_;
    double cornerRadius_ = 0;
    bool masksToBounds_ = false;
    Color borderColor_ = Color::black();
    double borderWidth_ = 0;
    std::vector<AddedAnimation> animations_;
    std::unique_ptr<ContentRaster> raster_;
};

}  // namespace ui
