#pragma once
// The sandbox's trade centre (clusters "102" and "103" of the shipped engine configuration): a TC
// server on loopback that the core's trade-centre sessions log in to with the sandbox accounts.
//
// Its server key is the core servers' fixed test key, signed with itself under the server name
// "QOR", so the client checks it against the shipped certificate "cert/QOR.pfx" as it checks the
// core servers. The login (function 100) checks the fund account (field 120) and its password
// (134) against the trade accounts and refuses as the trade sites do; after it the three account
// queries of a TC login answer, and function 1100 answers the logged-in account's fund account and
// its available money. Any other function answers an empty success.

#include <memory>
#include <optional>
#include <string>

#include "tests/peers/skep/InetServer.h"
#include "tests/peers/skep/TcServer.h"
#include "tests/peers/trade/TradeAccountDesk.h"

namespace qor::peers {

class SandboxTradeCentre {
public:
    // The function whose answer is the account's money.
    static constexpr int kFundsFunction = 1100;

    SandboxTradeCentre(std::shared_ptr<::peers::TradeAccountDesk> desk, const ::peers::InetServer::KeyPair& keys);
    bool Start(uint16_t port) { return m_server.Start(port); }
    uint16_t Port() const { return m_server.Port(); }
    // Closes every open connection and keeps listening.
    void DropConnections() { m_server.CloseConnections(); }
    // The server itself, for tests that make it misbehave.
    ::peers::TcServer& server() { return m_server; }

    // The entry and function dictionaries the server hands out, for reading what a client sent.
    static const std::string& EntryDictionary();
    static const std::string& FunctionDictionary();

private:
    // The answer body of a login request: the account's record, or the refusal.
    std::string LoginAnswer(const ::peers::SkepPacket& request) const;
    std::optional<std::string> FundsRecord(const std::string& fundAccount) const;

    std::shared_ptr<::peers::TradeAccountDesk> m_desk;
    // Under the engine's road key, as the core servers.
    ::peers::TcServer m_server;
};

}  // namespace qor::peers
