/*
 * Implements a percentage slider, a plus/minus button pair and a row of picture tabs, each
 * reporting to a weakly held delegate that may be gone. Slider changes, whether from a person or
 * from code, end in updateface, which draws the thumb again from the current value. The button
 * pair keeps no number and passes on only the direction. The tab row hit-tests touches against its
 * own list of rectangles, which layoutTabs keeps in step with the picture views.
 */
#include "Classes/Tools/CustomSlider.h"

#include <cstdio>

#include "Classes/Tools/QorNSExtendedData.h"
#include "Classes/Tools/ThumbText.h"

namespace {

ui::ImageRef sliderImage(const std::string& name) { return QorNSExtendedData::QorimageNamed(name); }

}  // namespace

// ---- CustomSlider ----

std::shared_ptr<CustomSlider> CustomSlider::make(const cg::Rect& frame) {
    // The constructor is private, so make is the way in; the value-changed action below needs the
    // object to be under shared ownership already.
    std::shared_ptr<CustomSlider> s(new CustomSlider(frame));
    s->setBackgroundColor(ui::Color::clear());
    s->setMinimumValue(0);
    s->setMaximumValue(kMaximum);
    s->setContinuous(true);
    s->setValue(0);
    s->bsflag = true;
    s->knob = image(sliderImage("rball.png"), getvalueString(0));
    s->setThumbImage(s->knob);
    s->setThumbImage(s->knob, ui::StateHighlighted);
    s->setMinimumTrackImage(sliderImage("rtrack.png"));
    s->setMinimumTrackImage(sliderImage("rtrack.png"), ui::StateHighlighted);
    s->addTarget(ns::Action::method(s, "updateValue", &CustomSlider::updateValue), ui::ValueChanged);
    return s;
}

// Rounds to whole percents, so 99.7 also reads "100%" and gets the small font and offsets that
// image picks for that text.
std::string CustomSlider::getvalueString(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%2.0f%%", static_cast<double>(value));
    return text;
}

void CustomSlider::updateValue() {
    // The delegate goes first: if it corrects the slider through UpdateFromOutSide, updateface
    // then reads the corrected value.
    if (auto d = sliderDelegate.lock()) d->OnSliderChange(*this, static_cast<float>(value()));
    updateface();
}

void CustomSlider::UpdateFromOutSide(float v) {
    if (v > kMaximum) v = kMaximum;
    if (v <= 0) v = 0;
    setValue(v);
    updateface();
}

void CustomSlider::enableslider(bool enable) {
    if (enable) {
        setMaximumValue(kMaximum);
        return;
    }
    // The earlier value is not kept. A slider at 60 that is disabled and enabled again stands at 0
    // until someone sets it.
    setMaximumValue(0);
    setValue(0);
    // The thumb shows the value it is pinned at.
    updateface();
}

void CustomSlider::updateface() {
    // The text is drawn on the plain ball picture, not on the previous knob, so old percentages do
    // not show through.
    knob = image(sliderImage("rball.png"), getvalueString(static_cast<float>(value())));
    setThumbImage(knob);
    setThumbImage(knob, ui::StateHighlighted);
    setMinimumTrackImage(sliderImage("rtrack.png"));
}

ui::ImageRef CustomSlider::image(const ui::ImageRef& ball, const std::string& text) {
    const bool full = text == "100%";
    return thumb_text::draw(ball, text, ui::Font::systemFont(full ? 11 : 14), cg::Color{0, 0, 0, 1}, full ? 8 : 4,
                            full ? 4 : 6);
}

// ---- CustomSpin ----

std::shared_ptr<CustomSpin> CustomSpin::make(const cg::Rect& frame) {
    std::shared_ptr<CustomSpin> s(new CustomSpin(frame));
    // Separate from the constructor because build needs shared_from_this for the button actions.
    s->build();
    return s;
}

void CustomSpin::build() {
    auto self = std::static_pointer_cast<CustomSpin>(shared_from_this());
    // Each button takes half the width less 2 points. A 90 by 40 frame gives half = 45, b = 43, k
    // = 32 and y = 4, with the buttons at x = 1 and x = 46.
    const double half = frame().size.width / 2;
    const double b = half - 2;
    const double k = b * 32 / 43;   // the ratio of the button pictures
    double y = (frame().size.height - k) / 2;
    // In a frame lower than the buttons they start at the top edge and reach past the bottom.
    if (y < 0) y = 0;
    auto button = [&](double x, const char* normal, const char* pressed, const char* name, void (CustomSpin::*fn)()) {
        auto bt = ui::Button::withType(ui::Button::Type::Custom);
        bt->setFrame(cg::Rect(x, y, b, k));
        bt->setBackgroundImage(sliderImage(normal));
        bt->setBackgroundImage(sliderImage(pressed), ui::StateHighlighted);
        bt->setTitle("");
        bt->addTarget(ns::Action::method(self, name, fn), ui::TouchUpInside);
        addSubview(bt);
        return bt;
    };
    downButton = button(1, "downspin.png", "downspin2.png", "onSpinDown", &CustomSpin::onSpinDown);
    upButton = button(half + 1, "upspin.png", "upspin2.png", "OnSpinUp", &CustomSpin::OnSpinUp);
}

void CustomSpin::onSpinDown() {
    if (auto d = spinDelegate.lock()) d->OnSpinClicked(*this, false);
}

void CustomSpin::OnSpinUp() {
    if (auto d = spinDelegate.lock()) d->OnSpinClicked(*this, true);
}

// ---- CustomTabView ----

CustomTabView::CustomTabView(const cg::Rect& frame, int32_t tabs, std::vector<std::string> selectImages,
                             std::vector<std::string> unselectImages, std::optional<std::string> backHighlighted,
                             const std::string& backNormal)
    : ui::View(frame),
      selectImageArray(std::move(selectImages)),
      unSelectImageArray(std::move(unselectImages)),
      viewRect(frame),
      tabNum(tabs < 0 ? 0 : tabs) {
    setBackgroundColor(ui::Color::clear());
    // The presence of the highlighted name decides, and hasBack is set together with backView, so
    // setSelectedIndex can use the view on the strength of the flag.
    if (backHighlighted) {
        hasBack = true;
        backView = ui::make<ui::ImageView>(cg::Rect(0, 0, frame.size.width, frame.size.height));
        backView->setImage(sliderImage(backNormal));
        backView->setHighlightedImage(sliderImage(*backHighlighted));
        addSubview(backView);
    }
    rectArray.reserve(static_cast<size_t>(tabNum) + 1);
    imageViewArray.reserve(static_cast<size_t>(tabNum) + 1);
    for (int32_t i = 0; i < tabNum; ++i) {
        auto tab = ui::make<ui::ImageView>();
        const size_t at = static_cast<size_t>(i);
        // A picture list shorter than the tab count leaves the remaining tabs without that
        // picture; the tabs still exist and take touches.
        if (at < unSelectImageArray.size()) tab->setImage(sliderImage(unSelectImageArray[at]));
        if (at < selectImageArray.size()) tab->setHighlightedImage(sliderImage(selectImageArray[at]));
        tab->setTag(i);
        imageViewArray.push_back(tab);
        rectArray.emplace_back(cg::Rect());
    }
    // Must follow the loop, since layoutTabs writes into both arrays by index.
    layoutTabs();
    setSelectedIndex(-1);
}

void CustomTabView::layoutTabs() {
    const double w = viewRect.size.width, h = viewRect.size.height;
    if (backView) backView->setFrame(cg::Rect(0, 0, w, h));
    for (int32_t i = 0; i < tabNum; ++i) {
        // With a width of 320, a height of 49 and 4 tabs, tab 2 gets x = 160, y = 4, width 80 and
        // height 45. With no tabs the loop does not run, so nothing is divided by zero.
        const cg::Rect r(w * i / tabNum, 4, w / tabNum, h - 4);
        rectArray[static_cast<size_t>(i)] = ImageRect(r);
        imageViewArray[static_cast<size_t>(i)]->setFrame(r);
    }
}

void CustomTabView::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    // layoutTabs reads viewRect, so it has to be renewed first.
    viewRect = frame;
    layoutTabs();
}

void CustomTabView::setSelectedIndex(int16_t index) {
    if (hasBack) backView->setHighlighted(index != -1);
    for (const auto& tab : imageViewArray) tab->setHighlighted(false);
    if (index >= 0 && index < tabNum) imageViewArray[static_cast<size_t>(index)]->setHighlighted(true);
}

void CustomTabView::touchesEnded(const ui::Touches& touches, const ui::Event& event) {
    if (clickFlag) {
        if (auto touch = ui::anyObject(touches)) {
            const cg::Point p = touch->locationInView(this);
            for (int32_t i = 0; i < tabNum; ++i) {
                const cg::Rect& r = rectArray[static_cast<size_t>(i)].frame();
                // The comparisons are strict, so a touch exactly on the border of two tabs selects
                // neither.
                if (p.x > r.minX() && p.x < r.maxX() && p.y > r.minY() && p.y < r.maxY()) {
                    // Selecting before the call lets the delegate override the highlight. A touch
                    // on the tab already selected is reported again.
                    setSelectedIndex(static_cast<int16_t>(i));
                    if (auto d = myDelegate.lock()) d->funcItemClick(i);
                    break;
                }
            }
        }
    }
    ui::View::touchesEnded(touches, event);
}

void CustomTabView::drawRect(const cg::Rect&) {
    // The background joined in the constructor, so the tabs added here lie above it.
    for (const auto& tab : imageViewArray) addSubview(tab);
}
