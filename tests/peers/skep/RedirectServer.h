#pragma once
// The redirect query's server on loopback: a 16-byte request (command 4072 at offset 10) answered
// by a 16-byte head (body length at 12, answer kind at 14) and the body.
#include <atomic>
#include <string>

#include "tests/peers/proxy/FakeProxy.h"

namespace peers {

class RedirectServer : public LoopbackServer {
public:
    ~RedirectServer() override { Stop(); }
    uint16_t kind = 56;
    std::string body = "10.20.30.40,7711";
    std::atomic<int> requests{0};
    std::atomic<int> malformed{0};

protected:
    void Serve(int socket) override;
};

}  // namespace peers
