// A relation module for the protocol family tests: records each event with the virtual user it
// names ("KickOut:42", "SSManage:42:flags").
#include <string>
#include <vector>

#include "taapi/TARpcUserInfo.h"

namespace {
std::vector<std::string>& Events() {
    static std::vector<std::string> events;
    return events;
}
}  // namespace

// The module reads the user record without the engine's type information, which the sanitizer's
// type checks would need.
extern "C" __attribute__((visibility("default"), no_sanitize("undefined"))) void ClientNotify(void*, int,
                                                                                            const char* event,
                                                                                            void* data) {
    std::string name = event ? event : "";
    if (name == "KickOut" || name == "UserManage" || name == "SSManage") {
        auto* user = static_cast<CTARpcUserInfo*>(data);
        name += ':';
        name += std::to_string(user->m_dwVUserID);
        if (event == std::string("SSManage")) name.append(":").append(std::to_string(user->m_dwFlags));
        if (event == std::string("UserManage")) name.append(":").append(user->m_szUName);
    }
    Events().push_back(name);
}

// The user events so far, joined by ",".
extern "C" __attribute__((visibility("default"))) const char* RecordedUserEvents() {
    static std::string joined;
    joined.clear();
    for (const std::string& e : Events()) {
        if (e.find(':') == std::string::npos) continue;
        joined += (joined.empty() ? "" : ",") + e;
    }
    return joined.c_str();
}
