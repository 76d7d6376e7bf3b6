#include "platform/uikit/Layer.h"

#include "platform/uikit/ChangeRecord.h"
#include "platform/uikit/ContentRaster.h"

namespace ui {

Layer::Layer(View& owner) : owner_(owner) {}
Layer::~Layer() = default;

void Layer::setShouldRasterize(bool on) {
    if (on == shouldRasterize()) return;
    raster_ = on ? std::make_unique<ContentRaster>() : nullptr;
}

void Layer::setCornerRadius(double r) {
    cornerRadius_ = r;
    detail::noteChange(owner_);
}

void Layer::setMasksToBounds(bool m) {
    masksToBounds_ = m;
    detail::noteChange(owner_);
}

void Layer::setBorderColor(const Color& c) {
    borderColor_ = c;
    detail::noteChange(owner_);
}

void Layer::setBorderWidth(double w) {
    borderWidth_ = w;
    detail::noteChange(owner_);
}

// A transition is recorded for the screens' tests and draws nothing: the view's look is unchanged.
void Layer::addAnimation(AddedAnimation a) { animations_.push_back(std::move(a)); }

}  // namespace ui
