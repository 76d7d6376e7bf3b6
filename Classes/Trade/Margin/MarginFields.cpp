/*
 * Recognises the keystroke that completes a six-character code, and runs delayed follow-ups from
 * one-shot main-loop timers that hold their targets weakly.
 */
#include "Classes/Trade/Margin/MarginFields.h"

#include "platform/foundation/RunLoop.h"

namespace marginfields {

// Expects the text as it was before the keystroke, hence five; a longer paste or a replaced
// selection does not count.
bool typedSixth(const KBCustomTextField& field, ns::Range range16, const std::string& replacement) {
    return field.text().size() == 5 && range16.length == 0 && replacement.size() == 1;
}

void endEntrySoon(const std::shared_ptr<KBCustomTextField>& field) {
    std::weak_ptr<KBCustomTextField> weak = field;
    ns::RunLoop::main().scheduledTimer(0.5, ns::Action("endGpEditing", [weak](const ns::Value&) {
                                           auto f = weak.lock();
                                           if (f && f->isFirstResponder()) f->resignFirstResponder();
                                       }),
                                       false);
}

// The timer holds `step` until it fires, so a strong capture of `owner` inside it would defeat the
// weak check.
void soon(const std::shared_ptr<void>& owner, const char* name, std::function<void()> step) {
    std::weak_ptr<void> weak = owner;
    ns::RunLoop::main().scheduledTimer(0.2, ns::Action(name, [weak, step](const ns::Value&) {
                                           if (weak.lock()) step();
                                       }),
                                       false);
}

}  // namespace marginfields
