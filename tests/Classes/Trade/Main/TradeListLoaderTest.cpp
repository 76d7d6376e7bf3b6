// The daily reference loaders: gates, today's and yesterday's cache, the chains with their
// refusals and time-outs, and the bank list that is fetched again in each login.
#include "Classes/Trade/Main/TradeListLoader.h"

#include <gtest/gtest.h>

#include "Classes/Model/BankInfo.h"
#include "Classes/Model/JjInfo.h"
#include "Classes/Model/localCache.h"
#include "platform/uikit/AlertView.h"
#include "platform/uikit/Application.h"
#include "tests/Classes/Trade/TradeKit.h"
#include "tests/support/ScreenFixture.h"

namespace {

using screentest::TradeLinkDouble;

// Writes each callback down as text in the order of arrival. Comparing the whole vector then
// checks the family, the result and the number of reports at once.
struct Host : TradeListLoaderDelegate {
    std::vector<std::string> heard;
    void OnQueryJjInfoOver(bool ok) override { heard.push_back(ok ? "Jj:YES" : "Jj:NO"); }
    void OnQueryLcInfoOver(bool ok) override { heard.push_back(ok ? "Lc:YES" : "Lc:NO"); }
    void OnQueryYhInfoOver(bool ok) override { heard.push_back(ok ? "Yh:YES" : "Yh:NO"); }
    void OnQueryMultiYhInfoOver(bool ok) override { heard.push_back(ok ? "MultiYh:YES" : "MultiYh:NO"); }
};

using tradekit::fundCodes;

// Gives each test a logged-in client with a cache, and a recorder that hears the loaders.
class TradeListLoaderTest : public screentest::ScreenFixture {
protected:
    // The base set-up runs first because the lines after it use hub. The login name and account
    // fields are in place before initcache is called; keep that order.
    void SetUp() override {
        ScreenFixture::SetUp();
        hub->clientinfos->caches->initloginInfo("vesk");
        hub->clientinfos->m_nQsbs = 5;
        hub->clientinfos->m_zjzh = "10001";
        hub->clientinfos->initcache();
    }
    // Loaders made in one test report to the same host, which the fixture keeps alive until the
    // test ends.
    std::shared_ptr<TradeListLoader> loader(TradeListLoader::Family family) {
        auto l = TradeListLoader::make(family, hub);
        l->delegate = host;
        return l;
    }
    // Reads the application's shared list, so it counts alerts from any source, not just from the
    // loader.
    size_t alertCount() const { return ui::Application::shared().alerts().size(); }
    std::shared_ptr<Host> host = std::make_shared<Host>();
};

// With the flags cleared, the answer is no for both families, and asking the question sends
// nothing.
TEST_F(TradeListLoaderTest, GateClearAsksNothing) {
    hub->clientinfos->m_bKfsjjflag = false;
    hub->clientinfos->m_blcflag = false;
    EXPECT_FALSE(loader(TradeListLoader::Family::Jj)->IsNeedQuery());
    EXPECT_FALSE(loader(TradeListLoader::Family::Lc)->IsNeedQuery());
    EXPECT_TRUE(trades->requests().empty());
}

TEST_F(TradeListLoaderTest, FundChainRunsInOrderPagedAndIsCachedForTheDay) {
    tradekit::nextDay(loop);  // a morning in local time, whatever the zone
    auto jj = loader(TradeListLoader::Family::Jj);
    ASSERT_TRUE(jj->IsNeedQuery());
    tradekit::scriptFundLists(*trades);
    jj->startQuery();
    loop.runUntilIdle();
    // Kinds are listed in the order sent, which is not ascending: 21, then 20, then 19.
    EXPECT_EQ(trades->kinds(), (std::vector<int16_t>{21, 20, 19}));
    for (const auto& r : trades->requests()) {
        // Each request carries the loader's own window index.
        EXPECT_EQ(r.window, jj->windindex);
        EXPECT_EQ(r.field("F1288"), "10000") << r.text;  // one answer carries the whole list
    }
    // Three steps, but a single report at the end of the chain.
    EXPECT_EQ(host->heard, (std::vector<std::string>{"Jj:YES"}));
    EXPECT_TRUE(hub->clientinfos->jjinfos->bqueryjjzhflag);

    // A new session the same day: today's cache fills the whole model without a request.
    hub->clientinfos->jjinfos = std::make_shared<JjInfo>();
    // IsNeedQuery does more than answer: when it finds today's cache it fills the current model.
    // The checks below therefore read a model that startQuery never touched.
    EXPECT_FALSE(jj->IsNeedQuery());
    const JjInfo& jjinfo = *hub->clientinfos->jjinfos;
    EXPECT_EQ(jjinfo.njjnum, 2);
    EXPECT_EQ(jjinfo.nksgjjnum, 1);
    EXPECT_EQ(jjinfo.nkrgjjnum, 1);
    ASSERT_TRUE(jjinfo.jjzhinfo && jjinfo.jjgsinfo);
    EXPECT_EQ(jjinfo.jjzhinfo->size(), 2u);
    EXPECT_EQ(jjinfo.jjgsinfo->size(), 2u);
    EXPECT_TRUE(jjinfo.bqueryjjzhflag);
    // Still the three requests of the first run, so the data came from the cache.
    EXPECT_EQ(trades->requests().size(), 3u);

    // Late the same evening the cache still counts; the next morning it is yesterday's: the chain
    // runs again.
    hub->clientinfos->jjinfos = std::make_shared<JjInfo>();
    // Taken before the clock moves. The step is 12 hours, and the assertion after it proves that
    // midnight was not passed; otherwise the next check would test the wrong day.
    const std::string day = tradekit::today();
    loop.advance(12 * 3600);
    ASSERT_EQ(tradekit::today(), day);
    EXPECT_FALSE(jj->IsNeedQuery());
    hub->clientinfos->jjinfos = std::make_shared<JjInfo>();
    tradekit::nextDay(loop);
    EXPECT_TRUE(jj->IsNeedQuery());
    tradekit::scriptFundLists(*trades);
    jj->startQuery();
    loop.runUntilIdle();
    // The list keeps growing through the test, so the first three entries belong to the first run.
    EXPECT_EQ(trades->kinds(), (std::vector<int16_t>{21, 20, 19, 21, 20, 19}));
}

TEST_F(TradeListLoaderTest, ProductChainFillsTheFixedTermListAndTheDayCache) {
    auto lc = loader(TradeListLoader::Family::Lc);
    ASSERT_TRUE(lc->IsNeedQuery());
    tradekit::scriptProductLists(*trades);
    lc->startQuery();
    loop.runUntilIdle();
    EXPECT_EQ(trades->kinds(), (std::vector<int16_t>{72, 71, 70, 207}));
    EXPECT_EQ(host->heard, (std::vector<std::string>{"Lc:YES"}));
    // An empty model stands for a new session, so what is read below can come only from the cache.
    hub->clientinfos->lcinfos = std::make_shared<JjInfo>();
    EXPECT_FALSE(lc->IsNeedQuery());
    const JjInfo& lcinfo = *hub->clientinfos->lcinfos;
    EXPECT_EQ(lcinfo.njjnum, 1);
    EXPECT_EQ(lcinfo.nlcdqnum, 1);
    // Both dictionaries are held by pointer and must exist before they are searched.
    ASSERT_TRUE(lcinfo.jjdmdict && lcinfo.lcdqdict);
    EXPECT_TRUE(lcinfo.jjdmdict->count("LC0001"));
    EXPECT_TRUE(lcinfo.lcdqdict->count("DQ0001"));
    tradekit::nextDay(loop);
    hub->clientinfos->lcinfos = std::make_shared<JjInfo>();
    EXPECT_TRUE(lc->IsNeedQuery());
}

// The time-out comes at the second of three steps. The chain stops there, so 19 is not sent, and
// the flag stays clear although part of the data was kept.
TEST_F(TradeListLoaderTest, TimeOutOnALaterStepAlertsSavesWhatCameAndReportsNo) {
    auto jj = loader(TradeListLoader::Family::Jj);
    trades->script(21, fundCodes());
    trades->scriptTimeOut(20);
    jj->startQuery();
    loop.runUntilIdle();
    EXPECT_EQ(trades->kinds(), (std::vector<int16_t>{21, 20}));
    // Fatal, since the next line takes the first alert.
    ASSERT_EQ(alertCount(), 1u);
    EXPECT_EQ(ui::Application::shared().alerts()[0]->message(), "错误信息:-100,接收应答超时或网络已断开");
    EXPECT_EQ(host->heard, (std::vector<std::string>{"Jj:NO"}));
    EXPECT_FALSE(hub->clientinfos->jjinfos->bqueryjjzhflag);
    // Step 21 reached the day cache.
    JjInfo cached;
    // Loads into a separate object, which checks the stored copy and not the model in memory.
    EXPECT_TRUE(hub->clientinfos->caches->loadJjxx(cached));
    EXPECT_EQ(cached.njjnum, 2);
}

// Nothing arrived before the time-out, so nothing is saved and loading the cache fails, unlike
// after a time-out on a later step.
TEST_F(TradeListLoaderTest, TimeOutOnTheFirstStepLeavesTheCache) {
    auto lc = loader(TradeListLoader::Family::Lc);
    trades->scriptTimeOut(72);
    lc->startQuery();
    loop.runUntilIdle();
    EXPECT_EQ(trades->kinds(), (std::vector<int16_t>{72}));
    EXPECT_EQ(host->heard, (std::vector<std::string>{"Lc:NO"}));
    JjInfo cached;
    EXPECT_FALSE(hub->clientinfos->caches->loadLcxx(cached));
}

// One answered step is enough for YES: 72 returns an empty table, which counts as delivered, while
// the other three are refused. Refusals neither stop the chain nor raise an alert.
TEST_F(TradeListLoaderTest, RefusalsMoveTheChainOnAndAChainOfRefusalsReportsNo) {
    auto lc = loader(TradeListLoader::Family::Lc);
    trades->script(72, TradeLinkDouble::table({}, {}));
    trades->script(71, TradeLinkDouble::failed("-1", "无权限"));
    trades->script(70, TradeLinkDouble::failed("-1", "无权限"));
    trades->script(207, TradeLinkDouble::failed("-1", "无权限"));
    lc->startQuery();
    loop.runUntilIdle();
    EXPECT_EQ(trades->kinds(), (std::vector<int16_t>{72, 71, 70, 207}));
    EXPECT_EQ(host->heard, (std::vector<std::string>{"Lc:YES"}));
    EXPECT_EQ(alertCount(), 0u);

    // Nothing at all delivered: NO, still unloaded, so the next need asks again.
    hub->clientinfos->lcinfos = std::make_shared<JjInfo>();
    for (int16_t k : {72, 71, 70, 207}) trades->script(k, TradeLinkDouble::failed("-1", "无权限"));
    lc->startQuery();
    loop.runUntilIdle();
    // The recorder still holds the YES of the first run, so only the last entry is checked.
    EXPECT_EQ(host->heard.back(), "Lc:NO");
    EXPECT_FALSE(hub->clientinfos->lcinfos->bqueryjjzhflag);
}

// Separates the two failures: a refusal and a time-out both report NO, but only the time-out
// raises an alert.
TEST_F(TradeListLoaderTest, BankListIsFetchedInEachLoginAndARefusalEndsQuietly) {
    auto yh = loader(TradeListLoader::Family::Yh);
    ASSERT_TRUE(yh->IsNeedQuery());
    trades->script(3, tradekit::bankList());
    yh->startQuery();
    loop.runUntilIdle();
    EXPECT_EQ(host->heard, (std::vector<std::string>{"Yh:YES"}));
    ASSERT_TRUE(hub->clientinfos->yhxxs->yhmxs);
    ASSERT_EQ(hub->clientinfos->yhxxs->yhmxs->size(), 1u);
    EXPECT_EQ((*hub->clientinfos->yhxxs->yhmxs)[0]->yhmc, "工商银行");
    // The list is loaded now, so the same login does not ask twice.
    EXPECT_FALSE(yh->IsNeedQuery());
    // The next login rebuilds the session state: today's saved bank list does not count.
    hub->clientinfos->yhxxs = std::make_shared<YhxxInfo>();
    EXPECT_TRUE(yh->IsNeedQuery());
    trades->script(3, TradeLinkDouble::failed("-1", "系统忙"));
    yh->startQuery();
    loop.runUntilIdle();
    EXPECT_EQ(host->heard.back(), "Yh:NO");
    EXPECT_EQ(alertCount(), 0u);
    trades->scriptTimeOut(3);
    yh->startQuery();
    loop.runUntilIdle();
    EXPECT_EQ(host->heard.back(), "Yh:NO");
    // The count was 0 after the refusal, so this one alert belongs to the time-out. The same
    // loader could be started again after a failure.
    EXPECT_EQ(alertCount(), 1u);
}

// Unlike the plain bank list, this one survives a new session on the same day: the fresh model is
// filled by IsNeedQuery without a request.
TEST_F(TradeListLoaderTest, MultiAccountBankListUsesTheDayCache) {
    auto multi = loader(TradeListLoader::Family::MultiYh);
    ASSERT_TRUE(multi->IsNeedQuery());
    trades->script(116, tradekit::bankList());
    multi->startQuery();
    loop.runUntilIdle();
    EXPECT_EQ(trades->kinds(), (std::vector<int16_t>{116}));
    EXPECT_EQ(host->heard, (std::vector<std::string>{"MultiYh:YES"}));
    hub->clientinfos->multiyhxxs = std::make_shared<MultiYhxxInfo>();
    EXPECT_FALSE(multi->IsNeedQuery());
    EXPECT_TRUE(hub->clientinfos->multiyhxxs->bquerymultiyhflag);
    ASSERT_TRUE(hub->clientinfos->multiyhxxs->multiyhmxs);
    EXPECT_EQ(hub->clientinfos->multiyhxxs->multiyhmxs->size(), 1u);
    // Yesterday's list does not count.
    tradekit::nextDay(loop);
    // The model is replaced once more so that the list loaded above cannot answer for the stored
    // one.
    hub->clientinfos->multiyhxxs = std::make_shared<MultiYhxxInfo>();
    EXPECT_TRUE(multi->IsNeedQuery());
}

}  // namespace
