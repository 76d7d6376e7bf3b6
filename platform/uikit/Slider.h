// UISlider. Tracking starts only on the thumb; a move sets
//   value = min + (x − T/2) / (W − T) × (max − min), clamped
// (T the thumb width, W the bounds width) and sends ValueChanged when continuous; the end sends it
// when not. The tracking hooks are overridable.
#pragma once

#include <map>

#include "platform/uikit/Control.h"
#include "platform/uikit/Image.h"

namespace ui {

class Slider : public Control {
public:
    Slider() = default;
    explicit Slider(const cg::Rect& frame) : Control(frame) {}
    std::string className() const override { return "Slider"; }

    double value() const { return value_; }
    void setValue(double v, bool animated = false);   // clamped; sends nothing
    double minimumValue() const { return min_; }
    void setMinimumValue(double v);
    double maximumValue() const { return max_; }
    void setMaximumValue(double v);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool c) { continuous_ = c; }

    void setThumbImage(ImageRef image, int state = StateNormal) { thumbs_[state] = std::move(image); setNeedsDisplay(); }
    void setMinimumTrackImage(ImageRef image, int state = StateNormal) { minTracks_[state] = std::move(image); setNeedsDisplay(); }
    void setMaximumTrackImage(ImageRef image, int state = StateNormal) { maxTracks_[state] = std::move(image); setNeedsDisplay(); }
    ImageRef currentThumbImage() const;
    Color minimumTrackTintColor = Color(0, 122.0 / 255, 1);
    Color maximumTrackTintColor = Color::white(0.72);

    double thumbWidth() const;
    cg::Rect trackRect(const cg::Rect& bounds) const;
    cg::Rect thumbRect(const cg::Rect& bounds, const cg::Rect& track, double value) const;
    // The value a finger at x (bounds coordinates) stands for.
    double valueAt(double x) const;

    bool beginTracking(const Touch& touch, const Event& event) override;
    bool continueTracking(const Touch& touch, const Event& event) override;
    void endTracking(const Touch* touch, const Event* event) override;
    void renderContent(cg::Context& ctx) const override;

private:
    static ImageRef forState(const std::map<int, ImageRef>& m, int state);
    double value_ = 0, min_ = 0, max_ = 1;
    bool continuous_ = true;
    std::map<int, ImageRef> thumbs_, minTracks_, maxTracks_;
};

}  // namespace ui
