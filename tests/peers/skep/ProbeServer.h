#pragma once
// An HTTP server for site probes on 127.0.0.1: reads each request (head and Content-Length
// body), waits the chosen delay, then answers, closes, or stays silent. Delays end early when the
// server stops, so no test waits for them.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "tests/peers/proxy/FakeProxy.h"

namespace peers {

struct ProbeScript {
    enum class Then { Answer, Close, Silence };
    int delayMs = 0;  // before each answer
    Then then = Then::Answer;
    std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
};

class ProbeServer : public LoopbackServer {
public:
    using Script = ProbeScript;
    using Then = ProbeScript::Then;

    explicit ProbeServer(Script script = {}) : script_(std::move(script)) {}
    ~ProbeServer() override { Stop(); }

    std::vector<std::string> Requests();
    int Answered() const { return answered_.load(); }
    // The most connections that were waiting at once on their first request's delay.
    int MostWaitingAtOnce() const { return mostWaiting_.load(); }

protected:
    void Serve(int socket) override;

private:
    // Waits up to ms; false when the server stops first.
    bool Pause(int ms) const;

    const Script script_;
    std::mutex mutex_;
    std::vector<std::string> requests_;
    std::atomic<int> answered_{0};
    std::atomic<int> waiting_{0};
    std::atomic<int> mostWaiting_{0};
};

}  // namespace peers
