#pragma once
// A hub with its trade link to a fake trade server on loopback. The server speaks under the key
// text of the setting, which the hub sets at its creation (no key exchange); the client
// information holds that one trade site. Tests connect when they need to. TradeLinkOn<Base> puts
// the same on another fixture (the window's, on real time); TradeLinkFixture is it on virtual time.

#include <cstdint>
#include <memory>
#include <string>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/TradeSite.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "platform/foundation/Bundle.h"
#include "platform/sys/Settings.h"
#include "platform/testkit/PlatformFixture.h"
#include "tests/peers/trade/FakeTradeServer.h"

// Makes the loopback server on `port` the client information's one trade site.
inline void useLoopbackTradeSite(ClientInfo& client, uint16_t port) {
    auto sites = std::make_shared<TradeSiteInfo>();
    sites->tradesites = makeList<TradeSite>();
    auto site = std::make_shared<TradeSite>();
    site->ip = "127.0.0.1";
    site->nport = port;
    sites->tradesites->push_back(site);
    client.localjysites = sites;
}

template <class Base>
class TradeLinkOn : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure()) return;
        ns::Bundle::main().setResourcePath(std::string(QOR_SOURCE_DIR) + "/resources");
        const sys::SecretString key = sys::Settings::shared().secret("Tokens.trade_key_text");
        server = std::make_unique<peers::FakeTradeServer>(std::string(key.reveal()));
        ASSERT_TRUE(server->Start());
        comm = RIvoduComm::make();
        hub = EGetData::initWithComm(nullptr, comm);
        hub->setNetStat(1);
        hub->clientinfos = std::make_shared<ClientInfo>();
        useLoopbackTradeSite(*hub->clientinfos, server->Port());
    }
    void TearDown() override {
        hub.reset();
        comm.reset();
        if (server) server->Stop();
        ns::Bundle::main().setResourcePath("");
        Base::TearDown();
    }
    void Connect() {
        ASSERT_EQ(comm->connect(false, false), 1);
        ASSERT_TRUE(this->loop.waitFor([&] { return comm->m_bconokflag; }));
    }

    std::unique_ptr<peers::FakeTradeServer> server;
    std::shared_ptr<RIvoduComm> comm;
    std::shared_ptr<EGetData> hub;
};

using TradeLinkFixture = TradeLinkOn<ns::test::PlatformFixture>;
