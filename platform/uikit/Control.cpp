/*
 * Turns touches on a control into control events and runs the actions registered for them. The
 * touch handlers share the tracking, inside and highlighted flags: a touch going down sets them,
 * moves compare against them, and its end or cancellation clears tracking and highlight. On down
 * and move the event is sent before the tracking hook runs; on end and cancel the hook runs first.
 */
#include "platform/uikit/Control.h"

namespace ui {

void Control::addTarget(ns::Action action, unsigned events) { targets_.push_back({std::move(action), events}); }

// Clears bits rather than dropping entries at once: an action registered for TouchDown |
// TouchUpInside (65) keeps 1 after TouchUpInside is removed, and goes only when its mask reaches
// 0.
void Control::removeTarget(const ns::Object* target, unsigned events) {
    for (Target& t : targets_)
        if (!target || t.action.targetId == target) t.events &= ~events;
    std::erase_if(targets_, [](const Target& t) { return t.events == 0; });
}

// The control must already be owned by a shared_ptr, so this cannot be called from a constructor.
// An entry matching several of the given bits runs once.
void Control::sendActionsForControlEvents(unsigned events) {
    const ns::Value self(std::static_pointer_cast<ns::Object>(shared_from_this()));
    const std::vector<Target> targets = targets_;   // an action may add or remove targets
    for (const Target& t : targets)
        if (t.events & events) t.action.invoke(self);
}

std::vector<std::string> Control::actionsForEvent(unsigned event) const {
    std::vector<std::string> out;
    for (const Target& t : targets_)
        if (t.events & event) out.push_back(t.action.name);
    return out;
}

int Control::state() const {
    int s = StateNormal;
    if (highlighted_) s |= StateHighlighted;
    if (!enabled_) s |= StateDisabled;
    if (selected_) s |= StateSelected;
    return s;
}

// Returning false from either of these two stops the hooks for the rest of the touch, endTracking
// and cancelTracking included, but the control events still go out.
bool Control::beginTracking(const Touch&, const Event&) { return true; }
bool Control::continueTracking(const Touch&, const Event&) { return true; }
void Control::endTracking(const Touch*, const Event*) {}
void Control::cancelTracking(const Event*) {}

void Control::touchesBegan(const Touches& touches, const Event& event) {
    // A disabled control is hit but sends nothing.
    if (!enabled_ || touches.empty()) return;
    tracking_ = true;
    // Starting as inside makes a first move out of the bounds a TouchDragExit, not a
    // TouchDragOutside.
    inside_ = true;
    setHighlighted(true);
    // A second tap sends 1 | 2 = 3 in a single call.
    sendActionsForControlEvents(TouchDown | (touches.front()->tapCount() > 1 ? unsigned{TouchDownRepeat} : 0u));
    if (!beginTracking(*touches.front(), event)) tracking_ = false;
}

void Control::touchesMoved(const Touches& touches, const Event& event) {
    if (!enabled_ || touches.empty()) return;
    const bool inside = bounds().contains(touches.front()->locationInView(this));
    setHighlighted(inside);
    // inside_ still holds the previous position here, so it is updated only after sending.
    // Leaving, staying out and coming back gives 32, 8, then 16.
    sendActionsForControlEvents(inside ? (inside_ ? TouchDragInside : TouchDragEnter)
                                       : (inside_ ? TouchDragExit : TouchDragOutside));
    inside_ = inside;
    if (tracking_ && !continueTracking(*touches.front(), event)) tracking_ = false;
}

void Control::touchesEnded(const Touches& touches, const Event& event) {
    if (!enabled_ || touches.empty()) return;
    const bool inside = bounds().contains(touches.front()->locationInView(this));
    const bool wasTracking = tracking_;
    // Cleared before the hook and the actions, so both see isTracking() as false.
    tracking_ = false;
    setHighlighted(false);
    if (wasTracking) endTracking(touches.front().get(), &event);
    sendActionsForControlEvents(inside ? TouchUpInside : TouchUpOutside);
}

void Control::touchesCancelled(const Touches&, const Event& event) {
    if (!enabled_) return;
    const bool wasTracking = tracking_;
    tracking_ = false;
    setHighlighted(false);
    if (wasTracking) cancelTracking(&event);
    sendActionsForControlEvents(TouchCancel);
}

}  // namespace ui
