// UISwitch: a person's toggle sends ValueChanged; setOn from code sends nothing.
#pragma once

#include "platform/uikit/Control.h"

namespace ui {

class Switch : public Control {
public:
    Switch();
    explicit Switch(const cg::Rect& frame);   // the size is fixed at 51 × 31
    std::string className() const override { return "Switch"; }
    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false);
    Color onTintColor = Color(0.3, 0.85, 0.39);
    Color tintColor = Color::white(0.9);
    Color thumbTintColor = Color::white();
    void touchesEnded(const Touches& touches, const Event& event) override;
    cg::Size sizeThatFits(cg::Size) const override { return {51, 31}; }
    void renderContent(cg::Context& ctx) const override;

private:
    bool on_ = false;
};

}  // namespace ui
