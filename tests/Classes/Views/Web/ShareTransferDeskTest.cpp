// The sandbox's share-transfer desk, as the trade pages reach it: an order is judged as a broker
// judges it, placed under a contract number of its own, listed, and holds the account's money or
// shares, which the account's funds and positions answers then show.
#include <gtest/gtest.h>

#include <string>

#include "tests/peers/trade/TradeAccountDesk.h"
#include "tests/peers/trade/TradePageBook.h"
#include "tests/peers/trade/WatchListCloud.h"

namespace {

using peers::RequestField;

peers::TradeRequest request(const std::string& text) {
    peers::TradeRequest r;
    r.text = text;
    return r;
}

// The page's order: the fields pages.js sends, for fund account 10086.
peers::TradeRequest order(const std::string& code, const std::string& price, const std::string& amount,
                          const std::string& side = "0") {
    return request("FuncID=1114&F121=10086&F140=" + code + "&F145=" + price + "&F144=" + amount + "&F130=" + side + "&");
}

std::string answerText(peers::TradeAccountDesk& desk, const peers::TradeRequest& r) {
    const auto answer = desk.Answer(r);
    return answer ? answer->text : "(no answer)";
}

TEST(ShareTransferDesk, RefusesWhatABrokerRefuses) {
    struct Case {
        const char* what;
        const char* code;
        const char* price;
        const char* amount;
        const char* side;
        const char* refusal;
    };
    const Case cases[] = {
        {"an unknown code", "abc", "3.20", "1000", "0", peers::TradeOrderBook::kUnknownCode},
        {"an A-share code", "600000", "8.62", "1000", "0", peers::TradeOrderBook::kUnknownCode},
        {"no price", "430002", "", "1000", "0", peers::TradeOrderBook::kBadPrice},
        {"a price of nothing", "430002", "0", "1000", "0", peers::TradeOrderBook::kBadPrice},
        {"a price off the cent", "430002", "3.205", "1000", "0", peers::TradeOrderBook::kBadPrice},
        {"a price past all reason", "430002", "99999999", "1000", "0", peers::TradeOrderBook::kBadPrice},
        {"a price that is no number", "430002", "3,20", "1000", "0", peers::TradeOrderBook::kBadPrice},
        {"no quantity", "430002", "3.20", "", "0", peers::TradeOrderBook::kBadQuantity},
        {"a negative quantity", "430002", "3.20", "-1000", "0", peers::TradeOrderBook::kBadQuantity},
        {"a quantity of nothing", "430002", "3.20", "0", "0", peers::TradeOrderBook::kBadQuantity},
        {"a part of a lot", "430002", "3.20", "99999999", "0", peers::TradePageBook::kNotALot},
        {"a sell of a part of a lot", "430002", "3.20", "500", "1", peers::TradePageBook::kNotALot},
        {"more than the money", "430002", "3.20", "99999000", "0", peers::TradeOrderBook::kNoMoney},
        {"shares the account lacks", "430002", "3.20", "1000", "1", peers::TradeOrderBook::kNoShares},
        {"no side", "430002", "3.20", "1000", "", peers::TradePageBook::kBadSide},
        {"a market order", "430002", "3.20", "1000", "67", peers::TradePageBook::kBadSide},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        peers::TradeAccountDesk desk;
        const std::string text = answerText(desk, order(c.code, c.price, c.amount, c.side));
        EXPECT_NE(text.find(c.refusal), std::string::npos) << text;
        EXPECT_TRUE(desk.Snapshot("10086").ledger.orders.empty());
        EXPECT_EQ(desk.Snapshot("10086").ledger.heldThousandths, 0);
    }
}

TEST(ShareTransferDesk, ABuyWaitsUnderItsOwnContractHoldingItsMoneyAndIsListed) {
    peers::TradeAccountDesk desk;
    const std::string first = answerText(desk, order("430002", "3.20", "2000"));
    const std::string second = answerText(desk, order("830828", "6.88", "1000"));
    EXPECT_NE(first.find("20260001"), std::string::npos) << first;
    EXPECT_NE(second.find("20260002"), std::string::npos) << second;

    // The money of both waits held; the account's funds answer shows it no longer available.
    const auto account = desk.Snapshot("10086");
    EXPECT_EQ(account.ledger.heldThousandths, 2000 * 3'200 + 1000 * 6'880);
    EXPECT_EQ(account.ledger.cashThousandths, 100'000'000) << "nothing filled";
    const std::string funds = answerText(desk, request("FuncID=504&F121=10086&"));
    EXPECT_NE(funds.find("86720.00"), std::string::npos) << funds;

    // The transfer list has both, and only the transfers: an A-share order stays out of it.
    EXPECT_NE(answerText(desk, request("FuncID=202&F121=10086&F140=600000&F130=68&F144=100&")).find("N146"), std::string::npos);
    const std::string list = answerText(desk, request("FuncID=1192&F121=10086&"));
    for (const char* cell : {"20260001", "430002", "中科软", "协议转让", "3.20", "2000", "20260002", "万绿生物", "已报"})
        EXPECT_NE(list.find(cell), std::string::npos) << cell << " in " << list;
    EXPECT_EQ(list.find("600000"), std::string::npos) << list;

    // Cancelled from the account's order list, the order gives its money back and shows so.
    EXPECT_NE(answerText(desk, request("FuncID=200&F121=10086&F146=20260001&")).find("撤单已受理"), std::string::npos);
    EXPECT_EQ(desk.Snapshot("10086").ledger.heldThousandths, 1000 * 6'880);
    EXPECT_NE(answerText(desk, request("FuncID=1192&F121=10086&")).find("已撤"), std::string::npos);

    // Another account has its own money and list.
    EXPECT_NE(answerText(desk, request("FuncID=1192&F121=10087&")).find("没有相应的查询信息"), std::string::npos);
    EXPECT_EQ(desk.Snapshot("10087").ledger.heldThousandths, 0);
}

TEST(ShareTransferDesk, ASellHoldsTheSharesItOffers) {
    peers::TradePageBook book;
    peers::Ledger ledger;
    ledger.holdings.push_back({"430037", "联飞翔", 2, 3000, 3000, 10'000});
    const auto answer = book.Answer(order("430037", "12.05", "2000", "1"), ledger);
    ASSERT_TRUE(answer);
    EXPECT_NE(answer->text.find("20260001"), std::string::npos) << answer->text;
    EXPECT_EQ(ledger.holding("430037")->quantity, 3000);
    EXPECT_EQ(ledger.holding("430037")->sellable, 1000);
    EXPECT_EQ(ledger.heldThousandths, 0);
    // The shares offered cannot be offered twice.
    const auto again = book.Answer(order("430037", "12.05", "2000", "1"), ledger);
    ASSERT_TRUE(again);
    EXPECT_NE(again->text.find(peers::TradeOrderBook::kNoShares), std::string::npos) << again->text;
}

TEST(ShareTransferDesk, APositionsQueryOfTheSameNumberStaysTheAccounts) {
    peers::TradeAccountDesk desk;
    const std::string positions = answerText(desk, request("FuncID=1114&F121=10086&"));
    EXPECT_NE(positions.find("浦发银行"), std::string::npos) << positions;
}

}  // namespace
