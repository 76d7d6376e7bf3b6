// A person uses the Hong Kong account's other forms against the sandbox broker: the pledge ratio
// of a Hong Kong stock and the deposit notice on the full-width trade screen, and the quick-trade
// pop-up's Hong Kong order form from a Hong Kong quote. Each form is drawn.
#include <gtest/gtest.h>

#include <cmath>

#include "HkJourney.h"
#include "Classes/Tools/myActionViewController.h"
#include "Classes/Trade/HongKong/EHkYzzzCk.h"
#include "Classes/Trade/HongKong/ETTradeWTViewHK.h"
#include "Classes/Trade/HongKong/RIvoduStockDYLViewHK.h"
#include "tests/peers/trade/TradeHkCashDesk.h"

namespace {

using peers::TradeHkDesk;

class HkFormsSandboxTest : public mainscreentest::HkJourney {
protected:
    // Picks `row` in the shell's open picker and presses its OK.
    void pickRow(int row) {
        ui::test::pick(*main->actionController->pickview, row);
        ui::test::tap(*main->actionController->confirmButton);
        loop.runUntilIdle();
    }
};

TEST_F(HkFormsSandboxTest, ThePledgeRatioOfAHongKongStock) {
    build();
    logInHongKong();
    if (HasFatalFailure()) return;
    tapMenu("股票抵债率查询");
    auto& form = *screen().hkStockDzl;
    ASSERT_TRUE(ui::test::isVisible(form)) << alertShown();

    // A short code is padded and asked by the confirm button.
    ASSERT_TRUE(ui::test::type(*form.gpcodeText, "700"));
    press(form, RowForm::kDoneTag);
    ASSERT_TRUE(loop.waitFor([&] { return !form.gddmLabel->text().empty(); }, 30)) << alertShown();
    loop.runUntilIdle();
    EXPECT_EQ(form.gpcodeText->text(), "00700");
    EXPECT_EQ(form.gpnameLabel->text(), "腾讯控股");
    EXPECT_EQ(form.gddmLabel->text(), "70%");
    snap("hk-pledge-ratio");

    // A code that is no Hong Kong security: the broker's reason.
    ui::test::clear(*form.gpcodeText);
    ASSERT_TRUE(ui::test::type(*form.gpcodeText, "99999"));
    loop.advance(0.6);
    EXPECT_EQ(waitForAlert(), std::string("查询失败,证券系统返回的原因:\r") + TradeHkDesk::kNotHongKong);
    ui::test::answer(0);
    EXPECT_EQ(form.gpnameLabel->text(), "");
    EXPECT_EQ(form.gddmLabel->text(), "") << "nothing of 00700 stands beside 99999";

    press(form, RowForm::kCancelTag);
    EXPECT_FALSE(ui::test::isVisible(form));
}

TEST_F(HkFormsSandboxTest, ADepositNoticeHoldsWhatIsEnteredAndSendsNothing) {
    build();
    logInHongKong();
    if (HasFatalFailure()) return;
    tapMenu("存款通知");
    auto& form = *screen().hkYzckView;
    ASSERT_TRUE(ui::test::isVisible(form)) << alertShown();
    EXPECT_EQ(form.bzlabel->text(), "  港元");
    // The funds line counts the Hong Kong holdings' market value.
    const auto& funds = *screen().subzclabel;
    EXPECT_TRUE(loop.waitFor([&] {
        const std::string t = funds.text();
        return t.find("参考市值 ") != std::string::npos && t.find("参考市值 0.00 ") == std::string::npos;
    }, 30)) << funds.text();

    ui::test::tap(*form.bzlabel);
    EXPECT_EQ(main->actionController->titleLabel->text(), "存款币种选择");
    // The picker stands to the right of the row's value, its arrow pointing back at it.
    const auto& picker = *main->actionPopover;
    EXPECT_EQ(picker.arrows(), ui::ArrowLeft);
    const cg::Rect value = form.bzlabel->convertRectToView(form.bzlabel->bounds(), nullptr);
    const cg::Rect shown = picker.container()->convertRectToView(picker.container()->bounds(), nullptr);
    EXPECT_GE(shown.minX(), value.maxX() - 1) << "the picker covers the row it was opened from";
    // Its title reads on the colour set's pop-over colour.
    auto luminance = [](const ui::Color& c) { return 0.299 * c.r() + 0.587 * c.g() + 0.114 * c.b(); };
    EXPECT_GT(std::fabs(luminance(main->actionController->titleLabel->textColor()) - luminance(picker.backgroundColor)), 0.5);
    snap("hk-deposit-currency-picker");
    pickRow(1);
    EXPECT_EQ(form.bzlabel->text(), "  美元");
    ui::test::tap(*form.ckfslabel);
    pickRow(3);
    EXPECT_EQ(form.ckfslabel->text(), "  电汇");
    ui::test::tap(*form.ckjetext);
    ui::test::type(*form.ckjetext, "25000");
    ui::test::tap(*form.lshtext);
    ui::test::type(*form.lshtext, "880011");
    snap("hk-deposit-notice");

    // The broker takes no deposit notice: the button leaves everything as it is.
    press(form, RowForm::kDoneTag);
    loop.advance(1);
    loop.runUntilIdle();
    EXPECT_EQ(alertShown(), "");
    EXPECT_TRUE(ui::test::isVisible(form));
    EXPECT_EQ(form.ckjetext->text(), "25000");

    // Leaving and opening it again: the entries are emptied, the choices stay.
    press(form, RowForm::kCancelTag);
    EXPECT_FALSE(ui::test::isVisible(form));
    tapMenu("存款通知");
    EXPECT_EQ(form.ckjetext->text(), "");
    EXPECT_EQ(form.lshtext->text(), "");
    EXPECT_EQ(form.bzlabel->text(), "  美元");
}

TEST_F(HkFormsSandboxTest, TheQuickTradePopUpOpensTheHongKongOrderFormForAHongKongQuote) {
    build();
    main->hqView->gpcode = "00700";
    main->hqView->setcode = 31;
    ui::test::tap(*main->TradeBtn);
    loop.runUntilIdle();
    auto pop = main->tradePop();
    ASSERT_TRUE(pop && pop->loginView);
    usePangoMetrics();
    submitLogin(peers::SandboxAccounts::kPassword, TradeHkDesk::kHongKongAccount);
    if (HasFatalFailure()) return;
    ASSERT_EQ(main->presentedViewController(), pop) << "a quick order stays open for the order";
    auto& form = *pop->hkWtView;
    ASSERT_EQ(form.superview(), pop->aView->view().get());
    EXPECT_EQ(form.gpcodeText->text(), "00700");
    ASSERT_TRUE(loop.waitFor([&] { return !form.gpnameLabel->text().empty() && !form.unitNumLabel->text().empty(); }, 30))
        << alertShown();
    loop.runUntilIdle();
    EXPECT_EQ(form.gpnameLabel->text(), "腾讯控股");
    EXPECT_EQ(form.unitNumLabel->text(), "100");
    const auto quote = TradeHkDesk::QuoteOf("00700");
    ASSERT_TRUE(quote);
    EXPECT_EQ(form.gppriceText->text(), peers::TradeOrderBook::Price(quote->ask, 3)) << "a buy at the best ask";
    ui::test::type(*form.gpnumText, "100");
    snap("hk-pop-order");

    // The account confirms Hong Kong orders with its trade password, which the pop-up cannot ask.
    ui::test::tap(*form.doneButton);
    loop.runUntilIdle();
    ui::test::answer(0);
    loop.runUntilIdle();
    EXPECT_EQ(waitForAlert(), "闪电下单模式下无法弹出交易密码确认框，请用普通交易模式下单");
    ui::test::answer(0);
    EXPECT_TRUE(ledger().orders.empty());

    // A swipe to the right turns it to selling, at the best bid as on the A-share pop-up; its
    // cancel closes the pop-up.
    ui::test::drag(form, cg::Point{40, 250}, cg::Point{300, 250});
    loop.runUntilIdle();
    EXPECT_EQ(form.tag(), 1);
    const std::string bid = peers::TradeOrderBook::Price(quote->bid, 3);
    EXPECT_TRUE(loop.waitFor([&] { return form.gppriceText->text() == bid && !form.maxbuysellLabel->text().empty(); }, 30))
        << form.gppriceText->text() << " is not the bid " << bid;
    loop.runUntilIdle();
    EXPECT_EQ(form.gppriceText->text(), bid);
    snap("hk-pop-sell-at-the-bid");
    ui::test::tap(*form.cancelButton);
    loop.runUntilIdle();
    EXPECT_FALSE(main->presentedViewController());
}

}  // namespace
