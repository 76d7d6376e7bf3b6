/*
 * Builds a progress bar from four stacked images and turns the stored values into image frames.
 * Setting a frame lays out the trough and the cap and remembers the rectangle, and reSetTheTips
 * later sizes the fill and the head from that rectangle. After a change of size or value, a caller
 * therefore finishes with reSetTheTips.
 */
#include "Classes/Shell/UIMYProgressBar.h"

#include "Classes/Tools/QorNSExtendedData.h"

using QorNSExtendedData::QorimageNamed;

std::shared_ptr<UIMYProgressBar> UIMYProgressBar::initWithFrame(const cg::Rect& frame) {
    auto bar = ui::make<UIMYProgressBar>(frame);
    bar->build();
    // The frame is set again after build, because at construction there were no images to lay out.
    bar->setFrame(frame);
    return bar;
}

UIMYProgressBar::UIMYProgressBar(const cg::Rect& frame) : ui::View(frame), m_viewRect(frame) {
    setBackgroundColor(ui::Color::clear());
}

void UIMYProgressBar::build() {
    auto imageView = [this](const char* name, bool clear) {
        auto v = ui::make<ui::ImageView>(cg::Rect{});
        v->setImage(QorimageNamed(name));
        if (clear) v->setBackgroundColor(ui::Color::clear());
        addSubview(v);
        return v;
    };
    // Later subviews lie on top, so the head covers the end of the fill and the fill covers the
    // trough.
    m_backView = imageView("openback.png", true);
    m_leftTipView = imageView("openleftTip.png", true);
    m_tipView = imageView("opentip.png", true);
    m_ballView = imageView("openball.png", false);
}

void UIMYProgressBar::setFrame(const cg::Rect& frame) {
    ui::View::setFrame(frame);
    m_viewRect = frame;
    const double w = frame.size.width, h = frame.size.height;
    // The null checks let a frame arrive before build has run.
    if (m_backView) m_backView->setFrame({1, 7, w - 2, h - 14});
    if (m_leftTipView) m_leftTipView->setFrame({2, 9, 4, h - 18});
}

void UIMYProgressBar::setNewRect(const cg::Rect& frame) {
    setFrame(frame);
    setNeedsDisplay();
}

void UIMYProgressBar::setMinValue(float v) { m_minValue = v; setNeedsDisplay(); }
void UIMYProgressBar::setMaxValue(float v) { m_maxValue = v; setNeedsDisplay(); }
void UIMYProgressBar::setCurrentValue(float v) { m_currentValue = v; setNeedsDisplay(); }
void UIMYProgressBar::setLineColor(const ui::Color& c) { m_lineColor = c; setNeedsDisplay(); }
void UIMYProgressBar::setProgressColor(const ui::Color& c) { m_progressColor = c; setNeedsDisplay(); }
void UIMYProgressBar::setProgressRemainingColor(const ui::Color& c) { m_progressRemainingColor = c; setNeedsDisplay(); }

void UIMYProgressBar::reSetTheTips() {
    const double w = m_viewRect.size.width, h = m_viewRect.size.height;
    m_ballView->setAlpha(m_currentValue > 0 ? 1 : 0);
    const float range = m_maxValue - m_minValue;
    // An empty range draws an empty bar rather than dividing by zero.
    const float r = range != 0 ? m_currentValue / range : 0.0f;
    // With range 0 to 1, value 0.25 and width 200, the fill is 50 wide and the head starts at 44,
    // overlapping the end of the fill by 6.
    m_tipView->setFrame({2, 9, w * r, h - 18});
    m_ballView->setFrame({w * r - 6, 0, 25, h});
}
