// A person logs in to trade through the trade tab against the sandbox broker, opens the
// full-width trade screen with the detail button and goes through its function menu: each entry
// opens its form or list (the forms later work builds show as named stand-ins), the bank transfer
// loads the account's banks from the sandbox first, and a web page of the menu runs its query
// through the page bridge on the sandbox. On the same screen the sandbox's trade sites close every
// connection: the link comes back by itself under a new key and login, and the funds line refreshes
// again; left idle past the lock limit, the trade area locks and the password opens it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "Classes/Model/TradeSite.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Trade/Login/NSReconnObject.h"
#include "Classes/Trade/Login/TradeLoginState.h"
#include "Classes/Trade/Main/LockScreen.h"
#include "SandboxFixture.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Strings.h"
#include "tests/Classes/Shell/ShellTestSupport.h"
#include "tests/peers/sandbox/SandboxBroker.h"
#include "tests/peers/trade/SandboxAccounts.h"

namespace {

class TradeScreenSandboxTest : public mainscreentest::SandboxFixture {
protected:
    void SetUp() override {
        SandboxFixture::SetUp();
        ns::Bundle::main().setResourcePath(std::string(QOR_SOURCE_DIR) + "/resources/bundle");
        useSandboxTrade();
    }
    // The form on the trade screen, else the list under it.
    HostedTradeView* shownForm() {
        auto& screen = *main->tradeDetailView;
        HostedTradeView* list = nullptr;
        for (const auto& v : screen.subviews())
            if (auto* s = dynamic_cast<HostedTradeView*>(v.get()); s && s->baddflag && s != screen.wtView.get()) {
                if (s != screen.userInfoView.get() && s != screen.wtCancelView.get()) return s;
                list = s;
            }
        return list;
    }
};

TEST_F(TradeScreenSandboxTest, LogInOpenTheTradeScreenAndGoThroughItsMenu) {
    build();
    logIn();
    if (HasFatalFailure()) return;
    // Both trade page views load the broker's index page after the login; each answers under its
    // own window index.
    const std::string index = ns::URL::fileURL(RIvoduWebView::indexPage(
                                                   hub->clientinfos->qsconfigs->jyconfigs.front()->qsjc.value_or("")))
                                  .absoluteString();
    for (auto* host : {static_cast<TradeHost*>(main->tradeView.get()), static_cast<TradeHost*>(main->tradeDetailView.get())}) {
        ASSERT_FALSE(host->safariView->WebView->loads().empty());
        EXPECT_EQ(host->safariView->WebView->loads().back().address, index);
    }
    EXPECT_EQ(hub->clientinfos->nsafariwindindex2, main->tradeView->safariView->windindex);
    EXPECT_NE(hub->clientinfos->nsafariwindindex2, hub->clientinfos->nsafariwindindex);

    openTheTradeScreen();
    if (HasFatalFailure()) return;
    auto screen = main->tradeDetailView;
    ASSERT_EQ(screen->menu.tabCount(), 3);
    // Its funds line asks the sandbox for the securities account's funds and shows them.
    EXPECT_TRUE(loop.waitFor([&] { return screen->subzclabel->text().rfind("余额 100000.00", 0) == 0; }, 30))
        << screen->subzclabel->text();
    usePangoMetrics();

    struct Step {
        const char* entry;
        const char* view;   // the stand-in that shows, "" for the order form
        const char* png;    // "" for no picture
    };
    const Step steps[] = {
        {"买入", "", "trade-screen-buy"},
        {"卖出", "", ""},
        {"撤单", "RIvoduWTCancelView", ""},
        {"股份查询", "RIvoduUserInfoView", "trade-screen-positions"},
        {"资金查询", "RIvoduUserInfoView", ""},
        {"当日委托", "RIvoduWTCancelView", ""},
        {"当日成交", "RIvoduUserInfoView", ""},
        {"历史委托", "RIvoduUserInfoView", ""},
        {"历史成交", "RIvoduUserInfoView", ""},
        {"成交汇总", "RIvoduUserInfoView", ""},
        {"资金流水", "RIvoduUserInfoView", ""},
        {"查询", "RIvoduUserInfoView", ""},   // the group closes; the list stays
        {"风险测评", "RIvoduFundFxcp", ""},
        {"修改密码", "RIvoduPasswordView", "trade-screen-password"},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.entry);
        tapMenu(s.entry);
        if (std::string(s.entry) != "查询") {
            EXPECT_EQ(screen->currNode->theName.value_or(""), s.entry);
        }
        ui::View* shown = nullptr;
        if (!*s.view) {
            // The order form is the real one (its own tests walk through it).
            EXPECT_TRUE(screen->wtView->baddflag);
            shown = screen->wtView.get();
        } else {
            // A list shows itself once the broker's first answer is in.
            loop.waitFor([&] { return shownForm() && shownForm()->className() == s.view; }, 30);
            HostedTradeView* standIn = shownForm();
            ASSERT_TRUE(standIn);
            EXPECT_EQ(standIn->className(), s.view);
            shown = standIn;
        }
        EXPECT_TRUE(ui::test::isVisible(*shown));
        // A form stands alone below the funds line, which stays in sight.
        EXPECT_GE(shown->frame().minY(), screen->rmbzclabel->frame().maxY());
        EXPECT_TRUE(ui::test::isVisible(*screen->rmbzclabel));
        // A form narrower than the content area stands alone, not beside the last function's list.
        const bool isList = shown == screen->userInfoView.get() || shown == screen->wtCancelView.get();
        if (!isList && shown->frame().width() < screen->userInfoView->frame().width()) {
            for (auto* list : {static_cast<ui::View*>(screen->userInfoView.get()), static_cast<ui::View*>(screen->wtCancelView.get())})
                EXPECT_FALSE(ui::test::isVisible(*list));
        }
        if (*s.png) ui::test::snapshot(*main->view(), s.png);
    }

    // The bank group opens on a tap; the transfer waits for the sandbox's bank list, then shows.
    tapMenu("银证业务");
    tapMenu("银证转账");
    ASSERT_TRUE(loop.waitFor([&] { return screen->bankView->superview() == screen.get(); }, 30));
    loop.runUntilIdle();
    EXPECT_EQ(screen->bankView->tag(), 10);
    EXPECT_TRUE(ui::test::isVisible(*screen->bankView));
    ui::test::snapshot(*main->view(), "trade-screen-bank");
    tapMenu("银行余额");
    EXPECT_EQ(screen->bankView->tag(), 13);
    EXPECT_TRUE(ui::test::isVisible(*screen->bankView));
    tapMenu("转账查询");
    // The list shows itself once the broker's answer is in.
    EXPECT_TRUE(loop.waitFor([&] { return shownForm() == screen->userInfoView.get(); }, 30));
    EXPECT_EQ(screen->userInfoView->tag(), 15);

    // The menu column slides away and the list takes the whole width.
    tapMenu("查询");
    tapMenu("股份查询");
    ui::test::tap(*screen->menuButton);
    loop.runUntilIdle();
    EXPECT_EQ(screen->userInfoView->frame().width(), screen->frame().width());
    ui::test::snapshot(*main->view(), "trade-screen-menu-hidden");
}

TEST_F(TradeScreenSandboxTest, TheLinkDropsAndComesBackThenTheIdleScreenLocks) {
    build();
    logIn();
    if (HasFatalFailure()) return;
    openTheTradeScreen();
    if (HasFatalFailure()) return;
    auto screen = main->tradeDetailView;
    const std::string funds = "余额 100000.00";
    ASSERT_TRUE(loop.waitFor([&] { return screen->subzclabel->text().rfind(funds, 0) == 0; }, 30))
        << screen->subzclabel->text();
    usePangoMetrics();
    auto& site = broker.trade(0);
    const std::string firstKey = site.KeyText();
    const uint64_t firstSession = hub->inputSave->sessionID;
    auto holdingsAsked = [&] {
        size_t n = 0;
        for (const auto& r : site.Requests()) n += r.kind == 6;
        return n;
    };
    const size_t holdingsBefore = holdingsAsked();
    std::vector<int32_t> systemCalls;
    main->reconnObject->systemFunc = [&](int32_t f) { systemCalls.push_back(f); };

    // The sites drop every connection. The link hears its connection end and reconnects half a
    // second later: a new key exchange and a new login, nothing the person has to do.
    broker.dropTradeConnections();
    ASSERT_TRUE(loop.waitFor([&] { return main->reconnObject->IsReconning(); }, 30));
    EXPECT_FALSE(hub->g_TradeComm()->m_bconokflag);
    loop.advance(0.5);
    ASSERT_TRUE(loop.waitFor([&] { return !main->reconnObject->IsReconning(); }, 30));
    EXPECT_EQ(site.KeyRequests().size(), 4u) << "a second key exchange";
    EXPECT_NE(site.KeyText(), firstKey);
    EXPECT_NE(hub->inputSave->sessionID, firstSession) << "logged in again";
    EXPECT_TRUE(hub->tradeLoginFlag);
    EXPECT_TRUE(systemCalls.empty()) << "no logout";
    EXPECT_FALSE(ui::test::topAlert()) << ui::test::topAlert()->message();
    EXPECT_TRUE(hub->g_TradeComm()->m_bconokflag);
    EXPECT_EQ(screen->subzclabel->text().rfind(funds, 0), 0u);

    // The person's next refresh goes through the new link.
    loop.advance(5);   // past the funds line's guard
    ui::test::tap(*screen->refButton);
    ASSERT_TRUE(loop.waitFor([&] { return holdingsAsked() == holdingsBefore + 1 && !screen->funds.m_brefzjgf; }, 30));
    loop.runUntilIdle();
    EXPECT_EQ(screen->subzclabel->text().rfind(funds, 0), 0u) << screen->subzclabel->text();
    ui::test::snapshot(*main->view(), "trade-screen-reconnected");

    // Left alone past the lock limit (one minute here), the trade area locks and leaves for the
    // quotes; the trade tab and the trade screen show their lock screens.
    hub->clientinfos->jyParams->nlockscreenspan = 1;
    hub->clientinfos->jyhasoper();
    loop.advance(61.5);
    ASSERT_TRUE(hub->clientinfos->m_blocking);
    EXPECT_EQ(main->funcIndex(), 1);
    tapTab(3);
    EXPECT_EQ(main->tradeView->m_lockscreen->alpha(), 1);
    openTheTradeScreen();
    if (HasFatalFailure()) return;
    auto lock = screen->m_lockscreen;
    ASSERT_TRUE(lock);
    EXPECT_EQ(lock->alpha(), 1);
    EXPECT_EQ(screen->subviews().back(), lock);
    loop.runUntilIdle();
    ui::test::snapshot(*main->view(), "trade-screen-idle-locked");

    // The login password opens it again, with the link still up.
    ui::test::type(*lock->passwordText, peers::SandboxAccounts::kPassword);
    ui::test::tap(*lock->unlockButton);
    loop.runUntilIdle();
    EXPECT_FALSE(hub->clientinfos->m_blocking);
    EXPECT_EQ(lock->alpha(), 0);
    EXPECT_TRUE(hub->tradeLoginFlag);
}

// The lock counts what a person does, not what the link and the screens send by themselves: an
// unattended trade screen whose link dropped and logged in again by itself, asking its figures
// again, locks as soon as a lock time already passed is set.
TEST_F(TradeScreenSandboxTest, ALockTimeAlreadyPassedLocksAtOnceWhateverTheLinkSentMeanwhile) {
    build();
    logIn();
    if (HasFatalFailure()) return;
    openTheTradeScreenWithItsFunds();
    if (HasFatalFailure()) return;
    usePangoMetrics();
    auto& site = broker.trade(0);
    const size_t before = site.Requests().size();
    ASSERT_NO_FATAL_FAILURE(advanceWithTheBroker(90));   // nobody at the tablet
    broker.dropTradeConnections();
    ASSERT_TRUE(loop.waitFor([&] { return main->reconnObject->IsReconning(); }, 30));
    loop.advance(0.5);
    ASSERT_TRUE(loop.waitFor([&] { return !main->reconnObject->IsReconning() && hub->tradeLoginFlag; }, 30));
    ASSERT_NO_FATAL_FAILURE(advanceWithTheBroker(5));
    size_t sent = 0;
    const auto requests = site.Requests();
    for (size_t i = before; i < requests.size(); ++i) sent += requests[i].kind != 0;
    EXPECT_GT(sent, 0u) << "the link's own login and what the screens asked again";
    ASSERT_FALSE(hub->clientinfos->m_blocking);

    // 系统 › 参数设置: a lock after one minute, which has long passed.
    hub->clientinfos->jyParams->nlockscreenspan = 1;
    loop.advance(1.5);
    EXPECT_TRUE(hub->clientinfos->m_blocking);
    EXPECT_EQ(main->funcIndex(), 1) << "the trade area left for the quotes";
    tapTab(3);
    EXPECT_EQ(main->tradeView->m_lockscreen->alpha(), 1);
    loop.runUntilIdle();
    ui::test::snapshot(*main->view(), "trade-tab-locked-at-once");
}

// The shipped broker's menu opens a trade web page from the page package: the page's query goes
// through the bridge on the trade link to the sandbox, and the answer is evaluated in the page.
TEST_F(TradeScreenSandboxTest, AWebPageOfTheMenuRunsItsQueryThroughTheBridge) {
    // The shipped bundle with the page package, as qor-resgen assembles it.
    const std::string bundle = tempDir() + "/bundle";
    std::filesystem::create_directories(bundle);
    for (const auto& entry : std::filesystem::directory_iterator(std::string(QOR_SOURCE_DIR) + "/resources/bundle"))
        std::filesystem::copy_file(entry.path(), bundle + "/" + entry.path().filename().string());
    ASSERT_TRUE(shelltest::writeZip(bundle + "/mobile_wt.zip", shelltest::shippedPagePackage()));
    ns::Bundle::main().setResourcePath(bundle);
    hub->clientinfos->qsconfigs->jyconfigs.front()->qsjc = "VESK";
    build();
    logIn();
    if (HasFatalFailure()) return;
    openTheTradeScreen();
    if (HasFatalFailure()) return;

    // The login unpacked the package and loaded its index page in the trade screen's page view.
    auto screen = main->tradeDetailView;
    auto& page = *screen->safariView;
    const std::string index = RIvoduWebView::indexPage("VESK");
    ASSERT_TRUE(std::filesystem::exists(index));
    ASSERT_FALSE(page.WebView->loads().empty());
    EXPECT_EQ(page.WebView->loads().back().address, ns::URL::fileURL(index).absoluteString());

    tapMenu("查询");   // the open query group closes, so the group below comes into view
    tapMenu("股份转让");
    tapMenu("转让委托查询");
    EXPECT_EQ(page.superview(), screen.get());
    EXPECT_TRUE(ui::test::isVisible(page));
    const auto& scripts = page.WebView->scripts();
    EXPECT_NE(std::find(scripts.begin(), scripts.end(),
                        "Get_Src(\"query/all_view.html?funcid=1192&key1=F140|F141|F193|F145|F130\")"),
              scripts.end());

    // The query page calls the bridge as pages.js does; the sandbox answers: no orders yet.
    auto ask = [&](const std::string& function, const std::string& args) {
        const size_t before = page.WebView->scripts().size();
        EXPECT_FALSE(page.WebView->simulateNavigation("js-frame:Get_Ret;;1;;1;;" + function + ";;" +
                                                      ns::str::percentEncode(args)));
        EXPECT_TRUE(loop.waitFor([&] { return page.WebView->scripts().size() > before; }, 30));
        return page.WebView->scripts().back();
    };
    EXPECT_NE(ask("1192", "[]").find("没有相应的查询信息"), std::string::npos);

    // 意向买入's order, as its page sends it, waits with its money held: the funds line follows as
    // after any order, with no 刷.
    ASSERT_TRUE(loop.waitFor([&] { return screen->subzclabel->text().find("可用 100000.00 ") != std::string::npos; }, 30))
        << screen->subzclabel->text();
    tapMenu("意向买入");
    const std::string placed =
        ask("1114", "[{\"F140\":\"430002\"},{\"F145\":\"3.20\"},{\"F144\":\"1000\"},{\"F130\":\"0\"}]");
    EXPECT_EQ(placed.rfind("Get_Ret(1,1114,0,", 0), 0u) << placed;
    EXPECT_TRUE(loop.waitFor([&] { return screen->subzclabel->text().find("可用 96800.00 ") != std::string::npos; }, 30))
        << screen->subzclabel->text();
    tapMenu("转让委托查询");
    const std::string answer = ask("1192", "[]");
    EXPECT_EQ(answer.rfind("Get_Ret(1,1192,0,", 0), 0u) << answer;
    for (const char* cell : {"\"F140\":\"证券代码\"", "\"430002\"", "\"中科软\"", "\"已报\""})
        EXPECT_NE(answer.find(cell), std::string::npos) << cell << " in " << answer;
    usePangoMetrics();
    ui::test::snapshot(*main->view(), "trade-screen-web-page");
}

}  // namespace
