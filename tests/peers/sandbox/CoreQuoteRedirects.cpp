/*
 * Finds the answer of a redirected request by the number in the packet's option area and returns
 * it as the reply's only fragment. Install binds the table to both commands; a mutex guards it, so
 * On may add answers while packets are dispatched.
 */
#include "tests/peers/sandbox/CoreQuoteRedirects.h"

namespace qor::peers {

std::shared_ptr<CoreQuoteRedirects> CoreQuoteRedirects::Install(::peers::InetServer& server) {
    auto registry = std::make_shared<CoreQuoteRedirects>();
    for (uint16_t cmd : {uint16_t(9908), uint16_t(9918)})
        server.OnReply(cmd, [registry](const ::peers::SkepPacket& packet) { return registry->Dispatch(packet); });
    return registry;
}

bool CoreQuoteRedirects::On(uint16_t request, Answer answer) {
    std::lock_guard lock(m_mutex);
    return m_answers.emplace(request, std::move(answer)).second;
}

::peers::InetServer::Reply CoreQuoteRedirects::Dispatch(const ::peers::SkepPacket& packet) {
    ::peers::InetServer::Reply reply;
    const auto* option = reinterpret_cast<const uint8_t*>(packet.option.data());
    if (packet.option.size() < 3) {
        reply.errorCode = -2;
        reply.errorText = "short redirect";
        return reply;
    }
    // Little-endian: option bytes 0x18 0x12 give 0x1218, request 4632.
    const uint16_t request = static_cast<uint16_t>(option[0] | option[1] << 8);
    Answer answer;
    {
        // The answer is copied out and run without the lock, since one that called On would
        // otherwise deadlock.
        std::lock_guard lock(m_mutex);
        auto it = m_answers.find(request);
        if (it != m_answers.end()) answer = it->second;
    }
    if (!answer) {
        reply.errorCode = -1;
        reply.errorText = "no answer for request " + std::to_string(request);
        return reply;
    }
    const auto* body = reinterpret_cast<const uint8_t*>(packet.body.data());
    reply.fragments.push_back({"", answer(std::span<const uint8_t>(body, packet.body.size()), option[2])});
    return reply;
}

}  // namespace qor::peers
