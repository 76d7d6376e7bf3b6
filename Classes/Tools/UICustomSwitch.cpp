/*
 * Builds a two-state switch on a slider and keeps its state, slider value, thumb and labels in
 * step. A touch flips m_on at its start; whichever of endTracking and touchesEnded runs first then
 * commits it through setOn, which moves the slider, picks the thumb and tells the delegate.
 * layoutSubviews places the labels from the slider's value. The factories construct first and call
 * awakeFromNib afterwards, because it relies on virtual methods that a base constructor could not
 * reach in the derived class.
 */
#include "Classes/Tools/UICustomSwitch.h"

#include <cmath>

#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ThumbText.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/Strings.h"
#include "platform/graphics/Context.h"

// The clip window leaves 4 points at each side in both families: 4 + 87 + 4 = 95 and 4 + 122 + 4 =
// 130. The labels' positions and widths hold only until the first layout, which keeps just the
// height.
const UICustomSwitch::Family UICustomSwitch::kPlain{
    {95, 27}, {4, 2, 87, 23}, {0, 0, 48, 23}, {95, 0, 48, 23}, "switchBlueBg.png", ""};
const UICustomSwitch::Family UICustomSwitch::kEx{
    {130, 36}, {4, 2, 122, 30}, {0, 0, 75, 30}, {130, 0, 75, 30}, "switchBlueBg_1.png", "UICustomSwitch"};

namespace {

ui::ImageRef switchImage(const char* name) { return QorNSExtendedData::QorimageNamed(name); }

std::string localizedOr(const char* key, const char* fallback) {
    std::string text = ns::str::localized(key);
    return text.empty() ? fallback : text;
}

std::shared_ptr<ui::Label> makeLabel(const cg::Rect& frame, const std::string& text, const ui::Color& color) {
    auto label = ui::make<ui::Label>(frame);
    label->setText(text);
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setFont(ui::Font::boldSystemFont(17));
    label->setTextColor(color);
    label->setBackgroundColor(ui::Color::clear());
    return label;
}

}  // namespace

// The family is held by reference, so it must outlive the switch, as the two static ones do.
UICustomSwitch::UICustomSwitch(const Family& family, const cg::Rect& frame)
    : ui::Slider(cg::Rect(frame.origin, family.size)), m_family(family) {}

std::shared_ptr<UICustomSwitch> UICustomSwitch::make(const cg::Rect& frame) {
    std::shared_ptr<UICustomSwitch> s(new UICustomSwitch(kPlain, frame));
    s->setThumbImage(switchImage("switchThumb.png"));
    s->setThumbImage(switchImage("switchThumb.png"), ui::StateHighlighted);
    s->awakeFromNib();
    return s;
}

std::shared_ptr<UICustomSwitch> UICustomSwitch::switchWithLeftText(const std::string& left, const std::string& right) {
    auto s = make(cg::Rect());
    s->leftLabel->setText(left);
    s->rightLabel->setText(right);
    return s;
}

void UICustomSwitch::awakeFromNib() {
    // Keeps the setOn below from reporting the initial state to a delegate.
    m_ready = false;
    setBackgroundColor(ui::Color::clear());
    setMinimumTrackImage(switchImage(minimumTrackName()));
    setMaximumTrackImage(switchImage(maximumTrackName()));
    setMinimumValue(0);
    setMaximumValue(1);
    setContinuous(false);
    setOn(false);
    setValue(0);

    // layoutSubviews dereferences this window and both labels, so all three must exist before the
    // first layout.
    clippingView = ui::make<ui::View>(m_family.clip);
    clippingView->setClipsToBounds(true);
    clippingView->setUserInteractionEnabled(false);
    clippingView->setBackgroundColor(ui::Color::clear());
    addSubview(clippingView);

    leftLabel = makeLabel(m_family.left, localizedOr("ON", "l"), ui::Color::white());
    rightLabel = makeLabel(m_family.right, localizedOr("OFF", "O"), ui::Color::gray());
    clippingView->addSubview(leftLabel);
    clippingView->addSubview(rightLabel);
}

// Once m_ready is set, a call reports to the delegate even when the state is the one already held.
void UICustomSwitch::setOn(bool on, bool animated) {
    m_on = on;
    if (animated) {
        ui::View::beginAnimations(m_family.animation);
        ui::View::setAnimationDuration(kAnimationSeconds);
    }
    setValue(on ? 1 : 0);
    showThumb(on);
    if (m_ready)
        if (auto d = myDelegate.lock()) d->showSwitchInfo(on ? 1 : 2, tag());
    if (animated) ui::View::commitAnimations();
    setNeedsLayout();
}

void UICustomSwitch::setTintColor(std::optional<ui::Color> color) {
    // An equal colour returns early and saves rendering the picture again.
    if (color == m_tintColor) return;
    m_tintColor = color;
    setMinimumTrackImage(image(switchImage(m_family.tintedTrack), m_tintColor));
}

ui::ImageRef UICustomSwitch::image(const ui::ImageRef& picture, const std::optional<ui::Color>& tint) {
    if (!picture || !tint) return picture;
    const cg::Image& source = picture->cgImage();
    // The context is measured in pixels at scale 1, and the picture's own scale is put back at the
    // end: 40 pixels at scale 2 remain 20 points.
    cg::BitmapContext ctx(source.width(), source.height(), 1, true);
    const cg::Rect all(0, 0, source.width(), source.height());
    // The picture goes in first, because the colour blend takes hue and saturation from the fill
    // but brightness from what is already there. The mask keeps the fill off the transparent
    // parts.
    ctx.drawImageUpright(all, source);
    ctx.clipToMask(all, source);
    ctx.setBlendMode(cg::BlendMode::Color);
    ctx.setFillColor(tint->cgColor());
    ctx.fillRect(all);
    return ui::Image::fromCGImage(ctx.makeImage(source.name()), picture->scale());
}

void UICustomSwitch::setLeftLabelText(const std::string& text, const ui::Font& font, const ui::Color& color) {
    leftLabel->setText(text);
    leftLabel->setFont(font);
    leftLabel->setTextColor(color);
}

void UICustomSwitch::setRightLabelText(const std::string& text, const ui::Font& font, const ui::Color& color) {
    rightLabel->setText(text);
    rightLabel->setFont(font);
    rightLabel->setTextColor(color);
}

void UICustomSwitch::layoutSubviews() {
    ui::Slider::layoutSubviews();
    addSubview(clippingView);   // to the front
    const ui::ImageRef thumb = currentThumbImage();
    const double t = thumb ? thumb->size().width : 0;
    const double w = bounds().size.width;
    const double x = clippingView->frame().origin.x;
    // The thumb's travel, which is also the width of each label. With w 95, x 4 and a thumb 40
    // wide, a is 55. At value 0 the labels sit at -59 and 36, so only the right one shows, just
    // past the thumb; at value 1 they sit at -4 and 91, so only the left one shows. Subtracting x
    // converts slider coordinates into the window's.
    const double a = w - t;
    const double v = value();
    const double height = m_family.left.size.height;
    leftLabel->setFrame(cg::Rect(std::trunc(a * v - a - x), 0, a, height));
    rightLabel->setFrame(cg::Rect(std::trunc(w + a * v - a - x), 0, a, height));
}

void UICustomSwitch::touchesBegan(const ui::Touches& touches, const ui::Event& event) {
    ui::Slider::touchesBegan(touches, event);
    m_touchedSelf = false;
    // isOn already gives the new state while the finger is down; the delegate hears of it only
    // when the touch ends.
    m_on = !m_on;
}

void UICustomSwitch::endTracking(const ui::Touch* touch, const ui::Event* event) {
    ui::Slider::endTracking(touch, event);
    m_touchedSelf = true;
    // The state comes from the flip at touch start, not from where the thumb was dropped, so even
    // a short drag completes the switch.
    setOn(m_on, true);
}

void UICustomSwitch::touchesEnded(const ui::Touches& touches, const ui::Event& event) {
    ui::Slider::touchesEnded(touches, event);
    // endTracking has already committed this touch; going on would report it to the delegate
    // twice.
    if (m_touchedSelf) return;
    setOn(m_on, true);
    sendActionsForControlEvents(ui::ValueChanged);
}

// ---- UICustomSwitchEx ----

UICustomSwitchEx::UICustomSwitchEx(const cg::Rect& frame) : UICustomSwitch(kEx, frame) {}

std::shared_ptr<UICustomSwitchEx> UICustomSwitchEx::make(const cg::Rect& frame) {
    auto s = make(frame, "K线", "分时");
    s->firstString = "K线";
    s->secondString = "分时";
    return s;
}

std::shared_ptr<UICustomSwitchEx> UICustomSwitchEx::make(const cg::Rect& frame, const std::string& first,
                                                         const std::string& second, int32_t showtype, int32_t style) {
    std::shared_ptr<UICustomSwitchEx> s(new UICustomSwitchEx(frame));
    // The order matters: image reads nstyle, awakeFromNib picks its tracks by showtype, and its
    // setOn(false) shows secondImage, so all of these are set beforehand.
    s->nstyle = style;
    s->showtype = showtype;
    const ui::ImageRef thumb = switchImage(showtype <= 0 ? "switchThumb_1.png" : "switchThumb_2.png");
    s->firstImage = s->image(thumb, first);
    s->secondImage = s->image(thumb, second);
    s->awakeFromNib();
    return s;
}

const char* UICustomSwitchEx::minimumTrackName() const {
    return showtype <= 0 ? "switchOffPlain_1.png" : "switchBlueBg_1.png";
}

void UICustomSwitchEx::showThumb(bool on) {
    setThumbImage(on ? firstImage : secondImage);
    // The highlighted state gets the same picture, so the text stays the same while the thumb is
    // pressed.
    setThumbImage(on ? firstImage : secondImage, ui::StateHighlighted);
}

void UICustomSwitchEx::scaleSwitch(cg::Size scale) {
    setTransform(cg::AffineTransform::makeScale(scale.width, scale.height));
}

ui::ImageRef UICustomSwitchEx::image(const ui::ImageRef& picture, const std::string& text) const {
    const cg::Color color = nstyle == Black ? cg::Color{0, 0, 0, 1} : nstyle == Red ? cg::Color{1, 0, 0, 1} : cg::Color{1, 1, 1, 1};
    // The gap under the text: on a picture 36 high with text 20 high, the text starts at y 10
    // before system version 7 and at y 7 from then on.
    const double below = ns::Environment::current().systemVersionNumber() < 7 ? 6 : 9;
    return thumb_text::draw(picture, text, ui::Font::systemFont(16), color, 0, below);
}
