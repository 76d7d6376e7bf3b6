#include "tests/peers/sandbox/SandboxBroker.h"

#include "platform/sys/Settings.h"
#include "tests/peers/quote/HousekeepingAnswers.h"

namespace qor::peers {

SandboxBroker::SandboxBroker() = default;
SandboxBroker::~SandboxBroker() { stop(); }

void SandboxBroker::serve(FakeQuoteServer& server) {
    server.serveFixtures();
    // The version check finds the shipped broker's own version (3.14, build 25) current: no
    // update to announce and no patch to fetch, so the launch reaches the main screen cleanly.
    Housekeeping current;
    current.newestVersion = (25u << 16) | (3u << 8) | 14u;
    serveHousekeeping(server, current);
}

bool SandboxBroker::start(const Ports& wanted, std::string* error) {
    stop();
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
        server->SetHandler([cloud = m_watchList](const ::peers::TradeRequest& request) {
            if (auto answer = cloud->Answer(request)) return *answer;
            return ::peers::TradeAnswer{.text = ::peers::TradeTable("ok", {}, {})};
        });
        return server->Start(port);
    };
    if (!trade(m_trade1, wanted.trade1)) return fail("trade", wanted.trade1);
    if (!trade(m_trade2, wanted.trade2)) return fail("trade", wanted.trade2);
    if (!trade(m_tradeHk, wanted.tradeHk)) return fail("trade", wanted.tradeHk);
    m_ports = {m_quote1->port(), m_quote2->port(), m_trade1->Port(), m_trade2->Port(), m_tradeHk->Port()};
    return true;
}

void SandboxBroker::stop() {
    m_trade1.reset();
    m_trade2.reset();
    m_tradeHk.reset();
    m_quote1.reset();
    m_quote2.reset();
    m_ports = {};
}

}  // namespace qor::peers
