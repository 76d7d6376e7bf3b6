#pragma once
// The sandbox broker: the fake quote, trade and core servers together, as one local broker on the
// ports the shipped configuration names (or on ephemeral ports for tests), answering from the
// synthetic market of the fixtures.
//
// The core servers (the account service of clusters "200", "202", "10000" and the quote core of
// clusters "100", "101", "400", "500", "1000") sign their key with the fixed test key of
// tests/peers/data/keys, whose public record the shipped home carries as "cert/QOR.pfx", so the
// client's server check passes against the sandbox and fails against any other key.

#include <cstdint>
#include <memory>
#include <string>

#include "tests/peers/quote/FakeQuoteServer.h"
#include "tests/peers/sandbox/SandboxWebSite.h"
#include "tests/peers/skep/InetServer.h"
#include "tests/peers/trade/FakeTradeServer.h"
#include "tests/peers/trade/SandboxAccounts.h"
#include "tests/peers/trade/TradeAccountDesk.h"
#include "tests/peers/trade/WatchListCloud.h"

namespace qor::peers {

class SandboxBroker {
public:
    struct Ports {
        uint16_t quote1 = 0, quote2 = 0;               // two quote sites, one market
        uint16_t trade1 = 0, trade2 = 0, tradeHk = 0;  // trade sites of one simulator
        uint16_t core = 0, coreQuote = 0;               // core account service and quote core
        uint16_t web = 0;                               // the broker's web site (SandboxWebSite)
    };
    // The ports of the shipped broker file, engine configuration and settings.
    static Ports shippedPorts() { return {27101, 27102, 27111, 27112, 27113, 27121, 27122, 27180}; }

    // The fixed key pair of the core servers (the file under tests/peers/data/keys).
    static std::string coreKeyFile();
    // The answer text of "ACL.checkuser": a success with the sandbox account's fields.
    static std::string checkUserAnswer();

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
    // The trade sites: 0 and 1 the two sites of the simulator, 2 the Hong Kong site.
    ::peers::FakeTradeServer& trade(int site) { return site == 0 ? *m_trade1 : site == 1 ? *m_trade2 : *m_tradeHk; }
    // Every trade site closes every connection it holds, as a broker whose trade link breaks.
    void dropTradeConnections();
    ::peers::InetServer& core() { return *m_core; }
    ::peers::InetServer& coreQuote() { return *m_coreQuote; }
    SandboxWebSite& web() { return *m_web; }
    // The trade accounts' desk: their funds, holdings and orders, and the clock of trading hours.
    ::peers::TradeAccountDesk& desk() { return *m_desk; }

    // An engine configuration (the text of "syscfg/taapi.xml") with the shipped core ports
    // replaced by the ports in use, for a client started against ephemeral ports.
    std::string pointEngineConfig(std::string xml) const;

private:
    void serve(FakeQuoteServer& server);
    static void serveCore(::peers::InetServer& server);

    Ports m_ports;
    std::unique_ptr<FakeQuoteServer> m_quote1, m_quote2;
    std::unique_ptr<::peers::FakeTradeServer> m_trade1, m_trade2, m_tradeHk;
    // The user's watch list kept on the broker side, shared by the trade sites.
    std::shared_ptr<::peers::WatchListCloud> m_watchList = std::make_shared<::peers::WatchListCloud>();
    // The trade accounts, shared by the trade sites (a session id is never handed out twice).
    std::shared_ptr<::peers::SandboxAccounts> m_accounts = std::make_shared<::peers::SandboxAccounts>();
    // The sandbox accounts' banks, ledgers and passwords, shared by the trade sites.
    std::shared_ptr<::peers::TradeAccountDesk> m_desk = std::make_shared<::peers::TradeAccountDesk>(m_accounts);
    std::unique_ptr<::peers::InetServer> m_core, m_coreQuote;
    std::unique_ptr<SandboxWebSite> m_web;
};

}  // namespace qor::peers
