// When the "ErrorSvc" service tells the screens about an error text again: once per distinct text
// within the re-notify time. Safe from any thread (answers come on several).
#pragma once

#include <ctime>
#include <map>
#include <mutex>
#include <string>

namespace qor::mobile {

class ErrorNoticeWindow {
public:
    // The "Public" "ErrReNotifyTime" setting in seconds; 0 or less means 4.
    explicit ErrorNoticeWindow(int reNotifySeconds) : seconds_(reNotifySeconds > 0 ? reNotifySeconds : 4) {}

    // True when the text was never noticed or last noticed more than the re-notify time before now.
    bool IsDue(const std::string& text, time_t now);
    void Noticed(const std::string& text, time_t now);
    int Seconds() const { return seconds_; }

private:
    const int seconds_;
    std::mutex lock_;
    std::map<std::string, time_t> last_;
};

}  // namespace qor::mobile
