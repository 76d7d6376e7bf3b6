// The reconnection of a broken trade link over the saved sites: which site each attempt takes,
// the next-site question and its three answers, the final alert, the silent key exchange, the
// relogin answers (one retry after a time-out, logout and login after "F") and the guard against a
// second reconnection.
#include "Classes/Trade/Login/NSReconnObject.h"

#include <gtest/gtest.h>

#include "Classes/Model/ClientInfo.h"
#include "Classes/Model/TradeSite.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/TradeLink/RIvoduComm.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "tests/support/ScreenFixture.h"

namespace {

using screentest::TradeLinkDouble;

// The reconnection runs here with its two ways out replaced: connectLink notes the site index and
// succeeds or fails by connectOk, and systemFunc notes the number it is given. Most tests start it
// with AsyncReconnect and move virtual time past the half-second wait, while the relogin test puts
// it in the middle of a run and hands it answers through OnReceiveData. The results are read from
// tried, system and the newest alert, and answering that alert drives the next step. SetUp
// switches the network on because a reconnection without it gives up at once.
class ReconnectionTest : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        hub->setNetStat(1);
        recon = NSReconnObject::initWithGetData(hub);
        recon->systemFunc = [this](int32_t f) { system.push_back(f); };
        recon->connectLink = [this](bool alert, bool last) {
            // The reconnection shows its own question after a failure, so it must ask the connect
            // for no alert.
            EXPECT_FALSE(alert);
            EXPECT_TRUE(last);
            // The index tells which site is being tried, since the reconnection sets it before it
            // connects.
            tried.push_back(hub->clientinfos->localjysites->nlastindex);
            return connectOk ? 1 : -1;
        };
    }
    void sites(int count, int32_t last) {
        auto list = std::make_shared<std::vector<std::shared_ptr<TradeSite>>>();
        for (int i = 0; i < count; ++i) {
            auto s = std::make_shared<TradeSite>();
            s->sname = "站点" + std::to_string(i);
            s->ip = "127.0.0." + std::to_string(i + 1);
            s->nport = 7700 + i;
            list->push_back(s);
        }
        hub->clientinfos->localjysites->tradesites = list;
        hub->clientinfos->localjysites->nlastindex = last;
    }
    std::shared_ptr<ui::AlertView> lastAlert() const {
        auto all = ui::Application::shared().alerts();
        return all.empty() ? nullptr : all.back();
    }
    RIvoduComm& link() { return *hub->g_TradeComm(); }

    std::shared_ptr<NSReconnObject> recon;
    std::vector<int32_t> tried, system;
    bool connectOk = false;
};

TEST_F(ReconnectionTest, ThreeSitesFromTheLastOneEachOfferedOnceThenTheFinalAlert) {
    sites(3, 1);
    ASSERT_TRUE(recon->AsyncReconnect());
    // True means that a reconnection is under way, not that a second one began: tried gets a
    // single entry below.
    EXPECT_TRUE(recon->AsyncReconnect()) << "a second break while one runs";
    loop.advance(0.4);
    EXPECT_TRUE(tried.empty()) << "the first attempt waits half a second";
    // 0.4 and 0.2 add up to 0.6, past the wait of 0.5.
    loop.advance(0.2);
    EXPECT_EQ(tried, std::vector<int32_t>{1});
    auto question = lastAlert();
    ASSERT_TRUE(question);
    EXPECT_EQ(question->tag(), NSReconnObject::kNextSiteTag);
    EXPECT_EQ(question->message(), "连接交易服务器失败,是否连接下一个交易服务器:站点2(127.0.0.3:7702)?");
    ASSERT_EQ(question->numberOfButtons(), 3);
    EXPECT_EQ(question->buttonTitle(0), "是");
    EXPECT_EQ(question->buttonTitle(1), "否");
    EXPECT_EQ(question->buttonTitle(2), "退出交易");

    ui::test::answer(*question, 0);
    loop.runUntilIdle();
    EXPECT_EQ(tried, (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(lastAlert()->message(), "连接交易服务器失败,是否连接下一个交易服务器:站点0(127.0.0.1:7700)?");
    ui::test::answer(*lastAlert(), 0);
    loop.runUntilIdle();
    // From index 1 the walk goes to 2 and wraps to 0. With each site tried once, the final alert
    // replaces the question.
    EXPECT_EQ(tried, (std::vector<int32_t>{1, 2, 0}));
    EXPECT_EQ(lastAlert()->message(), NSReconnObject::kFailedText);
    EXPECT_FALSE(recon->IsReconning());
    EXPECT_TRUE(link().bneedreloginflag) << "the next request asks for a login";
    EXPECT_EQ(hub->clientinfos->localjysites->nlastindex, 0);
}

TEST_F(ReconnectionTest, StartingSiteAndTheOtherAnswersToTheQuestion) {
    struct Case {
        int count;
        int32_t last, first;
    };
    // Indexes -1 and 5 lie outside a list of two and start at 0, while 1 is valid and is kept.
    for (const Case c : {Case{1, 0, 0}, Case{2, -1, 0}, Case{2, 5, 0}, Case{2, 1, 1}}) {
        SCOPED_TRACE(c.last);
        tried.clear();
        sites(c.count, c.last);
        ASSERT_TRUE(recon->AsyncReconnect());
        loop.advance(0.5);
        ASSERT_EQ(tried, std::vector<int32_t>{c.first});
        if (c.count == 1) {
            EXPECT_EQ(lastAlert()->message(), NSReconnObject::kFailedText) << "one site: no question";
            continue;
        }
        // Button 2 is pressed in the case with last index 5 alone, which is why system holds one
        // entry after the loop.
        ui::test::answer(*lastAlert(), c.last == 5 ? 2 : 1);  // "否" or "退出交易"
        loop.runUntilIdle();
        EXPECT_FALSE(recon->IsReconning());
        EXPECT_EQ(tried.size(), 1u);
    }
    EXPECT_EQ(system, std::vector<int32_t>{2}) << "only 退出交易 logs the trade out";
}

TEST_F(ReconnectionTest, AFailedKeyExchangeIsSilentAndOffersTheNextSite) {
    sites(2, 0);
    connectOk = true;
    // The connect succeeds and the key exchange, kind 183, times out.
    trades->script(183, TradeLinkDouble::timeOut());
    // Counted beforehand, so that one more alert proves the failed exchange showed none of its
    // own.
    const size_t before = ui::Application::shared().alerts().size();
    ASSERT_TRUE(recon->AsyncReconnect());
    loop.advance(0.5);
    EXPECT_EQ(tried, std::vector<int32_t>{0});
    ASSERT_EQ(ui::Application::shared().alerts().size(), before + 1) << "the question only";
    EXPECT_EQ(lastAlert()->tag(), NSReconnObject::kNextSiteTag);
}

TEST_F(ReconnectionTest, NoNetworkGivesUpAtOnce) {
    sites(2, 0);
    hub->setNetStat(0);
    EXPECT_FALSE(recon->AsyncReconnect());
    EXPECT_EQ(lastAlert()->message(), NSReconnObject::kNoNetworkText);
    EXPECT_FALSE(recon->IsReconning());
}

TEST_F(ReconnectionTest, ReloginAnswers) {
    sites(2, 0);
    connectOk = true;
    // Puts the object where a relogin has been sent and awaits its answer. m_bfirstflag marks it
    // as the first, which gives a time-out its one repeat, and breloginflag must be cleared again
    // when the run ends.
    auto start = [&] {
        tried.clear();
        recon->startReconn();
        recon->m_bfirstflag = true;
        link().breloginflag = true;
    };
    // A plain time-out of the first relogin: one more relogin on the same site, no key exchange.
    start();
    recon->OnReceiveData(1, TradeLinkDouble::timeOut());
    loop.runUntilIdle();
    EXPECT_EQ(tried, std::vector<int32_t>{0});
    EXPECT_TRUE(trades->keyExchanges().empty());
    // Its repeat timing out too: the next-site question.
    recon->OnReceiveData(1, TradeLinkDouble::timeOut());
    loop.runUntilIdle();
    EXPECT_EQ(lastAlert()->tag(), NSReconnObject::kNextSiteTag);
    // Still one attempt: after the second time-out the next site waits for the user's answer.
    EXPECT_EQ(tried.size(), 1u);

    // A refusal with another sign ends the reconnection; no logout.
    start();
    recon->OnReceiveData(1, TradeLinkDouble::failed("-1", "系统忙"));
    loop.runUntilIdle();
    EXPECT_FALSE(recon->IsReconning());
    EXPECT_FALSE(link().breloginflag);
    EXPECT_TRUE(system.empty());

    // "F": logout and login through the shell, and the reconnection is over, so a later break
    // reconnects again.
    start();
    // The sign "F" is what sets this apart from the refusal above, which ended the run without
    // calling systemFunc.
    auto refused = ParseRecv::localError("F", "-1", "会话已被拒绝");
    recon->OnReceiveData(1, refused);
    loop.runUntilIdle();
    EXPECT_EQ(system, std::vector<int32_t>{1});
    EXPECT_FALSE(recon->IsReconning());
    EXPECT_FALSE(link().breloginflag);
    tried.clear();
    // A run left open would make this call return true without a new attempt, so the entry in
    // tried is the real proof.
    EXPECT_TRUE(recon->AsyncReconnect());
    loop.advance(0.5);
    EXPECT_EQ(tried.size(), 1u);
}

}  // namespace
