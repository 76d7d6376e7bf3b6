// The Hong Kong real-time quote login: the form filled from the kept login, the three exchanges in
// order and the end at each failing step, what is kept (the password on disk only when asked,
// enciphered), and the whole chain against the fake quote server.

#include <gtest/gtest.h>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/SavedInfos.h"
#include "Classes/Model/TradeSite.h"
#include "Classes/Net/QuoteLink/EComm.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Views/Popups/popGgHqView.h"
#include "PopupTestSupport.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Strings.h"
#include "platform/uikit/Button.h"
#include "tests/peers/quote/FakeQuoteServer.h"
#include "tests/peers/quote/HousekeepingAnswers.h"

namespace {

// Drives the login form and checks what it sends, what it keeps and how often it reports its end.
// In HkQuoteLoginTest the chain runs against a recording link: a tap sends the first request, and
// each call of answer() lets the chain go one step further or stop. LaunchScreen counts the ends,
// so a chain that reports twice or not at all shows up as a number other than 1.
// HkQuoteLoginExchange reuses the same helpers over a socket, where the test has to wait for the
// end instead of stepping to it.
class LaunchScreen : public HkRealHqDelegate {
public:
    void DoAfterRealHq() override { ++ends; }
    void ShowRealGg(bool) override {}
    int ends = 0;
};

class HkQuoteLoginTest : public popuptest::PopupFixture {
protected:
    // Attaches the delegate first, then lays out both the form and its table, because the fields
    // and buttons are looked up right after this returns and the table has to have built its rows
    // by then.
    std::shared_ptr<popGgHqView> open(const std::shared_ptr<EGetData>& on) {
        auto v = popGgHqView::initWithFrame(cg::Rect(312, 180, 400, 380), on);
        v->setRealdelegate(launch);
        window->addSubview(v);
        loop.runUntilIdle();
        v->layoutIfNeeded();
        v->mtable()->layoutIfNeeded();
        return v;
    }
    std::shared_ptr<popGgHqView> open() { return open(hub); }
    // Running the loop after the tap lets the handler and whatever it queued finish, so callers
    // can look at requests and alerts at once.
    void tapTag(popGgHqView& v, int tag) {
        ui::test::tap(*ui::test::findOne(v, ui::test::Query::byTag(tag)));
        loop.runUntilIdle();
    }
    void fill(popGgHqView& v, const std::string& user, const std::string& pass) {
        ui::test::type(*v.userText(), user);
        ui::test::type(*v.passwordText(), pass);
    }
    // Puts the record in memory only; nothing is written through the caches. It must be called
    // before open(), since the form is filled when it is built.
    void keep(const std::string& user, const std::string& pass, bool savepass) {
        auto info = std::make_shared<RealGgInfo>();
        info->username = user;
        info->userpass = pass;
        info->bsavepass = savepass;
        hub->clientinfos->realggInfos = info;
    }
    // The hub's decoding grants the account before its answer is delivered.
    void answer(bool granted, ns::Value result) {
        // The recording link delivers a ready result without decoding it, so the flag is set by
        // hand, and before the delivery: the first step goes on only if both the result and this
        // flag allow it.
        hub->clientinfos->m_brealggflag = granted;
        quotes->answerNext(std::move(result));
        loop.runUntilIdle();
    }
    static ns::Value stat(int s) { return ns::Value(ns::Dictionary::make({{"RESULTSTAT", std::to_string(s)}})); }
    // The two numbers fail independently: bridge(-1, 1) is a failed exchange, while bridge(1, 2)
    // is a good exchange whose answer is a refusal.
    static ns::Value bridge(int s, int status) {
        return ns::Value(ns::Dictionary::make({{"RESULTSTAT", std::to_string(s)}, {"bridgestatus", std::to_string(status)}}));
    }

    std::shared_ptr<LaunchScreen> launch = std::make_shared<LaunchScreen>();
};

TEST_F(HkQuoteLoginTest, FormShowsTheKeptLogin) {
    // switchOn is the reverse of savepass, because the switch means "do not save". Without a kept
    // login it starts off, so a new login saves its password unless the switch is turned on.
    struct Case {
        bool kept, savepass;
        const char* user;
        size_t passChars;
        bool switchOn;
    };
    const Case cases[] = {
        {false, false, "", 0, false},
        {true, true, "hk8001", 6, false},
        {true, false, "hk8001", 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.kept) + std::to_string(c.savepass));
        // The record outlives the form, so without this reset a row would start with the login of
        // the row before.
        hub->clientinfos->realggInfos.reset();
        if (c.kept) keep("hk8001", "secret", c.savepass);
        auto v = open();
        EXPECT_EQ(v->userText()->text(), c.user);
        // The field's text is only a mask, so the length of the filled password is read from
        // passwordCount(): 6 for "secret", 0 when the password was not to be saved.
        EXPECT_EQ(v->passwordCount(), c.passChars);
        EXPECT_EQ(v->passwordText()->text().find("secret"), std::string::npos);
        EXPECT_EQ(v->savezhSwitch()->isOn(), c.switchOn);
        v->removeFromSuperview();
    }
    // The record of the last row is still in place, so this form opens with hk8001 in the user
    // field.
    auto v = open();
    EXPECT_EQ(v->bar()->topItem()->title, "请输入实时港股行情账号");
    // The table takes what the 40-high bar leaves of the form: 380 - 40 = 340.
    EXPECT_EQ(v->mtable()->frame(), cg::Rect(0, 40, 400, 340));
    for (const char* text : {"行情账号 ", "行情密码 ", "保存密码 ", "如果点击取消,将使用延时行情"})
    {
        auto q = ui::test::Query::byText(text);
        // Counts labels alone, so another kind of view with the same text cannot upset the count
        // of one.
        q.className = "Label";
        EXPECT_EQ(ui::test::find(*v, q).size(), 1u) << text;
    }
    EXPECT_NE(v->pLinkLabel()->plainText().find("免责声明"), std::string::npos);
    // A rebuilt table does not fill the fields again.
    v->userText()->setText("typed");
    v->mtable()->reloadData();
    v->mtable()->layoutIfNeeded();
    // A refill during the reload would have put hk8001 back here.
    EXPECT_EQ(v->userText()->text(), "typed");
}

// The account is checked before the password, and each refusal moves the focus to the field at
// fault. The form stays open, so neither a request nor an end may be seen.
TEST_F(HkQuoteLoginTest, EmptyFieldsAreRefused) {
    auto v = open();
    tapTag(*v, popGgHqView::kConfirmTag);
    EXPECT_EQ(takeAlert(), "请输入信实时港股行情账号");
    EXPECT_TRUE(v->userText()->isFirstResponder());
    ui::test::type(*v->userText(), "hk8001");
    tapTag(*v, popGgHqView::kConfirmTag);
    EXPECT_EQ(takeAlert(), "请输入实时港股账号行情密码");
    EXPECT_TRUE(v->passwordText()->isFirstResponder());
    EXPECT_TRUE(quotes->requests().empty());
    EXPECT_EQ(launch->ends, 0);
}

TEST_F(HkQuoteLoginTest, ChainRunsInOrderAndKeepsTheLogin) {
    // Starts from a granted account so that the clearing can be seen; a flag left over from an
    // earlier login would otherwise let a refused one pass.
    hub->clientinfos->m_brealggflag = true;
    auto v = open();
    fill(*v, "hk8001", "pw1234");
    ui::test::tap(*v->savezhSwitch());
    loop.runUntilIdle();
    ASSERT_TRUE(v->savezhSwitch()->isOn()) << "on: do not save the password";
    tapTag(*v, popGgHqView::kConfirmTag);
    // The first request is still unanswered here, so this second tap must not start another chain.
    tapTag(*v, popGgHqView::kConfirmTag);
    EXPECT_FALSE(hub->clientinfos->m_brealggflag) << "cleared at the start of the chain";
    ASSERT_EQ(quotes->requests().size(), 1u) << "one chain at a time";
    // The answers follow the order of the steps: account check, bridge, user login. Each one makes
    // the chain send the next request, so they cannot be given all at once beforehand.
    answer(true, stat(1));
    answer(true, bridge(1, 1));
    answer(true, stat(1));
    const auto& r = quotes->requests();
    ASSERT_EQ(r.size(), 3u);
    struct Step {
        // The number and the port are separate fields because they differ in the last step, where
        // request 4610 goes to port 3005; in the first two they are equal.
        int16_t id, no;
        uint8_t target;
        int16_t port;
        const char* action;
    };
    const Step steps[] = {{30, 10004, 1, 10004, "dealRealHqFlag:"}, {31, 9914, 3, 9914, "dealBridgeFlag:"},
                          {32, 4610, 3, 3005, "dealUserLogin:"}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r[i].reqID, steps[i].id);
        EXPECT_EQ(r[i].reqNo, steps[i].no);
        EXPECT_EQ(r[i].target, steps[i].target);
        EXPECT_EQ(r[i].port, steps[i].port);
        EXPECT_EQ(r[i].action, steps[i].action);
    }
    // Compares with the hub's own builder, which proves that the typed values were passed on but
    // not where they lie in the body; the loopback test below checks the offsets.
    EXPECT_EQ(r[0].body, hub->getGgRealHqReq("hk8001", "pw1234"));
    EXPECT_EQ(launch->ends, 1);
    // The target moves to 3 only when the whole chain succeeds; the failing chains further down
    // leave it at 1.
    EXPECT_EQ(hub->btTatget.load(), 3);
    const auto& kept = hub->clientinfos->realggInfos;
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->username.value_or(""), "hk8001");
    EXPECT_FALSE(kept->bsavepass);
    // On disk the password is kept only when the person asks for it.
    auto loaded = hub->clientinfos->caches->loadRealGgInfo();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->username.value_or(""), "hk8001");
    EXPECT_EQ(loaded->userpass.value_or(""), "");
}

// The switch is left off here, which is the case where the password does go to disk.
TEST_F(HkQuoteLoginTest, SavedPasswordIsWrittenEncipheredAndReadBack) {
    auto v = open();
    fill(*v, "hk8001", "pw1234");
    ASSERT_FALSE(v->savezhSwitch()->isOn());
    tapTag(*v, popGgHqView::kConfirmTag);
    answer(true, stat(1));
    answer(true, bridge(1, 1));
    answer(true, stat(1));
    auto loaded = hub->clientinfos->caches->loadRealGgInfo();
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->bsavepass);
    EXPECT_EQ(loaded->userpass.value_or(""), "pw1234");
    const std::string file = hub->clientinfos->caches->realggcachefile.value_or("");
    // An empty path or an unread file would make the search below succeed for the wrong reason, so
    // the path and the bytes are both checked first.
    ASSERT_FALSE(file.empty());
    const std::string bytes = ns::readFile(file).value_or("");
    EXPECT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.find("pw1234"), std::string::npos) << "never in the clear";
}

TEST_F(HkQuoteLoginTest, ChainEndsAtTheFailingStep) {
    // The number of answers is also the number of requests expected, since the chain must stop at
    // the last one listed. "bridge fails" has two answers, so two requests and no user login.
    struct Case {
        const char* name;
        std::vector<std::pair<bool, ns::Value>> answers;   // (granted, answer) per step sent
    };
    const Case cases[] = {
        {"account check fails", {{true, stat(0)}}},
        {"account not granted", {{false, stat(1)}}},
        {"bridge fails", {{true, stat(1)}, {true, bridge(-1, 1)}}},
        {"bridge refused", {{true, stat(1)}, {true, bridge(1, 2)}}},
        {"login fails", {{true, stat(1)}, {true, bridge(1, 1)}, {true, stat(-1)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The link keeps the requests of all rows, so each row counts from where the last one
        // stopped.
        const size_t before = quotes->requests().size();
        launch->ends = 0;
        // Set to the value expected at the end, so that a switch to 3 by a chain that fails would
        // be noticed.
        hub->btTatget = 1;
        hub->clientinfos->realggInfos.reset();
        auto v = open();
        fill(*v, "hk8001", "pw1234");
        tapTag(*v, popGgHqView::kConfirmTag);
        for (const auto& [granted, result] : c.answers) answer(granted, result);
        EXPECT_EQ(quotes->requests().size(), before + c.answers.size());
        // In the last row answer() has set the flag to true three times, so false here means that
        // the failing end took the grant back.
        EXPECT_FALSE(hub->clientinfos->m_brealggflag);
        EXPECT_EQ(launch->ends, 1);
        EXPECT_EQ(hub->btTatget.load(), 1);
        // The login is kept only after the last step, so a wrong password never replaces the
        // record.
        EXPECT_FALSE(hub->clientinfos->realggInfos);
        EXPECT_FALSE(v->chainRunning());
        v->removeFromSuperview();
    }
}

// Both fields are filled, so it is the cancel button, not the check for empty fields, that keeps
// the requests away.
TEST_F(HkQuoteLoginTest, CancelEndsWithoutAnyExchange) {
    auto v = open();
    fill(*v, "hk8001", "pw1234");
    tapTag(*v, popGgHqView::kCancelTag);
    EXPECT_EQ(launch->ends, 1);
    EXPECT_TRUE(quotes->requests().empty());
}

TEST_F(HkQuoteLoginTest, Picture) {
    usePangoMetrics();
    keep("hk8001", "secret", true);
    auto v = open();
    loop.runUntilIdle();
    EXPECT_FALSE(ui::test::snapshot(*v, "popup-hk-quote-login").empty());
}

// The chain over a real quote connection to the fake quote server on loopback.
class HkQuoteLoginExchange : public HkQuoteLoginTest {
protected:
    // The base set-up comes first because it makes the hub whose client record is borrowed here.
    // Sharing that record means the live link and the hub see the same grant flag and kept login.
    void SetUp() override {
        HkQuoteLoginTest::SetUp();
        comm = std::make_shared<EComm>();
        live = EGetData::initWithComm(comm, nullptr);
        live->clientinfos = hub->clientinfos;
        auto sites = std::make_shared<TradeSiteInfo>();
        sites->tradesites = makeList<TradeSite>();
        auto site = std::make_shared<TradeSite>();
        site->ip = "127.0.0.1";
        // The fake server picks the port, so the site list has to be built from it; being the only
        // site, it is the one the link can reach.
        site->nport = server.port();
        sites->tradesites->push_back(site);
        live->clientinfos->localhqsites = sites;
    }
    void TearDown() override {
        // Work still queued may use the link and the connection, so it is finished first; the loop
        // then delivers what that work posted, and only after that are both released.
        live->operationQueue().waitUntilAllOperationsAreFinished();
        loop.runUntilIdle();
        live.reset();
        comm.reset();
        HkQuoteLoginTest::TearDown();
    }
    qor::peers::FakeQuoteServer server;
    std::shared_ptr<EComm> comm;
    std::shared_ptr<EGetData> live;
};

TEST_F(HkQuoteLoginExchange, GrantedLoginRunsTheThreeExchanges) {
    qor::peers::Housekeeping h;
    qor::peers::serveHousekeeping(server, h);
    auto v = open(live);
    fill(*v, "hk8001", "pw1234");
    tapTag(*v, popGgHqView::kConfirmTag);
    // The answers come over a socket, so an idle loop does not mean the chain is done; the end
    // reported to the launch screen is the signal to wait for.
    ASSERT_TRUE(loop.waitFor([&] { return launch->ends > 0; }));
    const auto requests = server.requests();
    std::vector<int> ports;
    for (const auto& r : requests) ports.push_back(r.port);
    EXPECT_EQ(ports, (std::vector<int>{10004, 9914, 3005}));
    EXPECT_EQ(requests.back().reqNo, 4610);
    // The account starts at byte 0 of the body and the password at byte 64, both in plain
    // characters here.
    EXPECT_EQ(std::string(requests[0].body.begin(), requests[0].body.begin() + 6), "hk8001");
    EXPECT_EQ(std::string(requests[0].body.begin() + 64, requests[0].body.begin() + 70), "pw1234");
    // Stays set after a successful chain, unlike after a refused one.
    EXPECT_TRUE(live->clientinfos->m_brealggflag);
    EXPECT_EQ(live->btTatget.load(), 3);
    EXPECT_EQ(launch->ends, 1);
}

TEST_F(HkQuoteLoginExchange, RefusedStepsEndTheChainThere) {
    struct Case {
        const char* name;
        qor::peers::Housekeeping script;
        size_t requests;
    };
    // Each script starts from the answers that let the chain pass and spoils one of them, so the
    // number of requests shows which step stopped it.
    qor::peers::Housekeeping refused, noRights, badBridge, noLogin;
    refused.realLoginResult = 0;
    // The login itself succeeds in this script; the rights alone make the chain stop after the
    // first request.
    noRights.rights = "G";
    badBridge.bridgeStatus = 2;
    noLogin.userLogin = 0;
    const Case cases[] = {{"account refused", refused, 1},
                          {"no Hong Kong rights", noRights, 1},
                          {"bridge refused", badBridge, 2},
                          {"login refused", noLogin, 3}};
    // The server's count runs on across the rows: it reaches 1, 2, 4 and 7, and the differences 1,
    // 1, 2 and 3 are what the rows expect.
    size_t seen = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qor::peers::serveHousekeeping(server, c.script);
        launch->ends = 0;
        live->btTatget = 1;
        auto v = open(live);
        fill(*v, "hk8001", "pw1234");
        tapTag(*v, popGgHqView::kConfirmTag);
        ASSERT_TRUE(loop.waitFor([&] { return launch->ends > 0; }));
        EXPECT_EQ(server.requestCount() - seen, c.requests);
        seen = server.requestCount();
        EXPECT_FALSE(live->clientinfos->m_brealggflag);
        EXPECT_EQ(live->btTatget.load(), 1);
        v->removeFromSuperview();
    }
}

}  // namespace
