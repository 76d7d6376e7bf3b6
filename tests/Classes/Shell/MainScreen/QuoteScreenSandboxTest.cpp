// The single-stock screen from the main screen against the sandbox broker over loopback: a stock,
// an index, a Hong Kong stock and a futures contract open with the sandbox's quotes, and a refresh
// brings the next minute of a day still in progress.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <tuple>

#include "Classes/Chart/Views/ChartDrawing.h"
#include "Classes/Model/Tables/Timecfg.h"
#include "Classes/Quote/Single/QuoteText.h"
#include "SandboxFixture.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/TimeZone.h"
#include "platform/sys/ClockVirtual.h"
#include "tests/peers/quote/QuoteFixtures.h"

namespace {

namespace fixtures = qor::peers::QuoteFixtures;

class QuoteScreenSandboxTest : public mainscreentest::SandboxFixture {
protected:
    // The sandbox's day at `hour` o'clock, in session, standing still: every refresh brings the
    // quote of the 90 minutes traded, the moment the page came with (a whole day on the chart asks
    // no refresh). The count of the refresh requests comes back.
    std::shared_ptr<std::atomic<int>> aDayStandingStillAt(int hour) {
        std::time_t t = std::time(nullptr);
        std::tm at{};
        localtime_r(&t, &at);
        at.tm_hour = hour;
        at.tm_min = at.tm_sec = 0;
        clock->set(static_cast<double>(std::mktime(&at)));
        useSandbox();
        auto asked = std::make_shared<std::atomic<int>>(0);
        broker.quote(0).onRequest(4617, [asked](const qor::peers::FakeQuoteServer::Request& r) {
            ++*asked;
            return qor::peers::FakeQuoteServer::Answer{fixtures::answerCombData(r.body, 90), {}, true};
        });
        hub->refreshTime = 3;
        hub->clientinfos->timecfginfos = std::make_shared<timecfgInfo>();
        EXPECT_TRUE(hub->clientinfos->timecfginfos->loadFromPath(std::string(QOR_SOURCE_DIR) + "/resources/broker/timecfg.ini"));
        hub->sysYMD = (at.tm_year + 1900) * 10000 + (at.tm_mon + 1) * 100 + at.tm_mday;
        return asked;
    }
};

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

// A live refresh merges the quote's day totals into the last bar in the market's units; a bar the
// server sent must keep its volume when the same day's quote is merged into it, for an index (whose
// quote counts lots) as for a stock, a Hong Kong stock and index and a futures contract, in the day,
// week and minute periods.
TEST_F(QuoteScreenSandboxTest, ALiveRefreshKeepsTheLastKLineBarsVolumeInEveryMarket) {
    // The sandbox dates its bars by the real day: the clock stands at 10:00 of that day.
    auto asked = aDayStandingStillAt(10);
    if (HasFailure()) return;
    usePangoMetrics();
    build();
    auto& left = *main->barView->leftView();
    ASSERT_TRUE(loop.waitFor([&] { return !left.valueLabel(qorleftView::sh)->text().empty(); }, 30));

    struct Case {
        qorleftView::RowId row;  // the bottom bar's index, or none for a security opened by its code
        const char* code;
        int32_t setcode;
        int period;              // the period picker's row
        const char* picture;
    };
    constexpr auto none = qorleftView::kRowCount;
    for (const Case k : {Case{qorleftView::sh, "999999", 1, 4, "kline_refresh_sh_day"},
                         Case{qorleftView::cy, "399006", 0, 4, "kline_refresh_cy_day"},
                         Case{qorleftView::cy, "399006", 0, 5, "kline_refresh_cy_week"},
                         Case{qorleftView::cy, "399006", 0, 0, "kline_refresh_cy_5min"},
                         Case{none, "600000", 1, 4, "kline_refresh_stock_day"},
                         Case{none, "600000", 1, 0, "kline_refresh_stock_5min"},
                         Case{none, "00700", 31, 4, "kline_refresh_hk_day"},
                         Case{none, "00700", 31, 0, "kline_refresh_hk_5min"},
                         Case{none, "GEM", 27, 4, "kline_refresh_hk_index_day"},
                         Case{none, "IF2606", 47, 4, "kline_refresh_futures_day"},
                         Case{none, "IF2606", 47, 0, "kline_refresh_futures_5min"}}) {
        SCOPED_TRACE(std::string(k.code) + " period " + std::to_string(k.period));
        auto& hq = *main->hqView;
        if (hq.gpcode != k.code && k.row == none) {
            main->showStockDetail(k.code, k.setcode);
        } else if (hq.gpcode != k.code) {
            const cg::Rect name = left.nameLabel(k.row)->frame();
            ui::test::tapAt(left.convertPointToView(cg::Point{name.midX(), name.midY()}, nullptr));
        }
        // A quote's code is its whole six-byte field: a Hong Kong code ends in a zero byte.
        const auto codeOf = [](const auto& info) { const std::string c = info ? info->gpcode.value_or("") : ""; return c.substr(0, c.find('\0')); };
        ASSERT_TRUE(loop.waitFor([&] { return hq.gpcode == k.code && codeOf(hq.currInfo) == k.code; }, 30));
        if (hq.showFlag != 2) ui::test::tap(*hq.segmentedControl);
        ASSERT_TRUE(loop.waitFor([&] { return hq.showFlag == 2; }, 5));
        auto& fxt = *hq.fxt;
        if (fxt.periodIndex != k.period) {
            ui::test::tap(*fxt.periodButton);
            loop.runUntilIdle();
            ui::test::pick(*main->actionController->pickview, k.period);
            ui::test::tap(*main->actionController->confirmButton);
        }
        ASSERT_TRUE(loop.waitFor([&] {
            return fxt.periodIndex == k.period && fxt.m_ReadNum > 0 && !fxt.m_AnalyseData.empty() && codeOf(fxt.currInfo) == k.code;
        }, 30));
        loop.runUntilIdle();
        const Analyse_Unit loaded = fxt.m_AnalyseData.back();
        const size_t bars = fxt.m_AnalyseData.size();
        ASSERT_GT(loaded.volumn, 0);

        // Refreshes of the same moment of the day: the bar keeps what the server sent.
        const int before = *asked;
        for (int step = 0; step < 3; ++step) {
            loop.advance(3.05);
            ASSERT_TRUE(loop.waitFor([&] { return *asked > before + step; }, 10));
            loop.runUntilIdle();
        }
        ASSERT_GE(fxt.m_AnalyseData.size(), bars);
        const Analyse_Unit& merged = fxt.m_AnalyseData[bars - 1];
        EXPECT_EQ(merged.date, loaded.date);
        EXPECT_EQ(merged.time, loaded.time);
        // An index's minute bar is the day's turnover less the earlier bars', in floats: it may
        // differ in the float's last digits.
        const bool index = k.row != none;
        const int32_t slack = index && k.period < 4 ? loaded.volumn / 100000 + 1 : 0;
        EXPECT_LE(std::abs(merged.volumn - loaded.volumn), slack) << loaded.volumn << " became " << merged.volumn;
        EXPECT_NEAR(merged.amount, loaded.amount, std::fabs(loaded.amount) * 1e-5f);
        // A minute bar the refresh added holds what traded since the loaded bars: nothing.
        for (size_t i = bars; i < fxt.m_AnalyseData.size(); ++i)
            EXPECT_LE(std::abs(fxt.m_AnalyseData[i].volumn), 100) << "bar " << i;
        EXPECT_FALSE(ui::test::snapshot(*main->view(), k.picture).empty());
    }
}

// The minute chart merges a live quote's day volume into its last minute: the quote and the
// minutes the server sent must count in the same unit, so a refresh of the moment the minutes end
// leaves the last minute's volume as it came, and the minutes' volume bars add up to the quote's
// total (a mainland stock's and a futures contract's in lots, a Hong Kong stock's in shares; a
// mainland index's bars are a hundredth of its turnover).
TEST_F(QuoteScreenSandboxTest, ALiveRefreshKeepsTheLastMinutesVolume) {
    // 11:00 of the sandbox's day, when the 90 minutes traded since 09:30 end.
    auto asked = aDayStandingStillAt(11);
    if (HasFailure()) return;
    usePangoMetrics();
    build();

    for (const auto& [code, setcode, picture] : {std::tuple{"00700", 31, "minute_refresh_hk"},
                                                 std::tuple{"600000", 1, "minute_refresh_sh_stock"},
                                                 std::tuple{"000002", 0, "minute_refresh_sz_stock"},
                                                 std::tuple{"999999", 1, "minute_refresh_sh_index"},
                                                 std::tuple{"399006", 0, "minute_refresh_cy_index"},
                                                 std::tuple{"GEM", 27, "minute_refresh_hk_index"},
                                                 std::tuple{"IF2606", 47, "minute_refresh_futures"}}) {
        SCOPED_TRACE(code);
        main->showStockDetail(code, setcode);
        auto& hq = *main->hqView;
        auto& zst = *hq.zst;
        ASSERT_TRUE(loop.waitFor([&, code = code] { return hq.gpcode == code && zst.m_MinuteData.size() == 90; }, 30));
        ASSERT_EQ(hq.showFlag, 1);
        loop.runUntilIdle();
        const std::vector<Minute_Unit> loaded = zst.m_MinuteData;
        const int before = *asked;
        for (int step = 0; step < 2; ++step) {
            loop.advance(3.05);
            ASSERT_TRUE(loop.waitFor([&] { return *asked > before + step; }, 10));
            loop.runUntilIdle();
        }
        ASSERT_GE(zst.m_MinuteData.size(), loaded.size());
        EXPECT_EQ(zst.m_MinuteData[loaded.size() - 1].nowvol, loaded.back().nowvol);
        // A minute the refresh added holds what traded since the loaded minutes: nothing.
        for (size_t i = loaded.size(); i < zst.m_MinuteData.size(); ++i) EXPECT_EQ(zst.m_MinuteData[i].nowvol, 0);
        int64_t bars = 0;
        for (const Minute_Unit& m : zst.m_MinuteData) bars += m.nowvol;
        ASSERT_TRUE(zst.currInfo);
        const bool mainlandIndex = zst.currInfo->zsflag && setcode < 2;
        EXPECT_EQ(bars, mainlandIndex ? int64_t(std::floor(double(zst.currInfo->amount) / 100)) : int64_t(zst.currInfo->volume));
        EXPECT_FALSE(ui::test::snapshot(*main->view(), picture).empty());
    }
}

// The tick list counts in the quote's unit too, one tick a minute: its last tick is the minute
// chart's last minute, a Hong Kong stock's in shares as its quote, the others' in lots.
TEST_F(QuoteScreenSandboxTest, TheTickListCountsAsTheQuoteAndItsMinutes) {
    aDayStandingStillAt(11);
    if (HasFailure()) return;
    usePangoMetrics();
    build();
    for (const auto& [code, setcode, picture] : {std::tuple{"00700", 31, "ticks_hk_stock"},
                                                 std::tuple{"600000", 1, "ticks_sh_stock"},
                                                 std::tuple{"GEM", 27, "ticks_hk_index"},
                                                 std::tuple{"IF2606", 47, "ticks_futures"}}) {
        SCOPED_TRACE(code);
        main->showStockDetail(code, setcode);
        auto& hq = *main->hqView;
        auto& ticks = *hq.tick;
        ASSERT_TRUE(loop.waitFor(
            [&, code = code] { return hq.gpcode == code && hq.zst->m_MinuteData.size() == 90 && !ticks.m_tickData.empty(); }, 30));
        loop.runUntilIdle();
        const int32_t lastMinute = hq.zst->m_MinuteData.back().nowvol;
        EXPECT_EQ(ticks.m_tickData.back().nowVol, lastMinute);
        const std::string shown =
            quote::tickVolume(lastMinute, EGetData::getMarketTypeFromSetCode(int16_t(setcode)), ticks.zsFlag);
        EXPECT_FALSE(ui::test::find(*ticks.myTableView, ui::test::Query::byText(shown)).empty()) << shown;
        EXPECT_FALSE(ui::test::snapshot(*main->view(), picture).empty());
    }
}

// The K-line's volume caption reads in the unit of the axis beside it: the same bar of 腾讯控股
// (whose largest volume stays under 100,000, so no unit) reads the same whether it is the first
// K-line opened or follows a stock or an index whose axes count in tens or hundreds.
TEST_F(QuoteScreenSandboxTest, TheVolumeCaptionReadsInItsOwnAxisUnitWhateverWasShownBefore) {
    aDayStandingStillAt(10);
    if (HasFailure()) return;
    usePangoMetrics();
    build();
    auto& hq = *main->hqView;
    auto& fxt = *hq.fxt;
    const auto codeOf = [](const auto& info) { const std::string c = info ? info->gpcode.value_or("") : ""; return c.substr(0, c.find('\0')); };
    // The security opened as the watch list and the search open it; the person turns the K线 switch.
    const auto open = [&](const std::string& code, int32_t setcode) {
        main->showStockDetail(code, setcode);
        ASSERT_TRUE(loop.waitFor([&] { return hq.gpcode == code && codeOf(hq.currInfo) == code; }, 30));
        if (hq.showFlag != 2) ui::test::tap(*hq.segmentedControl);   // the K线 switch
        ASSERT_TRUE(loop.waitFor([&] { return hq.showFlag == 2 && !fxt.m_AnalyseData.empty() && codeOf(fxt.currInfo) == code; }, 30));
        loop.runUntilIdle();
    };
    const std::map<std::string, float> units{{"", 1}, {"X10", 10}, {"X100", 100}, {"X1000", 1000}, {"X1万", 10000}};
    std::vector<std::string> tencent;
    struct Step {
        const char* code;
        int32_t setcode;
        const char* picture;
    };
    for (const Step s : {Step{"00700", 31, "kline_volume_hk_first"}, Step{"600036", 1, "kline_volume_stock"},
                         Step{"00700", 31, "kline_volume_hk_after_stock"}, Step{"999999", 1, "kline_volume_index"},
                         Step{"00700", 31, "kline_volume_hk_after_index"}}) {
        SCOPED_TRACE(s.code);
        open(s.code, s.setcode);
        if (HasFatalFailure()) return;
        const std::string mark = fxt.axisArray[7]->text();
        ASSERT_TRUE(units.count(mark)) << mark;
        const float unit = units.at(mark);
        const Analyse_Unit& bar = fxt.m_AnalyseData[static_cast<size_t>(fxt.cursor)];
        const zb_Unit& z = fxt.m_ZbData[static_cast<size_t>(fxt.cursor)];
        EXPECT_EQ(fxt.vol1->text(), "VOL " + chart::format("%.2f", bar.volumn / unit));
        EXPECT_EQ(fxt.vol2->text(), "MA5 " + chart::format("%.2f", z.vol_Five / unit));
        EXPECT_EQ(fxt.vol3->text(), "MA10 " + chart::format("%.2f", z.vol_Ten / unit));
        if (std::string(s.code) == "00700") tencent.push_back(fxt.vol1->text() + " " + fxt.vol2->text() + " " + fxt.vol3->text());
        EXPECT_FALSE(ui::test::snapshot(*main->view(), s.picture).empty());
    }
    ASSERT_EQ(tencent.size(), 3u);
    EXPECT_EQ(tencent[1], tencent[0]);
    EXPECT_EQ(tencent[2], tencent[0]);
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
