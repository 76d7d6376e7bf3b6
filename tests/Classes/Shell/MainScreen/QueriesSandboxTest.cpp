// A person works the account's lists against the sandbox broker: an order that does not fill shows
// in the cancel list, is cancelled there by a double tap and gives its money back; an order that
// fills shows in today's fills and its shares in the positions; the fill history of a week takes
// two pages. And orders from the side panel's buy tab and from the quick-trade pop-up, through the
// touch path. Each list is drawn.
#include <gtest/gtest.h>

#include "OrderJourney.h"
#include "Classes/Trade/Main/TradePopController.h"
#include "Classes/Tools/CustomSlider.h"
#include "platform/foundation/Bundle.h"
#include "tests/Classes/Trade/Queries/ListTouches.h"
#include "tests/peers/trade/TradeOrderBook.h"

namespace {

class QueriesSandboxTest : public mainscreentest::OrderJourney {
protected:
    void SetUp() override {
        OrderJourney::SetUp();
        ns::Bundle::main().setResourcePath(std::string(QOR_SOURCE_DIR) + "/resources/bundle");
        useSandboxTrade();
    }
    RIvoduDetailView& screen() { return *main->tradeDetailView; }
    // Waits until `list` has shown itself with its answer.
    void waitForList(PagedListView& list) {
        ASSERT_TRUE(loop.waitFor([&] { return list.baddflag && !list.m_bbusy; }, 30));
        loop.runUntilIdle();
    }
    int64_t held() { return broker.desk().Snapshot("88000001").ledger.heldThousandths; }
};

TEST_F(QueriesSandboxTest, CancelAnOpenOrderThenSeeTheFillsThePositionsAndTheHistory) {
    build();
    logIn();
    if (HasFatalFailure()) return;
    openTheTradeScreen();
    if (HasFatalFailure()) return;
    usePangoMetrics();
    const auto quote = peers::TradeOrderBook::QuoteOf("600000");
    ASSERT_TRUE(quote);

    // A buy a cent under the bid does not fill: its money is held.
    tapMenu("买入");
    enterCode(*screen().wtView, "600000");
    if (HasFatalFailure()) return;
    enterPrice(*screen().wtView, peers::TradeOrderBook::Price(quote->bid - 10));
    const std::string placed = order(*screen().wtView, "100");
    ASSERT_EQ(placed.rfind("委托已提交,合同号是", 0), 0u) << placed;
    ui::test::answer(0);
    EXPECT_EQ(held(), 100 * (quote->bid - 10));

    // The cancel list shows it; a double tap cancels it.
    tapMenu("撤单");
    auto& cancels = *screen().wtCancelView;
    waitForList(cancels);
    ASSERT_EQ(cancels.rowCount(), 1);
    EXPECT_EQ(cancels.cell(0, cancels.m_nnameindex), "浦发银行");
    EXPECT_EQ(cancels.cell(0, cancels.m_nwtslindex), "100");
    snap("sandbox-cancel-list");
    listtest::touchRow(cancels, 0, 2);
    loop.runUntilIdle();
    auto box = ui::test::topAlert();
    ASSERT_TRUE(box && box->visible());
    EXPECT_EQ(box->tag(), 11);
    snap("sandbox-cancel-confirm");
    ui::test::answer(*box, 0);
    ASSERT_TRUE(loop.waitFor([&] { return alertShown() == "撤单已提交!"; }, 30)) << alertShown();
    ui::test::answer(0);
    EXPECT_EQ(held(), 0) << "the money comes back";
    EXPECT_EQ(broker.desk().Snapshot("88000001").ledger.orders[0].state, "已撤");
    waitForList(cancels);
    EXPECT_EQ(cancels.rowCount(), 0) << "the list asked again shows no open order";

    // Today's orders show it as cancelled.
    tapMenu("当日委托");
    waitForList(cancels);
    ASSERT_EQ(cancels.rowCount(), 1);
    bool cancelled = false;
    for (const auto& v : cancels.ds->data[0].values) cancelled = cancelled || v == std::optional<std::string>("已撤");
    EXPECT_TRUE(cancelled);

    // A buy at the ask fills: today's fills and the positions show it.
    tapMenu("买入");
    enterCode(*screen().wtView, "600000");
    if (HasFatalFailure()) return;
    ASSERT_EQ(order(*screen().wtView, "100").rfind("委托已提交,合同号是", 0), 0u);
    ui::test::answer(0);
    tapMenu("当日成交");
    auto& queries = *screen().userInfoView;
    waitForList(queries);
    ASSERT_EQ(queries.rowCount(), 1);
    snap("sandbox-fills");
    tapMenu("股份查询");
    waitForList(queries);
    bool held1100 = false;
    for (int32_t r = 0; r < queries.rowCount(); ++r)
        for (const auto& v : queries.ds->data[size_t(r)].values) held1100 = held1100 || v == std::optional<std::string>("1100");
    EXPECT_TRUE(held1100) << "1000 held before and 100 bought";
    snap("sandbox-positions");

    // A week of fills is more than a page: 下页 shows the rest.
    tapMenu("历史成交");
    waitForList(queries);
    ASSERT_GE(queries.page.nmaxpage, 2) << queries.page.ntotalline;
    EXPECT_EQ(queries.rowCount(), 16);
    snap("sandbox-history-1");
    ui::test::tap(*queries.toolbarButton(PagedListView::kNextTag));
    ASSERT_TRUE(loop.waitFor([&] { return queries.page.pageIndex == 1 && !queries.m_bbusy; }, 30));
    loop.runUntilIdle();
    EXPECT_GT(queries.rowCount(), 0);
    snap("sandbox-history-2");
}

// The side panel's positions list, covered by the full-width trade screen while a new stock is
// bought there, shows the new holding as soon as the panel is back.
TEST_F(QueriesSandboxTest, TheSidePanelsPositionsFollowABuyOnTheTradeScreen) {
    build();
    logIn();
    if (HasFatalFailure()) return;
    usePangoMetrics();
    auto& panel = *main->tradeView;
    auto& positions = *panel.userInfoView;
    waitForList(positions);
    ASSERT_EQ(positions.rowCount(), 1) << "the login shows the positions: 浦发银行";

    openTheTradeScreen();
    if (HasFatalFailure()) return;
    tapMenu("买入");
    enterCode(*screen().wtView, "600036");
    if (HasFatalFailure()) return;
    ASSERT_EQ(order(*screen().wtView, "100").rfind("委托已提交,合同号是", 0), 0u);
    ui::test::answer(0);
    loop.runUntilIdle();
    EXPECT_EQ(positions.rowCount(), 1) << "the covered panel asked nothing";

    ui::test::tap(*main->extendBtn);  // back to the side panel
    loop.runUntilIdle();
    ASSERT_TRUE(onScreen(main->tradeView));
    ASSERT_TRUE(loop.waitFor([&] { return positions.rowCount() == 2 && !positions.m_bbusy; }, 30))
        << positions.rowCount();
    loop.runUntilIdle();
    bool bought = false;
    for (int32_t r = 0; r < positions.rowCount(); ++r)
        for (const auto& v : positions.ds->data[size_t(r)].values) bought = bought || v == std::optional<std::string>("招商银行");
    EXPECT_TRUE(bought);
    snap("sandbox-side-panel-positions-after-trade-screen");
}

TEST_F(QueriesSandboxTest, OrdersFromTheSidePanelAndTheQuickTradePopup) {
    build();
    logIn();
    if (HasFatalFailure()) return;
    usePangoMetrics();
    // The side panel's first function tab is 买入.
    auto& panel = *main->tradeView;
    ASSERT_TRUE(panel.myTabView);
    ASSERT_GT(panel.myTabView->tabNum, 0);
    const cg::Rect bar = panel.myTabView->bounds();
    ui::test::tapAt(panel.myTabView->convertPointToView(cg::Point{bar.width() / panel.myTabView->tabNum / 2, bar.height() / 2}, nullptr));
    loop.runUntilIdle();
    ASSERT_TRUE(panel.wtView->baddflag);
    EXPECT_EQ(panel.wtView->tag(), 0);
    enterCode(*panel.wtView, "000001");
    if (HasFatalFailure()) return;
    snap("sandbox-side-panel-buy");
    const std::string side = order(*panel.wtView, "100");
    EXPECT_EQ(side.rfind("委托已提交,合同号是", 0), 0u) << side;
    ui::test::answer(0);
    const auto afterSide = broker.desk().Snapshot("88000001").ledger;
    ASSERT_EQ(afterSide.orders.size(), 1u);
    EXPECT_EQ(afterSide.orders[0].code, "000001") << "a Shenzhen stock, through its own shareholder code";

    // The quick-trade pop-up of the quote screen's stock.
    main->hqView->gpcode = "600000";
    main->hqView->setcode = 1;
    ui::test::tap(*main->TradeBtn);
    loop.runUntilIdle();
    auto pop = main->tradePop();
    ASSERT_TRUE(pop && pop->wtView);
    auto& form = *pop->wtView;
    ASSERT_TRUE(loop.waitFor([&] { return !form.gpnameLabel->text().empty() && !form.maxbuysellLabel->text().empty(); }, 30));
    loop.runUntilIdle();
    snap("sandbox-popup-buy");
    const std::string quick = order(form, "100");
    EXPECT_EQ(quick.rfind("委托已提交,合同号是", 0), 0u) << quick;
    ui::test::answer(0);
    EXPECT_EQ(broker.desk().Snapshot("88000001").ledger.orders.size(), 2u);
}

TEST_F(QueriesSandboxTest, TheSidePanelComesBackAsItWasWhenTheQuickTradePopUpIsCancelled) {
    build();
    logIn();
    if (HasFatalFailure()) return;
    usePangoMetrics();
    // What the login starts on its own (its notices a second later) has run.
    loop.advance(2);
    loop.runUntilIdle();
    auto& panel = *main->tradeView;
    ASSERT_TRUE(panel.myTabView);
    ASSERT_GT(panel.myTabView->tabNum, 0);
    const cg::Rect bar = panel.myTabView->bounds();
    ui::test::tapAt(panel.myTabView->convertPointToView(cg::Point{bar.width() / panel.myTabView->tabNum / 2, bar.height() / 2}, nullptr));
    loop.runUntilIdle();
    ASSERT_TRUE(panel.wtView->baddflag);
    enterCode(*panel.wtView, "000001");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(ui::test::type(*panel.wtView->gpnumText, "300"));
    const double dimmed = panel.userInfoView->alpha();

    main->hqView->gpcode = "600000";
    main->hqView->setcode = 1;
    ui::test::tap(*main->TradeBtn);
    loop.runUntilIdle();
    auto pop = main->tradePop();
    ASSERT_TRUE(pop && pop->wtView);
    ASSERT_EQ(main->presentedViewController(), pop);
    ASSERT_TRUE(loop.waitFor([&] { return !pop->wtView->gpnameLabel->text().empty(); }, 30));
    loop.runUntilIdle();
    EXPECT_FALSE(ui::test::isVisible(*panel.wtView)) << "the panel's form steps aside for the pop-up";

    ui::test::tap(*ui::test::findOne(*pop->wtView, ui::test::Query::byText("取 消")));
    loop.runUntilIdle();
    EXPECT_FALSE(main->presentedViewController());
    // Its form, with what was entered, its tab and its dimming, as before the pop-up.
    EXPECT_TRUE(ui::test::isVisible(*panel.wtView));
    EXPECT_TRUE(panel.wtView->baddflag);
    EXPECT_EQ(panel.wtView->superview(), &panel);
    EXPECT_EQ(panel.shownView(), panel.wtView.get());
    EXPECT_EQ(panel.wtView->gpcodeText->text(), "000001");
    EXPECT_EQ(panel.wtView->gpnumText->text(), "300");
    ASSERT_FALSE(panel.myTabView->imageViewArray.empty());
    EXPECT_TRUE(panel.myTabView->imageViewArray[0]->isHighlighted()) << "买入 stays selected";
    EXPECT_EQ(panel.userInfoView->alpha(), dimmed);
    EXPECT_EQ(panel.rmbzclabel->alpha(), dimmed);
    snap("sandbox-side-panel-after-quick-trade-cancel");

    // The form works on: its order goes out.
    ui::test::clear(*panel.wtView->gpnumText);
    const std::string side = order(*panel.wtView, "100");
    EXPECT_EQ(side.rfind("委托已提交,合同号是", 0), 0u) << side;
    ui::test::answer(0);
}

}  // namespace
