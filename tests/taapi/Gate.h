// A one-shot gate: a test holds a worker at a point until it opens the gate.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace taapi_test {

class Gate {
public:
    void Open() {
        std::lock_guard<std::mutex> lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    bool Wait(int ms = 5000) {
        std::unique_lock<std::mutex> lock(m_);
        return cv_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return open_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

}  // namespace taapi_test
