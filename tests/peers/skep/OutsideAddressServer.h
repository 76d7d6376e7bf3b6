#pragma once
// The fake quote host of the outside-address query (request 4072): reads the 16-byte query and
// answers with a 16-byte head {u16 body length at 12, u16 form at 14} and the body, as scripted:
// form 56 "address,port", form 34 "address", another form, a head announcing another length
// than it sends (the server then closes), or a close without an answer.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "tests/peers/proxy/FakeProxy.h"

namespace peers {

class OutsideAddressServer : public LoopbackServer {
public:
    struct Script {
        uint16_t form = 56;
        std::string body = "203.0.113.9,40123";
        int announced = -1;  // the body length the head gives; -1: the body's own
        bool close = false;  // close after the query without answering
    };
    ~OutsideAddressServer() override { Stop(); }

    void SetScript(const Script& script);
    // The queries received, 16 bytes each.
    std::vector<std::string> Queries();

protected:
    void Serve(int socket) override;

private:
    std::mutex mutex_;
    Script script_;
    std::vector<std::string> queries_;
};

}  // namespace peers
