#pragma once
// The sandbox broker's web site on 127.0.0.1: small pages of our own for the addresses the
// shipped settings point at ("http://127.0.0.1:27180"), so that a person in the window sees a
// page behind the service menu, the wealth panel, the related news, the information web server
// of broker 16 ("/indexpad.jsp" tabs and their articles) and the information-mine notes.
// Anything else answers 404.

#include <cstdint>
#include <memory>
#include <string>

#include "tests/peers/http/LoopbackHttpServer.h"

namespace qor::peers {

class SandboxWebSite {
public:
    // On `port`, or an ephemeral one for 0.
    explicit SandboxWebSite(uint16_t port = 0);
    bool ok() const { return m_server.ok(); }
    uint16_t port() const { return m_server.port(); }
    // "127.0.0.1:<port>", the form of the information server setting.
    std::string hostPort() const { return "127.0.0.1:" + std::to_string(port()); }
    LoopbackHttpServer& server() { return m_server; }

    // The information-mine notes of a security ("/veskzx/MineInfo?code=…"), as XML.
    static std::string mineNotes(const std::string& code);

private:
    LoopbackHttpServer m_server;
};

}  // namespace qor::peers
