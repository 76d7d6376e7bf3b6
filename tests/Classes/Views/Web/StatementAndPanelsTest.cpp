// The statement view (address by request 182, the https probe) and the wealth and service panels.
#include <gtest/gtest.h>

#include "Classes/Views/Web/DzjdView.h"
#include "Classes/Views/Web/WebPanels.h"
#include "platform/testkit/FakeURLLoader.h"
#include "platform/uikit/AlertView.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "tests/support/ScreenFixture.h"
#include "tests/peers/sandbox/SandboxWebSite.h"
#include "platform/foundation/URLConnection.h"
#include "platform/sys/Settings.h"

namespace {

using screentest::TradeLinkDouble;

// Keeps the function numbers in call order, so comparing the whole vector also catches a second or
// stray call.
struct CellHost : tradeCellDelegate {
    std::vector<int32_t> cells;
    void showCell(int32_t function) override { cells.push_back(function); }
};

// Wires the view to the shared hub before it enters the window. Each test then drives the same
// round: `onviewWillAppear` sends a request, `answerNext` supplies its answer, and running the
// loop lets the view act on it.
class StatementTest : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        view = DzjdView::make(cg::Rect(0, 0, 700, 600));
        view->eGetData = hub;
        view->myDelegate = host;
        // The index given here travels with the view's requests as their `window`, so it has to be
        // set before the first one is sent.
        view->windindex = hub->g_TradeComm()->areceiver().SetWinobjs(view);
        hub->inputSave->sessionID = 42;
        window->addSubview(view);
        // Work queued by adding the view finishes here, before a test starts counting requests.
        loop.runUntilIdle();
    }
    std::shared_ptr<CellHost> host = std::make_shared<CellHost>();
    std::shared_ptr<DzjdView> view;
};

TEST_F(StatementTest, AddressIsAskedUntilOneComesAndAnHttpPageLoadsDirectly) {
    // The web view leaves the top 40 points free and takes the rest of the height: 600 - 40 = 560.
    EXPECT_EQ(view->webView->frame(), cg::Rect(0, 40, 700, 560));
    view->onviewWillAppear();
    ASSERT_EQ(trades->requests().size(), 1u);
    EXPECT_EQ(trades->requests()[0].kind, 182);
    EXPECT_EQ(trades->requests()[0].field("FuncID"), "528");
    EXPECT_EQ(trades->requests()[0].window, view->windindex);
    EXPECT_EQ(trades->requests()[0].session, 42u);

    // A failure keeps asking; an empty address is ignored.
    trades->answerNext(TradeLinkDouble::failed("-1", "对账单服务未开通"));
    loop.runUntilIdle();
    ASSERT_NE(ui::test::topAlert(), nullptr);
    EXPECT_EQ(ui::test::topAlert()->message(), "对账单服务未开通");
    ui::test::answer(0);
    view->onviewWillAppear();
    // The address comes as a one-cell table under column 1249. An empty cell loads nothing and
    // leaves the view armed, so the next appearance sends a third request.
    trades->answerNext(TradeLinkDouble::table({1249}, {{""}}));
    loop.runUntilIdle();
    EXPECT_TRUE(view->webView->loads().empty());

    // The fake loader is in place before the http address arrives, so a probe would show up in its
    // request list, which has to stay empty.
    ns::test::FakeURLLoader::Scope fake;
    view->onviewWillAppear();
    trades->answerNext(TradeLinkDouble::table({1249}, {{"http://127.0.0.1:27180/dzd.html?id=1"}}));
    loop.runUntilIdle();
    ASSERT_EQ(view->webView->loads().size(), 1u);
    EXPECT_EQ(view->webView->loads()[0].address, "http://127.0.0.1:27180/dzd.html?id=1");
    EXPECT_TRUE(fake->requests().empty());
    // Appearing again asks nothing until cleandata re-arms it.
    view->onviewWillAppear();
    // The three are the failed, the empty and the successful request; the fourth appearance added
    // none.
    EXPECT_EQ(trades->requests().size(), 3u);
    view->cleandata();
    view->onviewWillAppear();
    EXPECT_EQ(trades->requests().size(), 4u);

    ui::test::tap(*view->returnButton);
    EXPECT_EQ(host->cells, (std::vector<int32_t>{193}));
}

TEST_F(StatementTest, HttpsAddressIsProbedOnceAndAFailingServerIsNotShown) {
    // Both hosts are scripted before any address is answered: one raises a trust challenge, the
    // other fails with an error.
    ns::test::FakeURLLoader::Scope fake;
    fake->on("good.test").trustChallenge = true;
    fake->on("bad.test").errorCode = -1202;

    view->onviewWillAppear();
    trades->answerNext(TradeLinkDouble::table({1249}, {{"https://good.test/dzd.html"}}));
    loop.runUntilIdle();
    // The probe goes through the URL loader and the page through the web view, so one address
    // counts once in each list.
    EXPECT_EQ(fake->requests().size(), 1u);
    ASSERT_EQ(view->webView->loads().size(), 1u);
    EXPECT_EQ(view->webView->loads()[0].address, "https://good.test/dzd.html");
    EXPECT_TRUE(view->authenticated());
    // Later navigation inside the page is not probed again.
    EXPECT_TRUE(view->webView->simulateNavigation("https://good.test/next.html"));
    loop.runUntilIdle();
    EXPECT_EQ(fake->requests().size(), 1u);

    view->cleandata();
    view->onviewWillAppear();
    trades->answerNext(TradeLinkDouble::table({1249}, {{"https://bad.test/dzd.html"}}));
    loop.runUntilIdle();
    // One probe for each host: `cleandata` makes the new address go through a probe of its own.
    EXPECT_EQ(fake->requests().size(), 2u);
    EXPECT_EQ(view->webView->loads().size(), 2u);  // nothing of the bad server
    // The first host's success does not carry over to the second.
    EXPECT_FALSE(view->authenticated());
}

class WebPanelsTest : public screentest::ScreenFixture {};

// The sandbox's web site answers the wealth screen's plan page, logged in or not, as it answers
// the login page beside it: the pane shows a page, not the server's 404.
TEST_F(WebPanelsTest, TheSandboxServesTheWealthPlanPage) {
    qor::peers::SandboxWebSite site;
    ASSERT_TRUE(site.ok());
    // The address is built from this setting, so it has to be set before `wealthAddress` is
    // called.
    sys::Settings::shared().set("Hosts.wealth_site", "http://" + site.hostPort());
    auto wealth = ui::make<DataWealthTextComponent>(cg::Rect(0, 64, 1024, 600), hub);
    std::vector<std::string> addresses{wealth->wealthAddress()};
    // The logged-out address is already stored; from here the same call yields the logged-in one.
    hub->tradeLoginFlag = true;
    hub->clientinfos->m_zjzh = "88000001";
    addresses.push_back(wealth->wealthAddress());
    // The setting is shared by the whole process and the next test expects this host. It is put
    // back before the loop because a failed ASSERT leaves the test at once; the stored addresses
    // keep the sandbox's port.
    sys::Settings::shared().set("Hosts.wealth_site", "http://127.0.0.1:27180");
    for (const std::string& address : addresses) {
        SCOPED_TRACE(address);
        const ns::SyncResult r = ns::sendSynchronousRequest(ns::URLRequest(*ns::URL::parse(address)));
        ASSERT_TRUE(r.response);
        EXPECT_EQ(r.response->statusCode, 200);
        // Both the outer value and the pointer inside it are tested before the bytes are read.
        ASSERT_TRUE(r.data && *r.data);
        const std::string page(reinterpret_cast<const char*>((*r.data)->bytes()), (*r.data)->length());
        EXPECT_NE(page.find("财管计划"), std::string::npos);
    }
}

TEST_F(WebPanelsTest, WealthAddressCarriesTheAccountOnlyWhenLoggedIn) {
    auto wealth = ui::make<DataWealthTextComponent>(cg::Rect(0, 64, 1024, 600), hub);
    wealth->loadTheWealthTextData();
    // Logged out, `k` and `md` stay in the address but are empty.
    EXPECT_EQ(wealth->webView->loads().back().address, "http://127.0.0.1:27180/qnbhome?k=&md=&agent=zezo");

    hub->tradeLoginFlag = true;
    // `k` is the account in Base64, and `md` is the MD5 of that Base64 text, not of the account:
    // "abc" gives "YWJj", which is then hashed. The bytes FB FF give "+/8=".
    const struct {
        const char* account;
        const char* address;
    } cases[] = {
        {"abc", "http://127.0.0.1:27180/qnbhome?k=YWJj&md=f4c0128178a6a21b7a3dd76729725d91&agent=zezo"},
        // "+", "/" and "=" of the Base64 text stay as they are.
        {"\xfb\xff", "http://127.0.0.1:27180/qnbhome?k=+/8=&md=" },
    };
    for (const auto& c : cases) {
        hub->clientinfos->m_zjzh = c.account;
        const std::string address = wealth->wealthAddress();
        // Only the start is compared, because the second case stops before its digest.
        EXPECT_EQ(address.rfind(c.address, 0), 0u) << address;
    }
    // The helper returns upper-case hex, while the address carries the same digest in lower case.
    EXPECT_EQ(DataWealthTextComponent::md5("YWJj"), "F4C0128178A6A21B7A3DD76729725D91");
    wealth->setFrame(cg::Rect(0, 64, 700, 500), 2);
    // The web view fills the panel in the panel's own coordinates, so the 64 offset does not reach
    // it.
    EXPECT_EQ(wealth->webView->frame(), cg::Rect(0, 0, 700, 500));
    EXPECT_EQ(wealth->screenType(), 2);
}

TEST_F(WebPanelsTest, ServicePanelLoadsTheAddressItIsGiven) {
    auto service = ui::make<DataServiceTextComponent>(cg::Rect(0, 64, 1024, 600), hub);
    service->loadTheServiceData("http://127.0.0.1:27180/service/1.html");
    // Text that is no address is dropped without a load, so the count below stays at one.
    service->loadTheServiceData("not an address");
    ASSERT_EQ(service->webView->loads().size(), 1u);
    EXPECT_EQ(service->webView->loads()[0].address, "http://127.0.0.1:27180/service/1.html");
    service->setFrame(cg::Rect(0, 64, 700, 500));
    EXPECT_EQ(service->webView->frame(), cg::Rect(0, 0, 700, 500));
}

}  // namespace
