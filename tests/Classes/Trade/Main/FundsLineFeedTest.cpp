// The funds line as the trade screen runs it: one chain per tab, the 5-second guard, the automatic
// currency and the currency button on the stock tab only.
#include "Classes/Trade/Main/FundsLineFeed.h"

#include <gtest/gtest.h>

#include "tests/support/ScreenFixture.h"

namespace {

using screentest::TradeLinkDouble;

class FundsLineFeedTest : public screentest::ScreenFixture {
protected:
    void SetUp() override {
        ScreenFixture::SetUp();
        auto& ci = *hub->clientinfos;
        ci.m_nQsbs = 5;
        ci.m_bggflag = false;
        ci.m_bxyjyflag = false;
        feed.eGetData = hub;
        feed.windindex = 7;
        feed.views = {ui::make<ui::Label>(cg::Rect(0, 0, 2000, 36)), ui::make<ui::ScrollView>(cg::Rect(0, 0, 600, 40)),
                      ui::make<ui::Button>(), 40};
        feed.onStockFunds = [this] { ++resets; };
    }
    // Answers the oldest open request through the feed, as the host forwards it.
    void answer(std::shared_ptr<ParseRecv> p) {
        const auto& r = trades->requests().back();
        feed.OnReceiveData(r.kind, p);
    }
    std::string text() const { return feed.views.text->text(); }
    std::string currency() const { return feed.views.currency->currentTitle(); }

    FundsLineFeed feed{FundsLineFeed::Host::TradeScreen};
    int resets = 0;
};

// Funds rows: currency, balance, available, withdrawable, assets, fund market value/assets/profit.
std::shared_ptr<ParseRecv> funds(const char* bz) {
    return TradeLinkDouble::table({132, 300, 301, 302, 310}, {{bz, "1234.5", "1000", "900.4", "2234.5"}});
}

TEST_F(FundsLineFeedTest, EachTabAsksItsOwnHoldingsThenItsFunds) {
    struct Case {
        FundsLineFeed::Tab tab;
        int16_t holdings, fundsPage;
    };
    const Case cases[] = {{FundsLineFeed::Tab::Stock, 6, 10}, {FundsLineFeed::Tab::Fund, 17, 69},
                          {FundsLineFeed::Tab::Product, 73, 81}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.holdings);
        loop.advance(6);
        const size_t before = trades->requests().size();
        feed.tab = c.tab;
        feed.showrmbzc();
        ASSERT_EQ(trades->requests().size(), before + 1);
        EXPECT_EQ(trades->requests().back().kind, c.holdings);
        EXPECT_EQ(trades->requests().back().window, 7);
        answer(TradeLinkDouble::table({}, {}));
        ASSERT_EQ(trades->requests().size(), before + 2);
        EXPECT_EQ(trades->requests().back().kind, c.fundsPage);
        EXPECT_EQ(trades->requests().back().field("F1288"), "4");
        EXPECT_EQ(trades->requests().back().field("F1289"), "0");
        answer(funds("0"));
        EXPECT_FALSE(feed.m_brefzjgf);
        EXPECT_EQ(text().rfind("余额 1234.50 可用 1000.00 可取 900.40 ", 0), 0u) << text();
    }
    EXPECT_EQ(resets, 1) << "only the securities answer resets the margin form";

    // The fourth tab asks nothing, and its refresh holds the guard for 5 seconds.
    loop.advance(6);
    const size_t before = trades->requests().size();
    feed.tab = FundsLineFeed::Tab::Other;
    feed.showrmbzc();
    feed.tab = FundsLineFeed::Tab::Stock;
    feed.showrmbzc();
    EXPECT_EQ(trades->requests().size(), before);
    loop.advance(5);
    feed.showrmbzc();
    EXPECT_EQ(trades->requests().size(), before + 1);
}

TEST_F(FundsLineFeedTest, AnUnlistedHoldingsKindAsksALongerFundsPage) {
    feed.showrmbzc();
    feed.OnReceiveData(33, TradeLinkDouble::table({}, {}));
    ASSERT_EQ(trades->requests().back().kind, 10);
    EXPECT_EQ(trades->requests().back().field("F1288"), "16");
    EXPECT_EQ(trades->requests().back().field("F1289"), "48000");
}

TEST_F(FundsLineFeedTest, HongKongStartsOnHkdAndTheButtonWorksOnTheStockTabOnly) {
    hub->clientinfos->m_bggflag = true;
    feed.showrmbzc();
    EXPECT_EQ(currency(), "港币");
    answer(TradeLinkDouble::table({}, {}));
    answer(funds("1"));  // only dollars held: the automatic choice takes them
    EXPECT_EQ(currency(), "美元");
    EXPECT_EQ(text().rfind("余额 1234.500 可用 1000.000", 0), 0u) << text();

    hub->clientinfos->stzjgf.bvalueflag = {true, true, false};
    feed.tab = FundsLineFeed::Tab::Fund;
    feed.switchbz();
    EXPECT_EQ(currency(), "美元");
    feed.tab = FundsLineFeed::Tab::Stock;
    feed.switchbz();  // Hong Kong order 0 → 2 → 1 → 0: from dollars to renminbi
    EXPECT_EQ(currency(), "人民币");

    // After logout the next answer chooses again.
    feed.cleandata();
    EXPECT_EQ(text(), "");
    EXPECT_FALSE(feed.m_bbzflag);
}

TEST_F(FundsLineFeedTest, ATimedOutHoldingsAnswerEndsTheChainAndKeepsTheText) {
    feed.showrmbzc();
    answer(TradeLinkDouble::table({}, {}));
    answer(funds("0"));
    const std::string shown = text();
    loop.advance(6);
    feed.showrmbzc();
    answer(TradeLinkDouble::timeOut());
    EXPECT_FALSE(feed.m_brefzjgf);
    EXPECT_EQ(trades->requests().back().kind, 6) << "no funds query follows";
    // A refused funds answer is not a zero balance either.
    loop.advance(6);
    feed.showrmbzc();
    answer(TradeLinkDouble::table({}, {}));
    answer(TradeLinkDouble::failed("-1", "系统忙"));
    EXPECT_EQ(text(), shown);
}

}  // namespace
