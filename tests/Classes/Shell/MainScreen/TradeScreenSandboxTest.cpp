// A person logs in to trade through the trade tab against the sandbox broker, opens the
// full-width trade screen with the detail button and goes through its function menu: each entry
// opens its form or list (the forms later work builds show as named stand-ins), the bank transfer
// loads the account's banks from the sandbox first.
#include <gtest/gtest.h>

#include "Classes/Model/TradeSite.h"
#include "Classes/Net/RIvoduComm.h"
#include "Classes/Trade/Login/TradeLoginState.h"
#include "MainScreenTestSupport.h"
#include "platform/foundation/Bundle.h"
#include "tests/peers/sandbox/SandboxBroker.h"
#include "tests/peers/trade/SandboxAccounts.h"

namespace {

using mainscreentest::MainScreenFixture;

class TradeScreenSandboxTest : public MainScreenFixture {
protected:
    void SetUp() override {
        MainScreenFixture::SetUp();
        ns::Bundle::main().setResourcePath(std::string(QOR_SOURCE_DIR) + "/resources/bundle");
        std::string error;
        ASSERT_TRUE(broker.start({}, &error)) << error;
        trades.reset();
        hub->m_strphone = "13912345678";
        auto sites = std::make_shared<TradeSiteInfo>();
        sites->tradesites = makeList<TradeSite>();
        auto site = std::make_shared<TradeSite>();
        site->sname = "沙盒交易";
        site->ip = "127.0.0.1";
        site->nport = broker.ports().trade1;
        sites->tradesites->push_back(site);
        hub->clientinfos->localjysites = sites;
        auto& config = *hub->clientinfos->qsconfigs->jyconfigs.front();
        config.qsname = "Vesk证券";
        auto mode = std::make_shared<LoginMode>();
        mode->zhlx = 8;
        mode->zhdesc = "资金账号";
        config.loginmode = makeList<LoginMode>();
        config.loginmode->push_back(mode);
    }
    void TearDown() override {
        if (hub) hub->logoutTradeLink();
        MainScreenFixture::TearDown();
        broker.stop();
    }
    // Taps the menu entry named `name` (a section header or a row) on the trade screen.
    void tapMenu(const std::string& name) {
        auto& table = *main->tradeDetailView->myTableView;
        auto found = ui::test::find(table, ui::test::Query::byText(name));
        ASSERT_FALSE(found.empty()) << name;
        ui::test::tap(*found.front());
        loop.runUntilIdle();
    }
    // The form on the trade screen, else the list under it.
    TradeStandIn* shownForm() {
        auto& screen = *main->tradeDetailView;
        TradeStandIn* list = nullptr;
        for (const auto& v : screen.subviews())
            if (auto* s = dynamic_cast<TradeStandIn*>(v.get()); s && s->baddflag) {
                if (s != screen.userInfoView.get() && s != screen.wtCancelView.get()) return s;
                list = s;
            }
        return list;
    }

    qor::peers::SandboxBroker broker;
};

TEST_F(TradeScreenSandboxTest, LogInOpenTheTradeScreenAndGoThroughItsMenu) {
    build();
    tapTab(3);   // trade, logged out: the login pop-up
    auto pop = main->tradePop();
    ASSERT_TRUE(pop);
    ASSERT_TRUE(pop->loginView);
    auto& form = *pop->loginView;
    ASSERT_TRUE(ui::test::type(*form.userText, "88000001"));
    ui::test::type(*form.passwordText, peers::SandboxAccounts::kPassword);
    ASSERT_TRUE(ui::test::type(*form.yzmText, form.m_yzmview->GetYzmstr()));
    ui::test::tap(*ui::test::findOne(form, ui::test::Query::byTag(ETLoginView::kOkTag)));
    ASSERT_TRUE(loop.waitFor([&] { return hub->tradeLoginFlag && !hub->m_bjyloginflag; }, 30))
        << (ui::test::topAlert() ? ui::test::topAlert()->message() : std::string("no alert"));
    loop.runUntilIdle();
    ASSERT_EQ(main->funcIndex(), 6);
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

    // The detail button opens the full-width trade screen with the account's menu.
    ui::test::tap(*main->extendBtn);
    loop.runUntilIdle();
    auto screen = main->tradeDetailView;
    ASSERT_TRUE(onScreen(screen));
    ASSERT_EQ(screen->menu.tabCount(), 3);
    // Its funds line asks the sandbox for the securities account's funds and shows them.
    EXPECT_TRUE(loop.waitFor([&] { return screen->subzclabel->text().rfind("余额 100000.00", 0) == 0; }, 30))
        << screen->subzclabel->text();
    usePangoMetrics();

    struct Step {
        const char* entry;
        const char* view;   // the stand-in that shows, "" for a real form
        const char* png;    // "" for no picture
    };
    const Step steps[] = {
        {"买入", "RIvoduWTView", "trade-screen-buy"},
        {"卖出", "RIvoduWTView", ""},
        {"撤单", "RIvoduWTCancelView", ""},
        {"股份查询", "RIvoduUserInfoView", "trade-screen-positions"},
        {"当日成交", "RIvoduUserInfoView", ""},
        {"查询", "RIvoduUserInfoView", ""},   // the group closes; the list stays
        {"风险测评", "RIvoduFundFxcp", ""},
        {"修改密码", "RIvoduPasswordView", ""},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.entry);
        tapMenu(s.entry);
        if (std::string(s.entry) != "查询") {
            EXPECT_EQ(screen->currNode->theName.value_or(""), s.entry);
        }
        TradeStandIn* shown = shownForm();
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->className(), s.view);
        EXPECT_TRUE(ui::test::isVisible(*shown));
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

    // The menu column slides away and the list takes the whole width.
    tapMenu("查询");
    tapMenu("股份查询");
    ui::test::tap(*screen->menuButton);
    loop.runUntilIdle();
    EXPECT_EQ(screen->userInfoView->frame().width(), screen->frame().width());
    ui::test::snapshot(*main->view(), "trade-screen-menu-hidden");
}

}  // namespace
