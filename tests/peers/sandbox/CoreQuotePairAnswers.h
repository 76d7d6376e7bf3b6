#pragma once
// The sandbox quote core's answers to the client bridge's quote pairs, from the synthetic market
// of QuoteFixtures: the redirected requests 4632, 4640, 4650-4655, 4659, 4660, 4663, 4664,
// 4666-4668, 4672, 4673, 4677 and 4690, and the symbol search (raw command 10003). Every answer
// is derived from the request, so the same request always gets the same answer.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "tests/peers/skep/InetServer.h"

namespace qor::peers {

// Registers each redirected answer through `answer` (request number, answer), which returns false
// for a number that already has one: that number keeps its answer, so another desk of the quote
// core (the quote services' 4650, 4653, 4654 and 4655) and these never answer one number twice.
// The symbol search is registered on the server itself.
// An answer is the body for the request record and the target it was sent to.
using PairAnswer = std::function<std::string(std::span<const uint8_t> record, uint8_t target)>;
using RegisterRedirect = std::function<bool(uint16_t request, PairAnswer answer)>;
void ServeQuotePairAnswers(const RegisterRedirect& answer, ::peers::InetServer& server);

// The packed new-share counts the sandbox gives in the "VolInStock" column of its two index
// securities: 2 subscriptions, 3 new shares and 1 new bond.
constexpr int32_t kSandboxNewShareCounts = 2 * 1000000 + 3 * 1000 + 1;

}  // namespace qor::peers
