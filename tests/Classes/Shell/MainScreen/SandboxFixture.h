#pragma once
// The main screen on a real request hub whose quote link talks to the sandbox broker's first
// quote site over loopback, in place of the quote double. Handlers set on `broker` after
// useSandbox() answer in place of its own.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Classes/Model/TradeSite.h"
#include "Classes/Net/EComm.h"
#include "Classes/Net/RIvoduComm.h"
#include "MainScreenTestSupport.h"
#include "tests/peers/sandbox/SandboxBroker.h"

namespace mainscreentest {

class SandboxFixture : public MainScreenFixture {
protected:
    void TearDown() override {
        if (hub) hub->operationQueue().waitUntilAllOperationsAreFinished();
        MainScreenFixture::TearDown();
    }
    // Starts the broker and puts a live hub on its first quote site, sharing the session state;
    // the caller builds the main screen.
    void useSandbox() {
        std::string error;
        ASSERT_TRUE(broker.start({}, &error)) << error;
        quotes.reset();
        auto live = EGetData::initWithComm(std::make_shared<EComm>(), RIvoduComm::make());
        live->setNetStat(1);
        live->sortRefreshTime = 12;
        live->clientinfos = hub->clientinfos;
        auto sites = std::make_shared<TradeSiteInfo>();
        sites->tradesites = makeList<TradeSite>();
        auto site = std::make_shared<TradeSite>();
        site->ip = "127.0.0.1";
        site->nport = broker.ports().quote1;
        sites->tradesites->push_back(site);
        live->clientinfos->localhqsites = sites;
        hub = live;
    }

    qor::peers::SandboxBroker broker;
};

}  // namespace mainscreentest
