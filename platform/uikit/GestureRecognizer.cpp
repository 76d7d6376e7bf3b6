#include "platform/uikit/GestureRecognizer.h"

namespace ui {

bool GestureRecognizer::touchSequenceEnded(int, double) { return false; }

void GestureRecognizer::fire() {
    const ns::Value self(std::static_pointer_cast<ns::Object>(shared_from_this()));
    const std::vector<ns::Action> actions = actions_;
    for (const ns::Action& a : actions) a.invoke(self);
}

bool TapGestureRecognizer::touchSequenceEnded(int tapCount, double travel) {
    // A finger that wandered further than a tap's slop is a drag, not a tap.
    if (!isEnabled() || travel > 10 || tapCount < taps_) return false;
    fire();
    return true;
}

}  // namespace ui
