// The sandbox broker's order book: what it accepts, fills and refuses, per account.
#include "tests/peers/trade/TradeOrderBook.h"

#include <gtest/gtest.h>

#include <map>

#include "Classes/Net/TradeLink/ParseRecv.h"
#include "tests/peers/trade/TradeAccountDesk.h"
#include "tests/peers/trade/TradeHkCashDesk.h"
#include "tests/peers/trade/TradeHkDesk.h"

namespace {

using peers::TradeOrderBook;

std::shared_ptr<ParseRecv> parsed(const peers::TradeAnswer& a) {
    auto p = std::make_shared<ParseRecv>();
    p->parseText(a.text);
    return p;
}

class SandboxOrderBookTest : public ::testing::Test {
protected:
    std::shared_ptr<ParseRecv> ask(const std::string& text, const std::string& fund = "88000001") {
        peers::TradeRequest r;
        r.text = "FUNCTYPE=0&F120=" + fund + "&F121=" + fund + "&" + text;
        auto a = desk.Answer(r);
        if (!a) return nullptr;
        return parsed(*a);
    }
    std::shared_ptr<ParseRecv> order(const std::string& flag, const std::string& code, const std::string& quantity,
                                     const std::string& price, const std::string& fund = "88000001") {
        return ask("FuncID=202&F123=A0" + fund + "&F130=" + flag + "&F140=" + code + "&F144=" + quantity + "&F145=" + price +
                       "&F133=0&F166=0&F110=0&",
                   fund);
    }
    peers::TradeAccountDesk desk;
    const TradeOrderBook::Quote quote = *TradeOrderBook::QuoteOf("600000");
};

TEST_F(SandboxOrderBookTest, LookupsAnswerFromTheQuoteServersPrices) {
    auto info = ask("FuncID=102&F140=600000&F110=0&");
    ASSERT_TRUE(info && info->bsucflag);
    EXPECT_EQ(info->getFieldData(0, 100), "1");
    EXPECT_EQ(info->getFieldData(0, 141), "浦发银行");
    EXPECT_EQ(info->getFieldData(0, 930), TradeOrderBook::Price(quote.ask));
    EXPECT_EQ(info->getFieldData(0, 910), TradeOrderBook::Price(quote.bid));
    EXPECT_EQ(info->getFieldData(0, 946), "10.00");
    EXPECT_EQ(quote.limitUp, 11'000);
    EXPECT_EQ(quote.limitDown, 9'000);
    auto funds = ask("FuncID=500&F140=000001&F130=0&");
    EXPECT_EQ(funds->getFieldData(0, 301), "100000.00");
    EXPECT_EQ(funds->getFieldData(0, 1223), "0");
    auto most = ask("FuncID=110&F140=600000&F130=0&F949=10.00&F301=100000.000&F166=0&");
    EXPECT_EQ(most->getFieldData(0, 201), "10000");
    auto sellable = ask("FuncID=110&F140=600000&F130=1&F949=10.00&F301=0&F166=0&");
    EXPECT_EQ(sellable->getFieldData(0, 201), "1000");
    auto unknown = ask("FuncID=102&F140=123456&F110=0&");
    EXPECT_FALSE(unknown->bsucflag);
    EXPECT_EQ(unknown->psErrorData, TradeOrderBook::kUnknownCode);
    EXPECT_FALSE(ask("FuncID=102&F140=999999&F110=0&")->bsucflag) << "an index is not traded";
    // A fund traded on the exchange goes by tenths of a cent.
    auto etf = ask("FuncID=102&F140=510050&F110=0&");
    EXPECT_EQ(etf->getFieldData(0, 946), "2.456");
    EXPECT_EQ(TradeOrderBook::QuoteOf("510050")->limitUp, 2'702);
    EXPECT_TRUE(order("0", "510050", "100", "2.455")->bsucflag);
}

TEST_F(SandboxOrderBookTest, RefusesWhatABrokerRefuses) {
    const std::string ask = TradeOrderBook::Price(quote.ask);
    struct Case {
        const char* flag;
        const char* code;
        const char* quantity;
        std::string price;
        const char* refusal;
    };
    const Case cases[] = {
        {"0", "600000", "50", ask, TradeOrderBook::kNotALot},
        {"0", "600000", "100000", ask, TradeOrderBook::kNoMoney},
        {"1", "600000", "5000", TradeOrderBook::Price(quote.bid), TradeOrderBook::kNoShares},
        {"1", "000001", "100", "11.00", TradeOrderBook::kNoShares},
        {"0", "600000", "100", "11.01", TradeOrderBook::kOutsideLimits},
        {"1", "600000", "100", "8.99", TradeOrderBook::kOutsideLimits},
        {"0", "600000", "100", "0", TradeOrderBook::kBadPrice},
        {"0", "600000", "100", "10.005", TradeOrderBook::kBadPrice},
        {"0", "600000", "0", ask, TradeOrderBook::kBadQuantity},
        {"0", "600000", "-100", ask, TradeOrderBook::kBadQuantity},
        {"0", "600000", "99999999999999999999", ask, TradeOrderBook::kBadQuantity},
        {"0", "654321", "100", "10.00", TradeOrderBook::kUnknownCode},
    };
    for (const Case& c : cases) {
        auto a = order(c.flag, c.code, c.quantity, c.price);
        ASSERT_TRUE(a);
        EXPECT_FALSE(a->bsucflag) << c.code << " " << c.quantity << " " << c.price;
        EXPECT_EQ(a->psErrorData, c.refusal) << c.code << " " << c.quantity << " " << c.price;
    }
    EXPECT_TRUE(desk.Snapshot("88000001").ledger.orders.empty());
    EXPECT_EQ(desk.Snapshot("88000001").ledger.cashThousandths, 100'000'000);
}

TEST_F(SandboxOrderBookTest, FillsMoveMoneyAndSharesOfTheOwnAccountOnly) {
    auto bought = order("0", "600000", "100", TradeOrderBook::Price(quote.ask));
    ASSERT_TRUE(bought && bought->bsucflag);
    EXPECT_EQ(bought->getFieldData(0, 146), "300001");
    auto account = desk.Snapshot("88000001");
    EXPECT_EQ(account.ledger.cashThousandths, 100'000'000 - 100 * quote.ask);
    EXPECT_EQ(account.ledger.holding("600000")->quantity, 1100);
    EXPECT_EQ(account.ledger.holding("600000")->sellable, 1000);
    EXPECT_EQ(account.ledger.orders.back().state, "已成");

    // A buy under the ask stays open and holds its money; a sell above the bid holds its shares.
    auto open = order("0", "600000", "200", TradeOrderBook::Price(quote.ask - 100));
    ASSERT_TRUE(open->bsucflag);
    auto openSell = order("1", "600000", "300", TradeOrderBook::Price(quote.bid + 100));
    ASSERT_TRUE(openSell->bsucflag);
    account = desk.Snapshot("88000001");
    EXPECT_EQ(account.ledger.orders[1].state, "已报");
    EXPECT_EQ(account.ledger.heldThousandths, 200 * (quote.ask - 100));
    EXPECT_EQ(account.ledger.holding("600000")->sellable, 700);
    auto funds = ask("FuncID=504&F110=0&");
    EXPECT_EQ(funds->getFieldData(0, 300), TradeOrderBook::Price(account.ledger.cashThousandths));
    EXPECT_EQ(funds->getFieldData(0, 301), TradeOrderBook::Price(account.ledger.availableThousandths()));

    // A market sell fills at the bid.
    auto sold = order("68", "600000", "100", "1.000");
    ASSERT_TRUE(sold->bsucflag);
    EXPECT_EQ(desk.Snapshot("88000001").ledger.cashThousandths, account.ledger.cashThousandths + 100 * quote.bid);

    // Another account keeps its own money and holdings.
    EXPECT_EQ(desk.Snapshot("88000003").ledger.cashThousandths, 100'000'000);
    EXPECT_EQ(ask("FuncID=504&F110=0&", "88000003")->getFieldData(0, 300), "100000.00");
    auto positions = ask("FuncID=1114&F110=0&");
    ASSERT_TRUE(positions->bsucflag);
    EXPECT_EQ(positions->getFieldData(0, 140), "600000");
    EXPECT_EQ(positions->getFieldData(0, 200), "1000");
    EXPECT_EQ(positions->getFieldData(0, 201), "600");
    EXPECT_EQ(positions->getFieldData(0, 123), "A088000001");
}

TEST_F(SandboxOrderBookTest, AClockOutsideTradingHoursClosesTheMarket) {
    desk.SetClock(12 * 60);
    auto a = order("0", "600000", "100", TradeOrderBook::Price(quote.ask));
    EXPECT_EQ(a->psErrorData, TradeOrderBook::kClosed);
    desk.SetClock(10 * 60);
    EXPECT_TRUE(order("0", "600000", "100", TradeOrderBook::Price(quote.ask))->bsucflag);
    desk.SetClock(std::nullopt);
    EXPECT_TRUE(order("0", "600000", "100", TradeOrderBook::Price(quote.ask))->bsucflag);
}

// The same book under the Hong Kong market's rules: the spread table, lots on sells too, shares
// sellable the day they are bought, the order type kept, a holding sold out still listed.
TEST_F(SandboxOrderBookTest, TheHongKongMarketsRules) {
    using peers::TradeHkDesk;
    const std::string hk = TradeHkDesk::kHongKongAccount;
    const TradeOrderBook::Quote tencent = *TradeHkDesk::QuoteOf("00700");
    ASSERT_EQ(tencent.lot, 100);
    auto hkOrder = [&](const char* flag, const std::string& quantity, int64_t price, const char* type = "3") {
        return ask(std::string("FuncID=202&F130=") + flag + "&F140=00700&F144=" + quantity +
                       "&F145=" + TradeOrderBook::Price(price, 3) + "&F166=" + type + "&",
                   hk);
    };
    ASSERT_TRUE(ask("FuncID=102&F140=00700&F130=0&", hk)) << "the desk opens the account with its holdings";
    ASSERT_TRUE(desk.Snapshot(hk).ledger.holding("00700"));
    const int64_t start = desk.Snapshot(hk).ledger.holding("00700")->quantity;
    ASSERT_EQ(start, 1000);

    auto bought = hkOrder("0", "100", tencent.ask);
    ASSERT_TRUE(bought && bought->bsucflag);
    EXPECT_EQ(bought->getFieldData(0, 146), "700001");
    auto account = desk.Snapshot(hk);
    EXPECT_EQ(account.ledger.holding("00700")->quantity, start + 100);
    EXPECT_EQ(account.ledger.holding("00700")->sellable, start + 100) << "sellable the same day";
    EXPECT_EQ(account.ledger.orders.back().state, "已成");
    EXPECT_EQ(account.ledger.orders.back().method, "3");

    struct Refusal {
        const char* flag;
        std::string quantity;
        int64_t price;
        const char* text;
    };
    const Refusal refusals[] = {
        {"1", "50", tencent.bid, TradeHkDesk::kNotALot},
        {"0", "150", tencent.ask, TradeHkDesk::kNotALot},
        {"0", "100", tencent.ask + 1, TradeHkDesk::kOffTable},
        {"0", "", tencent.ask, TradeOrderBook::kBadQuantity},
        {"1", std::to_string(start + 200), tencent.bid, TradeOrderBook::kNoShares},
    };
    for (const Refusal& r : refusals) {
        auto a = hkOrder(r.flag, r.quantity, r.price);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->psErrorData, r.text) << r.flag << " " << r.quantity << " " << r.price;
    }

    // Under the bid a buy stays open with its money held and no order type of its own.
    auto open = hkOrder("0", "100", tencent.bid - TradeHkDesk::Tick(tencent.bid, false), "");
    ASSERT_TRUE(open->bsucflag);
    EXPECT_EQ(open->getFieldData(0, 146), "700002");
    account = desk.Snapshot(hk);
    EXPECT_EQ(account.ledger.orders.back().state, "已报");
    EXPECT_EQ(account.ledger.orders.back().method, "0");
    EXPECT_EQ(account.ledger.heldThousandths, 100 * (tencent.bid - TradeHkDesk::Tick(tencent.bid, false)));

    // Sold out at the bid, the holding stays listed with nothing in it.
    auto sold = hkOrder("1", std::to_string(start + 100), tencent.bid);
    ASSERT_TRUE(sold->bsucflag);
    ASSERT_TRUE(desk.Snapshot(hk).ledger.holding("00700"));
    EXPECT_EQ(desk.Snapshot(hk).ledger.holding("00700")->quantity, 0);
    EXPECT_EQ(desk.Snapshot(hk).ledger.cashThousandths,
              account.ledger.cashThousandths + (start + 100) * tencent.bid);
}

// The order lists give a Hong Kong price in the market's three decimals, as the order was sent:
// the modify form starts from the listed price, and 0.123 listed as 0.12 would be another price.
TEST_F(SandboxOrderBookTest, HongKongOrdersAreListedAtTheMarketsDecimals) {
    using peers::TradeHkDesk;
    const std::string hk = TradeHkDesk::kHongKongAccount;
    const TradeOrderBook::Quote tencent = *TradeHkDesk::QuoteOf("00700");
    const int64_t price = tencent.bid - TradeHkDesk::Tick(tencent.bid, false);
    auto open = ask("FuncID=202&F130=0&F140=00700&F144=100&F145=" + TradeOrderBook::Price(price, 3) + "&F166=3&", hk);
    ASSERT_TRUE(open && open->bsucflag) << (open ? open->psErrorData : "");
    const std::string shown = TradeOrderBook::Price(price, 3);
    ASSERT_EQ(shown.size() - shown.find('.'), 4u);
    for (const char* list : {"FuncID=506&", "FuncID=508&", "FuncID=522&F126=19000101&F127=29991231&"}) {
        SCOPED_TRACE(list);
        auto rows = ask(list, hk);
        ASSERT_TRUE(rows && rows->bsucflag);
        ASSERT_GE(rows->nrownum, 1);
        EXPECT_EQ(rows->getFieldData(0, 140), "00700");
        EXPECT_EQ(rows->getFieldData(0, 145), shown);
    }
    // An A-share's order keeps its two decimals.
    auto aShare = order("0", "600000", "100", TradeOrderBook::Price(quote.bid - 10));
    ASSERT_TRUE(aShare && aShare->bsucflag) << (aShare ? aShare->psErrorData : "");
    EXPECT_EQ(ask("FuncID=506&")->getFieldData(0, 145), TradeOrderBook::Price(quote.bid - 10));
}

// The made-up history before today is of the account's own market, at that market's decimals: a
// Hong Kong account's over Hong Kong stocks (three), an A-share account's over A shares.
TEST_F(SandboxOrderBookTest, TheHistoryIsOfTheAccountsOwnMarket) {
    using peers::TradeHkDesk;
    for (const bool hongKong : {false, true})
        for (const auto& [list, price] : {std::pair{"FuncID=522&", 145}, std::pair{"FuncID=524&", 153}}) {
            const std::string fund = hongKong ? TradeHkDesk::kHongKongAccount : "88000001";
            SCOPED_TRACE(fund + " " + list);
            auto rows = ask(std::string(list) + "F126=20260105&F127=20260109&F1288=50&", fund);
            ASSERT_TRUE(rows && rows->bsucflag);
            ASSERT_EQ(rows->nrownum, 20) << "four a weekday";
            for (int32_t r = 0; r < rows->nrownum; ++r) {
                const std::string code = rows->getFieldData(r, 140), shown = rows->getFieldData(r, price);
                const auto quote = hongKong ? TradeHkDesk::QuoteOf(code) : TradeOrderBook::QuoteOf(code);
                ASSERT_TRUE(quote) << code;
                EXPECT_EQ(hongKong, quote->setcode == 31) << code;
                EXPECT_EQ(shown.size() - shown.find('.') - 1, size_t(quote->decimals)) << code << " " << shown;
            }
        }
}

// A sandbox left running past midnight starts a new trading day: yesterday's fills are listed under
// yesterday's date in the history and no longer among today's, an order still open expires and gives
// back its money, and shares bought yesterday can be sold.
TEST_F(SandboxOrderBookTest, MidnightStartsANewTradingDay) {
    desk.SetDay("20261215");
    ASSERT_TRUE(order("0", "600000", "100", TradeOrderBook::Price(quote.ask))->bsucflag);
    ASSERT_TRUE(order("0", "600000", "200", TradeOrderBook::Price(quote.ask - 100))->bsucflag);
    auto fills = ask("FuncID=510&F1288=50&");
    ASSERT_EQ(fills->nrownum, 1);
    EXPECT_EQ(fills->getFieldData(0, 142), "20261215");
    EXPECT_EQ(desk.Snapshot("88000001").ledger.holding("600000")->sellable, 1000) << "bought today: not yet sellable";
    const int64_t cash = desk.Snapshot("88000001").ledger.cashThousandths;

    desk.SetDay("20261216");
    EXPECT_EQ(ask("FuncID=510&F1288=50&")->nrownum, 0);
    EXPECT_EQ(ask("FuncID=508&F1288=50&")->nrownum, 0);
    const auto account = desk.Snapshot("88000001");
    EXPECT_EQ(account.ledger.heldThousandths, 0);
    EXPECT_EQ(account.ledger.availableThousandths(), cash);
    EXPECT_EQ(account.ledger.holding("600000")->sellable, 1100);
    auto positions = ask("FuncID=1114&F110=0&");
    EXPECT_EQ(positions->getFieldData(0, 201), "1100");

    // The history keeps yesterday's orders under yesterday's date: the fill, and the open order expired.
    auto past = ask("FuncID=522&F126=20261215&F127=20261215&F1288=50&");
    ASSERT_TRUE(past && past->bsucflag);
    std::map<std::string, std::string> states;
    for (int32_t r = 0; r < past->nrownum; ++r) {
        EXPECT_EQ(past->getFieldData(r, 142), "20261215");
        states[past->getFieldData(r, 146)] = past->getFieldData(r, 147);
    }
    EXPECT_EQ(states["300001"], "已成");
    EXPECT_EQ(states["300002"], "已撤");
    // And a sale of the shares bought yesterday goes through.
    EXPECT_TRUE(order("1", "600000", "1100", TradeOrderBook::Price(quote.bid))->bsucflag);
}

// A financed IPO application is listed as not cancellable, and the broker refuses its cancel as
// the list says; an application paid in cash is listed cancellable and cancels.
TEST_F(SandboxOrderBookTest, AFinancedIpoApplicationIsListedAndKeptAsNotCancellable) {
    using peers::TradeHkCashDesk;
    const std::string hk = peers::TradeHkDesk::kHongKongAccount;
    const std::string code = TradeHkCashDesk::kIpoCode;
    struct Case {
        const char* method;
        const char* listedFlag;
        bool cancels;
    };
    for (const Case c : {Case{"0", "1", true}, Case{"1", "0", false}}) {
        SCOPED_TRACE(c.method);
        auto applied = ask("FuncID=208&F140=" + code + "&F144=500&F130=" + c.method + "&", hk);
        ASSERT_TRUE(applied && applied->bsucflag) << (applied ? applied->psErrorData : "");
        const std::string number = applied->getFieldData(0, 146);
        auto listed = ask("FuncID=1116&", hk);
        ASSERT_TRUE(listed && listed->bsucflag);
        ASSERT_EQ(listed->nrownum, 1);
        EXPECT_EQ(listed->getFieldData(0, 234), c.method);
        EXPECT_EQ(listed->getFieldData(0, 168), c.listedFlag);
        auto cancel = ask("FuncID=212&F140=" + code + "&F146=" + number + "&", hk);
        ASSERT_TRUE(cancel);
        EXPECT_EQ(cancel->bsucflag, c.cancels) << cancel->psErrorData;
        if (!c.cancels) {
            EXPECT_EQ(cancel->psErrorData, TradeHkCashDesk::kFinancedStays);
            EXPECT_EQ(ask("FuncID=1116&", hk)->nrownum, 1) << "the application stands";
        } else {
            EXPECT_EQ(ask("FuncID=1116&", hk)->nrownum, 0);
        }
    }
}

}  // namespace
