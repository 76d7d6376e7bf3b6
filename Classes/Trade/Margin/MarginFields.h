#pragma once
// What the margin order form and the collateral transfer time alike: the code entry that ends
// itself after its sixth digit, and the slider that follows typing.

#include <functional>
#include <memory>
#include <string>

#include "Classes/Tools/KBCustomTextField.h"
#include "platform/foundation/Range.h"

namespace marginfields {

// Whether a keystroke typed the sixth digit of a code (the field held five, one more added).
bool typedSixth(const KBCustomTextField& field, ns::Range range16, const std::string& replacement);
// Ends the field's editing half a second later, if it is still being edited.
void endEntrySoon(const std::shared_ptr<KBCustomTextField>& field);
// Runs `step` 0.2 second later while `owner` lives (the slider follows a typed quantity).
void soon(const std::shared_ptr<void>& owner, const char* name, std::function<void()> step);

}  // namespace marginfields
