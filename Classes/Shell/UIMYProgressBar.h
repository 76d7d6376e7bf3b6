#pragma once
// The launch screen's progress bar: four image views (trough, left cap, filled part, head). The
// values may change at any time; the picture follows them only at reSetTheTips.

#include <memory>

#include "platform/uikit/ImageView.h"
#include "platform/uikit/View.h"

class UIMYProgressBar : public ui::View {
public:
    // initWithFrame: range 0 to 1, value 0.
    static std::shared_ptr<UIMYProgressBar> initWithFrame(const cg::Rect& frame);
    explicit UIMYProgressBar(const cg::Rect& frame);
    std::string className() const override { return "UIMYProgressBar"; }

    // The trough and the cap follow the frame at once; the filled part and the head wait for
    // reSetTheTips.
    void setFrame(const cg::Rect& frame) override;
    void setNewRect(const cg::Rect& frame);

    float minValue() const { return m_minValue; }
    float maxValue() const { return m_maxValue; }
    float currentValue() const { return m_currentValue; }
    void setMinValue(float v);
    void setMaxValue(float v);
    void setCurrentValue(float v);
    // Stored only: the picture is made of images.
    const ui::Color& lineColor() const { return m_lineColor; }
    const ui::Color& progressColor() const { return m_progressColor; }
    const ui::Color& progressRemainingColor() const { return m_progressRemainingColor; }
    void setLineColor(const ui::Color& c);
    void setProgressColor(const ui::Color& c);
    void setProgressRemainingColor(const ui::Color& c);

    void reSetTheTips();

    const std::shared_ptr<ui::ImageView>& backView() const { return m_backView; }
    const std::shared_ptr<ui::ImageView>& leftTipView() const { return m_leftTipView; }
    const std::shared_ptr<ui::ImageView>& tipView() const { return m_tipView; }
    const std::shared_ptr<ui::ImageView>& ballView() const { return m_ballView; }

private:
    void build();

    float m_minValue = 0, m_maxValue = 1, m_currentValue = 0;
    ui::Color m_lineColor = ui::Color::white();
    ui::Color m_progressColor = ui::Color::darkGray();
    ui::Color m_progressRemainingColor = ui::Color::lightGray();
    std::shared_ptr<ui::ImageView> m_backView, m_leftTipView, m_tipView, m_ballView;
    cg::Rect m_viewRect;
};
