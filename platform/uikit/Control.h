// UIControl: target-action by control events, tracking and the enabled/highlighted/selected state.
// Setting a value from code never sends an event; only a person's touch (or the harness acting as
// one) does.
#pragma once

#include <vector>

#include "platform/foundation/Action.h"
#include "platform/uikit/View.h"

namespace ui {

enum ControlEvent : unsigned {
    TouchDown = 1, TouchDownRepeat = 2, TouchDragInside = 4, TouchDragOutside = 8, TouchDragEnter = 16,
    TouchDragExit = 32, TouchUpInside = 64, TouchUpOutside = 128, TouchCancel = 256, ValueChanged = 4096,
    EditingDidBegin = 65536, EditingChanged = 131072, EditingDidEnd = 262144, EditingDidEndOnExit = 524288,
    AllTouchEvents = 0xFFF, AllEditingEvents = 0xF0000, AllEvents = 0xFFFFFFFF,
};

// UIControlState: 0 normal, 1 highlighted, 2 disabled, 4 selected.
enum ControlState : int { StateNormal = 0, StateHighlighted = 1, StateDisabled = 2, StateSelected = 4 };

class Control : public View {
public:
    Control() = default;
    explicit Control(const cg::Rect& frame) : View(frame) {}
    std::string className() const override { return "Control"; }

    // Actions run in registration order; the argument is the control itself.
    void addTarget(ns::Action action, unsigned events);
    // Removes the target's actions for those events (a null target: every action for them).
    void removeTarget(const ns::Object* target, unsigned events);
    void sendActionsForControlEvents(unsigned events);
    // The names of the actions registered for `event` (what tests assert on).
    std::vector<std::string> actionsForEvent(unsigned event) const;

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool e) { enabled_ = e; setNeedsDisplay(); }
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool h) { highlighted_ = h; setNeedsDisplay(); }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool s) { selected_ = s; setNeedsDisplay(); }
    int state() const;
    bool isTracking() const { return tracking_; }
    int contentHorizontalAlignment = 0;   // 0 centre, 1 left, 2 right, 3 fill
    int contentVerticalAlignment = 0;     // 0 centre, 1 top, 2 bottom, 3 fill

    // Tracking hooks (sliders and switches override them).
    virtual bool beginTracking(const Touch& touch, const Event& event);
    virtual bool continueTracking(const Touch& touch, const Event& event);
    virtual void endTracking(const Touch* touch, const Event* event);
    virtual void cancelTracking(const Event* event);

    void touchesBegan(const Touches& touches, const Event& event) override;
    void touchesMoved(const Touches& touches, const Event& event) override;
    void touchesEnded(const Touches& touches, const Event& event) override;
    void touchesCancelled(const Touches& touches, const Event& event) override;

private:
    struct Target {
        ns::Action action;
        unsigned events;
    };
    std::vector<Target> targets_;
    bool enabled_ = true, highlighted_ = false, selected_ = false, tracking_ = false, inside_ = false;
};

}  // namespace ui
