// A person uses the Hong Kong account's other forms against the sandbox broker: the pledge ratio
// of a Hong Kong stock and a deposit notice on the full-width trade screen, and the quick-trade
// pop-up's Hong Kong order form from a Hong Kong quote. Each form is drawn.
#include <gtest/gtest.h>

#include "HkJourney.h"
#include "Classes/Tools/myActionViewController.h"
#include "Classes/Trade/HongKong/EHkYzzzCk.h"
#include "Classes/Trade/HongKong/ETTradeWTViewHK.h"
#include "Classes/Trade/HongKong/RIvoduStockDYLViewHK.h"
#include "platform/foundation/DateFormatter.h"
#include "tests/peers/trade/TradeHkCashDesk.h"
#include "tests/peers/trade/TradeHkDepositDesk.h"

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
    EXPECT_EQ(form.gddmLabel->text(), "70%") << "the last answer's ratio stays";

    press(form, RowForm::kCancelTag);
    EXPECT_FALSE(ui::test::isVisible(form));
}

TEST_F(HkFormsSandboxTest, ADepositNoticeIsTakenOnceAndItsSerialNumberNotTwice) {
    build();
    logInHongKong();
    if (HasFatalFailure()) return;
    tapMenu("存款通知");
    auto& form = *screen().hkYzckView;
    ASSERT_TRUE(ui::test::isVisible(form)) << alertShown();
    EXPECT_EQ(form.bzlabel->text(), "  港元");
    // The account's bank links come with the form.
    ASSERT_TRUE(loop.waitFor([&] {
        const auto& banks = hub->clientinfos->yhxxs;
        return banks && banks->yhmxs && !banks->yhmxs->empty();
    }, 30));

    // The bank: the account's link.
    ui::test::tap(*form.yhlabel);
    EXPECT_EQ(main->actionController->titleLabel->text(), "存款银行选择");
    pickRow(0);
    EXPECT_NE(form.yhlabel->text().find(peers::TradeHkCashDesk::kBankName), std::string::npos) << form.yhlabel->text();
    ui::test::tap(*form.ckfslabel);
    pickRow(3);
    EXPECT_EQ(form.ckfslabel->text(), "  电汇");
    ui::test::tap(*form.ckjetext);
    ui::test::type(*form.ckjetext, "25000");
    ui::test::tap(*form.lshtext);
    ui::test::type(*form.lshtext, "TT88001");
    // The day: yesterday on the past-date picker; the time: 10:15.
    ui::test::tap(*form.ckdate);
    ASSERT_EQ(main->actionController->titleLabel->text(), "存入日期选择");
    const ns::Date yesterday = ns::Date::now() - 86400;
    ui::test::pickDate(*main->actionController->datepick, yesterday);
    ui::test::tap(*main->actionController->confirmButton);
    loop.runUntilIdle();
    EXPECT_EQ(form.ckdate->text(), ns::DateFormatter("yyyy-MM-dd").string(yesterday));
    ui::test::tap(*form.cktime);
    pickRow(41);
    EXPECT_EQ(form.cktime->text(), "10:15");
    snap("hk-deposit-notice");

    press(form, RowForm::kDoneTag);
    EXPECT_EQ(alertShown().rfind("请确认以下存款信息:\n", 0), 0u) << alertShown();
    snap("hk-deposit-notice-confirmation");
    ui::test::answer(0);
    EXPECT_EQ(waitForAlert(), "存款通知已提交,编号:CK000001");
    ui::test::answer(0);
    EXPECT_EQ(form.lshtext->text(), "") << "emptied for the next notice";

    // The same serial number again: the broker refuses it.
    ui::test::tap(*form.ckjetext);
    ui::test::type(*form.ckjetext, "100");
    ui::test::tap(*form.lshtext);
    ui::test::type(*form.lshtext, "TT88001");
    ui::test::tap(*form.ckdate);
    ui::test::tap(*main->actionController->confirmButton);
    loop.runUntilIdle();
    ui::test::tap(*form.cktime);
    pickRow(41);
    press(form, RowForm::kDoneTag);
    ui::test::answer(0);
    EXPECT_EQ(waitForAlert(), std::string("您的申请处理失败,原因是:\r") + peers::TradeHkDepositDesk::kSerialKnown);
    ui::test::answer(0);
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

    // A swipe to the right turns it to selling; its cancel closes the pop-up.
    ui::test::drag(form, cg::Point{40, 250}, cg::Point{300, 250});
    loop.runUntilIdle();
    EXPECT_EQ(form.tag(), 1);
    ui::test::tap(*form.cancelButton);
    loop.runUntilIdle();
    EXPECT_FALSE(main->presentedViewController());
}

}  // namespace
