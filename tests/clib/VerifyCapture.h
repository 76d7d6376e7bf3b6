// Collects the failed consistency checks reported while it is alive (on any thread).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "clib/clibReportVerify.h"

class VerifyCapture {
public:
    // The sink and the lines are static, shared by every instance, so a new capture clears what an
    // earlier one left, and the end of one capture removes the sink for all.
    VerifyCapture() { clibSetVerifySink(&VerifyCapture::sink); Lines().clear(); }
    ~VerifyCapture() { clibSetVerifySink(nullptr); }

    // Returns a copy made under the lock, so a caller can walk it while other threads still
    // report.
    std::vector<std::string> lines() const {
        std::lock_guard<std::mutex> lock(Mutex());
        return Lines();
    }
    bool saw(const std::string& text) const {
        for (const auto& l : lines())
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    size_t count() const { return lines().size(); }

private:
    // A function-local static needs no definition in a source file and is built on first use.
    static std::mutex& Mutex() { static std::mutex m; return m; }
    static std::vector<std::string>& Lines() { static std::vector<std::string> v; return v; }
    static void sink(const char* line) {
        std::lock_guard<std::mutex> lock(Mutex());
        Lines().emplace_back(line);
    }
};
