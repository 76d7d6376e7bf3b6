#pragma once
// Links that leave the application: only http and https addresses go to the system's browser, and
// only after the user confirms in an alert. Every information screen that shows outside pages or
// texts sends its outside links here.

#include <functional>
#include <string>

#include "platform/foundation/URL.h"

namespace outside_link {

// True for an absolute http or https address.
bool isWebAddress(const ns::URL& url);
// Asks "在浏览器中打开?" with the address; "打开" opens it. `answered` (optional) hears whether it
// was opened. Other schemes are refused at once and ask nothing (answered with false).
void offer(const std::string& address, std::function<void(bool opened)> answered = {});

}  // namespace outside_link
