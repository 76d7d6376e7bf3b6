#pragma once
// The sandbox broker: the fake quote and trade servers together, as one local broker on the ports
// the shipped configuration names (or on ephemeral ports for tests), answering from the synthetic
// market of the fixtures.

#include <cstdint>
#include <memory>
#include <string>

#include "tests/peers/quote/FakeQuoteServer.h"
#include "tests/peers/trade/FakeTradeServer.h"
#include "tests/peers/trade/WatchListCloud.h"

namespace qor::peers {

class SandboxBroker {
public:
    struct Ports {
        uint16_t quote1 = 0, quote2 = 0;               // two quote sites, one market
        uint16_t trade1 = 0, trade2 = 0, tradeHk = 0;  // trade sites of one simulator
    };
    // The ports of the shipped broker file.
    static Ports shippedPorts() { return {27101, 27102, 27111, 27112, 27113}; }

    SandboxBroker();
    ~SandboxBroker();
    SandboxBroker(const SandboxBroker&) = delete;
    SandboxBroker& operator=(const SandboxBroker&) = delete;

    // Starts every server; a port of 0 takes an ephemeral one. False (with the reason) when a port
    // cannot be opened; nothing keeps running then.
    bool start(const Ports& wanted, std::string* error = nullptr);
    void stop();
    // The ports in use after start.
    const Ports& ports() const { return m_ports; }

    FakeQuoteServer& quote(int site) { return site == 0 ? *m_quote1 : *m_quote2; }

private:
    void serve(FakeQuoteServer& server);

    Ports m_ports;
    std::unique_ptr<FakeQuoteServer> m_quote1, m_quote2;
    std::unique_ptr<::peers::FakeTradeServer> m_trade1, m_trade2, m_tradeHk;
    // The user's watch list kept on the broker side, shared by the trade sites.
    std::shared_ptr<::peers::WatchListCloud> m_watchList = std::make_shared<::peers::WatchListCloud>();
};

}  // namespace qor::peers
