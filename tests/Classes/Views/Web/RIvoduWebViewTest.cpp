// The trade page view: the page package, opening pages, the bridge's calls and the answers of
// the page requests, through the headless web view and the trade link double.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Classes/Model/GdInfo.h"
#include "Classes/Model/LoginInfo.h"
#include "Classes/Model/QsConfig.h"
#include "Classes/Model/SavedInfos.h"
#include "Classes/Model/localCache.h"
#include "Classes/Quote/Lists/DataVADComponent.h"
#include "Classes/Views/Web/RIvoduWebView.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/MD5.h"
#include "platform/foundation/Strings.h"
#include "platform/sys/Settings.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "tests/Classes/Shell/ShellTestSupport.h"
#include "tests/Classes/Views/Web/TradePageKit.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "tests/support/ScreenFixture.h"

namespace {

using screentest::TradeLinkDouble;
namespace fs = std::filesystem;

struct Host : tradeCellDelegate, SystemMenuDelegate {
    std::vector<int32_t> cells, systemFunctions;
    int fundsAsked = 0;
    void showCell(int32_t function) override { cells.push_back(function); }
    void showrmbzc() override { ++fundsAsked; }
    void showSystemFunc(int32_t function) override { systemFunctions.push_back(function); }
};

// Builds the address a page would navigate to. The arguments are percent-encoded so that quotes,
// brackets and ;; in them survive the split into fields. The frame defaults to 3, which is why
// answers to a plain call read Get_Ret(3, and so on.
std::string call(const std::string& name, const std::string& function, const std::string& args = "",
                 int callback = 7, int frame = 3) {
    return "js-frame:" + name + ";;" + std::to_string(callback) + ";;" + std::to_string(frame) + ";;" + function +
           ";;" + ns::str::percentEncode(args);
}

// Gives each test a small page package, a logged-in hub with a broker, and two views on the same
// hub and host: full is made with the full flag, panel without it. A page's call enters through
// simulateNavigation, goes out to the trades double as a request, and comes back as an entry in
// the web view's scripts.
class TradePageTest : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        bundle = tempDir() + "/bundle";
        fs::create_directories(bundle);
        writePackage({{"mobile_wt/index.html", "<html>index</html>"}, {"mobile_wt/pages.js", "var v = 1;"}});
        // The package has to exist and the bundle has to point at it before a view opens its
        // index, since that is when it is unpacked.
        ns::Bundle::main().setResourcePath(bundle);
        hub->tradeLoginFlag = true;
        tradepagetest::useBroker(*hub->clientinfos);
        hub->inputSave->sessionID = 99;
        full = makeView(true);
        panel = makeView(false);
    }
    void TearDown() override {
        ns::Bundle::main().setResourcePath("");
        ScreenFixture::TearDown();
    }

    std::shared_ptr<RIvoduWebView> makeView(bool fullflag) {
        auto v = RIvoduWebView::make(cg::Rect(0, 0, 700, 600), fullflag);
        v->eGetData = hub;
        v->myDelegate = host;
        v->systemDelegate = host;
        // SetWinobjs registers the view and returns the index that the view's requests then carry
        // as their window.
        v->windindex = hub->g_TradeComm()->areceiver().SetWinobjs(v);
        window->addSubview(v);
        return v;
    }
    // ASSERT_TRUE leaves only this helper when it fails; the calling test goes on with the failure
    // recorded.
    void writePackage(const shelltest::Entries& entries) {
        ASSERT_TRUE(shelltest::writeZip(bundle + "/mobile_wt.zip", entries));
    }
    std::string packageDigest() {
        std::ifstream in(bundle + "/mobile_wt.zip", std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return ns::hexString(ns::md5(bytes), true);
    }
    std::string folder() const { return RIvoduWebView::packageFolder("VESK"); }
    std::string savedDigest() {
        auto saved = hub->clientinfos->caches->loadMd5Info();
        return saved && saved->mobilewtmd5 ? *saved->mobilewtmd5 : "";
    }
    // A view showing its index page, as after the trade login.
    void openIndex(RIvoduWebView& v) {
        v.loadHtml(0);
        loop.runUntilIdle();
    }
    // The list keeps growing, so after a call that ran no script this still gives the previous
    // one; tests that expect silence compare the count instead.
    static std::string lastScript(const ui::WebView& w) { return w.scripts().empty() ? "" : w.scripts().back(); }

    std::string bundle;
    std::shared_ptr<Host> host = std::make_shared<Host>();
    std::shared_ptr<RIvoduWebView> full, panel;
};

// ---- the package ----

TEST_F(TradePageTest, PackageIsUnpackedOnlyWhenItsDigestChanged) {
    // The first open finds no saved digest, so it unpacks the zip, saves the digest and loads the
    // index from the package folder.
    openIndex(*full);
    EXPECT_EQ(full->WebView->loads().back().address, ns::URL::fileURL(folder() + "/mobile_wt/index.html").absoluteString());
    EXPECT_TRUE(fs::exists(folder() + "/mobile_wt/pages.js"));
    EXPECT_EQ(savedDigest(), packageDigest());

    // The same package again (a second view, a later login): the files are not touched.
    { std::ofstream(folder() + "/mobile_wt/pages.js") << "edited"; }
    // Reads the saved digests back into memory, as a later login would hold them. The edited file
    // is the probe: had the package been unpacked again, its text would be the packaged one once
    // more.
    hub->clientinfos->md5infos = hub->clientinfos->caches->loadMd5Info();
    openIndex(*panel);
    std::ifstream kept(folder() + "/mobile_wt/pages.js");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "edited");

    // A changed package is unpacked over the old files.
    writePackage({{"mobile_wt/index.html", "<html>index 2</html>"}, {"mobile_wt/pages.js", "var v = 2;"}});
    auto third = makeView(true);
    openIndex(*third);
    std::ifstream replaced(folder() + "/mobile_wt/pages.js");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(replaced), {}), "var v = 2;");
    EXPECT_EQ(savedDigest(), packageDigest());
}

// A package that is rejected must not leave its digest behind, or the next open would take it as
// already unpacked. The index address is loaded all the same.
TEST_F(TradePageTest, BadPackageKeepsTheOldDigestAndStillLoadsTheIndex) {
    const struct {
        const char* what;
        shelltest::Entries entries;
    } cases[] = {
        {"an entry leaving the folder", {{"mobile_wt/index.html", "x"}, {"../../escaped.html", "x"}}},
        {"no index page", {{"mobile_wt/other.html", "x"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hub->clientinfos->md5infos.reset();
        writePackage(c.entries);
        auto v = makeView(true);
        openIndex(*v);
        EXPECT_EQ(savedDigest(), "");
        EXPECT_FALSE(fs::exists(folder() + "/../escaped.html"));
        EXPECT_EQ(v->WebView->loads().size(), 1u);
    }
    // Not even a zip: nothing is unpacked, nothing saved.
    { std::ofstream(bundle + "/mobile_wt.zip") << "not a zip"; }
    hub->clientinfos->md5infos.reset();
    openIndex(*makeView(true));
    EXPECT_EQ(savedDigest(), "");
}

// Without a login no page is loaded, no script runs and not even the package folder is made, for
// the index and for a function page alike. With a login but an empty jyconfigs list the index is
// not loaded either.
TEST_F(TradePageTest, NothingHappensWithoutATradeLoginOrABroker) {
    hub->tradeLoginFlag = false;
    full->loadHtml(0);
    full->loadHtml(7250);
    EXPECT_TRUE(full->WebView->loads().empty());
    EXPECT_TRUE(full->WebView->scripts().empty());
    EXPECT_FALSE(fs::exists(folder()));

    hub->tradeLoginFlag = true;
    hub->clientinfos->qsconfigs->jyconfigs.clear();
    full->loadHtml(0);
    EXPECT_TRUE(full->WebView->loads().empty());
}

// ---- pages ----

TEST_F(TradePageTest, FunctionsOpenTheirPagesThroughGetSrc) {
    // A package page is opened by a script in the index page and not by a load of its own, so the
    // index must be there first.
    openIndex(*full);
    full->loadHtml(7250);
    EXPECT_EQ(lastScript(*full->WebView), "Get_Src(\"query/all_view.html?funcid=1192&key1=F140|F141|F193|F145|F130\")");
    EXPECT_EQ(full->WebView->alpha(), 1);

    // The questionnaire pages go to the second view, with the account percent-encoded.
    hub->clientinfos->m_zjzh = "31 0&1";
    hub->clientinfos->m_nkhtype = 2;
    full->loadHtml(7325);
    // Showing one web view hides the other through alpha: the questionnaire sets WebView to 0 and
    // WebView1 to 1. The account 31 0&1 has to be sent as 31%200%261, or its & would cut the khh
    // parameter short.
    EXPECT_EQ(full->WebView->alpha(), 0);
    EXPECT_EQ(full->WebView1->alpha(), 1);
    EXPECT_EQ(full->WebView1->loads().back().address,
              "http://127.0.0.1:27180/mobilewj/index.html?btype=4&stype=1&op=1&showtitle=false&s=2&khh=31%200%261&zhlb=2&r_rul=");
    // Back to a package page: the second view is hidden and cleared.
    full->loadHtml(7201);
    EXPECT_EQ(full->WebView1->alpha(), 0);
    // The second view is loaded with an empty text as well as hidden, so the page opened with the
    // account does not stay alive behind the package page.
    ASSERT_TRUE(full->WebView1->loads().back().html);
    EXPECT_EQ(*full->WebView1->loads().back().html, "");
}

// Function 7323 cannot build its address until a request has brought a token, which then goes into
// ssolp. The indicator runs while that request waits, and a refusal shows the server's message
// under the broker's name.
TEST_F(TradePageTest, AccountServicePageAsksTheServerFirst) {
    openIndex(*full);
    // The full view's first web request has kind 2000 and the one after it 2001, so the scripted
    // answers are keyed by those numbers.
    trades->script(2000, TradeLinkDouble::table({1264}, {{"tok+en"}}));
    full->loadHtml(7323);
    EXPECT_TRUE(full->progressInd->isAnimating());
    ASSERT_EQ(trades->requests().size(), 1u);
    EXPECT_EQ(trades->requests()[0].field("FuncID"), "338");
    EXPECT_EQ(trades->requests()[0].field("F113"), "0");
    EXPECT_EQ(trades->requests()[0].window, full->windindex);
    loop.runUntilIdle();
    EXPECT_FALSE(full->progressInd->isAnimating());
    EXPECT_EQ(full->WebView1->loads().back().address,
              "http://127.0.0.1:27180/enet/mobileapp/bizfunc?id=310&s=2&showtitle=false&khh=310001&ssolp=tok%2Ben");

    trades->script(2001, TradeLinkDouble::failed("-1", "单点登录失败"));
    full->loadHtml(7323);
    loop.runUntilIdle();
    ASSERT_NE(ui::test::topAlert(), nullptr);
    EXPECT_EQ(ui::test::topAlert()->title(), "Vesk证券");
    EXPECT_EQ(ui::test::topAlert()->message(), "单点登录失败");
    ui::test::answer(0);
}

// ---- the bridge ----

TEST_F(TradePageTest, CallTableAnswersInThePage) {
    openIndex(*full);
    auto& page = *full->WebView;
    auto gd = std::make_shared<GdInfo>();
    gd->gddms = std::make_shared<std::vector<std::shared_ptr<GdmxInfo>>>();
    for (auto [type, code] : {std::pair{1, "A123"}, std::pair{2, "0012"}}) {
        auto g = std::make_shared<GdmxInfo>();
        g->wttype = type;
        g->gddm = code;
        gd->gddms->push_back(g);
    }
    hub->clientinfos->gdinfos = gd;
    hub->clientinfos->m_zjzh = "31\"0";
    // The rows run in this order on one page and share its state: the first Get_Dev is answered
    // and the second is not. The quote in the account must come out escaped, and an empty password
    // guess is answered with flag 1.
    const struct {
        std::string address;
        std::string script;  // "" when the call evaluates nothing
    } cases[] = {
        {call("Get_Dev", "0"), "Get_Dev(\"415-795-674-531\")"},
        {call("Get_Dev", "0"), ""},
        {call("Get_Src", "0"), "Get_Src(\"127.0.0.1\")"},
        {call("Get_Gddm", "0"), "Frame_Gddm(\"1-A123|2-0012\")"},
        {call("Get_Khh", "0"), "Get_Khh(\"31\\\"0\")"},
        {call("Get_Wtfs", "0"), "Get_Wtfs(\"8\")"},
        {call("Get_Size", "0"), "Get_Size({\"width\":\"700\",\"height\":\"600\"})"},
        {call("Get_Nothing", "0"), ""},
        {call("Get_Dev", "YZZZ"), ""},  // named functions act only with Get_Ret
        {call("Get_Ret", "99999", ""), "Get_Ret(3,99999,1,[])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const size_t before = page.scripts().size();
        // A js-frame address is a call and not a page to load, so the navigation is refused
        // whether or not the call is answered.
        EXPECT_FALSE(page.simulateNavigation(c.address));
        if (c.script.empty()) {
            EXPECT_EQ(page.scripts().size(), before);
        } else {
            ASSERT_EQ(page.scripts().size(), before + 1);
            EXPECT_EQ(page.scripts().back(), c.script);
        }
    }
    // Get_Dev is answered once more after the view was taken away.
    full->removeFromSuperview();
    page.simulateNavigation(call("Get_Dev", "0"));
    EXPECT_EQ(lastScript(page), "Get_Dev(\"415-795-674-531\")");
    // The panel's pages are 30 points narrower.
    openIndex(*panel);
    panel->WebView->simulateNavigation(call("Get_Size", "0"));
    EXPECT_EQ(lastScript(*panel->WebView), "Get_Size({\"width\":\"670\",\"height\":\"600\"})");
    EXPECT_EQ(lastScript(*panel->WebView1), "Get_Size({\"width\":\"670\",\"height\":\"600\"})");
    // Other addresses load; no trade login refuses everything.
    EXPECT_TRUE(page.simulateNavigation("http://127.0.0.1:27180/other.html"));
    hub->tradeLoginFlag = false;
    EXPECT_FALSE(page.simulateNavigation("http://127.0.0.1:27180/other.html"));
}

// YZZZ opens cell 198 and also stores its argument in strttlzzje; changefxcp opens cell 209,
// Get_Hidden cell 158, and Get_Exit asks the system menu for function 2.
TEST_F(TradePageTest, HostCallsReachTheTradeScreenAndTheSystemMenu) {
    openIndex(*full);
    auto& page = *full->WebView;
    SecretBytes saved;
    // One login is put into the list beforehand, so that the empty list at the end shows it was
    // cleared and not that it was never filled.
    ASSERT_TRUE(EGetData::Encryptmm2("saved", saved));
    hub->multizhlogin->AddLoginZh(LoginInfo(), saved, SecretBytes(), 0);
    page.simulateNavigation(call("Get_Ret", "YZZZ", "1000.50"));
    page.simulateNavigation(call("Get_Ret", "changefxcp"));
    page.simulateNavigation(call("Get_Hidden", "0"));
    page.simulateNavigation(call("Get_Exit", "0"));
    EXPECT_EQ(host->cells, (std::vector<int32_t>{198, 209, 158}));
    EXPECT_EQ(host->systemFunctions, (std::vector<int32_t>{2}));
    EXPECT_EQ(hub->clientinfos->strttlzzje, "1000.50");
    EXPECT_TRUE(hub->multizhlogin->zhinfo.empty());
}

// Addresses of the javascript and file schemes are dropped without a question. A web address
// raises an alert first and is opened only after button 0.
TEST_F(TradePageTest, OpenurlOpensOnlyWebPagesAndOnlyAfterThePersonAgrees) {
    openIndex(*full);
    full->WebView->simulateNavigation(call("Get_Ret", "Openurl", "javascript:alert(1)"));
    full->WebView->simulateNavigation(call("Get_Ret", "Openurl", "file:///etc/passwd"));
    EXPECT_EQ(ui::test::topAlert(), nullptr);
    full->WebView->simulateNavigation(call("Get_Ret", "Openurl", "https://127.0.0.1/notice.html"));
    ASSERT_NE(ui::test::topAlert(), nullptr);
    EXPECT_TRUE(ui::Application::shared().openedURLs().empty());
    ui::test::answer(0);
    EXPECT_EQ(ui::Application::shared().openedURLs(), (std::vector<std::string>{"https://127.0.0.1/notice.html"}));
}

// The right to call the bridge depends on the page now shown and not on the web view it is in: a
// remote page in the second view and a file outside the package in the main one both get no script
// and send no request.
TEST_F(TradePageTest, OnlyPackagePagesReachTheBridge) {
    openIndex(*full);
    // The second view shows a remote page; the main view navigated to a file outside the package.
    full->loadHtml(7324);
    EXPECT_FALSE(full->WebView1->simulateNavigation(call("Get_Khh", "0")));
    EXPECT_FALSE(full->WebView1->simulateNavigation(call("Get_Ret", "1192", "[]")));
    { std::ofstream(tempDir() + "/home/outside.html") << "x"; }
    // The address begins with the package folder but its .. steps lead out of it, so comparing
    // only the start of the text would take it for a package page.
    full->WebView->loadRequest(ns::URLRequest(ns::URL::fileURL(folder() + "/../../outside.html")));
    full->WebView->simulateNavigation(call("Get_Ret", "99999", "secret"));
    full->WebView->simulateNavigation(call("Get_Ret", "1192", "[]"));
    EXPECT_TRUE(full->WebView1->scripts().empty());
    EXPECT_TRUE(full->WebView->scripts().empty());
    EXPECT_TRUE(trades->requests().empty());
    // Malformed calls are ignored.
    openIndex(*panel);
    // One call has no function field, one breaks off inside its JSON, and one holds an object
    // where an array is needed.
    for (const char* bad : {"js-frame:Get_Ret;;1;;1", "js-frame:Get_Ret;;1;;1;;1192;;%5B%7B", "js-frame:Get_Ret;;1;;1;;1192;;%7B%7D"})
        EXPECT_FALSE(panel->WebView->simulateNavigation(bad));
    EXPECT_TRUE(trades->requests().empty());
}

// Flag 0 means that the guess matched and 1 that it did not. After five wrong guesses even the
// right one is answered with 1, so the page cannot tell a spent allowance from a wrong guess.
// Loading the index for the next login makes the right one count again.
TEST_F(TradePageTest, PasswordCheckGivesFiveGuessesUntilTheNextLogin) {
    ASSERT_TRUE(hub->EncryptJymm("135790"));
    openIndex(*full);
    auto check = [&](const std::string& guess) {
        full->WebView->simulateNavigation(call("Get_Ret", "99999", guess, 1, 4));
        return lastScript(*full->WebView);
    };
    EXPECT_EQ(check("135790"), "Get_Ret(4,99999,0,[])");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(check("00000" + std::to_string(i)), "Get_Ret(4,99999,1,[])");
    EXPECT_EQ(check("135790"), "Get_Ret(4,99999,1,[])");
    // The next trade login loads the index page again.
    full->loadHtml(0);
    EXPECT_EQ(full->WebView->loads().size(), 2u);
    EXPECT_EQ(check("135790"), "Get_Ret(4,99999,0,[])");
}

// A log-out closes both pages, with what the account's page was told; the next login opens a new
// index page, which asks for the device again.
TEST_F(TradePageTest, ALogOutClosesThePagesAndTheNextLoginOpensANewIndex) {
    openIndex(*full);
    full->WebView->simulateNavigation(call("Get_Dev", "0"));
    full->WebView->simulateNavigation(call("Get_Khh", "0"));
    trades->script(2000, TradeLinkDouble::table({1264}, {{"token"}}));
    full->loadHtml(7323);   // the account service's page, in the second view
    loop.runUntilIdle();
    ASSERT_NE(full->WebView1->displayedText(), "");
    full->closePages();
    EXPECT_EQ(full->WebView->displayedText(), "");
    EXPECT_EQ(full->WebView1->displayedText(), "");
    EXPECT_FALSE(full->WebView->canGoBack());

    const size_t loads = full->WebView->loads().size();
    openIndex(*full);
    EXPECT_EQ(full->WebView->loads().size(), loads + 1);
    EXPECT_EQ(full->WebView->displayedText(), ns::URL::fileURL(folder() + "/mobile_wt/index.html").absoluteString());
    full->WebView->simulateNavigation(call("Get_Dev", "0"));
    EXPECT_EQ(lastScript(*full->WebView).rfind("Get_Dev(", 0), 0u);
}

// What a page closed at a log-out asked is dropped when its answer lands: no script runs in the
// closed page (in the window it would open a new, empty one) and nothing of the account is loaded
// again, neither the funds line nor the account-service page. The other host's page, still open,
// gets its own answer.
TEST_F(TradePageTest, AnAnswerForAPageClosedAtALogOutIsDropped) {
    usePangoMetrics();
    // Each field sits in an object of its own, since only the first member of an element goes into
    // the request text.
    const std::string order = "[{\"F140\":\"430002\"},{\"F145\":\"3.20\"},{\"F144\":\"1000\"},{\"F130\":\"0\"}]";
    openIndex(*full);
    openIndex(*panel);
    full->loadHtml(7236);   // 意向买入
    full->WebView->simulateNavigation(call("Get_Ret", "1114", order));
    full->loadHtml(7323);   // the account service's page asks for its token first
    panel->loadHtml(7250);  // 转让委托查询: its answer asks no funds
    panel->WebView->simulateNavigation(call("Get_Ret", "1192", "[]", 5, 4));
    // The three wait in the order they were sent: the order, the token request, the panel's query.
    // The answers below are given in that same order, so the first two belong to the closed pages
    // and the third to the open one.
    ASSERT_EQ(trades->requests().size(), 3u);
    full->closePages();
    // Both counts are taken after closing, so any change from here on comes from a late answer.
    const size_t scripts = full->WebView->scripts().size() + full->WebView1->scripts().size();
    const size_t loads = full->WebView->loads().size() + full->WebView1->loads().size();

    trades->answerNext(TradeLinkDouble::table({146}, {{"20260001"}}));
    trades->answerNext(TradeLinkDouble::table({1264}, {{"token"}}));
    trades->answerNext(TradeLinkDouble::table({140}, {{"430002"}}));
    loop.runUntilIdle();
    EXPECT_EQ(full->WebView->scripts().size() + full->WebView1->scripts().size(), scripts);
    EXPECT_EQ(full->WebView->loads().size() + full->WebView1->loads().size(), loads);
    EXPECT_EQ(full->WebView->displayedText(), "");
    EXPECT_EQ(full->WebView1->displayedText(), "");
    EXPECT_EQ(host->fundsAsked, 0);
    EXPECT_FALSE(full->progressInd->isAnimating());
    EXPECT_EQ(lastScript(*panel->WebView).rfind("Get_Ret(4,1192,0,", 0), 0u) << "the open page is answered";
    EXPECT_TRUE(hub->clientinfos->webdict->empty());
    ui::test::snapshot(*full, "trade_page_closed_at_log_out");
}

// Follows one request both ways: the page's JSON becomes request fields, webdict holds an entry
// under the request's kind while it waits, and the answer comes back as Get_Ret with frame 2, the
// function, flag 0 and the table text.
TEST_F(TradePageTest, PageRequestsGoOutAndTheirAnswersComeBack) {
    openIndex(*full);
    full->WebView->simulateNavigation(call("Get_Ret", "1192", "[{\"F140\":\"600000\"}]", 5, 2));
    ASSERT_EQ(trades->requests().size(), 1u);
    const auto& sent = trades->requests()[0];
    EXPECT_EQ(sent.kind, 2000);
    EXPECT_EQ(sent.window, full->windindex);
    EXPECT_EQ(sent.session, 99u);
    EXPECT_EQ(sent.field("FuncID"), "1192");
    EXPECT_EQ(sent.field("F140"), "600000");
    EXPECT_EQ(hub->clientinfos->webdict->count("2000"), 1u);

    trades->answerNext(TradeLinkDouble::table({140, 141}, {{"600000", "浦发\n银行"}}));
    loop.runUntilIdle();
    EXPECT_EQ(lastScript(*full->WebView),
              "Get_Ret(2,1192,0,[{\"F140\":\"0\",\"F141\":\"0\"},{\"F140\":\"列140\",\"F141\":\"列141\",\"ErrorInfo\":\"ok\"}"
              ",{\"F140\":\"600000\",\"F141\":\"浦发<br>银行\"}])");
    EXPECT_EQ(hub->clientinfos->webdict->count("2000"), 0u);

    // A refusal and the link's time-out reach the page with flag 1.
    full->WebView->simulateNavigation(call("Get_Ret", "1192", "[]", 6, 2));
    trades->timeOutNext();
    loop.runUntilIdle();
    EXPECT_EQ(lastScript(*full->WebView).rfind("Get_Ret(2,1192,1,{\"Error\":", 0), 0u);
    // A function no trade page uses is refused before it is sent.
    full->WebView->simulateNavigation(call("Get_Ret", "9999", "[]"));
    EXPECT_EQ(trades->requests().size(), 2u);
}

TEST_F(TradePageTest, StaleAnswersAreDropped) {
    openIndex(*full);
    full->WebView->simulateNavigation(call("Get_Ret", "1192", "[]"));
    full->loadHtml(7250);  // another page: the first page's answer is stale
    // Opening another page runs a Get_Src script itself, so the count is taken after it.
    const size_t scripts = full->WebView->scripts().size();
    trades->answerNext(TradeLinkDouble::table({140}, {{"600000"}}));
    loop.runUntilIdle();
    EXPECT_EQ(full->WebView->scripts().size(), scripts);
    EXPECT_EQ(hub->clientinfos->webdict->count("2000"), 0u);
}

// What a page that orders or moves money sends may change the account: its answer asks the host's
// funds line again, as an order form's does, whatever it says and also when the page has been
// left meanwhile. A query page's answers ask nothing.
TEST_F(TradePageTest, AnOrderPagesAnswerAsksTheHostsFundsAgain) {
    const std::string order = "[{\"F140\":\"430002\"},{\"F145\":\"3.20\"},{\"F144\":\"1000\"},{\"F130\":\"0\"}]";
    // Both views share one host, so its counter is set back at the start of each round and then
    // climbs by one with each order.
    for (RIvoduWebView* view : {full.get(), panel.get()}) {
        SCOPED_TRACE(view->bfullflag ? "trade screen" : "side panel");
        openIndex(*view);
        host->fundsAsked = 0;
        view->loadHtml(7250);   // 转让委托查询
        view->WebView->simulateNavigation(call("Get_Ret", "1192", "[]"));
        trades->answerNext(TradeLinkDouble::table({146}, {{"20260001"}}));
        loop.runUntilIdle();
        EXPECT_EQ(host->fundsAsked, 0) << "a query";

        view->loadHtml(7236);   // 意向买入
        view->WebView->simulateNavigation(call("Get_Ret", "1114", order));
        trades->answerNext(TradeLinkDouble::table({146}, {{"20260002"}}));
        loop.runUntilIdle();
        EXPECT_EQ(host->fundsAsked, 1) << "an order taken";
        view->WebView->simulateNavigation(call("Get_Ret", "1114", order));
        // A lost answer does not show that the order was not taken, so the funds are asked again
        // here too.
        trades->timeOutNext();
        loop.runUntilIdle();
        EXPECT_EQ(host->fundsAsked, 2) << "an order whose answer was lost";
        view->WebView->simulateNavigation(call("Get_Ret", "1114", order));
        // The page is left while its order still waits. Its script would be stale by then, but the
        // funds are asked all the same, unlike after closePages, where the late answer asks
        // nothing.
        view->loadHtml(7250);
        trades->answerNext(TradeLinkDouble::table({146}, {{"20260003"}}));
        loop.runUntilIdle();
        EXPECT_EQ(host->fundsAsked, 3) << "an order whose page was left before its answer";
    }
}

// Each view numbers its requests within a range of its own: the full view goes from 3995 back to
// 2000, the panel from 5995 back to 4000. The counters are set at or just below the end, so three
// and two requests are enough to wrap.
TEST_F(TradePageTest, WebIndexesWrapWithinEachViewsRange) {
    openIndex(*full);
    openIndex(*panel);
    hub->clientinfos->nwebindex = 3994;
    hub->clientinfos->nwebindex2 = 5995;
    for (int i = 0; i < 3; ++i) full->WebView->simulateNavigation(call("Get_Ret", "1192", "[]"));
    panel->WebView->simulateNavigation(call("Get_Ret", "1192", "[]"));
    panel->WebView->simulateNavigation(call("Get_Ret", "1192", "[]"));
    EXPECT_EQ(trades->kinds(), (std::vector<int16_t>{3994, 3995, 2000, 5995, 4000}));
    // The answers after the wrap still reach their pages.
    for (int i = 0; i < 5; ++i) trades->answerNext(TradeLinkDouble::table({140}, {{"x"}}));
    loop.runUntilIdle();
    // Counts the answers over both pages: a wrapped kind that no longer led to its request would
    // leave one of the five without its script.
    size_t answered = 0;
    for (const auto& v : {full, panel})
        for (const auto& s : v->WebView->scripts()) answered += s.rfind("Get_Ret(3,1192,0,", 0) == 0;
    EXPECT_EQ(answered, 5u);
}

// A view keeps at most kMaxPending requests waiting. The 10 calls beyond that do not go out, and
// one answer makes room for one more.
TEST_F(TradePageTest, FloodingPageIsHeldToItsPendingRequests) {
    openIndex(*full);
    for (size_t i = 0; i < RIvoduWebView::kMaxPending + 10; ++i) full->WebView->simulateNavigation(call("Get_Ret", "1192", "[]"));
    EXPECT_EQ(trades->requests().size(), RIvoduWebView::kMaxPending);
    trades->answerNext(TradeLinkDouble::table({140}, {{"x"}}));
    loop.runUntilIdle();
    full->WebView->simulateNavigation(call("Get_Ret", "1192", "[]"));
    EXPECT_EQ(trades->requests().size(), RIvoduWebView::kMaxPending + 1);
}

TEST_F(TradePageTest, ScriptPanelsAskThePerson) {
    openIndex(*full);
    // scriptConfirm returns the choice directly, so the answer has to be set up before the call.
    // Button 1 gives false and button 0 gives true.
    ui::Application::shared().answerNextAlert(1);
    EXPECT_FALSE(full->WebView->scriptConfirm("确认撤单?\\n第二行"));
    ui::Application::shared().answerNextAlert(0);
    EXPECT_TRUE(full->WebView->scriptConfirm("确认撤单?"));
    full->WebView->scriptAlert("委托已提交\r\n合同号 12");
    ASSERT_NE(ui::test::topAlert(), nullptr);
    EXPECT_EQ(ui::test::topAlert()->title(), "Vesk证券");
    EXPECT_EQ(ui::test::topAlert()->message(), "委托已提交\r合同号 12");
    // The written-out pair, a written-out \n and a real line feed each become one \r, the line
    // break the alert's message uses.
    EXPECT_EQ(webpanels::panelText("a\\r\\nb\\nc\nd"), "a\rb\rc\rd");
    ui::test::answer(0);
}

}  // namespace
