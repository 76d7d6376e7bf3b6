// A person trades against the sandbox broker: logs in, opens the full-width trade screen, buys 100
// shares of 浦发银行 at the price the form offers (it fills at once), sees the contract number and
// the funds line fall by what was paid, sells 100 back, and then tries to sell more than the
// account holds: the broker's refusal is shown as it gave it. The form is drawn on both sides, in
// both orientations, with its confirmation and the refusal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "OrderJourney.h"
#include "Classes/Quote/Lists/DataVADDelegate.h"
#include "Classes/Quote/Lists/OperVADDelegate.h"
#include "Classes/Trade/Main/LockScreen.h"
#include "Classes/Trade/Orders/RIvoduWTView.h"
#include "platform/foundation/Bundle.h"
#include "platform/uikit/Font.h"
#include "tests/peers/sandbox/SandboxBroker.h"
#include "tests/peers/trade/SandboxAccounts.h"
#include "tests/peers/trade/TradeAccountDesk.h"
#include "tests/peers/trade/TradeOrderBook.h"

namespace {

class OrderSandboxTest : public mainscreentest::OrderJourney {
protected:
    void SetUp() override {
        OrderJourney::SetUp();
        ns::Bundle::main().setResourcePath(std::string(QOR_SOURCE_DIR) + "/resources/bundle");
        useSandboxTrade();
    }
    RIvoduWTView& form() { return *main->tradeDetailView->wtView; }
    std::string fundsLine() { return main->tradeDetailView->subzclabel->text(); }
    void enterCode(const std::string& code) { OrderJourney::enterCode(form(), code); }
    // Logged in, on the full-width trade screen, its funds line in.
    void openTheTradeScreenWithItsFunds() {
        logIn();
        if (HasFatalFailure()) return;
        openTheTradeScreen();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(loop.waitFor([&] { return fundsLine().rfind("余额 100000.00", 0) == 0; }, 30)) << fundsLine();
    }
    // Every name and figure of the trade screen's funds line ends on the page of the strip where it
    // begins (the strip pages by its own width, up to the refresh button 刷): a figure cut at a
    // page's edge reads as another amount.
    void expectWholeFigures() {
        auto& screen = *main->tradeDetailView;
        const std::string text = screen.subzclabel->text();
        const ui::Font font = screen.subzclabel->font();
        const double page = screen.rmbzclabel->bounds().width();
        ASSERT_GT(page, 0);
        EXPECT_LE(screen.rmbzclabel->frame().maxX(), screen.refButton->frame().minX());
        auto width = [&](size_t end) { return ui::sizeWithFont(text.substr(0, end), font).width; };
        // The words with their byte ranges; a name and its figure make an item.
        std::vector<std::pair<size_t, size_t>> words;
        for (size_t i = 0; i < text.size();) {
            const size_t end = std::min(text.find(' ', i), text.size());
            if (end > i) words.emplace_back(i, end);
            i = end + 1;
        }
        ASSERT_GE(words.size(), 10u) << text;
        for (size_t w = 0; w + 1 < words.size(); w += 2) {
            const double pageEnd = (std::floor(width(words[w].first) / page) + 1) * page;
            EXPECT_LE(width(words[w + 1].second), pageEnd)
                << text.substr(words[w].first, words[w + 1].second - words[w].first) << " is cut in " << text;
        }
    }
    std::string order(const std::string& quantity, const char* picture = nullptr) { return OrderJourney::order(form(), quantity, picture); }
};

TEST_F(OrderSandboxTest, BuyTheSellBackAndARefusal) {
    build();
    // The main screen wires both trade hosts' order forms to itself and to the watch list.
    for (TradeHost* host : {static_cast<TradeHost*>(main->tradeView.get()), static_cast<TradeHost*>(main->tradeDetailView.get())}) {
        EXPECT_EQ(host->wtView->theDelegate.lock(), std::dynamic_pointer_cast<DataVADDelegate>(main));
        EXPECT_EQ(host->wtView->myActionDelegate.lock(), std::dynamic_pointer_cast<actionDelegate>(main));
        EXPECT_EQ(host->wtView->operVADDelegate.lock(), std::dynamic_pointer_cast<OperVADDelegate>(main->vadView));
        EXPECT_EQ(host->wtView->myDelegate.lock(), std::dynamic_pointer_cast<tradeCellDelegate>(host->shared_from_this()));
    }
    ASSERT_NO_FATAL_FAILURE(openTheTradeScreenWithItsFunds());
    usePangoMetrics();
    const auto quote = peers::TradeOrderBook::QuoteOf("600000");
    ASSERT_TRUE(quote);

    // Buy: the price the form offers is the broker's ask, so the limit order fills at once.
    tapMenu("买入");
    ASSERT_TRUE(ui::test::isVisible(form()));
    enterCode("600000");
    if (HasFatalFailure()) return;
    EXPECT_EQ(form().gpnameLabel->text(), "浦发银行");
    EXPECT_EQ(form().gppriceText->text(), peers::TradeOrderBook::Price(quote->ask));
    EXPECT_EQ(form().maxPriceLabel->text(), peers::TradeOrderBook::Price(quote->limitUp));
    snap("order-buy-landscape");
    const std::string bought = order("100", "order-confirm");
    EXPECT_EQ(bought.rfind("委托已提交,合同号是", 0), 0u) << bought;
    ui::test::answer(0);
    const int64_t afterBuy = 100'000'000 - 100 * quote->ask;
    const std::string boughtLine = "余额 " + peers::TradeOrderBook::Price(afterBuy);
    EXPECT_TRUE(loop.waitFor([&] { return fundsLine().rfind(boughtLine, 0) == 0; }, 30)) << fundsLine();
    {
        const auto account = broker.desk().Snapshot("88000001");
        ASSERT_EQ(account.ledger.orders.size(), 1u);
        EXPECT_EQ(account.ledger.orders[0].state, "已成");
        EXPECT_EQ(account.ledger.holding("600000")->quantity, 1100);
        EXPECT_EQ(account.ledger.holding("600000")->sellable, 1000) << "today's shares sell tomorrow";
    }

    // Sell 100 back: the most the form offers is what can be sold today.
    tapMenu("卖出");
    enterCode("600000");
    if (HasFatalFailure()) return;
    EXPECT_EQ(form().maxbuysellLabel->text(), "1000");
    EXPECT_EQ(form().gppriceText->text(), peers::TradeOrderBook::Price(quote->bid));
    snap("order-sell-landscape");
    const std::string sold = order("100");
    EXPECT_EQ(sold.rfind("委托已提交,合同号是", 0), 0u) << sold;
    ui::test::answer(0);
    const std::string soldLine = "余额 " + peers::TradeOrderBook::Price(afterBuy + 100 * quote->bid);
    loop.advance(5);   // past the funds line's guard
    EXPECT_TRUE(loop.waitFor([&] { return fundsLine().rfind(soldLine, 0) == 0; }, 30)) << fundsLine();

    // Too many shares: the confirmation warns, the broker refuses, the form keeps the entry.
    enterCode("600000");
    if (HasFatalFailure()) return;
    const std::string refused = order("5000");
    EXPECT_EQ(refused, "委托已提交,证券系统返回的原因:\r可卖股份不足");
    snap("order-refused");
    ui::test::answer(0);
    EXPECT_EQ(form().gpnumText->text(), "5000");
    EXPECT_EQ(broker.desk().Snapshot("88000001").ledger.orders.size(), 2u);

    // Portrait: the same form after a rotation.
    ASSERT_TRUE(ui::test::rotate(ui::InterfaceOrientation::Portrait));
    loop.runUntilIdle();
    snap("order-sell-portrait");
    tapMenu("买入");
    snap("order-buy-portrait");
}

// The closed market: a test sets the broker's clock to the evening, and the order is refused.
TEST_F(OrderSandboxTest, TheClosedMarketRefuses) {
    broker.desk().SetClock(20 * 60);
    build();
    logIn();
    if (HasFatalFailure()) return;
    openTheTradeScreen();
    if (HasFatalFailure()) return;
    tapMenu("买入");
    enterCode("600000");
    if (HasFatalFailure()) return;
    EXPECT_EQ(order("100"), "委托已提交,证券系统返回的原因:\r非交易时间,不能委托");
}

// Money held by an open buy is still the account's: the funds line's 资产 is the balance and the
// holdings' value at their latest prices, as the broker answers it, on the side panel too.
TEST_F(OrderSandboxTest, AnOpenBuyLeavesTheAssetsWhole) {
    build();
    ASSERT_NO_FATAL_FAILURE(openTheTradeScreenWithItsFunds());
    usePangoMetrics();
    const auto quote = peers::TradeOrderBook::QuoteOf("600000");
    ASSERT_TRUE(quote);
    tapMenu("买入");
    enterCode("600000");
    if (HasFatalFailure()) return;
    // A cent under the bid: the order stays open with its money held.
    enterPrice(form(), peers::TradeOrderBook::Price(quote->bid - 10));
    const std::string bought = order("100");
    EXPECT_EQ(bought.rfind("委托已提交,合同号是", 0), 0u) << bought;
    ui::test::answer(0);
    const auto account = broker.desk().Snapshot("88000001");
    ASSERT_EQ(account.ledger.heldThousandths, 100 * (quote->bid - 10));
    const std::string available = "可用 " + peers::Money(account.ledger.availableThousandths());
    const std::string assets = "资产 " + peers::Money(broker.desk().AssetsThousandths("88000001"));
    EXPECT_TRUE(loop.waitFor([&] { return fundsLine().find(available) != std::string::npos; }, 30)) << fundsLine();
    EXPECT_NE(fundsLine().find(assets), std::string::npos) << fundsLine() << " has not " << assets;
    snap("order-open-buy-assets");
    expectWholeFigures();
    // Turned, the strip is narrower than the line: the line is paged again for it.
    ASSERT_TRUE(ui::test::rotate(ui::InterfaceOrientation::Portrait));
    loop.runUntilIdle();
    snap("order-open-buy-assets-portrait");
    EXPECT_GT(main->tradeDetailView->rmbzclabel->contentSize().width, main->tradeDetailView->rmbzclabel->bounds().width());
    expectWholeFigures();
    ASSERT_TRUE(ui::test::rotate(ui::InterfaceOrientation::LandscapeRight));
    loop.runUntilIdle();

    ui::test::tap(*main->extendBtn);  // back to the side panel
    loop.runUntilIdle();
    const std::string side = main->tradeView->subzclabel->text();
    EXPECT_NE(side.find(assets), std::string::npos) << side << " has not " << assets;
}

// An open buy placed on the full-width screen holds money; the trade area then locks from idleness
// and leaves for the quotes, and the person unlocks it from the trade tab. The side panel's funds
// line shows the money as it now stands, the figure the full-width screen showed.
TEST_F(OrderSandboxTest, AfterTheTradeLockTheSidePanelShowsTheHeldMoney) {
    build();
    ASSERT_NO_FATAL_FAILURE(openTheTradeScreenWithItsFunds());
    usePangoMetrics();
    const auto quote = peers::TradeOrderBook::QuoteOf("600000");
    ASSERT_TRUE(quote);
    tapMenu("买入");
    enterCode("600000");
    if (HasFatalFailure()) return;
    enterPrice(form(), peers::TradeOrderBook::Price(quote->bid - 10));
    const std::string bought = order("100");
    EXPECT_EQ(bought.rfind("委托已提交,合同号是", 0), 0u) << bought;
    ui::test::answer(0);
    const auto account = broker.desk().Snapshot("88000001");
    const std::string available = "可用 " + peers::Money(account.ledger.availableThousandths());
    ASSERT_TRUE(loop.waitFor([&] { return fundsLine().find(available) != std::string::npos; }, 30)) << fundsLine();

    hub->clientinfos->jyParams->nlockscreenspan = 1;
    hub->clientinfos->jyhasoper();
    ASSERT_NO_FATAL_FAILURE(advanceWithTheBroker(61.5));
    ASSERT_TRUE(hub->clientinfos->m_blocking);
    tapTab(3);
    auto lock = main->tradeView->m_lockscreen;
    ASSERT_EQ(lock->alpha(), 1);
    ui::test::type(*lock->passwordText, peers::SandboxAccounts::kPassword);
    ui::test::tap(*lock->unlockButton);
    loop.runUntilIdle();
    ASSERT_FALSE(hub->clientinfos->m_blocking);
    auto side = [&] { return main->tradeView->subzclabel->text(); };
    EXPECT_TRUE(loop.waitFor([&] { return side().find(available) != std::string::npos && !main->tradeView->funds.m_brefzjgf; }, 30))
        << side() << " has not " << available;
    snap("order-open-buy-side-panel-unlocked");
}

}  // namespace
