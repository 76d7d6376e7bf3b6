#pragma once
// The sandbox quote core's redirected quote requests (commands 9908, and 9918 without a touch):
// the option area names the request number, the target and the bridge flag, the body is the
// request record. Each request number has one answer; a number nobody answers gets the error
// answer -1 "no answer for request N", as a server without that function would.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "tests/peers/skep/InetServer.h"

namespace qor::peers {

class CoreQuoteRedirects {
public:
    // The answer body for the request record and the target it was sent to.
    using Answer = std::function<std::string(std::span<const uint8_t> record, uint8_t target)>;

    // Registers the redirect commands on the server; the handlers keep the registry alive.
    static std::shared_ptr<CoreQuoteRedirects> Install(::peers::InetServer& server);

    // One answer per request number: false (and the first answer kept) for a number already taken.
    bool On(uint16_t request, Answer answer);

private:
    ::peers::InetServer::Reply Dispatch(const ::peers::SkepPacket& packet);

    std::mutex m_mutex;
    std::map<uint16_t, Answer> m_answers;
};

}  // namespace qor::peers
