#pragma once
// A full-width trade page view after a trade login, on a real trade link to a fake trade server
// that answers the pages' requests as the sandbox does, with the shipped page package in a bundle
// of its own. TradePageOn<Base> sets it up on any fixture: the headless one on virtual time, or
// the window's on real time, where the page runs in the real web engine.
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "Classes/Model/QsConfig.h"
#include "Classes/Model/localCache.h"
#include "Classes/Views/Web/RIvoduWebView.h"
#include "tests/Classes/Net/TradeLink/TradeLinkFixture.h"
#include "tests/Classes/Shell/ShellTestSupport.h"
#include "tests/peers/trade/TradePageBook.h"
#include "tests/peers/trade/WatchListCloud.h"

namespace tradepagetest {

// The session state of a login to broker "VESK" with fund account "310001", the broker the pages'
// package folder and the kept digests are named after.
inline void useBroker(ClientInfo& client) {
    client.m_zjzh = "310001";
    client.qsconfigs = std::make_shared<QsConfig>(QsConfig::Empty{});
    auto broker = std::make_shared<JyConfig>();
    broker->qsjc = "VESK";
    client.qsconfigs->jyconfigs.push_back(broker);
    client.caches = std::make_shared<localCache>();
    client.caches->initloginInfo("VESK");
}

}  // namespace tradepagetest

template <class Base>
class TradePageOn : public TradeLinkOn<Base> {
protected:
    void SetUp() override {
        TradeLinkOn<Base>::SetUp();
        if (this->IsSkipped() || this->HasFatalFailure()) return;
        const std::string bundle = this->tempDir() + "/bundle";
        std::filesystem::create_directories(bundle);
        ASSERT_TRUE(shelltest::writeZip(bundle + "/mobile_wt.zip", shelltest::shippedPagePackage()));
        ns::Bundle::main().setResourcePath(bundle);
        this->server->SetHandler([this](const peers::TradeRequest& request) {
            std::lock_guard lock(bookMutex);
            if (auto answer = book.Answer(request, ledger)) return *answer;
            return peers::TradeAnswer{.text = peers::TradeTable("ok", {}, {})};
        });
        auto& hub = *this->hub;
        auto& client = *hub.clientinfos;
        tradepagetest::useBroker(client);
        hub.inputSave->accout = "880001";
        hub.inputSave->sessionID = 4242;
        ASSERT_TRUE(hub.EncryptJymm("pw1"));
        this->Connect();
        if (this->HasFatalFailure()) return;
        this->comm->tradeLoginFlag = hub.tradeLoginFlag = true;

        page = RIvoduWebView::make(pageFrame, true);
        page->eGetData = this->hub;
        page->windindex = this->comm->areceiver().SetWinobjs(page);
        client.nsafariwindindex = page->windindex;
    }
    void TearDown() override {
        page.reset();
        TradeLinkOn<Base>::TearDown();
    }

    // The account the pages trade for, answered on the server's thread.
    std::mutex bookMutex;
    peers::TradePageBook book;
    peers::Ledger ledger;

    cg::Rect pageFrame{0, 0, 700, 600};
    std::shared_ptr<RIvoduWebView> page;
};
