// A relation module for the engine tests: records every event it is told about.
#include <string>
#include <vector>

namespace {
std::vector<std::string>& Events() {
    static std::vector<std::string> events;
    return events;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) void ClientNotify(void*, int, const char* event, void*) {
    Events().push_back(event ? event : "");
}

// The events so far, joined by ",".
extern "C" __attribute__((visibility("default"))) const char* RecordedEvents() {
    static std::string joined;
    joined.clear();
    for (const std::string& e : Events()) joined += (joined.empty() ? "" : ",") + e;
    return joined.c_str();
}
