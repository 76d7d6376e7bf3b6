#pragma once
// The sandbox's quote core desk: what the core quote server (clusters "100", "101", "400", "500",
// "1000") answers to the quote requests of the core's quote services, and the quote pushes it
// sends. Redirect requests (commands 9908 and 9918) are answered by their request number from
// the table of answerers; the named call "FastHQ.Subscribe" records which stocks want pushes
// (every other named call goes to the server's default); every push round moves each subscribed
// stock one step and pushes its quote (kind 111) to every connection.
//
// Other answers join through Answer(request number, answerer), from a file of their own: the desk
// owns 4650 (with the rate codes' quotes), 4653, 4654, 4655, 4679, 4680 and the quote files (4629
// information, 4631 pieces of CoreQuoteFiles).
//
// A slow or failing quote core is one call away (setDelayMs, setFailing), so the client's weak-
// network mode and its short links can be seen.

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/peers/skep/InetServer.h"

namespace qor::peers {

class CoreQuoteDesk {
public:
    // The answer body to a redirect request body; nullopt to fail the request.
    using Answerer = std::function<std::optional<std::string>(const std::string& request)>;
    using NamedCall = std::function<std::string(const ::peers::SkepPacket& request)>;

    CoreQuoteDesk();
    ~CoreQuoteDesk();
    CoreQuoteDesk(const CoreQuoteDesk&) = delete;
    CoreQuoteDesk& operator=(const CoreQuoteDesk&) = delete;

    // Takes over the server's redirect commands and named calls; `otherCalls` answers the calls
    // that are not the desk's.
    void Serve(::peers::InetServer& server, NamedCall otherCalls);
    // One answerer per request number: false, and the first one kept, for a number already taken.
    bool Answer(uint16_t reqNo, Answerer answerer);
    // One push round now; the rounds of StartPushing come from a thread every `intervalMs`.
    void PushRound();
    void StartPushing(int intervalMs);
    void StopPushing();
    // Every redirected answer waits this long first (0: none).
    void setDelayMs(int ms) { m_delayMs = ms; }
    // Every redirected request gets an error answer while set.
    void setFailing(bool failing) { m_failing = failing; }
    int delayMs() const { return m_delayMs; }
    bool failing() const { return m_failing; }
    // "code,market" of the stocks that want pushes.
    std::vector<std::string> Subscribed();
    // The steps a stock has moved (0 before its first push).
    int StepOf(const std::string& code, int setcode);

private:
    std::string Subscribe(const std::string& ixText);
    std::optional<std::string> Redirect(uint16_t reqNo, const std::string& body);

    ::peers::InetServer* m_server = nullptr;
    std::mutex m_mutex;
    std::map<uint16_t, Answerer> m_answerers;
    std::map<std::string, int> m_steps;      // "code,market" -> step
    std::map<std::string, int> m_subscribed;  // "code,market" -> levels pushed
    std::thread m_pusher;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::atomic<int> m_delayMs{0};
    std::atomic<bool> m_failing{false};
};

}  // namespace qor::peers
