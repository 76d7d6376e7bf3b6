#pragma once
// The redirect query's server on loopback: a 16-byte request (command 4072 at offset 10) answered
// by a 16-byte head (body length at 12, answer kind at 14) and the body. A test may make the head
// announce another length than the body has, or close without answering.
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "tests/peers/proxy/FakeProxy.h"

namespace peers {

class RedirectServer : public LoopbackServer {
public:
    ~RedirectServer() override { Stop(); }
    uint16_t kind = 56;
    std::string body = "10.20.30.40,7711";
    std::atomic<int> requests{0};
    std::atomic<int> malformed{0};
    int announced = -1;   // the body length the head gives; -1: the body's own
    bool silent = false;  // close after the request without answering
    // Every well-formed request received, 16 bytes each.
    std::vector<std::string> Requests();

protected:
    void Serve(int socket) override;

private:
    std::mutex mutex_;
    std::vector<std::string> requests_;
};

}  // namespace peers
