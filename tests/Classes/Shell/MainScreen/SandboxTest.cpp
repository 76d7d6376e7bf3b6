// The main screen on a real request hub against the sandbox broker over loopback: the index
// quotes and the ticker show the sandbox's data, and the bottom tabs switch the screens.

#include <gtest/gtest.h>

#include "Classes/Model/TradeSite.h"
#include "Classes/Net/EComm.h"
#include "Classes/Net/RIvoduComm.h"
#include "MainScreenTestSupport.h"
#include "tests/peers/sandbox/SandboxBroker.h"

namespace {

using mainscreentest::MainScreenFixture;

class SandboxTest : public MainScreenFixture {
protected:
    void TearDown() override {
        if (hub) hub->operationQueue().waitUntilAllOperationsAreFinished();
        MainScreenFixture::TearDown();
    }
};

TEST_F(SandboxTest, MainScreenShowsTheSandboxDataAndSwitchesByTheTabs) {
    qor::peers::SandboxBroker broker;
    std::string error;
    ASSERT_TRUE(broker.start({}, &error)) << error;

    // A hub whose quote link talks to the sandbox's first quote site, in place of the double.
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
    build();

    auto& left = *main->barView->leftView();
    ASSERT_TRUE(loop.waitFor(
        [&] { return !left.valueLabel(qorleftView::sh)->text().empty() && !main->paoma->titleArray().empty(); }, 30));
    // The Shanghai index of the sandbox, priced near its base of 3050.12.
    const double price = std::stod(left.valueLabel(qorleftView::sh)->text());
    EXPECT_GT(price, 2500);
    EXPECT_LT(price, 3600);
    ASSERT_TRUE(hub->codeinfo_data);
    const auto shared = unboxedList<SinHqInfo>(ns::Value(hub->codeinfo_data));
    ASSERT_FALSE(shared.empty());
    EXPECT_EQ(shared[0].gpcode, "999999");
    EXPECT_EQ(main->paoma->titleArray().front().rfind("市场要闻", 0), 0u) << main->paoma->titleArray().front();

    struct Tab {
        int button;
        int32_t screen;
        ui::ViewRef shown;
    };
    for (const Tab t : {Tab{1, 1, main->sortView}, Tab{2, 2, main->bkView}, Tab{4, 3, main->infoView},
                        Tab{7, 7, main->webViews}, Tab{0, 0, main->vadView}}) {
        tapTab(t.button);
        EXPECT_EQ(main->funcIndex(), t.screen);
        EXPECT_TRUE(onScreen(t.shown)) << t.screen;
    }
}

}  // namespace
