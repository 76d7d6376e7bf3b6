#pragma once
// The sandbox broker: the fake quote, trade and core servers together, as one local broker on the
// ports the shipped configuration names (or on ephemeral ports for tests), answering from the
// synthetic market of the fixtures.
//
// The core servers (the account service of clusters "200", "202", "10000", the quote core of
// clusters "100", "101", "400", "500", "1000" and the trade centre of "102" and "103") sign their key with the fixed test key of
// tests/peers/data/keys, whose public record the shipped home carries as "cert/QOR.pfx", so the
// client's server check passes against the sandbox and fails against any other key.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "tests/peers/quote/CoreQuoteDesk.h"
#include "tests/peers/quote/FakeQuoteServer.h"
#include "tests/peers/sandbox/CoreCloudStore.h"
#include "tests/peers/sandbox/CoreTradeLogins.h"
#include "tests/peers/sandbox/SandboxTradeCentre.h"
#include "tests/peers/sandbox/SandboxUpgrade.h"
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
        uint16_t download = 0;                          // the upgrade packages' download host
        uint16_t tradeCentre = 0;                       // the trade centre (SandboxTradeCentre)
    };
    // The ports of the shipped broker file, engine configuration and settings.
    static Ports shippedPorts() { return {27101, 27102, 27111, 27112, 27113, 27121, 27122, 27180, 27190, 27124}; }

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
    // Every trade site closes every connection it holds, as a broker whose trade link breaks; the
    // answers are no longer held back.
    void dropTradeConnections();
    // The trade sites carry out every request but the login and the heartbeat and keep its answer
    // back, so that a person can cut the link (dropTradeConnections) while an order waits for its
    // answer.
    void setHoldAnswers(bool hold) { m_holdAnswers->store(hold); }
    bool holdAnswers() const { return m_holdAnswers->load(); }
    // The trade sites answer the forms' quote (kind 4), maximum (5) and list queries (kinds from
    // 1000) this much late, so that a person can see an answer land under a confirmation box; 0
    // answers at once.
    void setLateLookups(int ms) { m_lateMs->store(ms); }
    int lateLookups() const { return m_lateMs->load(); }
    ::peers::InetServer& core() { return *m_core; }
    // Given before start: the core servers tell the time of this process's clock at each
    // connection instead of one fixed second. A client reckons its server time from that second
    // on, so with the fixed one every restart of a client turns its server time back, and the
    // sync marks it wrote before lie in its future.
    void coreTellsTheClock() { m_coreClock = true; }
    // The watch-list and cloud copies of the accounts, behind the core servers' named calls; kept
    // in files of the folder given before start (read back then), else in memory.
    CoreCloudStore& cloudStore() { return *m_cloudStore; }
    void keepCloudIn(std::string folder) { m_cloudFolder = std::move(folder); }
    ::peers::InetServer& coreQuote() { return *m_coreQuote; }
    // The quote core's answers to the core's quote services and its pushes (CoreQuoteDesk.h:
    // further quote answers join there).
    CoreQuoteDesk& coreQuoteDesk() { return *m_coreQuoteDesk; }
    SandboxWebSite& web() { return *m_web; }
    // The trade accounts' desk: their funds, holdings and orders, and the clock of trading hours.
    ::peers::TradeAccountDesk& desk() { return *m_desk; }
    // The upgrade server behind the core sites and its download host.
    SandboxUpgrade& upgrade() { return *m_upgrade; }
    // The trade centre of the core's trade-centre sessions.
    SandboxTradeCentre& tradeCentre() { return *m_tradeCentre; }

    // An engine configuration (the text of "syscfg/taapi.xml") with the shipped core ports
    // replaced by the ports in use, for a client started against ephemeral ports.
    std::string pointEngineConfig(std::string xml) const;

private:
    std::shared_ptr<std::atomic<int>> m_lateMs = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<std::atomic<bool>> m_holdAnswers = std::make_shared<std::atomic<bool>>(false);
    void serve(FakeQuoteServer& server);
    // A core server's handlers; the named calls go to coreCall.
    void serveCore(::peers::InetServer& server);
    // A named call (9803) of the core servers.
    std::string coreCall(const ::peers::SkepPacket& request);
    // The quote pairs' answers join the desk's, which keeps the numbers it answers itself.
    static void serveQuotePairs(::peers::InetServer& server, CoreQuoteDesk& desk);

    Ports m_ports;
    std::unique_ptr<FakeQuoteServer> m_quote1, m_quote2;
    std::unique_ptr<::peers::FakeTradeServer> m_trade1, m_trade2, m_tradeHk;
    // The user's watch list kept on the broker side, shared by the trade sites.
    std::shared_ptr<::peers::WatchListCloud> m_watchList = std::make_shared<::peers::WatchListCloud>();
    // The trade accounts, shared by the trade sites (a session id is never handed out twice).
    std::shared_ptr<::peers::SandboxAccounts> m_accounts = std::make_shared<::peers::SandboxAccounts>();
    // The sandbox accounts' banks, ledgers and passwords, shared by the trade sites.
    std::shared_ptr<::peers::TradeAccountDesk> m_desk = std::make_shared<::peers::TradeAccountDesk>(m_accounts);
    // The multi-account trade logins of the accounts, behind the core servers' named calls.
    std::unique_ptr<CoreTradeLogins> m_tradeLogins = std::make_unique<CoreTradeLogins>(m_accounts);
    std::unique_ptr<::peers::InetServer> m_core, m_coreQuote;
    bool m_coreClock = false;
    std::unique_ptr<CoreQuoteDesk> m_coreQuoteDesk;
    std::string m_cloudFolder;
    std::shared_ptr<CoreCloudStore> m_cloudStore = std::make_shared<CoreCloudStore>();
    std::unique_ptr<SandboxWebSite> m_web;
    std::unique_ptr<SandboxUpgrade> m_upgrade;
    std::unique_ptr<SandboxTradeCentre> m_tradeCentre;
};

}  // namespace qor::peers
