/*
 * Builds a whole broker out of separate fake servers in one process and takes it down again. start
 * opens the servers one after the other, closes everything at the first failure and records the
 * ports in use only once all are up. Trade requests pass through a chain of desks shared by the
 * three trade sites; named core calls go through coreCall, where the first source with an answer
 * wins. stop drops the servers but keeps the accounts, the watch list and the trade desk, so their
 * state carries over to the next start.
 */
#include "tests/peers/sandbox/SandboxBroker.h"

#include <algorithm>

#include "platform/sys/Settings.h"
#include "tests/peers/sandbox/CoreQuotePairAnswers.h"
#include "tests/peers/quote/HousekeepingAnswers.h"
#include "tests/peers/skep/JobHandlers.h"

namespace qor::peers {

SandboxBroker::SandboxBroker() = default;
// Left to themselves, the members would go in reverse order of declaration, with m_upgrade before
// the core servers whose handlers use it; stop sets the order instead.
SandboxBroker::~SandboxBroker() { stop(); }

void SandboxBroker::serve(FakeQuoteServer& server) {
    server.serveFixtures();
    // The version check finds the shipped broker's own version (3.14, build 25) current: no
    // update to announce and no patch to fetch, so the launch reaches the main screen cleanly.
    Housekeeping current;
    // The build sits above the two version bytes: 0x0019030E, or 1639182.
    current.newestVersion = (25u << 16) | (3u << 8) | 14u;
    serveHousekeeping(server, current);
}

std::string SandboxBroker::coreKeyFile() { return std::string(QOR_PEERS_DATA_DIR) + "/keys/sandbox-core.key"; }

// IX answer text (header, summary, field tags with keys, one row), written here from the format
// rather than with the client's writer. SPEC 2594: answer kind, data version 2, field keys, CR LF.
std::string SandboxBroker::checkUserAnswer() {
    return "IX,SPEC=2594,STRUCT=ACL:checkuser\r\n"
           "0||1|||\r\n"
           "1,QORID|2,YYB|3,QSID|4,Token|5,OID|6,ZH|7,RightEx|\r\n"
           "Q88000001|0001|88|T88000001|O88000001|88000001|K|\r\n";
}

void SandboxBroker::serveCore(::peers::InetServer& server) {
    // Loader probe: capacity 1000, load 1.
    server.On(9900, [](const ::peers::SkepPacket&) {
        std::string answer(25, '\0');
        // Little-endian from byte 1: 1000 is 0x03E8, so byte 1 is 0xE8 and byte 2 is 0x03.
        answer[1] = static_cast<char>(1000 & 0xFF);
        answer[2] = static_cast<char>(1000 >> 8);
        answer[5] = 1;
        return answer;
    });
    // Push login (RAW 10200): device token 8801 (little-endian at 0); byte 73 asks for the device
    // information.
    server.On(10200, [](const ::peers::SkepPacket&) {
        std::string answer(74, '\0');
        answer[0] = static_cast<char>(8801 & 0xFF);
        answer[1] = static_cast<char>(8801 >> 8);
        answer[73] = 1;
        return answer;
    });
    // Upgrade pieces (RAW 9911) of the packages the upgrade server publishes.
    server.On(9911, [this](const ::peers::SkepPacket& request) { return m_upgrade->answerPiece(request.body); });
    server.On(9803, [this](const ::peers::SkepPacket& request) { return coreCall(request); });
}

// Named calls: the account check answers the sandbox account; the watch-list and cloud store and
// the upgrade server answer theirs; any other call a plain success.
std::string SandboxBroker::coreCall(const ::peers::SkepPacket& request) {
    std::string name, json;
    ::peers::JobHandlers::SplitOptionArea(request.option, &name, &json);
    // Must come before the account check below: a guest's "ACL.checkuser" is answered here, while
    // any other user's comes back empty and falls through to the sandbox account.
    if (auto answer = m_tradeLogins->Answer(name, request.body)) return *answer;
    if (name == "ACL.checkuser") return checkUserAnswer();
    if (auto answer = m_cloudStore->Answer(name, request.body)) return *answer;
    if (auto answer = m_upgrade->answerCall(name, request.body)) return *answer;
    return "IX,SPEC=2594,STRUCT=" + name + "\r\n0||1|||\r\n1,RESULT|\r\n0|\r\n";
}

void SandboxBroker::serveQuotePairs(::peers::InetServer& server, CoreQuoteDesk& desk) {
    ServeQuotePairAnswers([&desk](uint16_t request, PairAnswer answer) {
        // The result of desk.Answer is passed on, as it tells the registration whether the number
        // was still free. The desk hands over only the body, so the target is given as 0.
        return desk.Answer(request, [answer = std::move(answer)](const std::string& body) -> std::optional<std::string> {
            return answer(std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()), 0);
        });
    }, server);
}

// Needs a started broker, as m_ports is all zero before start and after stop.
std::string SandboxBroker::pointEngineConfig(std::string xml) const {
    const Ports shipped = shippedPorts();
    for (auto [from, to] : {std::pair{shipped.core, m_ports.core}, std::pair{shipped.coreQuote, m_ports.coreQuote},
                            std::pair{shipped.tradeCentre, m_ports.tradeCentre}}) {
        // The closing quote is part of the pattern, so port 27121 does not match the start of a
        // longer number. The search resumes behind each replacement, so it ends even when both
        // ports are equal.
        const std::string a = "Port=\"" + std::to_string(from) + "\"", b = "Port=\"" + std::to_string(to) + "\"";
        for (size_t at = xml.find(a); at != std::string::npos; at = xml.find(a, at + b.size())) xml.replace(at, a.size(), b);
    }
    return xml;
}

bool SandboxBroker::start(const Ports& wanted, std::string* error) {
    stop();
    // Writes the reason first, then closes whatever was already opened, so a failed start leaves
    // no server behind.
    auto fail = [&](const char* what, uint16_t port) {
        if (error) *error = std::string("cannot open the ") + what + " port " + std::to_string(port);
        stop();
        return false;
    };
    m_quote1 = std::make_unique<FakeQuoteServer>(FakeQuoteServer::Family::IPv4, wanted.quote1);
    if (!m_quote1->ok()) return fail("quote", wanted.quote1);
    m_quote2 = std::make_unique<FakeQuoteServer>(FakeQuoteServer::Family::IPv4, wanted.quote2);
    if (!m_quote2->ok()) return fail("quote", wanted.quote2);
    serve(*m_quote1);
    serve(*m_quote2);

    const std::string key(sys::Settings::shared().secret("Tokens.trade_key_text").reveal());
    auto trade = [&](std::unique_ptr<::peers::FakeTradeServer>& server, uint16_t port) {
        server = std::make_unique<::peers::FakeTradeServer>(key);
        // The handler holds shared pointers rather than this. The delay and the hold flag are
        // shared atomics, so their setters also act on sites already running.
        server->SetHandler([cloud = m_watchList, accounts = m_accounts, desk = m_desk,
                            late = m_lateMs, hold = m_holdAnswers](const ::peers::TradeRequest& request) {
            auto answer = [&] {
                if (auto a = accounts->Answer(request)) return *a;
                if (auto a = cloud->Answer(request)) return *a;
                if (auto a = desk->Answer(request)) return *a;
                return ::peers::TradeAnswer{.text = ::peers::TradeTable("ok", {}, {})};
            }();
            // Only ever lengthens a delay: an answer already set to 200 ms stays at 200 when late
            // is 50.
            if (request.kind == 4 || request.kind == 5 || request.kind >= 1000) answer.delayMs = std::max(answer.delayMs, late->load());
            // Comes after the desks have run, so a held order is still carried out and only its
            // answer is lost.
            if (hold->load() && request.kind != 0 && request.kind != 1) answer.fault = ::peers::TradeAnswer::Fault::Drop;
            return answer;
        });
        return server->Start(port);
    };
    if (!trade(m_trade1, wanted.trade1)) return fail("trade", wanted.trade1);
    if (!trade(m_trade2, wanted.trade2)) return fail("trade", wanted.trade2);
    if (!trade(m_tradeHk, wanted.tradeHk)) return fail("trade", wanted.tradeHk);

    const auto keys = ::peers::InetServer::KeyPair::Load(coreKeyFile());
    if (!keys) {
        if (error) *error = "cannot read the core key file " + coreKeyFile();
        stop();
        return false;
    }
    // The store and the upgrade server must exist before the core servers start, because coreCall
    // reaches both through these members. A reference taken from cloudStore() before this point no
    // longer names the store in use.
    m_cloudStore = std::make_shared<CoreCloudStore>(m_cloudFolder);
    m_upgrade = std::make_unique<SandboxUpgrade>(wanted.download);
    if (!m_upgrade->ok()) return fail("download", wanted.download);
    // Every handler is in place before a server starts taking connections.
    auto core = [&](std::unique_ptr<::peers::InetServer>& server, uint16_t port, CoreQuoteDesk* desk) {
        server = std::make_unique<::peers::InetServer>(*keys);
        // Read only here, so coreTellsTheClock has no effect on a server already built.
        if (m_coreClock) server->serverTime = 0;
        serveCore(*server);
        if (desk) {
            desk->Serve(*server, [this](const ::peers::SkepPacket& request) { return coreCall(request); });
            serveQuotePairs(*server, *desk);
        }
        return server->Start(port);
    };
    if (!core(m_core, wanted.core, nullptr)) return fail("core", wanted.core);
    // Created before the call below, which takes the raw pointer and registers handlers on it; the
    // account service above passes null and gets no quote answers.
    m_coreQuoteDesk = std::make_unique<CoreQuoteDesk>();
    if (!core(m_coreQuote, wanted.coreQuote, m_coreQuoteDesk.get())) return fail("core quote", wanted.coreQuote);
    m_coreQuoteDesk->StartPushing(1000);
    m_tradeCentre = std::make_unique<SandboxTradeCentre>(m_desk, *keys);
    if (!m_tradeCentre->Start(wanted.tradeCentre)) return fail("trade centre", wanted.tradeCentre);
    m_web = std::make_unique<SandboxWebSite>(wanted.web);
    if (!m_web->ok()) return fail("web", wanted.web);
    // The values must follow the field order of Ports. They are read back from the servers because
    // a wanted port of 0 was replaced by an ephemeral one.
    m_ports = {m_quote1->port(), m_quote2->port(), m_trade1->Port(), m_trade2->Port(), m_tradeHk->Port(),
               m_core->Port(), m_coreQuote->Port(), m_web->port(), m_upgrade->http().port(), m_tradeCentre->Port()};
    return true;
}

void SandboxBroker::dropTradeConnections() {
    // Cleared before the cut, so that a client which reconnects at once gets its answers again.
    m_holdAnswers->store(false);
    for (auto* site : {m_trade1.get(), m_trade2.get(), m_tradeHk.get()})
        if (site) site->DropConnections();
}

// Works from any state, as resetting an empty pointer does nothing; start, its failure paths and
// the destructor rely on that. Both core servers go before m_upgrade, which their handlers call.
// References handed out by the accessors of these servers end here.
void SandboxBroker::stop() {
    m_web.reset();
    m_tradeCentre.reset();
    m_coreQuoteDesk.reset();
    m_core.reset();
    m_coreQuote.reset();
    m_upgrade.reset();
    m_trade1.reset();
    m_trade2.reset();
    m_tradeHk.reset();
    m_quote1.reset();
    m_quote2.reset();
    m_ports = {};
}

}  // namespace qor::peers
