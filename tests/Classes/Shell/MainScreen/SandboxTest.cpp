// The main screen on a real request hub against the sandbox broker over loopback: the index
// quotes and the ticker show the sandbox's data, the bottom tabs switch the screens, and a person
// builds a watch list that is there again after a restart.

#include <gtest/gtest.h>

#include <algorithm>

#include "SandboxFixture.h"

namespace {

class SandboxTest : public mainscreentest::SandboxFixture {};

TEST_F(SandboxTest, MainScreenShowsTheSandboxDataAndSwitchesByTheTabs) {
    useSandbox();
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
    for (const Tab& t : {Tab{1, 1, main->sortView}, Tab{2, 2, main->bkView}, Tab{4, 3, main->infoView},
                        Tab{7, 7, main->webViews}, Tab{0, 0, main->vadView}}) {
        tapTab(t.button);
        EXPECT_EQ(main->funcIndex(), t.screen);
        EXPECT_TRUE(onScreen(t.shown)) << t.screen;
    }
}

TEST_F(SandboxTest, APersonAddsSortsReordersAndDeletesWatchListRowsAndTheListSurvivesARestart) {
    useSandbox();
    usePangoMetrics();
    build();
    const auto rows = [&] {
        std::vector<std::string> out;
        for (const auto& r : main->vadView->m_vadData) out.push_back(EGetData::trim(r->gpcode));
        return out;
    };
    // All `n` rows are there with a price.
    const auto quoted = [&](size_t n) {
        const auto& data = main->vadView->m_vadData;
        return data.size() == n && main->vadView->isFinished &&
               std::all_of(data.begin(), data.end(), [](const auto& r) { return r->nowP > 0; });
    };
    using Codes = std::vector<std::string>;
    // A first start seeds the two mainland indexes.
    ASSERT_TRUE(loop.waitFor([&] { return quoted(2); }, 30));
    EXPECT_EQ(rows(), (Codes{"999999", "399001"}));

    // Two stocks added from the single-stock screen's quote panel join the list with their quotes.
    struct Stock {
        const char* code;
        int32_t setcode;
    };
    size_t count = 2;
    for (const Stock s : {Stock{"600000", 1}, Stock{"000001", 0}}) {
        SCOPED_TRACE(s.code);
        main->showStockDetail(s.code, s.setcode);
        auto& hq = *main->hqView->hq;
        ASSERT_TRUE(loop.waitFor(
            [&] { return hq.currInfo && EGetData::trim(hq.currInfo->gpcode) == s.code && hq.addBtn->alpha() == 1; }, 30));
        ui::test::tap(*hq.addBtn);
        EXPECT_EQ(hq.deleteBtn->alpha(), 1);
        ASSERT_TRUE(loop.waitFor([&] { return quoted(count + 1); }, 30));
        ++count;
    }
    EXPECT_EQ(rows(), (Codes{"999999", "399001", "600000", "000001"}));

    // The price column's title sorts: highest first, then lowest first.
    auto& vad = *main->vadView;
    const auto pricesAre = [&](bool descending) {
        for (size_t i = 1; i < vad.m_vadData.size(); ++i) {
            const float before = vad.m_vadData[i - 1]->nowP, now = vad.m_vadData[i]->nowP;
            if (descending ? before < now : before > now) return false;
        }
        return true;
    };
    ui::test::tap(*vad.priceLabel);
    ASSERT_TRUE(loop.waitFor([&] { return vad.coltType == 6 && quoted(4) && rows().front() == "399001"; }, 30));
    EXPECT_TRUE(pricesAre(true));
    ui::test::tap(*vad.priceLabel);
    ASSERT_TRUE(loop.waitFor([&] { return vad.sortType == 2 && quoted(4) && rows().back() == "399001"; }, 30));
    EXPECT_TRUE(pricesAre(false));

    // Edit mode shows the stored order; a row dragged, a row sent to the top, a row deleted.
    ui::test::tap(*main->hsBtn);
    ASSERT_TRUE(vad.beditmode);
    EXPECT_EQ(main->hsBtn->currentTitle(), "完成编辑");
    ASSERT_TRUE(loop.waitFor([&] { return !vad.bqueryeditmode && vad.myTableView->numberOfRows(0) == 4; }, 30));
    EXPECT_EQ(rows(), (Codes{"999999", "399001", "600000", "000001"}));
    ui::test::snapshot(*main->view(), "watchlist_editing");
    ASSERT_TRUE(ui::test::moveRow(*vad.myTableView, {0, 3}, {0, 0}));
    EXPECT_EQ(vad.stockArray.stockCodeArray(), (Codes{"0000001", "1999999", "0399001", "1600000"}));
    auto last = std::dynamic_pointer_cast<GridTableViewCell>(vad.myTableView->cellForRow({0, 3}));
    ASSERT_TRUE(last);
    last->layoutIfNeeded();
    ui::test::tap(*last->topbut);
    EXPECT_EQ(vad.stockArray.stockCodeArray(), (Codes{"1600000", "0000001", "1999999", "0399001"}));
    ASSERT_TRUE(loop.waitFor([&] { return quoted(4); }, 30));
    ASSERT_TRUE(ui::test::deleteRow(*vad.myTableView, {0, 2}));
    ui::test::answer(0);
    EXPECT_EQ(vad.stockArray.stockCodeArray(), (Codes{"1600000", "0000001", "0399001"}));
    ui::test::tap(*main->hsBtn);
    EXPECT_FALSE(vad.beditmode);
    EXPECT_EQ(main->hsBtn->currentTitle(), "编辑自选");
    ASSERT_TRUE(loop.waitFor([&] { return quoted(3); }, 30));
    loop.runUntilIdle();
    EXPECT_FALSE(ui::test::snapshot(*main->view(), "watchlist_sandbox").empty());

    // A new start reads the list back in the person's order.
    window->setRootViewController(nullptr);
    main.reset();
    build();
    ASSERT_TRUE(loop.waitFor([&] { return quoted(3); }, 30));
    EXPECT_EQ(rows(), (Codes{"600000", "000001", "399001"}));
}

TEST_F(SandboxTest, RankingChooserAndStockSearchWorkAgainstTheSandbox) {
    hub->clientinfos->qsconfigs->jyconfigs[0]->showGG = 1;
    hub->clientinfos->qsconfigs->jyconfigs[0]->showQH = 1;
    useSandbox();
    usePangoMetrics();
    build();

    // The ranking: the sandbox's mainland stocks, a tapped row opens on the quote screen.
    tapTab(1);
    auto& ranking = *main->sortView;
    ASSERT_TRUE(loop.waitFor([&] { return !ranking.m_sortData.empty(); }, 30));
    EXPECT_EQ(main->stockLabel->text(), "沪深A股");
    EXPECT_EQ(ranking.myTableView->numberOfRows(0), static_cast<int>(ranking.m_sortData.size()));
    const std::string second = EGetData::trim(ranking.m_sortData.at(1).gpcode);
    ui::test::selectRow(*ranking.myTableView, {0, 1});
    EXPECT_EQ(main->hqView->gpcode, second);

    // The market button opens the chooser; the Hong Kong board on its first wheel lists Hong Kong.
    ui::test::tap(*main->hsBtn);
    ASSERT_TRUE(main->actionPopover->isPopoverVisible());
    EXPECT_EQ(main->actionController->titleLabel->text(), "市场选择");
    const auto hk = std::find(ranking.marketArray.begin(), ranking.marketArray.end(), "香港主板");
    ASSERT_NE(hk, ranking.marketArray.end());
    ui::test::pick(*main->actionController->pickview, static_cast<int>(hk - ranking.marketArray.begin()), 0);
    ASSERT_TRUE(loop.waitFor(
        [&] { return !ranking.m_sortData.empty() && ranking.m_sortData[0].setcode == 31; }, 30));
    EXPECT_EQ(main->stockLabel->text(), "香港主板");
    EXPECT_FALSE(ui::test::snapshot(*window, "main_ranking_chooser").empty());
    main->actionPopover->dismiss(false);

    // The stock keyboard: six digits search the sandbox's code table, confirm opens the first match.
    ui::test::tap(*main->clickView);
    ASSERT_TRUE(main->keyBoardPopover->isPopoverVisible());
    auto& search = *main->keyBoardController;
    auto press = [&](const char* key) {
        auto& kb = *search.keyBoard;
        ui::test::tap(*(kb.state == 0 ? kb.numberKeyBaordDic : kb.characterKeyBoardDic).at(key));
    };
    for (const char* k : {"6", "0", "0", "0", "3", "6"}) press(k);
    EXPECT_EQ(main->searchBar->text(), "600036");
    ASSERT_TRUE(loop.waitFor([&] { return search.showType == KeyBoardController::Securities; }, 30));
    ASSERT_EQ(search.m_stockData.size(), 1u);
    EXPECT_EQ(search.m_stockData[0].gpname, "招商银行");
    EXPECT_FALSE(ui::test::snapshot(*window, "main_stock_search").empty());
    press("确定");
    EXPECT_EQ(main->hqView->gpcode, "600036");
    EXPECT_EQ(main->hqView->setcode, 1);
    EXPECT_FALSE(main->keyBoardPopover->isPopoverVisible());

    // Letters that match nothing give the one empty row.
    ui::test::tap(*main->clickView);
    press("字母");
    for (const char* k : {"Q", "Q", "Q"}) press(k);
    loop.advance(1);  // the search timer sends what was typed
    ASSERT_TRUE(loop.waitFor([&] { return search.showType == KeyBoardController::NoResult; }, 30));
    ASSERT_EQ(search.m_stockData.size(), 1u);
    EXPECT_EQ(search.m_stockData[0].gpname, "无搜索结果");
    press("数字");

    // The financial-futures exchange lists its contracts from the quote server; a tap opens one.
    const auto& rows = search.keyBoard->menulist;
    const auto cffex = std::find(rows.begin(), rows.end(), "中金");
    ASSERT_NE(cffex, rows.end());
    ui::test::selectRow(*search.keyBoard->myKeytable, {0, static_cast<int>(cffex - rows.begin())});
    ASSERT_TRUE(loop.waitFor(
        [&] { return search.showType == KeyBoardController::Securities && !search.m_stockData.empty() &&
                     search.m_stockData[0].setcode >= 28; }, 30));
    const StockInfo contract = search.m_stockData[0];
    ui::test::selectRow(*search.myTableView, {0, 0});
    EXPECT_EQ(main->hqView->gpcode, contract.gpcode);
    EXPECT_EQ(main->hqView->setcode, contract.setcode);

    // The sectors: the sandbox's sector indexes, and the first one's members in the ranking.
    tapTab(2);
    auto& sectors = *main->bkView;
    ASSERT_TRUE(loop.waitFor([&] { return !sectors.ds->data.empty(); }, 30));
    const SinHqInfo first = *sectors.ds->data[0];
    EXPECT_EQ(main->stockLabel->text(), first.gpname);
    const auto members = DataBkComponent::sectorCode(EGetData::trim(first.gpcode));
    ASSERT_TRUE(members);
    ASSERT_TRUE(loop.waitFor([&] {
        return ranking.gridInfo.grid_domain == *members && !ranking.progressInd->isAnimating() &&
               !ranking.m_sortData.empty() && ranking.m_sortData[0].setcode <= 1;
    }, 30));
    EXPECT_FALSE(ui::test::snapshot(*window, "main_sectors").empty());
}

}  // namespace
