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

}  // namespace
