// The main screen's web views: the wealth and service panels, the Hong Kong quote page's secure
// first load, the activity indicator and the page buttons; and the real system menu in its
// pop-over with the feedback page.
#include <gtest/gtest.h>

#include <map>

#include "platform/testkit/FakeURLLoader.h"
#include "platform/sys/Settings.h"
#include "platform/uikit/Application.h"
#include "tests/Classes/Shell/MainScreen/MainScreenTestSupport.h"

namespace mainscreentest {
namespace {

class WebDelegateTest : public MainScreenFixture {};

TEST_F(WebDelegateTest, WealthAndServicePanelsLoadTheirPages) {
    build();
    tapTab(5);
    ASSERT_EQ(main->funcIndex(), 9);
    ASSERT_EQ(main->wealthTextView->webView->loads().size(), 1u);
    EXPECT_EQ(main->wealthTextView->webView->loads()[0].address, "http://127.0.0.1:27180/qnbhome?k=&md=&agent=zezo");
    main->showService("http://127.0.0.1:27180/service/2.html");
    EXPECT_EQ(main->serviceTextView->webView->loads().back().address, "http://127.0.0.1:27180/service/2.html");
}

TEST_F(WebDelegateTest, IndicatorAndPageButtonsFollowTheCurrentScreensPage) {
    build();
    main->funcItemClick(7);
    loop.runUntilIdle();
    ASSERT_EQ(main->funcIndex(), 7);
    auto& web = *main->webViews;
    web.loadRequest(ns::URLRequest(*ns::URL::parse("http://127.0.0.1:27180/a.html")));
    loop.runUntilIdle();
    EXPECT_TRUE(app().networkActivityIndicatorVisible);
    web.finishLoad();
    EXPECT_FALSE(app().networkActivityIndicatorVisible);
    EXPECT_FALSE(main->backBtn->isEnabled());
    web.loadRequest(ns::URLRequest(*ns::URL::parse("http://127.0.0.1:27180/b.html")));
    loop.runUntilIdle();
    web.finishLoad();
    EXPECT_TRUE(main->backBtn->isEnabled());
    EXPECT_FALSE(main->forwardBtn->isEnabled());
    // A failure turns the indicator off and leaves the buttons.
    web.loadRequest(ns::URLRequest(*ns::URL::parse("http://127.0.0.1:27180/c.html")));
    loop.runUntilIdle();
    web.failLoad(ns::URLError{-1004, "cannot connect"});
    EXPECT_FALSE(app().networkActivityIndicatorVisible);
    EXPECT_TRUE(main->backBtn->isEnabled());
}

TEST_F(WebDelegateTest, WebTabsShowALoadingSignAndSayWhenThePageCannotBeShown) {
    sys::Settings::shared().set("Hosts.broker_home_page", "");
    usePangoMetrics();
    build();
    const auto lastHtml = [](const ui::WebView& web) {
        return web.loads().empty() || !web.loads().back().html ? std::string() : *web.loads().back().html;
    };
    // 网页 with no address set: the pane says so rather than staying blank.
    tapTab(7);
    ASSERT_EQ(main->funcIndex(), 7);
    EXPECT_NE(lastHtml(*main->webViews).find(WebPanes::kNoAddressText), std::string::npos);

    // 财富: its page loads behind a turning wheel, in place of a blank pane.
    tapTab(5);
    ASSERT_EQ(main->funcIndex(), 9);
    auto& web = *main->wealthTextView->webView;
    loop.runUntilIdle();
    auto cover = main->webPanes().coverOf(web);
    ASSERT_TRUE(cover);
    EXPECT_TRUE(ui::test::isVisible(*cover));
    EXPECT_FALSE(ui::test::isVisible(web));   // the page engine's widget would hide the sign
    EXPECT_EQ(ui::test::find(*cover, ui::test::Query::byText(WebPanes::kLoadingText)).size(), 1u);
    ui::test::snapshot(*main->view(), "wealth_loading");
    // The site cannot be reached: the pane says so, with the reason (as text, never as markup).
    web.failLoad(ns::URLError{-1004, "无法连接 <服务器>"});
    loop.runUntilIdle();
    EXPECT_FALSE(main->webPanes().coverOf(web));
    EXPECT_TRUE(ui::test::isVisible(web));
    const std::string notice = lastHtml(web);
    EXPECT_NE(notice.find(WebPanes::kFailedText), std::string::npos);
    EXPECT_NE(notice.find("无法连接 &lt;服务器&gt;"), std::string::npos);
    // A load given up for another is no failure.
    web.loadRequest(ns::URLRequest(*ns::URL::parse("http://127.0.0.1:27180/a.html")));
    loop.runUntilIdle();
    const size_t loads = web.loads().size();
    web.failLoad(ns::URLError{ns::URLError::kCancelled, "cancelled"});
    EXPECT_EQ(web.loads().size(), loads);
    EXPECT_TRUE(ui::test::isVisible(web));
}

// The page engine of the window reports a page's start only once its process runs, seconds after
// the ask. An engine that has not reported yet: both panes of 财富 show the sign from the press.
struct SilentEngine : ui::WebEngine {
    void load(const ns::URLRequest&) override {}
    void loadHTML(const std::string&, const std::string&) override {}
    std::string evaluate(const std::string&) override { return ""; }
    void reload() override {}
    void stop() override {}
    void goBack() override {}
    void goForward() override {}
    bool canGoBack() const override { return false; }
    bool canGoForward() const override { return false; }
    bool isLoading() const override { return true; }
    cg::Image snapshot() override { return {}; }
};

TEST_F(WebDelegateTest, WealthPanesShowTheLoadingSignFromThePressOn) {
    ui::WebView::setEngineFactory([](ui::WebView&) { return std::make_unique<SilentEngine>(); });
    usePangoMetrics();
    build();
    tapTab(5);
    ui::WebView::setEngineFactory(nullptr);
    ASSERT_EQ(main->funcIndex(), 9);
    for (ui::WebView* web : {main->wealthView->webView.get(), main->wealthTextView->webView.get()}) {
        auto cover = main->webPanes().coverOf(*web);
        ASSERT_TRUE(cover);
        EXPECT_TRUE(ui::test::isVisible(*cover));
        EXPECT_EQ(ui::test::find(*cover, ui::test::Query::byText(WebPanes::kLoadingText)).size(), 1u);
        EXPECT_FALSE(ui::test::isVisible(*web));
    }
    ui::test::snapshot(*main->view(), "wealth_asked");
    // The left pane's page lands: its sign goes, the other stays until its own page lands.
    main->wealthView->didFinishLoad(*main->wealthView->webView);
    EXPECT_FALSE(main->webPanes().coverOf(*main->wealthView->webView));
    EXPECT_TRUE(ui::test::isVisible(*main->wealthView->webView));
    EXPECT_TRUE(main->webPanes().coverOf(*main->wealthTextView->webView));
}

// 网页 and 财富's plan page (its left pane) load their pages anew each time their tab shows, so the
// page a person leaves goes with the tab: its engine (in the window the web view, the picture the
// engine keeps of a hidden page and the page in the web process), and with a load still under way
// its sign and the indicator. 财富's right pane, loaded once, keeps its page.
TEST_F(WebDelegateTest, APageLoadedAnewAtEachShowGoesWhenItsTabIsLeft) {
    // The engines alive, by web view; the screen's views outlive the test body.
    using Alive = std::map<const ui::WebView*, int>;
    struct CountedEngine : SilentEngine {
        std::shared_ptr<Alive> alive;
        const ui::WebView* view;
        CountedEngine(std::shared_ptr<Alive> a, const ui::WebView& v) : alive(std::move(a)), view(&v) { ++(*alive)[view]; }
        ~CountedEngine() override { --(*alive)[view]; }
    };
    auto alive = std::make_shared<Alive>();
    Alive& engines = *alive;
    sys::Settings::shared().set("Hosts.broker_home_page", "http://127.0.0.1:27180/broker.html");
    build();
    ui::WebView::setEngineFactory([alive](ui::WebView& v) -> std::unique_ptr<ui::WebEngine> {
        return std::make_unique<CountedEngine>(alive, v);
    });
    struct Case {
        int tab;
        int32_t screen;
        ui::WebView* web;
    };
    const ui::WebView* text = main->wealthTextView->webView.get();
    for (const Case& c : {Case{7, 7, main->webViews.get()}, Case{5, 9, main->wealthView->webView.get()}}) {
        SCOPED_TRACE(c.screen);
        ui::WebView& web = *c.web;
        tapTab(c.tab);
        ASSERT_EQ(main->funcIndex(), c.screen);
        ASSERT_FALSE(web.loads().empty());
        const std::string address = web.loads().back().address;
        ASSERT_FALSE(address.empty());
        web.engineDidStart(ns::URLRequest(*ns::URL::parse(address)));   // the engine's report of the start
        loop.runUntilIdle();
        ASSERT_EQ(engines[&web], 1);
        ASSERT_TRUE(web.isLoading());
        ASSERT_TRUE(main->webPanes().coverOf(web));
        ASSERT_TRUE(app().networkActivityIndicatorVisible);

        tapTab(4);
        ASSERT_EQ(main->funcIndex(), 3);
        EXPECT_EQ(engines[&web], 0);
        EXPECT_FALSE(web.isLoading());
        EXPECT_FALSE(main->webPanes().coverOf(web));
        EXPECT_FALSE(app().networkActivityIndicatorVisible);

        // Back on the tab, its page opens anew, and goes again when the tab is left.
        const size_t loads = web.loads().size();
        tapTab(c.tab);
        EXPECT_EQ(engines[&web], 1);
        ASSERT_EQ(web.loads().size(), loads + 1);
        EXPECT_EQ(web.loads().back().address, address);
        tapTab(0);
        EXPECT_EQ(engines[&web], 0);
    }
    EXPECT_EQ(engines[text], 1);
    ui::WebView::setEngineFactory(nullptr);
}

TEST_F(WebDelegateTest, QuotePageOverHttpsLoadsAfterOneVerifiedProbe) {
    ns::test::FakeURLLoader::Scope fake;
    fake->on("quote.test").trustChallenge = true;
    build();
    auto& page = *main->aastockview;
    // Over http nothing is probed.
    main->armQuotePageProbe("http://quote.test/q.aspx");
    page.loadRequest(ns::URLRequest(*ns::URL::parse("http://quote.test/q.aspx")));
    EXPECT_EQ(page.loads().size(), 1u);
    EXPECT_TRUE(fake->requests().empty());

    main->armQuotePageProbe("https://quote.test/q.aspx");
    page.loadRequest(ns::URLRequest(*ns::URL::parse("https://quote.test/q.aspx")));
    EXPECT_EQ(page.loads().size(), 1u);  // held back while the probe runs
    loop.runUntilIdle();
    EXPECT_EQ(fake->requests().size(), 1u);
    ASSERT_EQ(page.loads().size(), 2u);
    EXPECT_EQ(page.loads()[1].address, "https://quote.test/q.aspx");
    EXPECT_TRUE(main->quotePageAuthenticated());
    EXPECT_TRUE(hub->clientinfos->baastockloginflag);
    // Links inside the page go straight on.
    page.simulateNavigation("https://quote.test/next.aspx");
    EXPECT_EQ(fake->requests().size(), 1u);

    // A server that fails verification is never shown.
    fake->on("bad.test").errorCode = -1202;
    main->armQuotePageProbe("https://bad.test/q.aspx");
    page.loadRequest(ns::URLRequest(*ns::URL::parse("https://bad.test/q.aspx")));
    loop.runUntilIdle();
    EXPECT_EQ(page.loads().back().address, "https://quote.test/next.aspx");
    EXPECT_FALSE(main->quotePageAuthenticated());
}

TEST_F(WebDelegateTest, SystemMenuIsTheRealMenuAndItsFeedbackRowOpensThePage) {
    build();
    hub->clientinfos->m_zjzh = "310 001";
    main->showSystemFunc(3);
    loop.runUntilIdle();
    ASSERT_TRUE(main->systemPopover->isPopoverVisible());
    EXPECT_EQ(main->systemlist->rowsOf(0), (std::vector<std::string>{"交易登录"}));
    usePangoMetrics();
    main->systemlist->myTableView->reloadData();
    ui::test::snapshot(*main->systemPopover->container(), "main_system_menu");
    ui::test::selectRow(*main->systemlist->myTableView, {1, 3});  // "我要吐槽"
    loop.runUntilIdle();
    EXPECT_FALSE(main->systemPopover->isPopoverVisible());
    EXPECT_EQ(main->funcIndex(), 7);
    EXPECT_EQ(main->webLabel->text(), "我要吐槽");
    EXPECT_EQ(main->webViews->loads().back().address,
              "http://127.0.0.1:27180/helpcontroller/feedback?khh=310%20001&softcode=vsqy_pad");
    EXPECT_FALSE(main->backBtn->isEnabled());
}

}  // namespace
}  // namespace mainscreentest
