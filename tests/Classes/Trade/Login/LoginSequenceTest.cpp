// The login sequence through the form's touch path on virtual time: input checks in their order,
// branch numbers, the site walk, the answer chain per account kind, failures and their clean-up.
#include <gtest/gtest.h>

#include "Classes/Model/FuturesInfo.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "Classes/Trade/Login/LoginRules.h"
#include "tests/Classes/Trade/Login/LoginTestSupport.h"

namespace {

using logintest::LoginFixture;
using screentest::TradeLinkDouble;

// Each test works the login form by typing and tapping, then reads the results from the requests
// kept by the trade link double, the site index of each connect, the top alert and the calls the
// host recorded. The test also plays the server: tapOk starts a login, answerNext or timeOutNext
// decides its reply, and loop.runUntilIdle lets the form act on that reply before the next check.
// The branch number test calls login_rules directly instead. open builds a new form each time,
// while host calls, connects and requests pile up through a test, so loops look at the last entry
// or clear the list.
class LoginSequenceTest : public LoginFixture {};

TEST_F(LoginSequenceTest, InputChecksRefuseInOrderAndSendNothing) {
    struct Case {
        const char* name;
        int16_t broker;
        int32_t mustLength;  // of a virtual branch table; 0 without one
        std::string account, password;
        // Unset makes fill type the code the form shows at that moment, an empty string leaves the
        // field blank, and "0" is typed as a wrong code.
        std::optional<std::string> code;
        const char* message;
    };
    // The two length rows sit one character below their limit: "8800000001" has 10 characters
    // where broker 27 needs 11, and "8800001" has 7 where the branch table asks for 8.
    const Case cases[] = {
        {"no account", 1, 0, "", "602815", {}, "请输入账号"},
        {"broker 27 wants 11 characters", 27, 0, "8800000001", "602815", {}, "账号不能少于11位"},
        {"fixed account length", 1, 8, "8800001", "602815", {}, "必须输入8位账号!"},
        {"no password", 1, 0, "88000001", "", {}, "请输入密码"},
        {"no check code", 1, 0, "88000001", "602815", std::string(), "请输入验证码"},
        {"wrong check code", 1, 0, "88000001", "602815", std::string("0"), "验证码校验错误，请重新输入验证码"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->qsid = c.broker;
        // Dropped for each case, so that the fixed length of one row does not reach the rows after
        // it.
        config->vyybs.reset();
        if (c.mustLength) {
            config->vyybs = std::make_shared<Vyyb>();
            config->vyybs->mustaccountlen = c.mustLength;
        }
        open();
        fill(c.account, c.password, c.code);
        // Read after typing and before the tap, because a wrong code makes the form draw a new one
        // and the old value is needed to show the change.
        const std::string codeBefore = form->m_yzmview->GetYzmstr();
        tapOk();
        EXPECT_EQ(alertText(), c.message);
        ui::test::answer(0);
        EXPECT_TRUE(trades->requests().empty());
        EXPECT_TRUE(connects.empty());
        EXPECT_TRUE(form->IsCanQueryOther());
        // Wrapped in std::string because == on two const char pointers would compare addresses and
        // not the text.
        if (std::string(c.message) == "验证码校验错误，请重新输入验证码") {
            EXPECT_EQ(form->yzmText->text(), "");
            EXPECT_NE(form->m_yzmview->GetYzmstr(), codeBefore);
        }
        form->removeFromSuperview();
    }
}

TEST_F(LoginSequenceTest, AnAuthenticationModeAsksForItsPassword) {
    // With two modes to choose from, the test can switch from the check code (type 0) to a
    // password of type 3, which later appears as F1210 in the request.
    config->secure = std::make_shared<std::vector<std::shared_ptr<SecureMode>>>(
        std::vector{logintest::secure(0, "验证码"), logintest::secure(3, "动态口令")});
    open();
    // Choose the second mode through the picker service.
    const auto modeRow = std::find(form->rows().begin(), form->rows().end(), login_rules::Row::SecureMode);
    ASSERT_NE(modeRow, form->rows().end());
    // The row is looked up by its kind, so the test does not depend on where the form places it.
    ui::test::selectRow(*form, {0, static_cast<int>(modeRow - form->rows().begin())});
    ASSERT_EQ(pickers->asks.back().title, "安全方式选择");
    // The picker service only records that it was asked, so the test makes the choice itself: it
    // sets the index and then confirms under the tag the form uses for this list.
    form->nselindex = 1;
    form->OnActionOk(ETLoginView::kPickSecureMode);
    EXPECT_FALSE(form->authpassText->isHidden());
    EXPECT_TRUE(form->yzmText->isHidden());
    fill("88000001", "602815", std::string());
    tapOk();
    EXPECT_EQ(alertText(), "请输入动态口令");
    ui::test::answer(0);
    ui::test::type(*form->authpassText, "123456");
    // The count is checked and not the field's text, since the form keeps the typed characters
    // apart and the field holds a mask.
    ASSERT_EQ(form->authCount(), 6u);
    tapOk();
    ASSERT_EQ(trades->requests().size(), 1u);
    EXPECT_EQ(trades->requests()[0].field("F1210"), "3");
    EXPECT_EQ(trades->requests()[0].field("F1211"), "123456");
    EXPECT_EQ(form->authpassText->text().find("123456"), std::string::npos);  // the field shows a mask
}

TEST_F(LoginSequenceTest, BranchNumbers) {
    // Builds a branch table with one number range per id. The head is how many leading characters
    // of the account are compared with the ranges.
    auto ranges = [](std::vector<std::pair<int, std::array<int, 2>>> rows, int head, int maxLength) {
        auto t = std::make_shared<Vyyb>();
        t->headlen = head;
        t->maxaccountlen = maxLength;
        t->yybrange = std::make_shared<std::vector<std::shared_ptr<YybRange>>>();
        for (auto& [id, pair] : rows) {
            auto r = std::make_shared<YybRange>();
            r->ids = id;
            r->nRealNum = 1;
            r->ranges[0] = pair;
            t->yybrange->push_back(r);
        }
        return t;
    };
    struct Case {
        const char* name;
        int16_t broker;
        int16_t accountType;
        std::shared_ptr<Vyyb> table;
        std::string account;
        int32_t number;
        const char* text;
        const char* accountAfter;
    };
    // Account 2512345 with a head of 2 gives 25, which lies in 20 to 29, so broker 48 gets branch
    // 12, written "0012". Broker 50 reads 15 from 1512345 and finds branch 7, but only account
    // type 9 uses it; type 8 falls back to 1. Broker 104 is the row whose text is not padded to
    // four digits.
    const Case cases[] = {
        {"broker 104", 104, 8, nullptr, "88000001", 2, "2", "88000001"},
        {"any other broker", 1, 8, nullptr, "88000001", 1, "0001", "88000001"},
        {"broker 48 by range", 48, 8, ranges({{7, {10, 19}}, {12, {20, 29}}}, 2, 0), "2512345", 12, "0012", "2512345"},
        {"broker 48, no range matches", 48, 8, ranges({{7, {10, 19}}}, 2, 0), "9912345", 1, "0001", "9912345"},
        {"account shorter than the head", 114, 8, ranges({{7, {0, 99999}}}, 5, 0), "123", 1, "0001", "123"},
        {"broker 50 only for customer numbers", 50, 8, ranges({{7, {10, 19}}}, 2, 0), "1512345", 1, "0001", "1512345"},
        {"broker 50, customer number", 50, 9, ranges({{7, {10, 19}}}, 2, 0), "1512345", 7, "0007", "1512345"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config->qsid = c.broker;
        config->vyybs = c.table;
        hub->clientinfos->m_nQsbs = c.broker;
        // A copy, because virtualBranchId takes the account by reference and may rewrite it, as
        // broker 18 shows below.
        std::string account = c.account;
        const int32_t virtualId = c.table ? login_rules::virtualBranchId(*config, c.broker, nullptr, account) : 0;
        const int32_t number = login_rules::branchNumber(c.broker, c.accountType, virtualId);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(login_rules::branchIdText(c.broker, number), c.text);
        EXPECT_EQ(account, c.accountAfter);
    }
    // Broker 18: a 7-digit account takes a leading zero, which then counts in the head.
    config->qsid = 18;
    config->vyybs = ranges({{5, {0, 9}}, {6, {10, 99}}}, 1, 0);
    std::string account = "9123456";
    EXPECT_EQ(login_rules::virtualBranchId(*config, 18, nullptr, account), 5);
    EXPECT_EQ(account, "09123456");
    // With the maximum at 10, the 8-character account gets 3, two table rows plus one, although
    // its head 1 lies in 0 to 9 and would point to branch 5.
    config->vyybs->maxaccountlen = 10;
    account = "12345678";
    EXPECT_EQ(login_rules::virtualBranchId(*config, 18, nullptr, account), 3);  // ranges + 1
}

TEST_F(LoginSequenceTest, ALoginWalksTheChainAndRecordsTheAccount) {
    open();
    fill("88000001", "602815");
    tapOk();
    ASSERT_EQ(connects, std::vector<int32_t>{0});
    ASSERT_EQ(trades->requests().size(), 1u);
    const auto& login = trades->requests()[0];
    EXPECT_EQ(login.kind, RIvoduComm::kLogin);
    EXPECT_EQ(login.window, form->windindex);
    EXPECT_EQ(login.field("FuncID"), "100");
    EXPECT_EQ(login.field("F120"), "88000001");
    EXPECT_EQ(login.field("F134"), "602815");
    EXPECT_EQ(login.field("BranchID"), "0001");
    // The form counts as busy from the tap until the whole chain is over, not just until the login
    // answer.
    EXPECT_FALSE(form->IsCanQueryOther());

    tapOk();  // a second tap, or the return key, while the first runs sends nothing
    ui::test::pressReturn(*form->yzmText);
    loop.runUntilIdle();
    EXPECT_EQ(trades->requests().size(), 1u);

    // The answer carries session 0x5566, and the next request must already use it.
    trades->answerNext(loginAnswer());
    loop.runUntilIdle();
    EXPECT_EQ(form->passwordCount(), 0u);  // cleared once the server took the login
    ASSERT_EQ(trades->requests().size(), 2u);
    EXPECT_EQ(trades->requests()[1].kind, 2);
    EXPECT_EQ(trades->requests()[1].session, 0x5566u);
    trades->answerNext(TradeLinkDouble::table({123, 125}, {{"0088000001", "0"}}));
    loop.runUntilIdle();
    ASSERT_EQ(trades->requests().size(), 3u);
    EXPECT_EQ(trades->requests()[2].kind, 188);
    // One notice row. Its field 1284 is what the hub's list later holds as messagetitle.
    trades->answerNext(TradeLinkDouble::table({1223, 234, 1284, 149, 1249},
                                              {{"1", "2", "适当性提示", "请阅读", "http://127.0.0.1/x"}}));
    loop.runUntilIdle();

    // Exactly one call, made at the end of the chain. The two answers before it must not report
    // success on their own.
    EXPECT_EQ(host->calls, std::vector<std::string>{"doAfterLogin:YES"});
    EXPECT_TRUE(form->IsCanQueryOther());
    EXPECT_TRUE(hub->tradeLoginFlag);
    ASSERT_EQ(hub->tzzsdxglarr->count(), 1u);
    EXPECT_EQ(hub->tzzsdxglarr->objectAtIndex(0).dictionary()->objectForKey("messagetitle").stringValue(), "适当性提示");
    // Recorded: the saved login, one history entry, one run entry with the enciphered password.
    const auto& saved = *hub->clientinfos->logininfos;
    EXPECT_EQ(saved.m_rawzjzh, "88000001");
    EXPECT_EQ(saved.m_loginWtType, 8);
    ASSERT_TRUE(hub->clientinfos->multilogininfos && hub->clientinfos->multilogininfos->zhinfos);
    EXPECT_EQ(hub->clientinfos->multilogininfos->zhinfos->size(), 1u);
    ASSERT_EQ(hub->multizhlogin->multizhnum(), 1);
    // The run entry keeps the password enciphered, so it has to go through GetMmString2 before it
    // can be compared with what was typed.
    EXPECT_EQ(EGetData::GetMmString2(hub->multizhlogin->zhinfo[0]->password).reveal(), "602815");
    EXPECT_EQ(hub->m_nlastzhindex, 0);
    // Kind 160 stays out because the fixture switches m_blandcxgpcp off; the next test switches it
    // on.
    EXPECT_TRUE(trades->requestsOf(160).empty());
}

TEST_F(LoginSequenceTest, RiskCheckAsksWhenTheServerSaysSo) {
    // The first flag brings in the risk query of kind 160. Clearing the second takes out kind 188,
    // so 160 comes right after the shareholder answer.
    hub->clientinfos->tradeccf->m_blandcxgpcp = true;
    hub->clientinfos->tradeccf->m_btzcsdxglflag = false;
    for (const bool withText : {true, false}) {
        SCOPED_TRACE(withText);
        open();
        fill("88000001", "602815");
        tapOk();
        trades->answerNext(loginAnswer());
        loop.runUntilIdle();
        trades->answerNext(TradeLinkDouble::table({123}, {{"0088000001"}}));
        loop.runUntilIdle();
        ASSERT_EQ(trades->requests().back().kind, 160);
        trades->answerNext(TradeLinkDouble::table({1223, 149}, {{"3", withText ? "您的风险测评已过期" : ""}}));
        loop.runUntilIdle();
        // The login is reported as done before the risk alert is answered. In the second pass the
        // last recorded call was ShowGpFxcp, so finding YES here again proves a new report.
        EXPECT_EQ(host->calls.back(), "doAfterLogin:YES");
        if (withText) {
            ASSERT_EQ(alertText(), "您的风险测评已过期");
            EXPECT_EQ(ui::test::topAlert()->tag(), ETLoginView::kTagRisk);
            ui::test::answer(0);
            EXPECT_EQ(host->calls.back(), "ShowGpFxcp");
        } else {
            // An empty text in the answer means there is nothing to ask, and the login ends
            // without an alert.
            EXPECT_FALSE(ui::test::topAlert());
        }
        form->removeFromSuperview();
    }
}

TEST_F(LoginSequenceTest, FuturesContractsComeFromTodaysCacheOrKind95) {
    // Today's list cached: no request after the shareholders.
    auto cached = std::make_shared<QhxxInfo>();
    auto c = std::make_shared<Qhxxmx>();
    c->hycode = "IF2612";
    c->hyname = "沪深300";
    cached->qhmxs = std::make_shared<std::vector<std::shared_ptr<Qhxxmx>>>(std::vector{c});
    open();
    fill("88000004", "602815");
    tapOk();
    trades->answerNext(loginAnswer(true));
    loop.runUntilIdle();
    // The moment matters: before the login answer the cache would not yet be this account's, and
    // after the shareholder answer the form would already have looked for the list.
    hub->clientinfos->caches->SaveHyxx(cached);  // the account's own cache, chosen by the login answer
    trades->answerNext(TradeLinkDouble::table({123}, {{"F88000004"}}));
    loop.runUntilIdle();
    // Just the login and the shareholder query. A request of kind 95 would make it three.
    EXPECT_EQ(trades->requests().size(), 2u);
    EXPECT_EQ(host->calls, std::vector<std::string>{"doAfterLogin:YES"});
    // Each entry is the contract code, a full-width hyphen and the name.
    EXPECT_EQ(*hub->m_hydmArray, std::vector<std::string>{"IF2612－沪深300"});
}

TEST_F(LoginSequenceTest, AFailedContractQueryWithATextStillCompletesTheLogin) {
    open();
    fill("88000004", "602815");
    tapOk();
    trades->answerNext(loginAnswer(true));
    loop.runUntilIdle();
    trades->answerNext(TradeLinkDouble::table({123}, {{"F88000004"}}));
    loop.runUntilIdle();
    ASSERT_EQ(trades->requests().back().kind, 95);
    // No list was cached, so kind 95 was sent. Its failure text is appended to the form's own
    // sentence, while the login itself stands.
    trades->answerNext(TradeLinkDouble::failed("-9", "柜台忙"));
    loop.runUntilIdle();
    EXPECT_EQ(alertText(), "查询可交易合约失败,期货系统返回的原因:\r柜台忙");
    // D53: the login holds without the list; the host hears YES and the form is free again.
    EXPECT_EQ(host->calls, std::vector<std::string>{"doAfterLogin:YES"});
    EXPECT_TRUE(form->IsCanQueryOther());
}

TEST_F(LoginSequenceTest, ARefusedLoginShowsTheServersTextAndCleansUp) {
    open();
    fill("88000001", "000000");
    const std::string code = form->m_yzmview->GetYzmstr();
    tapOk();
    trades->answerNext(TradeLinkDouble::failed("-1", "密码错误"));
    loop.runUntilIdle();
    // The alert joins the server's code "-1" and its text directly, with nothing between them.
    EXPECT_EQ(alertText(), "错误信息:-1密码错误");
    EXPECT_EQ(host->calls, std::vector<std::string>{"doAfterLogin:NO"});
    EXPECT_TRUE(form->IsCanQueryOther());
    EXPECT_EQ(form->passwordCount(), 6u);  // the password stays for another try
    EXPECT_EQ(form->yzmText->text(), "");
    EXPECT_NE(form->m_yzmview->GetYzmstr(), code);
    // The chain stops at the refusal: no shareholder query follows.
    EXPECT_EQ(trades->requests().size(), 1u);
    EXPECT_FALSE(hub->tradeLoginFlag);
}

TEST_F(LoginSequenceTest, TwoSitesLastUsedSecondThenFirstThenGiveUp) {
    // The last used index is 1, so the walk starts at the second site and wraps round to index 0,
    // which is the one the question names.
    sites({logintest::site("站点一", 27111), logintest::site("站点二", 27112)}, 1);
    connectResult = -1;
    open();
    fill("88000001", "602815");
    tapOk();
    EXPECT_EQ(connects, std::vector<int32_t>{1});
    EXPECT_EQ(alertText(), "连接交易服务器失败,是否连接下一个交易服务器:站点一(127.0.0.1:27111)?");
    // In this form's question button 1 means yes and button 0 no. The reconnection's question has
    // yes at 0.
    ui::test::answer(1);  // "是"
    loop.runUntilIdle();
    EXPECT_EQ(connects, (std::vector<int32_t>{1, 0}));
    // Both sites have been tried, so the form asks no more and shows the final alert.
    EXPECT_EQ(alertText(), "连接交易服务器失败,请检查网络环境!");
    ui::test::answer(0);
    EXPECT_EQ(host->calls, std::vector<std::string>{"doAfterLogin:NO"});
    EXPECT_TRUE(trades->requests().empty());
}

// Where the first try connects: the fastest site of a search the broker enables, else the first
// trade site with the weight of the quote site in use (a searched quote list), else the last site.
TEST_F(LoginSequenceTest, TheFastestSiteOrTheQuoteSitesWeightChoosesTheFirstSite) {
    auto weighted = [](const char* name, int port, int weight) {
        auto s = logintest::site(name, port);
        s->weight = weight;
        return s;
    };
    // The search: every site is probed, the fastest becomes the site to use.
    sites({weighted("A", 27111, 0), weighted("B", 27112, 0), weighted("C", 27113, 0)}, 0);
    // Has to follow sites(), which sets bfindbest back to false.
    hub->clientinfos->localjysites->bfindbest = true;
    // The probe returns a time, and the smallest wins: 0.05 for port 27113 against 0.4 for the
    // others, so index 2 is taken although the last used index is 0.
    hub->jySiteProbe = [](const std::string&, int32_t port, double) { return port == 27113 ? 0.05 : 0.4; };
    open();
    fill("88000001", "602815");
    tapOk();
    // The probes run on their own threads, so an idle loop does not mean they are done; the test
    // waits for the connect itself.
    ASSERT_TRUE(loop.waitFor([&] { return !connects.empty(); }, 30));
    EXPECT_EQ(connects, std::vector<int32_t>{2});
    EXPECT_TRUE(ns::test::joinDetachedThreads(5));
    loop.runUntilIdle();
    ASSERT_EQ(trades->requests().size(), 1u);
    // A refused login ends this half. Its alert is answered and the form removed, so the cases
    // below start without them.
    trades->answerNext(screentest::TradeLinkDouble::failed("-1", "x"));
    loop.runUntilIdle();
    ui::test::answer(0);
    form->removeFromSuperview();

    // No search: the quote site's weight picks the first trade site that has it.
    struct Case {
        bool quoteSearched;
        int32_t quoteWeight;
        int32_t connected;
    };
    // Weight 7 belongs to B and C, and B at index 1 is taken as the first. Weight 9 matches no
    // site, and an unsearched quote list is not consulted, so both of these fall back to the last
    // used index 2.
    for (const Case c : {Case{true, 7, 1}, Case{true, 9, 2}, Case{false, 7, 2}}) {
        SCOPED_TRACE(testing::Message() << "quote weight " << c.quoteWeight << (c.quoteSearched ? " searched" : ""));
        sites({weighted("A", 27111, 1), weighted("B", 27112, 7), weighted("C", 27113, 7)}, 2);
        auto quote = std::make_shared<TradeSiteInfo>();
        quote->tradesites = std::make_shared<std::vector<std::shared_ptr<TradeSite>>>(
            std::vector{weighted("Q", 27101, c.quoteWeight)});
        quote->bfindbest = c.quoteSearched;
        hub->clientinfos->localhqsites = quote;
        connects.clear();
        open();
        fill("88000001", "602815");
        tapOk();
        EXPECT_EQ(connects, std::vector<int32_t>{c.connected});
        trades->answerNext(screentest::TradeLinkDouble::failed("-1", "x"));
        loop.runUntilIdle();
        ui::test::answer(0);
        form->removeFromSuperview();
    }
}

TEST_F(LoginSequenceTest, SitesOfAnotherHostTypeArePassedOverWithoutAsking) {
    config->yybs = std::make_shared<std::vector<std::shared_ptr<Yybs>>>(
        std::vector{logintest::branch("9", "香港营业部", login_rules::kHongKongHost)});
    // B, at index 1, is the one site with the host type this branch needs. A is passed over at the
    // start, and C after B has failed, which leads straight to the final alert.
    sites({logintest::site("A", 1, 1), logintest::site("B", 2, 2), logintest::site("C", 3, 1)}, 0);
    connectResult = -1;
    open();
    fill("88090001", "602815");
    tapOk();
    ASSERT_EQ(ui::test::topAlert()->tag(), ETLoginView::kTagHkNotice);
    ui::test::answer(0);  // "接受"
    loop.runUntilIdle();
    EXPECT_EQ(connects, std::vector<int32_t>{1});  // site 0 did not fit; site 1 tried without asking
    EXPECT_EQ(alertText(), "连接交易服务器失败,请检查网络环境!");
    ui::test::answer(0);
    EXPECT_EQ(host->calls, std::vector<std::string>{"doAfterLogin:NO"});
}

TEST_F(LoginSequenceTest, TheHongKongNoticeIsWidenedOnceAndLaidOutAgainUntilAnswered) {
    config->yybs = std::make_shared<std::vector<std::shared_ptr<Yybs>>>(
        std::vector{logintest::branch("9", "香港营业部", login_rules::kHongKongHost)});
    open();
    fill("88090001", "602815");
    tapOk();
    loop.runUntilIdle();
    // The pointer is kept so that the box can still be measured after the notice has been answered
    // and the form has let it go.
    auto notice = ui::test::topAlert();
    ASSERT_EQ(notice->tag(), ETLoginView::kTagHkNotice);
    // The size is worked out from preferredSize and not from the current frame; adding 180 to the
    // frame would widen the box again at every layout.
    const double wide = notice->preferredSize().width + 180, high = notice->preferredSize().height + 30;
    EXPECT_EQ(notice->frame().width(), wide);
    EXPECT_EQ(notice->frame().height(), high);
    EXPECT_EQ(notice->messageLabel()->textColor(), ui::Color::black());
    ASSERT_EQ(form->alerts().size(), 1u);

    // A rotation lays the open notice out again: the same box, kept once.
    notice->setFrame(cg::Rect(0, 0, 100, 100));
    // Called twice, to show that a repeated layout neither grows the box nor enters the notice a
    // second time.
    form->presentAlertView();
    form->presentAlertView();
    EXPECT_EQ(notice->frame().width(), wide);
    EXPECT_EQ(notice->frame().height(), high);
    EXPECT_EQ(form->alerts().size(), 1u);

    ui::test::answer(1);  // "不接受"
    EXPECT_TRUE(form->alerts().empty());
    notice->setFrame(cg::Rect(0, 0, 100, 100));
    // The form's list is empty now, so this call finds nothing to lay out and the 100 wide frame
    // stays.
    form->presentAlertView();
    EXPECT_EQ(notice->frame().width(), 100) << "an answered notice is not laid out again";
}

TEST_F(LoginSequenceTest, AnOutOfRangeLastSiteStartsAtTheFirst) {
    sites({logintest::site("A", 1), logintest::site("B", 2), logintest::site("C", 3)}, 5);
    open();
    fill("88000001", "602815");
    tapOk();
    EXPECT_EQ(connects, std::vector<int32_t>{0});
    // The corrected index is also written back, so 5 does not remain as the last used site of a
    // three-site list.
    EXPECT_EQ(hub->clientinfos->localjysites->nlastindex, 0);
}

TEST_F(LoginSequenceTest, NoSitesOrNoNetworkRefuseAtOnce) {
    sites({});
    open();
    fill("88000001", "602815");
    tapOk();
    EXPECT_EQ(alertText(), "没有可用的交易中心,请检查交易中心设置!");
    ui::test::answer(0);
    // A site is supplied so that the missing network is what refuses this time.
    sites({logintest::site("A", 1)});
    hub->setNetStat(0);
    // The same form goes on with the account and password it still holds; the check code is the
    // one input typed again.
    ui::test::type(*form->yzmText, form->m_yzmview->GetYzmstr());
    tapOk();
    EXPECT_EQ(alertText(), "网络已断开,请检查网络环境!");
    EXPECT_TRUE(connects.empty());
    EXPECT_TRUE(form->IsCanQueryOther());
}

TEST_F(LoginSequenceTest, ALinkTimeOutOffersTheNextSite) {
    open();
    fill("88000001", "602815");
    tapOk();
    // The connect worked and the login request timed out. The form treats this like a failed
    // connect and offers the other site.
    trades->timeOutNext();
    loop.runUntilIdle();
    EXPECT_EQ(alertText(), "连接交易服务器失败,是否连接下一个交易服务器:站点二(127.0.0.1:27112)?");
    ui::test::answer(0);  // "否"
    EXPECT_EQ(host->calls, std::vector<std::string>{"doAfterLogin:NO"});
    EXPECT_TRUE(form->IsCanQueryOther());
}

}  // namespace
