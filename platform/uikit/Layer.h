// CALayer: the properties the screens set, and the animations added to it (recorded). A layer
// belongs to one view; its setters note the change in the view's window, so a frame repaints the
// view, while reading the layer costs nothing.
#pragma once

#include <string>
#include <vector>

#include "platform/uikit/Color.h"

namespace ui {

class View;

class Layer {
public:
    struct AddedAnimation {
        std::string key, type, subtype;
        double duration = 0;
    };

    explicit Layer(View& owner) : owner_(owner) {}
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
    const std::vector<AddedAnimation>& animations() const { return animations_; }
    void addAnimation(AddedAnimation a);

private:
    View& owner_;
    double cornerRadius_ = 0;
    bool masksToBounds_ = false;
    Color borderColor_ = Color::black();
    double borderWidth_ = 0;
    std::vector<AddedAnimation> animations_;
};

}  // namespace ui
