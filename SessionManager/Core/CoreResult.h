// The core's result table: the session layer reports outcomes as indexes into it, and a session
// keeps the text of its last error from it.
#pragma once

#include <cstdint>
#include <span>

namespace qor::mobile {

struct CoreResultRow {
    int32_t index;
    int32_t code;
    const char* text;
};

// Result indexes the session layer uses by name.
enum CoreResult : int {
    kResultOk = 0,
    kResultFailed = 1,
    kResultWaiting = 2,
    kResultNullPointer = 4,
    kResultClientCreate = 9,
    kResultInstanceCreate = 10,
    kResultStartup = 11,
    kResultJobCreate = 12,
    kResultOpenJobCreate = 13,
    kResultEventNotFound = 14,
    kResultOutcomeNotFound = 15,
    kResultPreRunState = 16,
    kResultReentered = 17,
    kResultEventState = 18,
    kResultLoggingIn = 19,
    kResultNotInitialised = 20,
    kResultReconnect = 21,
};

std::span<const CoreResultRow> CoreResultTable();
// The text of the row whose index is |result| (0..23), else row 5's "无此错误信息". Static.
const char* CoreResultText(int result);

}  // namespace qor::mobile
