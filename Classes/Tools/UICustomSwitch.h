#pragma once
// The two-state switches drawn from pictures, on the platform slider (0 off, 1 on, not
// continuous): the thumb slides between the ends and two labels ride with it inside a clipped,
// touch-transparent window. Every touch flips the switch once; a tap also sends ValueChanged
// (a thumb drag gets it from the slider). Once the owner sets m_ready, every change of state, by
// a person or by setOn, is reported to myDelegate with 1 (on) or 2 (off) and the view's tag.
//
//   UICustomSwitch     95 × 27, one thumb picture, the labels as the only texts;
//   UICustomSwitchEx  130 × 36, a thumb per state with its text drawn on it ("K线"/"分时" by
//                      default), three text colours and two picture sets.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/uikit/Font.h"
#include "platform/uikit/Label.h"
#include "platform/uikit/Slider.h"

class SwitchDelegate {
public:
    virtual ~SwitchDelegate() = default;
    // state: 1 on, 2 off.
    virtual void showSwitchInfo(int32_t state, int32_t tag) = 0;
};

class UICustomSwitch : public ui::Slider {
public:
    // What differs between the two members of the family.
    struct Family {
        cg::Size size;
        cg::Rect clip, left, right;
        const char* tintedTrack;   // the picture setTintColor tints
        const char* animation;     // name of the state animation ("" for none)
    };
    static const Family kPlain;
    static const Family kEx;
    static constexpr double kAnimationSeconds = 0.2;

    // initWithFrame: — the origin stays, the size becomes 95 × 27.
    static std::shared_ptr<UICustomSwitch> make(const cg::Rect& frame);
    // switchWithLeftText:andRight:
    static std::shared_ptr<UICustomSwitch> switchWithLeftText(const std::string& left, const std::string& right);
    std::string className() const override { return "UICustomSwitch"; }

    bool isOn() const { return m_on; }
    void setOn(bool on, bool animated = false);
    const std::optional<ui::Color>& tintColor() const { return m_tintColor; }
    // A new colour tints the minimum track; none restores the untinted picture.
    void setTintColor(std::optional<ui::Color> color);
    // image:tintedWithColor: — the picture under its own alpha, filled with the colour in the
    // colour blend mode; the picture itself without a colour.
    static ui::ImageRef image(const ui::ImageRef& picture, const std::optional<ui::Color>& tint);
    void setLeftLabelText(const std::string& text, const ui::Font& font, const ui::Color& color);
    void setRightLabelText(const std::string& text, const ui::Font& font, const ui::Color& color);

    void layoutSubviews() override;
    void touchesBegan(const ui::Touches& touches, const ui::Event& event) override;
    void endTracking(const ui::Touch* touch, const ui::Event* event) override;
    void touchesEnded(const ui::Touches& touches, const ui::Event& event) override;

    std::shared_ptr<ui::View> clippingView;
    std::shared_ptr<ui::Label> leftLabel, rightLabel;
    bool m_touchedSelf = false;
    std::weak_ptr<SwitchDelegate> myDelegate;
    bool m_ready = false;

protected:
    UICustomSwitch(const Family& family, const cg::Rect& frame);
    // awakeFromNib: pictures, range, state off, the clipping window and the two labels.
    void awakeFromNib();
    virtual const char* minimumTrackName() const { return "switchBlueBg.png"; }
    virtual const char* maximumTrackName() const { return "switchOffPlain.png"; }
    // The thumb for the state being shown (the plain switch keeps its one picture).
    virtual void showThumb(bool on) { (void)on; }

    const Family& m_family;

private:
    bool m_on = false;
    std::optional<ui::Color> m_tintColor;
};

class UICustomSwitchEx : public UICustomSwitch {
public:
    // Text colour of the thumbs: 0 black, 1 red, others white.
    enum Style : int32_t { Black = 0, Red = 1 };

    // initWithFrame: — the thumbs read "K线" (on) and "分时" (off).
    static std::shared_ptr<UICustomSwitchEx> make(const cg::Rect& frame);
    // initWithFrame:firstString:secondString:showType:style: and its shorter forms.
    static std::shared_ptr<UICustomSwitchEx> make(const cg::Rect& frame, const std::string& first,
                                                  const std::string& second, int32_t showtype = 0,
                                                  int32_t style = Black);
    std::string className() const override { return "UICustomSwitchEx"; }

    // scaleSwitch:
    void scaleSwitch(cg::Size scale);
    // image:showString: — the picture with the text drawn on it in the colour of nstyle.
    ui::ImageRef image(const ui::ImageRef& picture, const std::string& text) const;
    void setFrame(const cg::Rect& frame) override { ui::View::setFrame(frame); }

    std::string firstString, secondString;
    ui::ImageRef firstImage, secondImage;
    int32_t nstyle = Black;
    int32_t showtype = 0;

protected:
    const char* minimumTrackName() const override;
    const char* maximumTrackName() const override { return minimumTrackName(); }
    void showThumb(bool on) override;

private:
    explicit UICustomSwitchEx(const cg::Rect& frame);
};
