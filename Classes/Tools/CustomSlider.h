#pragma once
// Three small controls of the entry forms:
//   CustomSlider   a 0–100 slider whose thumb shows the value as a percentage; a person's move
//                  tells the delegate at every change (continuous), a value set from outside
//                  does not;
//   CustomSpin     a minus and a plus button beside a number field; the owner does the counting;
//   CustomTabView  a row of picture tabs over an optional background; a touch that ends strictly
//                  inside a tab selects it and tells the delegate.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Classes/Model/ImageRect.h"
#include "Classes/Tools/BarItemDelegate.h"
#include "platform/uikit/Button.h"
#include "platform/uikit/ImageView.h"
#include "platform/uikit/Slider.h"

class CustomSlider;
class CustomSpin;

class CustomSliderDelegate {
public:
    virtual ~CustomSliderDelegate() = default;
    virtual void OnSliderChange(CustomSlider& slider, float value) = 0;
};

class CustomSlider : public ui::Slider {
public:
    static constexpr float kMaximum = 100;

    static std::shared_ptr<CustomSlider> make(const cg::Rect& frame);
    std::string className() const override { return "CustomSlider"; }

    // "%2.0f%%": 0 gives " 0%", 100 gives "100%".
    static std::string getvalueString(float value);
    // The value-changed action: the delegate hears the value, then the thumb follows it.
    void updateValue();
    // The value held to 0..100 and shown; the delegate is not told.
    void UpdateFromOutSide(float value);
    void forceUpdateFromOutSide(float value) { UpdateFromOutSide(value); }
    // NO pins the slider at 0 (maximum 0); YES allows 0..100 again without moving it.
    void enableslider(bool enable);
    // Rebuilds the thumb from "rball.png" and the text of the value.
    void updateface();
    // image:showString: — black text, system 11 at +8/−4 for "100%", system 14 at +4/−6 otherwise.
    static ui::ImageRef image(const ui::ImageRef& ball, const std::string& text);

    std::weak_ptr<CustomSliderDelegate> sliderDelegate;
    ui::ImageRef knob;
    bool bsflag = true;

private:
    explicit CustomSlider(const cg::Rect& frame) : ui::Slider(frame) {}
};

class CustomSpinDelegate {
public:
    virtual ~CustomSpinDelegate() = default;
    // up: YES for plus, NO for minus.
    virtual void OnSpinClicked(CustomSpin& spin, bool up) = 0;
};

class CustomSpin : public ui::View {
public:
    static std::shared_ptr<CustomSpin> make(const cg::Rect& frame);
    std::string className() const override { return "CustomSpin"; }

    void onSpinDown();
    void OnSpinUp();

    std::weak_ptr<CustomSpinDelegate> spinDelegate;
    std::shared_ptr<ui::Button> downButton, upButton;

private:
    explicit CustomSpin(const cg::Rect& frame) : ui::View(frame) {}
    void build();
};


class CustomTabView : public ui::View {
public:
    // initWithFrame:TabNum:SelectArray:UnSelectArray:BackView:BackViewWithNone: — without a
    // highlighted background name there is no background view.
    CustomTabView(const cg::Rect& frame, int32_t tabNum, std::vector<std::string> selectImages,
                  std::vector<std::string> unselectImages, std::optional<std::string> backHighlighted,
                  const std::string& backNormal);
    std::string className() const override { return "CustomTabView"; }

    void setFrame(const cg::Rect& frame) override;
    // Highlights that tab alone (and the background); -1 none.
    void setSelectedIndex(int16_t index);
    void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;
    // Adds every tab's picture view again (they join the tree when the bar is first drawn).
    void drawRect(const cg::Rect& rect) override;

    std::vector<std::string> selectImageArray, unSelectImageArray;
    std::vector<ImageRect> rectArray;
    std::vector<std::shared_ptr<ui::ImageView>> imageViewArray;
    std::shared_ptr<ui::ImageView> backView;
    cg::Rect viewRect;
    int32_t tabNum = 0;
    bool hasBack = false;
    bool clickFlag = true;
    std::weak_ptr<BarItemDelegate> myDelegate;

private:
    void layoutTabs();
};
