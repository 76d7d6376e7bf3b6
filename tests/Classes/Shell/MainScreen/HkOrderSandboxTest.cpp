// A person trades Hong Kong shares against the sandbox broker with the Hong Kong account: logs in,
// opens the full-width trade screen, buys 腾讯控股 two spread steps under the bid (it stays open),
// modifies the order from today's orders (a step up on the spread table, one lot more), and cancels
// it from the cancel list; the account's money comes back. Each form is drawn.
#include <gtest/gtest.h>

#include "HkJourney.h"
#include "Classes/Trade/HongKong/ETTradeWTViewHK.h"
#include "Classes/Trade/HongKong/RIvoduWTModifyViewHK.h"
#include "tests/Classes/Trade/Queries/ListTouches.h"
#include "tests/peers/trade/TradeOrderBook.h"

namespace {

using peers::TradeHkDesk;

class HkOrderSandboxTest : public mainscreentest::HkJourney {};

TEST_F(HkOrderSandboxTest, BuyModifyAndCancelAHongKongOrder) {
    build();
    logInHongKong();
    if (HasFatalFailure()) return;
    const auto quote = TradeHkDesk::QuoteOf("00700");
    ASSERT_TRUE(quote);

    // The buy: a short code is padded, the form fills itself from the broker.
    tapMenu("港股买入");
    auto& form = *screen().hkWtView;
    ASSERT_TRUE(ui::test::isVisible(form));
    ASSERT_TRUE(ui::test::type(*form.gpcodeText, "700"));
    form.gpcodeText->resignFirstResponder();
    ASSERT_TRUE(loop.waitFor([&] { return !form.gpnameLabel->text().empty() && form.maxbuysellLabel->text() != "0" &&
                                          !form.maxbuysellLabel->text().empty(); },
                             30))
        << form.gpnameLabel->text();
    loop.runUntilIdle();
    EXPECT_EQ(form.gpcodeText->text(), "00700");
    EXPECT_EQ(form.gpnameLabel->text(), "腾讯控股");
    EXPECT_EQ(form.unitNumLabel->text(), "100");
    EXPECT_EQ(form.gppriceText->text(), peers::TradeOrderBook::Price(quote->ask, 3));
    // Two steps down the spread table: under the bid, so the order waits.
    ui::test::tap(*form.gppricespin->downButton);
    ui::test::tap(*form.gppricespin->downButton);
    const int64_t price = quote->ask - 2 * TradeHkDesk::Tick(quote->ask, false);
    EXPECT_EQ(form.gppriceText->text(), peers::TradeOrderBook::Price(price, 3));
    ui::test::clear(*form.gpnumText);
    ui::test::type(*form.gpnumText, "150");
    ui::test::tap(*form.doneButton);
    loop.runUntilIdle();
    EXPECT_EQ(waitForAlert(), "委托数量不合法") << "150 is not a whole number of lots of 100";
    ui::test::answer(0);
    ui::test::clear(*form.gpnumText);
    ui::test::type(*form.gpnumText, "200");
    snap("hk-order-buy");
    ui::test::tap(*form.doneButton);
    loop.runUntilIdle();
    snap("hk-order-confirmation");
    ui::test::answer(0);
    loop.runUntilIdle();
    // A dismissed password sends nothing, and the next confirmation asks it again.
    dismissTradePassword();
    if (HasFatalFailure()) return;
    EXPECT_TRUE(ledger().orders.empty());
    ui::test::tap(*form.doneButton);
    loop.runUntilIdle();
    ui::test::answer(0);
    loop.runUntilIdle();
    giveTradePassword("hk-trade-password");
    if (HasFatalFailure()) return;
    const std::string bought = waitForAlert();
    ASSERT_EQ(bought.rfind("委托已提交,合同号是7", 0), 0u) << bought;
    ui::test::answer(0);
    ASSERT_EQ(ledger().orders.size(), 1u);
    EXPECT_EQ(ledger().orders[0].state, "已报");
    EXPECT_EQ(ledger().heldThousandths, 200 * price);

    // Today's orders: a double tap on the order opens the modify form.
    tapMenu("当日委托");
    auto& list = *screen().wtCancelView;
    waitForList(list);
    ASSERT_EQ(list.rowCount(), 1);
    listtest::touchRow(list, 0, 2);
    loop.runUntilIdle();
    auto& modify = *screen().hkWtModify;
    ASSERT_TRUE(ui::test::isVisible(modify));
    ASSERT_TRUE(loop.waitFor([&] { return modify.nUnitNums == 100; }, 30));
    EXPECT_EQ(modify.gpnumText->text(), "200");
    ui::test::tap(*modify.gppricespin->upButton);
    ui::test::tap(*modify.gpnumspin->upButton);
    EXPECT_EQ(modify.gpnumText->text(), "300");
    const int64_t newPrice = price + TradeHkDesk::Tick(price, true);
    EXPECT_EQ(modify.gppriceText->text(), peers::TradeOrderBook::Price(newPrice, 3));
    snap("hk-modify");
    ui::test::tap(*modify.doneButton);
    loop.runUntilIdle();
    ui::test::answer(0);
    loop.runUntilIdle();
    dismissTradePassword();
    if (HasFatalFailure()) return;
    EXPECT_EQ(ledger().orders[0].quantity, 200) << "a dismissed password modifies nothing";
    ui::test::tap(*modify.doneButton);
    loop.runUntilIdle();
    ui::test::answer(0);
    loop.runUntilIdle();
    giveTradePassword();
    if (HasFatalFailure()) return;
    EXPECT_EQ(waitForAlert(), "改单成功!委托编号:" + ledger().orders[0].contract);
    ui::test::answer(0);
    loop.runUntilIdle();
    EXPECT_FALSE(ui::test::isVisible(modify)) << "the success closes the form";
    EXPECT_EQ(ledger().orders[0].quantity, 300);
    EXPECT_EQ(ledger().orders[0].priceThousandths, newPrice);
    EXPECT_EQ(ledger().heldThousandths, 300 * newPrice);

    // The cancel list cancels it; the money comes back.
    tapMenu("撤单");
    waitForList(list);
    ASSERT_EQ(list.rowCount(), 1);
    listtest::touchRow(list, 0, 2);
    loop.runUntilIdle();
    ui::test::answer(0);
    loop.runUntilIdle();
    giveTradePassword();
    if (HasFatalFailure()) return;
    EXPECT_EQ(waitForAlert(), "撤单已提交!");
    ui::test::answer(0);
    EXPECT_EQ(ledger().orders[0].state, "已撤");
    EXPECT_EQ(ledger().heldThousandths, 0);
}

// An order of a security the quote side knows in its Hong Kong market puts it on the watch list
// there: the form's code search asks the quote server for Hong Kong codes.
TEST_F(HkOrderSandboxTest, AnOrderedHongKongCodeJoinsTheWatchList) {
    useSandbox();   // the quote side too: it answers the code search
    useSandboxTrade();
    build();
    logInHongKong();
    if (HasFatalFailure()) return;
    constexpr int32_t kHongKongQuoteMarket = 31;
    ASSERT_FALSE(main->vadView->stockIsIn("00700", kHongKongQuoteMarket));
    tapMenu("港股买入");
    auto& form = *screen().hkWtView;
    ASSERT_TRUE(ui::test::type(*form.gpcodeText, "700"));
    form.gpcodeText->resignFirstResponder();
    ASSERT_TRUE(loop.waitFor([&] { return !form.maxbuysellLabel->text().empty() && form.maxbuysellLabel->text() != "0"; }, 30));
    loop.runUntilIdle();
    ASSERT_TRUE(ui::test::type(*form.gpnumText, "100"));
    ui::test::tap(*form.doneButton);
    loop.runUntilIdle();
    ui::test::answer(0);
    loop.runUntilIdle();
    giveTradePassword();
    if (HasFatalFailure()) return;
    const std::string bought = waitForAlert();
    ASSERT_EQ(bought.rfind("委托已提交", 0), 0u) << bought;
    ui::test::answer(0);
    loop.runUntilIdle();
    EXPECT_TRUE(main->vadView->stockIsIn("00700", kHongKongQuoteMarket));
}

}  // namespace
