// What the main screen gives the trade forms beyond their hosts, against the sandbox broker: the
// credit-account vote of both trade screens opens its account, method and opinion pickers in the
// screen's picker pop-over, and a complete fund code typed in a fund form opens its quote.
#include <gtest/gtest.h>

#include "Classes/Quote/Single/HQView.h"
#include "Classes/Tools/myActionViewController.h"
#include "Classes/Trade/Funds/RIvoduFundRGView.h"
#include "Classes/Trade/Main/RIvoduDetailView.h"
#include "Classes/Trade/Main/RIvoduView.h"
#include "Classes/Trade/Main/TradeMenuModel.h"
#include "Classes/Trade/Secondary/RIvoduXyTp.h"
#include "SandboxFixture.h"
#include "platform/foundation/Bundle.h"

namespace {

class FormWiringSandboxTest : public mainscreentest::SandboxFixture {
protected:
    void SetUp() override {
        SandboxFixture::SetUp();
        ns::Bundle::main().setResourcePath(std::string(QOR_SOURCE_DIR) + "/resources/bundle");
        useSandboxTrade();
        if (HasFatalFailure()) return;
        build();
    }
    // A tap on row `row` of the vote form.
    void tapRow(RIvoduXyTp& form, int row) {
        ui::test::selectRow(*form.myTableView, ui::IndexPath{0, row});
        loop.runUntilIdle();
    }
    // The title of the screen's picker pop-over while it shows ("" when it does not).
    std::string pickerShown() const {
        return main->actionPopover->isPopoverVisible() ? main->actionController->titleLabel->text() : std::string();
    }
    // Picks `row` in the open picker and presses its OK.
    void pickRow(int row) {
        ui::test::pick(*main->actionController->pickview, row);
        ui::test::tap(*main->actionController->confirmButton);
        loop.runUntilIdle();
    }
    // The vote's rows, each opening its picker and taking the choice.
    void voteThroughThePickers(RIvoduXyTp& form, const std::string& picture) {
        ASSERT_TRUE(ui::test::isVisible(form));
        tapRow(form, 1);
        EXPECT_EQ(pickerShown(), "股东代码选择");
        ui::test::snapshot(*window, picture + "-account");
        pickRow(0);
        EXPECT_FALSE(main->actionPopover->isPopoverVisible());
        EXPECT_EQ(form.nxygdIndex, 0);
        EXPECT_FALSE(form.gddmLabel->text().empty());
        tapRow(form, 4);
        EXPECT_EQ(pickerShown(), "投票议案选择");
        pickRow(1);
        EXPECT_EQ(form.tpyaLabel->text(), "表决制");
        tapRow(form, 5);
        EXPECT_EQ(pickerShown(), "表决意见选择");
        ui::test::snapshot(*window, picture + "-opinion");
        pickRow(2);
        EXPECT_EQ(form.bjyjLabel->text(), "弃权");
    }
    static std::shared_ptr<TradeNode> function(int32_t id) {
        auto n = std::make_shared<TradeNode>();
        n->funcID = id;
        return n;
    }
};

// The shipped menus do not list the vote (6726): the test opens it as a broker's menu entry would.
TEST_F(FormWiringSandboxTest, TheCreditVoteOpensItsPickersOnBothTradeScreens) {
    logIn("88000003");
    if (HasFatalFailure()) return;
    usePangoMetrics();
    main->tradeView->dealTradeFuncID(function(6726));
    loop.runUntilIdle();
    voteThroughThePickers(*main->tradeView->xytpView, "vote-side-panel");
    if (HasFatalFailure()) return;

    openTheTradeScreenWithItsFunds();
    if (HasFatalFailure()) return;
    auto& screen = *main->tradeDetailView;
    screen.dealTradeFuncID(function(6726));
    loop.runUntilIdle();
    voteThroughThePickers(*screen.xytpView, "vote-trade-screen");
}

TEST_F(FormWiringSandboxTest, AFundCodeOpensItsQuote) {
    logIn();
    if (HasFatalFailure()) return;
    openTheTradeScreenWithItsFunds();
    if (HasFatalFailure()) return;
    auto& screen = *main->tradeDetailView;
    tapMenu("查询");   // closes the open query group, so the groups below come into view
    tapMenu("基金");
    tapMenu("基金认购");
    auto& form = *screen.jjrgView;
    ASSERT_TRUE(loop.waitFor([&] { return form.baddflag; }, 30));
    ui::test::tap(*form.jjdmText);
    ASSERT_TRUE(ui::test::type(*form.jjdmText, "110022"));
    loop.advance(1);
    ASSERT_TRUE(loop.waitFor([&] { return form.jjnameLable->text() == "易方达消费"; }, 30));
    EXPECT_EQ(main->hqView->gpcode.value_or(""), "110022");
    EXPECT_EQ(main->hqView->setcode, -1);
}

}  // namespace
