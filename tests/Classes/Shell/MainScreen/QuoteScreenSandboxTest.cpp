// The single-stock screen from the main screen against the sandbox broker over loopback: a stock,
// an index, a Hong Kong stock and a futures contract open with the sandbox's quotes, and a refresh
// brings the next minute of a day still in progress.

#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include "Classes/Model/Tables/Timecfg.h"
#include "SandboxFixture.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/TimeZone.h"
#include "tests/peers/quote/QuoteFixtures.h"

namespace {

namespace fixtures = qor::peers::QuoteFixtures;

class QuoteScreenSandboxTest : public mainscreentest::SandboxFixture {};

TEST_F(QuoteScreenSandboxTest, StockIndexHongKongAndFuturesOpenAndRefreshLive) {
    useSandbox();
    // The day is in progress: each combined answer for a security trades one more minute.
    auto traded = std::make_shared<std::map<std::string, size_t>>();
    auto lock = std::make_shared<std::mutex>();
    broker.quote(0).onRequest(4617, [traded, lock](const qor::peers::FakeQuoteServer::Request& r) {
        const std::string key(reinterpret_cast<const char*>(r.body.data()) + 2, 8);
        size_t n;
        {
            std::lock_guard<std::mutex> hold(*lock);
            auto [it, fresh] = traded->try_emplace(key, 90);
            n = fresh ? it->second : ++it->second;
        }
        return qor::peers::FakeQuoteServer::Answer{fixtures::answerCombData(r.body, n), {}, true};
    });

    hub->refreshTime = 3;
    hub->clientinfos->timecfginfos = std::make_shared<timecfgInfo>();
    ASSERT_TRUE(hub->clientinfos->timecfginfos->loadFromPath(std::string(QOR_SOURCE_DIR) + "/resources/broker/timecfg.ini"));
    const auto c = ns::TimeZone::local().components(ns::Date::now());
    hub->sysYMD = c.year * 10000 + c.month * 100 + c.day;
    usePangoMetrics();
    build();

    struct Case {
        const char* code;
        int32_t setcode;
        const char* picture;
        const char* name;
    };
    for (const Case s : {Case{"600000", 1, "hq_stock", "浦发银行"}, Case{"999999", 1, "hq_index", "上证指数"},
                         Case{"00700", 31, "hq_hongkong", "腾讯控股"}, Case{"IF2606", 47, "hq_futures", "沪深主连"}}) {
        SCOPED_TRACE(s.code);
        main->showStockDetail(s.code, s.setcode);
        auto& hq = *main->hqView;
        ASSERT_TRUE(loop.waitFor([&] { return hq.hq->dName->text() == std::string(s.code) + " " + s.name; }, 30))
            << hq.hq->dName->text();
        ASSERT_TRUE(loop.waitFor([&] { return !hq.zst->m_MinuteData.empty(); }, 30));
        const float price = hq.currInfo->nowP;
        const int32_t lastTick = hq.tick->m_tickData.empty() ? 0 : hq.tick->m_tickData.back().minute;
        EXPECT_EQ(hq.gpname, s.name);
        // The next refreshes bring a new last price, and with it new ticks.
        // The refresh step is due after the interval (virtual time); its answer comes over loopback.
        bool changed = false;
        for (int step = 0; step < 5 && !changed; ++step) {
            loop.advance(s.setcode == 47 ? 1.05 : 3.05);
            changed = loop.waitFor([&] { return hq.currInfo->nowP != price; }, 5);
        }
        ASSERT_TRUE(changed);
        ASSERT_FALSE(hq.tick->m_tickData.empty());
        EXPECT_GT(hq.tick->m_tickData.back().minute, lastTick);
        if (hq.currInfo->zsflag) {
            EXPECT_EQ(hq.hq->numberOfRows(*hq.hq->myTableView, 0), 16);
        } else {
            EXPECT_FALSE(hq.hq->dNow->text().empty());
            EXPECT_FALSE(hq.tick->m_tickData.empty());
        }
        loop.runUntilIdle();
        EXPECT_FALSE(ui::test::snapshot(*main->view(), s.picture).empty());
    }
}

TEST_F(QuoteScreenSandboxTest, InformationTreeArticlesAndTheMineOpenWithTheSandboxTexts) {
    useSandbox();
    usePangoMetrics();
    build();

    // The information screen: the tree from "infoshop/zxinfo.xml", a heading's articles, an article's text.
    tapTab(4);
    EXPECT_EQ(main->barView->midView()->highlightedButton(), 4);
    auto& tree = *main->infoView;
    ASSERT_TRUE(loop.waitFor([&] { return tree.segmentedControl && tree.m_infoData.size() == 3; }, 30));
    EXPECT_EQ(tree.segmentedControl->titleForSegment(1), "研究");
    EXPECT_EQ(*tree.m_infoData[0].title, "财经要闻");
    tree.headerClicked(0);
    ASSERT_TRUE(loop.waitFor([&] { return tree.m_titleData[0].size() > 1; }, 30));
    EXPECT_EQ(*tree.m_titleData[0][0].mine.theTitle, "财经要闻1");
    loop.runUntilIdle();
    ui::test::selectRow(*tree.myTableView, ui::IndexPath{0, 0});
    auto& hq = *main->hqView;
    ASSERT_TRUE(loop.waitFor([&] { return hq.textView->textView->text().find("今日沪深两市") != std::string::npos; }, 30))
        << hq.textView->textView->text();
    EXPECT_EQ(hq.textView->title(), "财经要闻1");
    EXPECT_EQ(hq.textView->textView->text().rfind("2026年1月5日 9时\r财经要闻1：", 0), 0u);
    EXPECT_TRUE(hub->m_bzxoverflag);
    loop.runUntilIdle();
    EXPECT_FALSE(ui::test::snapshot(*main->view(), "info_sandbox_article").empty());

    // The information mine of a stock: its notices and one notice's text.
    main->showStockDetail("600000", 1);
    ASSERT_TRUE(loop.waitFor([&] { return hq.hq->dName->text() == "600000 浦发银行"; }, 30));
    hq.OnShowMineview();
    ASSERT_TRUE(loop.waitFor([&] { return hq.mineView->m_mineData.size() == 5; }, 30));
    EXPECT_EQ(*hq.mineView->m_mineData[0].theTitle, "浦发银行公告1");
    loop.runUntilIdle();
    ui::test::selectRow(*hq.mineView->myTableView, ui::IndexPath{0, 0});
    ASSERT_TRUE(loop.waitFor([&] { return hq.mineView->textView->alpha() == 1; }, 30));
    EXPECT_EQ(hq.mineView->textView->text(), "公告600000_1：本公司董事会保证公告内容真实。");
    loop.runUntilIdle();
    EXPECT_FALSE(ui::test::snapshot(*main->view(), "info_sandbox_mine").empty());
}

}  // namespace
