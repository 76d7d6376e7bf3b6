/*
 * Remembers under one lock when each error text was last noticed; IsDue records nothing, so a
 * caller that shows the text must call Noticed.
 */
#include "SessionManager/Services/ErrorNoticeWindow.h"

namespace qor::mobile {

bool ErrorNoticeWindow::IsDue(const std::string& text, time_t now) {
    std::lock_guard guard(lock_);
    auto it = last_.find(text);
    const time_t last = it == last_.end() ? 0 : it->second;
    return now - last > seconds_;
}

void ErrorNoticeWindow::Noticed(const std::string& text, time_t now) {
    std::lock_guard guard(lock_);
    last_[text] = now;
}

}  // namespace qor::mobile
