// Bank transfers and balance queries, the Hong Kong transfer and activation, and the transfers
// between the customer's own fund accounts.
#include <gtest/gtest.h>

#include "Classes/Model/BankInfo.h"
#include "tests/Classes/Net/TradeLink/TradeSendersFixture.h"

namespace sender_test {
namespace {

// Fills every field that the bank senders write, with the amount and currency left to the caller.
// `amount` must be text that `Thousandths::parse` accepts, because the result is dereferenced
// without a check.
TradeSenders::BankTransfer transfer(const char* amount, int32_t currency = 0) {
    TradeSenders::BankTransfer t;
    t.SecPassword = "sec";
    t.TransferType = 1;
    t.BankCode = "ICBC";
    t.BankPassword = "bk";
    t.MoneyNum = *Thousandths::parse(amount);
    t.BankID = "6222";
    t.MoneyType = currency;
    return t;
}

// Amounts are whole thousandths in an `int64_t`: "1000.5" becomes 1000 * 1000 + 500 = 1000500. Up
// to 15 digits before the point and three after it are accepted, so the largest value,
// 999999999999999999, still fits. A sign, an exponent, a bare point or a fourth decimal gives no
// value.
TEST_F(TradeSendersTest, AmountsAreParsedExactly) {
    struct Case {
        const char* text;
        std::optional<int64_t> thousandths;
    } cases[] = {{"1000.5", 1000500},     {"0", 0},           {"0.001", 1},         {"999999999999999.999", 999999999999999999},
                 {"16777217", 16777217000}, {"1.2345", std::nullopt}, {"-1", std::nullopt}, {"", std::nullopt},
                 {"1.", std::nullopt},  {".5", std::nullopt}, {"1e3", std::nullopt}, {"1000000000000000", std::nullopt}};
    for (const Case& c : cases) {
        const std::optional<Thousandths> parsed = Thousandths::parse(c.text);
        EXPECT_EQ(parsed.has_value(), c.thousandths.has_value()) << c.text;
        // Guards the dereference; a mismatch in presence has already been reported by the line
        // above.
        if (parsed && c.thousandths) {
            EXPECT_EQ(parsed->value, *c.thousandths) << c.text;
        }
    }
}

TEST_F(TradeSendersTest, BankTransfersAndBalances) {
    const std::string transferTail = "FuncID=900&F110=WT7&F123=A123&F135=sec&F1101=ICBC&F1104=bk&F1103=6222&"
                                     "F1108=1&F1107=%s&F132=0&F113=0&";
    // Works on a copy of the tail, so each expectation can put in its own amount, always written
    // with three decimals.
    auto withAmount = [&](const char* amount) {
        std::string s = transferTail;
        s.replace(s.find("%s"), 2, amount);
        return s;
    };
    // The last argument replaces the session's fund account in F121; an empty one, as in the next
    // call, falls back to Z900. `sentText` empties the frame list, so each expectation sees only
    // the latest send.
    senders->sendTradeBankDataZjzh(14, 4, 77, transfer("1000.5"), "Z2");
    EXPECT_EQ(sentText(), kHead + "F120=10001&F121=Z2&F125=8&F134=pw1&" + withAmount("1000.500"));
    // A float would turn this into 16777216.000.
    senders->sendTradeBankDataZjzh(14, 4, 77, transfer("16777217.01"), "");
    EXPECT_EQ(sentText(), kHead + "F120=10001&F121=Z900&F125=8&F134=pw1&" + withAmount("16777217.010"));
    // Kind 16 asks for a balance: the function becomes 904, and the amount, F110 and F1108 are
    // left out. The currency 1 shows up in F132.
    senders->sendTradeBankDataZjzh(16, 4, 77, transfer("0", 1), "Z2");
    EXPECT_EQ(sentText(), kHead + "F120=10001&F121=Z2&F125=8&F134=pw1&FuncID=904&F135=sec&F1101=ICBC&F1104=bk&"
                                  "F1103=6222&F132=1&F113=0&");

    // Without an account argument, kind 14 uses the standard prefix, while kind 16 keeps the
    // F125=8 form.
    senders->sendTradeBankData(14, 4, 77, transfer("88"));
    EXPECT_EQ(sentText(), kPrefix + withAmount("88.000"));
    senders->sendTradeBankData(16, 4, 77, transfer("0"));
    EXPECT_EQ(sentText(), kHead + "F120=10001&F121=Z900&F125=8&F134=pw1&FuncID=904&F135=sec&F1101=ICBC&F1104=bk&"
                                  "F1103=6222&F132=0&F113=0&");

    // Both kinds give the same text. The argument 1 goes to F113, and the serial text LS9 is added
    // as F1106.
    for (int16_t kind : {16, 197}) {
        senders->sendTradeBankData2(kind, 4, 77, transfer("5"), 1, "LS9", "");
        EXPECT_EQ(sentText(), kHead + "F120=10001&F121=Z900&F125=8&F134=pw1&FuncID=904&F135=sec&F1101=ICBC&"
                                      "F1104=bk&F1103=6222&F132=0&F113=1&F1106=LS9&");
    }
    senders->sendTradeQueryDataBz(196, 4, 77, 2);
    EXPECT_EQ(sentText(), kPrefix + "FuncID=104&F110=0&F113=1&F132=2");

    // Each sender handles its own kinds only. A kind that belongs to another sender is dropped
    // silently, with neither a frame nor a refusal: 101 is ignored here, although
    // `sendTradeBankData` does send it.
    senders->sendTradeBankDataZjzh(101, 4, 77, transfer("1"), "");
    senders->sendTradeBankData(197, 4, 77, transfer("1"));
    senders->sendTradeBankData2(14, 4, 77, transfer("1"), 1, "", "");
    senders->sendTradeQueryDataBz(195, 4, 77, 0);
    EXPECT_TRUE(frames.empty());
    EXPECT_TRUE(refusals.empty());
}

// For kinds 101 and 102 `MoneyType` is also the index into the bank and customer lists. The
// entries carry their index in their texts, so a pick from the wrong row would show in the
// request.
TEST_F(TradeSendersTest, HongKongTransferAndActivationPickTheChosenBank) {
    client->yhxxs = std::make_shared<YhxxInfo>();
    client->yhxxs->yhmxs = makeList<Yhxxmx>();
    client->khxxs = makeList<GGKHxxmx>();
    for (int i = 0; i < 2; ++i) {
        auto bank = std::make_shared<Yhxxmx>();
        bank->yhdm = "BK" + std::to_string(i);
        bank->nbz = 2 - i;
        client->yhxxs->yhmxs->push_back(bank);
        auto customer = std::make_shared<GGKHxxmx>();
        customer->khmc = "陈" + std::to_string(i);
        customer->zjlb = "0";
        customer->zjhm = "ID" + std::to_string(i);
        customer->khzh = "KZ" + std::to_string(i);
        client->khxxs->push_back(customer);
    }
    // Index 1 must take the name 陈1, the bank BK1 and the document ID1, all from the second row.
    senders->sendTradeBankData(101, 4, 77, transfer("12.3", 1));
    EXPECT_EQ(sentText(), kPrefix + "FuncID=900&F110=0&F1107=12.300&F283=0&F1108=1&F1103=6222&F1129=陈1&F1128=BK1&"
                                    "F1130=0&F1131=ID1&F132=1&");
    // Index 0 takes the first row of both lists. The activation carries no amount, so the "0"
    // passed here leaves no trace in the text.
    senders->sendTradeBankData(102, 4, 77, transfer("0", 0));
    EXPECT_EQ(sentText(), kPrefix + "FuncID=2122&F110=0&F417=6222&F122=陈0&F426=BK0&F1227=0&F454=ID0&F123=KZ0&"
                                    "F113=1&F457=&");

    // With one customer and two banks left, index 1 is valid in the bank list only, 2 is past the
    // end of both and -1 is before the start. Each must be refused, since a row is needed from
    // both lists.
    client->khxxs->pop_back();
    for (int32_t index : {1, 2, -1}) senders->sendTradeBankData(101, 4, 77, transfer("1", index));
    EXPECT_TRUE(frames.empty());
    ASSERT_EQ(refusals.size(), 3u);
    // A refusal keeps the kind and window of the request, which is what leads the answer back to
    // the view that asked.
    EXPECT_EQ(refusals[0].kind, 101);
    EXPECT_EQ(refusals[0].window, 4);
}

// F113=2 is written only when broker number 34 and the final `true` come together; dropping either
// one leaves the field out. The amount is text here and goes out as given, 100.5, not padded to
// three decimals.
TEST_F(TradeSendersTest, OwnAccountTransferAndCollection) {
    const std::string head = kPrefix + "FuncID=134&F123=A123&F228=Z1&F229=Z2&F135=m1&F1107=100.5&F132=0&";
    client->m_nQsbs = 34;
    senders->SendTradeZjzhjzz(113, 4, 77, "Z1", "m1", "Z2", "100.5", 0, true);
    EXPECT_EQ(sentText(), head + "F113=2&");
    senders->SendTradeZjzhjzz(113, 4, 77, "Z1", "m1", "Z2", "100.5", 0, false);
    EXPECT_EQ(sentText(), head);
    client->m_nQsbs = 1;
    senders->SendTradeZjzhjzz(113, 4, 77, "Z1", "m1", "Z2", "100.5", 0, true);
    EXPECT_EQ(sentText(), head);

    senders->SendTradeZjgj(114, 4, 77, "Z3", "m3", 1);
    EXPECT_EQ(sentText(), kPrefix + "FuncID=132&F123=A123&F121=Z3&F135=m3&F132=1&");
}

}  // namespace
}  // namespace sender_test
