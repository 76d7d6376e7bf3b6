#pragma once
// The main screen against the sandbox broker over loopback: useSandbox() puts a real request hub
// on its first quote site in place of the quote double; useSandboxTrade() lets the hub's own trade
// link log in to its trade sites with the sandbox's account kind. Handlers set on `broker` after
// either answer in place of its own. logIn, openTheTradeScreen and tapMenu are what a person does
// to get to the trade screen's functions.

#include <algorithm>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Classes/Model/QsConfig.h"
#include "Classes/Model/TradeSite.h"
#include "Classes/Net/QuoteLink/EComm.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "MainScreenTestSupport.h"
#include "platform/sys/Clock.h"
#include "tests/peers/sandbox/SandboxBroker.h"

namespace mainscreentest {

class SandboxFixture : public MainScreenFixture {
protected:
    void TearDown() override {
        if (hub && m_trade) hub->logoutTradeLink();
        if (hub) hub->operationQueue().waitUntilAllOperationsAreFinished();
        MainScreenFixture::TearDown();
        broker.stop();
    }
    // Starts the broker and puts a live hub on its first quote site, sharing the session state;
    // the caller builds the main screen.
    void useSandbox() {
        startBroker();
        if (HasFatalFailure()) return;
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
    // Starts the broker (unless running) and drops the trade double: the hub's trade link goes to
    // the broker's first `sites` trade sites (1 or 2), the broker's login mode is its account kind
    // "资金账号" and a mobile number is kept, so the trade tab goes straight to the login.
    void useSandboxTrade(int sites = 1) {
        startBroker();
        if (HasFatalFailure()) return;
        m_trade = true;
        trades.reset();
        keepSandboxTradeSites(sites);
        auto& config = *hub->clientinfos->qsconfigs->jyconfigs.front();
        config.qsname = "Vesk证券";
        auto mode = std::make_shared<LoginMode>();
        mode->zhlx = 8;
        mode->zhdesc = "资金账号";
        config.loginmode = makeList<LoginMode>();
        config.loginmode->push_back(mode);
    }

    // The mobile number verified earlier and the broker's first `sites` trade sites (1 or 2), as
    // the window's run keeps them; each trade pop-up reads them again from the broker's files.
    void keepSandboxTradeSites(int sites) {
        hub->m_strphone = "13912345678";
        auto list = std::make_shared<TradeSiteInfo>();
        list->tradesites = makeList<TradeSite>();
        const uint16_t ports[] = {broker.ports().trade1, broker.ports().trade2};
        for (int i = 0; i < sites && i < 2; ++i) {
            auto site = std::make_shared<TradeSite>();
            site->sname = "沙盒交易";
            site->ip = "127.0.0.1";
            site->nport = ports[i];
            list->tradesites->push_back(site);
        }
        hub->clientinfos->localjysites = list;
    }

    // The person logs in through the trade tab's pop-up with a sandbox account (the A-share
    // account unless another is named).
    void logIn(const std::string& account = kAShareAccount) {
        tapTab(3);   // trade, logged out: the login pop-up
        logInOnPopup(peers::SandboxAccounts::kPassword, account);
    }
    // The login form of the open trade pop-up, filled in and confirmed with `password`; the trade
    // tab's login then shows the trade screen.
    void logInOnPopup(const std::string& password, const std::string& account = kAShareAccount) {
        submitLogin(password, account);
        if (HasFatalFailure()) return;
        ASSERT_EQ(main->funcIndex(), 6);
    }
    // The login form of the open trade pop-up, filled in and confirmed; waits for the login.
    void submitLogin(const std::string& password, const std::string& account) {
        auto pop = main->tradePop();
        ASSERT_TRUE(pop);
        ASSERT_TRUE(pop->loginView);
        auto& form = *pop->loginView;
        ASSERT_TRUE(ui::test::type(*form.userText, account));
        ui::test::type(*form.passwordText, password);
        ASSERT_TRUE(ui::test::type(*form.yzmText, form.m_yzmview->GetYzmstr()));
        ui::test::tap(*ui::test::findOne(form, ui::test::Query::byTag(ETLoginView::kOkTag)));
        ASSERT_TRUE(loop.waitFor([&] { return hub->tradeLoginFlag && !hub->m_bjyloginflag; }, 30))
            << (ui::test::topAlert() ? ui::test::topAlert()->message() : std::string("no alert"));
        loop.runUntilIdle();
    }
    // The detail button opens the full-width trade screen.
    void openTheTradeScreen() {
        ui::test::tap(*main->extendBtn);
        loop.runUntilIdle();
        ASSERT_TRUE(onScreen(main->tradeDetailView));
    }
    // The full-width trade screen opened, its menu and funds line in once the broker's first
    // answers are.
    void openTheTradeScreenWithItsFunds() {
        openTheTradeScreen();
        if (HasFatalFailure()) return;
        auto& screen = *main->tradeDetailView;
        ASSERT_TRUE(loop.waitFor([&] { return screen.subzclabel->text().rfind("余额 ", 0) == 0; }, 30));
    }
    // Runs the virtual clock `seconds` on, a second at a time, each step only once the trade link
    // waits for no answer. The broker answers in real time from threads the loop does not count as
    // busy: a clock run on at once outruns a loaded broker, and the link's 25-second time-out fires
    // on an answer still on its way and puts its alert over the screen.
    void advanceWithTheBroker(double seconds) {
        const double until = sys::clock().monotonicSeconds() + seconds;
        for (double now = sys::clock().monotonicSeconds(); now < until; now = sys::clock().monotonicSeconds()) {
            ASSERT_TRUE(loop.waitFor([&] { return tradeLinkQuiet(); }, 30)) << "the broker has not answered";
            loop.advance(std::min(1.0, until - now));
        }
    }
    bool tradeLinkQuiet() const {
        const auto& link = hub->g_TradeComm();
        return !link || (!link->brecvingflag && link->queuedCount() == 0);
    }
    // Taps the menu entry named `name` (a section header or a row) on the trade screen.
    void tapMenu(const std::string& name) {
        auto& table = *main->tradeDetailView->myTableView;
        auto found = ui::test::find(table, ui::test::Query::byText(name));
        ASSERT_FALSE(found.empty()) << name;
        ui::test::tap(*found.front());
        loop.runUntilIdle();
    }

    static constexpr const char* kAShareAccount = "88000001";
    qor::peers::SandboxBroker broker;

private:
    void startBroker() {
        if (m_started) return;
        std::string error;
        ASSERT_TRUE(broker.start({}, &error)) << error;
        m_started = true;
    }
    bool m_started = false, m_trade = false;
};

}  // namespace mainscreentest
