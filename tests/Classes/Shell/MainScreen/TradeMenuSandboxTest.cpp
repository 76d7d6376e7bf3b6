// Each sandbox account reaches its forms through the trade menus, as a person does in the window:
// the side panel's "更多" slides in the menu panel of the account's kind (the margin account's
// repayments and collateral transfer, the futures account's futures group), and on the full-width
// trade screen the A-share account goes from the stock menu to the fund forms and back.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Classes/Trade/Futures/RIvoduWTViewQH.h"
#include "Classes/Trade/Margin/RIvoduRZRQWTView.h"
#include "Classes/Trade/Margin/XyDbphz.h"
#include "SandboxFixture.h"
#include "platform/foundation/Bundle.h"
#include "tests/peers/trade/SandboxAccounts.h"

namespace {

using ui::test::Query;

class TradeMenuSandboxTest : public mainscreentest::SandboxFixture {
protected:
    void SetUp() override {
        SandboxFixture::SetUp();
        ns::Bundle::main().setResourcePath(std::string(QOR_SOURCE_DIR) + "/resources/bundle");  // the menus
        useSandboxTrade();
        if (HasFatalFailure()) return;
        build();
    }
    // A tap on the side panel's function tab named `name`.
    void tapFunction(const std::string& name) {
        auto& panel = *main->tradeView;
        ASSERT_TRUE(panel.myTabView);
        for (size_t i = 0; i < panel.funcInfoArray.size(); ++i)
            if (panel.funcInfoArray[i]->theName.value_or("") == name) {
                const cg::Rect& r = panel.myTabView->rectArray.at(i).frame();
                ui::test::tapAt(panel.myTabView->convertPointToView(cg::Point{r.midX(), r.midY()}, nullptr));
                loop.runUntilIdle();
                return;
            }
        FAIL() << "no function " << name;
    }
    // A tap on the header or row named `name` of a menu, within the menu's height.
    void tapIn(ui::TableView& table, const std::string& name) {
        app().updateViews();
        // Rows below the table's edge are still laid out: only one within it can be tapped.
        const cg::Rect b = table.bounds();
        const double top = table.convertPointToView(cg::Point{b.minX(), b.minY()}, nullptr).y,
                     bottom = table.convertPointToView(cg::Point{b.maxX(), b.maxY()}, nullptr).y;
        ui::View* row = nullptr;
        for (ui::View* v : ui::test::find(table, Query::byText(name))) {
            const cg::Rect f = v->bounds();
            const double mid = v->convertPointToView(cg::Point{f.midX(), f.midY()}, nullptr).y;
            if (mid > top && mid < bottom) row = v;
        }
        ASSERT_TRUE(row) << name;
        ui::test::tap(*row);
        loop.runUntilIdle();
    }
    void tapPanel(const std::string& name) {
        ASSERT_TRUE(ui::test::isVisible(*main->tradeView->tradeMenu));
        tapIn(*main->tradeView->tradeMenu->myTableView, name);
    }
    void tapScreenMenu(const std::string& name) { tapIn(*main->tradeDetailView->myTableView, name); }
    // The panel shows a header or row named `name`.
    bool shows(const std::string& name) {
        app().updateViews();
        return !ui::test::find(*main->tradeView->tradeMenu->myTableView, Query::byText(name)).empty();
    }
};

TEST_F(TradeMenuSandboxTest, TheMarginAccountReachesEveryMarginFormThroughThePanel) {
    logIn("88000003");
    if (HasFatalFailure()) return;
    usePangoMetrics();
    auto& panel = *main->tradeView;
    EXPECT_EQ(panel.funcInfoArray.at(0)->theName.value_or(""), "融资买入");
    tapFunction("更多");
    ASSERT_TRUE(panel.tradeMenuFlag);
    for (const char* name : {"融资买入", "融券卖出", "撤单", "还款还券", "担保品划转", "银证转账"})
        EXPECT_TRUE(shows(name)) << name;
    EXPECT_FALSE(shows("现金还款")) << "in a group that starts closed";
    tapPanel("还款还券");
    ui::test::snapshot(*main->view(), "trade-menu-panel-margin");
    struct Step {
        const char* entry;
        int32_t tag;
    };
    for (const Step s : {Step{"买券还券", 8146}, Step{"现券还券", 8147}, Step{"现金还款", 8148}, Step{"卖券还款", 8149}}) {
        SCOPED_TRACE(s.entry);
        if (!panel.tradeMenuFlag) tapFunction("更多");
        tapPanel(s.entry);
        EXPECT_FALSE(panel.tradeMenuFlag) << "the panel slides away";
        EXPECT_TRUE(panel.rzrqWtView->baddflag);
        EXPECT_TRUE(ui::test::isVisible(*panel.rzrqWtView));
        EXPECT_EQ(panel.rzrqWtView->tag(), s.tag);
    }
    tapFunction("更多");
    tapPanel("查询");   // closed, so the entries below come into view
    tapPanel("担保品划转");
    EXPECT_TRUE(ui::test::isVisible(*panel.xydbpView));
    EXPECT_EQ(panel.xydbpView->tag(), 8150);
    // The panel's close button slides it away and opens nothing.
    tapFunction("更多");
    ui::test::tap(*panel.tradeMenu->cancelButton);
    loop.runUntilIdle();
    EXPECT_FALSE(panel.tradeMenuFlag);
}

TEST_F(TradeMenuSandboxTest, TheFuturesAccountReachesTheFuturesForms) {
    logIn("88000004");
    if (HasFatalFailure()) return;
    auto& panel = *main->tradeView;
    tapFunction("更多");
    tapPanel("查询");   // closed, so the groups below come into view
    tapPanel("期货");
    tapPanel("期货买入");
    EXPECT_TRUE(ui::test::isVisible(*panel.qhWtView));
    EXPECT_EQ(panel.qhWtView->tag(), 0);
}

TEST_F(TradeMenuSandboxTest, TheFullScreenMenuLeadsToTheFundFormsAndBack) {
    logIn();
    if (HasFatalFailure()) return;
    openTheTradeScreen();
    if (HasFatalFailure()) return;
    auto screen = main->tradeDetailView;
    tapScreenMenu("查询");   // closes the open query group, so the groups below come into view
    tapScreenMenu("基金");
    tapScreenMenu("基金认购");
    EXPECT_EQ(screen->menu.tabSelectIndex, 1) << "the fund menu";
    ASSERT_TRUE(loop.waitFor([&] { return screen->jjrgView->baddflag; }, 30)) << "once the fund list is in";
    EXPECT_TRUE(ui::test::isVisible(*screen->jjrgView));
    usePangoMetrics();
    ui::test::snapshot(*main->view(), "trade-screen-fund-menu");
    tapScreenMenu("查询");
    tapScreenMenu("买入");
    EXPECT_EQ(screen->menu.tabSelectIndex, 0) << "back to the stock menu";
    EXPECT_TRUE(screen->wtView->baddflag);
    EXPECT_EQ(screen->wtView->tag(), 0);
}

// The open groups make the full-width screen's menu longer than the screen: a finger drags it, from
// a group's header as from a row, to reach 基金开户 and the 理财 group at its end.
TEST_F(TradeMenuSandboxTest, TheFullScreenMenuScrollsByDragging) {
    logIn();
    if (HasFatalFailure()) return;
    openTheTradeScreen();
    if (HasFatalFailure()) return;
    auto& table = *main->tradeDetailView->myTableView;
    tapScreenMenu("查询");
    tapScreenMenu("基金");   // opens the fund group: the menu runs past the screen's bottom
    app().updateViews();
    ASSERT_GT(table.contentSize().height, table.bounds().height());
    // Upwards from the first header, then from a row.
    const double x = table.bounds().midX(), top = table.bounds().minY();
    ui::test::drag(table, {x, top + 15}, {x, top + 15 - 200});
    loop.runUntilIdle();
    EXPECT_GT(table.contentOffset().y, 150) << "a drag from a header scrolls";
    const double moved = table.contentOffset().y;
    const cg::Rect shown = table.bounds();
    ui::test::drag(table, {x, shown.maxY() - 60}, {x, shown.maxY() - 60 - 600});
    loop.runUntilIdle();
    EXPECT_GT(table.contentOffset().y, moved) << "a drag from a row scrolls";
    usePangoMetrics();
    ui::test::snapshot(*main->view(), "trade-screen-menu-dragged");
    for (const char* name : {"基金开户", "理财"})
        EXPECT_FALSE(ui::test::find(table, Query::byText(name)).empty()) << name << " is in reach";
}

// The futures form on the trade screen: opened, it puts the person into its code field and the
// contract picker comes up beside the form where it stands (not where it was parked); after a
// filled order the positions are asked again under the form, which stays alone on the screen
// until it closes, and the list then shows.
TEST_F(TradeMenuSandboxTest, TheFuturesFormOnTheTradeScreenStandsAlone) {
    logIn("88000004");
    if (HasFatalFailure()) return;
    openTheTradeScreen();
    if (HasFatalFailure()) return;
    auto screen = main->tradeDetailView;
    auto& form = *screen->qhWtView;
    tapScreenMenu("查询");
    tapScreenMenu("期货");
    usePangoMetrics();
    // Its rows are built at its first showing; from then on a showing opens the picker.
    tapScreenMenu("期货买入");
    main->actionPopover->dismiss(false);
    form.gpcodeText->resignFirstResponder();
    for (auto [side, picture] : {std::pair{"期货卖出", "sell"}, std::pair{"期货买入", "buy"}}) {
        SCOPED_TRACE(side);
        tapScreenMenu(side);
        ASSERT_TRUE(ui::test::isVisible(form));
        ASSERT_TRUE(main->actionPopover->isPopoverVisible())
            << "the picker on the code field; focus " << form.gpcodeText->isFirstResponder() << " rows "
            << form.myTableView->numberOfRows(0) << " visible " << form.myTableView->visibleCells().size()
            << " frame " << form.frame().y() << "," << form.frame().height() << " table " << form.myTableView->frame().height();
        // Beside the form: it hides neither the form, nor the funds line, nor the title bar above.
        const cg::Rect picker = main->actionPopover->container()->frame();
        const cg::Rect formArea = form.convertRectToView(form.bounds(), nullptr);
        const cg::Rect line = screen->rmbzclabel->convertRectToView(screen->rmbzclabel->bounds(), nullptr);
        EXPECT_FALSE(picker.intersects(formArea)) << "picker " << picker.x() << "," << picker.y() << " form "
                                                  << formArea.x() << "-" << formArea.maxX();
        EXPECT_FALSE(picker.intersects(line)) << "the funds line";
        EXPECT_GE(picker.y(), line.maxY()) << "under the funds line and the title bar";
        EXPECT_LE(picker.maxY(), main->view()->bounds().maxY());
        ui::test::snapshot(*main->view(), std::string("trade-screen-futures-picker-") + picture);
        main->actionPopover->dismiss(false);
        form.gpcodeText->resignFirstResponder();
        loop.runUntilIdle();
    }

    ui::test::type(*form.gpcodeText, "IF2606");
    loop.advance(0.2);
    ASSERT_TRUE(loop.waitFor([&] { return !form.gppriceText->text().empty() && std::atoi(form.maxbuysellLabel->text().c_str()) > 0; }, 30));
    loop.runUntilIdle();
    main->actionPopover->dismiss(false);
    ui::test::clear(*form.gpnumText);
    ui::test::type(*form.gpnumText, "1");
    form.gpnumText->resignFirstResponder();
    loop.runUntilIdle();
    ui::test::tap(*form.doneButton);
    loop.runUntilIdle();
    ASSERT_TRUE(ui::test::topAlert());
    ASSERT_NE(ui::test::topAlert()->message().find("买入开仓"), std::string::npos)
        << ui::test::topAlert()->message() << " quantity " << form.gpnumText->text() << " most " << form.maxbuysellLabel->text();
    ui::test::answer(0);  // the confirmation
    ASSERT_TRUE(loop.waitFor([] { auto a = ui::test::topAlert(); return a && a->visible() && a->message().find("合同号") != std::string::npos; }, 30))
        << (ui::test::topAlert() ? ui::test::topAlert()->message() : std::string("no alert"));
    ui::test::answer(0);
    loop.advance(1);   // the form has the host refresh its line and positions a second later
    auto& list = *screen->userInfoView;
    ASSERT_TRUE(loop.waitFor([&] { return list.rowCount() > 0; }, 30));
    loop.runUntilIdle();
    EXPECT_TRUE(ui::test::isVisible(form));
    EXPECT_FALSE(ui::test::isVisible(list)) << "the positions wait under the form";
    ui::test::snapshot(*main->view(), "trade-screen-futures-after-order");
    ui::test::tap(*form.cancelButton);
    loop.runUntilIdle();
    EXPECT_FALSE(ui::test::isVisible(form));
    EXPECT_TRUE(ui::test::isVisible(list)) << "the positions show when the form closes";
}

}  // namespace
