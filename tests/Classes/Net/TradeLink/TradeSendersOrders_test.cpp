// Stock orders, cancels and modifies, and futures orders, read back as the trade server
// deciphers them.
#include <gtest/gtest.h>

#include "Classes/Net/TradeLink/TradeRequestTable.h"
#include "tests/Classes/Net/TradeLink/TradeSendersFixture.h"

namespace sender_test {
namespace {

// Checks the texts that stock and futures order senders produce, by kind, broker and session
// flags. The tests set these on the shared client before a call, then read the request back
// through sentText(), which must also remove it from frames. Client settings stay in force until
// they are changed, so blocks within a test depend on their order. Each group ends with kinds its
// senders do not serve, which must leave frames empty, and the last test covers values refused for
// containing separators.
TEST_F(TradeSendersTest, SecurityQueriesByKindAndBroker) {
    // tail holds just the part after the account header, which the loop builds. The price 10.50
    // appears in none of the tails, and the quantity 300 only in kind 117, as F166.
    struct Case {
        int16_t kind;
        int32_t broker;
        bool credit;
        int32_t bsFlag;
        std::string tail;
    } cases[] = {
        {62, 1, false, 1, "FuncID=102&F140=600000&F110=0&"},
        {4, 64, false, 1, "FuncID=102&F140=600000&F110=0&"},  // broker 64 without real accounts
        {51, 1, false, 1, "FuncID=500&F140=600000&F130=1&F123=A123&F110=0&F213='G'&F113=0&F1299=2&F1223=1"},
        {51, 114, false, 1, "FuncID=1124&F140=600000&F130=1&F123=A123&F110=0&F213='G'&F113=0&F1299=2&F1223=1"},
        {206, 1, false, 0, "FuncID=1124&F140=600000&F130=0&F123=A123&F110=0&F213='G'&F113=0&F1299=2&F1223=1"},
        {125, 1, false, 1, "FuncID=500&F140=600000&F130=1&F123=A123&F123=A123&"},
        {125, 1, true, 1, "FuncID=500&F140=600000&F130=1&F123=A123&F110=0&F213='X'&F113=0"},
        {8171, 114, false, 2, "FuncID=1124&F140=600000&F130=2&F123=A123&F123=A123&"},
        {201, 1, false, 1, "FuncID=1452&F140=600000&F130=1&F123=A123&F110=0&F1217=13456&F113=1&F234=1&"},
        {200, 1, false, 1, "FuncID=1452&F140=600000&F130=1&F123=A123&F110=0&F1217=13456&F113=1&F234=0&"},
        {200, 1, false, 0, "FuncID=1452&F140=600000&F130=0&F123=A123&F110=0&F1217=480917&F113=1&F234=0&"},
        {142, 1, false, 1, "FuncID=1136&F140=600000&F130=1&F123=A123&"},
        {98, 1, false, 1, "FuncID=1124&F140=600000&F959=1&"},
        {117, 1, false, 1, "FuncID=500&F123=A123&F140=600000&F130=1&F166=300&"},
    };
    for (const Case& c : cases) {
        client->m_nQsbs = c.broker;
        client->m_bxyjyflag = c.credit;
        // In a credit session F121 is expected to be whatever GetRealZjzh() returns, so it is
        // asked after the broker and credit flag are set; otherwise it is the fixture's Z900.
        const std::string account = c.credit ? "F120=10001&F121=" + client->GetRealZjzh() + "&" : "F120=10001&F121=Z900&";
        senders->sendTradeWTData(c.kind, 5, 77, "600000", "10.50", 300, c.bsFlag);
        EXPECT_EQ(sentText(), kHead + account + "F134=pw1&F125=1&F123=A123&" + c.tail) << c.kind << "/" << c.broker;
    }
    // The last row already leaves this false; the line keeps the blocks below independent of how
    // the table ends.
    client->m_bxyjyflag = false;

    client->m_nQsbs = 64;
    // One entry in the real account list changes the broker 64 query: kind 62 now asks with
    // FuncID=500 instead of 102, F130 moves ahead of FuncID, and F121 comes from GetRealZjzh().
    client->m_realzjzh = std::make_shared<std::vector<std::string>>(std::vector<std::string>{"R1"});
    senders->sendTradeWTData(62, 5, 77, "00700", "", 0, 1);
    EXPECT_EQ(sentText(), kHead + "F120=10001&F121=" + client->GetRealZjzh() + "&F134=pw1&F125=1&F123=A123&" +
                              "F130=1&FuncID=500&F140=00700&F110=0&");

    client->m_nQsbs = 1;
    // With this flag set, the kind 55 request ends with the funds password as F135, which is why
    // one must be stored first.
    client->m_bhkjymmzt = true;
    ASSERT_TRUE(passwords->EncryptZjmm("zj9"));
    // In this sender the direction argument 1 ends up in F146, the field where sendTradeWTDataWtbh
    // puts the order number.
    senders->sendTradeWTData(55, 5, 77, "600000", "10.50", 300, 1);
    EXPECT_EQ(sentText(), kType8 + "FuncID=200&F140=600000&F146=1&F145=10.50&F144=300&F135=zj9&");
    // Ties the constant to the literal in the table above, where kind 200 with direction 0 expects
    // F1217=480917 and direction 1 expects 13456.
    EXPECT_EQ(std::string(trade_table::kHostBaseTag), "480917");

    // Kinds 5 and 126 belong to sendTradeWTDataKyzj and 9 to the order senders, so this one must
    // ignore them.
    for (int16_t kind : {5, 9, 126, 0}) senders->sendTradeWTData(kind, 5, 77, "600000", "1", 1, 1);
    EXPECT_TRUE(frames.empty());
}

TEST_F(TradeSendersTest, OrdersByBrokerKindAndOrderType) {
    const std::string body = kPrefix + "FuncID=202&F123=A123&F130=1&F140=600000&F144=300&F145=10.50&";
    // The flag true becomes F133=2; the calls below that pass false expect F133=0. Broker 64 gets
    // neither F133 nor F110.
    senders->sendTradeWTDataWtfs(9, 5, 77, "600000", "10.50", 300, 1, true, 0);
    EXPECT_EQ(sentText(), body + "F133=2&F166=0&F110=0&");
    client->m_nQsbs = 64;
    senders->sendTradeWTDataWtfs(9, 5, 77, "600000", "10.50", 300, 1, true, 0);
    EXPECT_EQ(sentText(), body + "F166=0&");
    client->m_nQsbs = 1;

    const std::string hk = kPrefix + "FuncID=1450&F123=A123&F130=1&F140=00700&F144=500&F145=300.2&";
    // Kind 199 ignores the true flag and sends no F133, while kind 202 does. The two also differ
    // in F234, 0 against 1.
    senders->sendTradeWTDataWtfs(199, 5, 77, "00700", "300.2", 500, 1, true, 0);
    EXPECT_EQ(sentText(), hk + "F166=0&F110=0&F113=1&F234=0&");
    client->m_bhkjymmzt = true;
    ASSERT_TRUE(passwords->EncryptZjmm("zj9"));
    senders->sendTradeWTDataWtfs(202, 5, 77, "00700", "300.2", 500, 1, true, 2);
    EXPECT_EQ(sentText(), hk + "F133=2&F166=2&F110=0&F135=zj9&F516=1&F113=1&F234=1&");
    // Cleared again so that the remaining texts are checked without the funds password setting.
    client->m_bhkjymmzt = false;

    // This kind uses its own numbers for the usual data: code in F601, direction in F603, quantity
    // in F604. The empty price is not written at all.
    senders->sendTradeWTDataWtfs(108, 5, 77, "510050", "", 900000, 1, false, 0);
    EXPECT_EQ(sentText(), kPrefix + "FuncID=3000&F123=A123&F603=1&F601=510050&F604=900000&F110=WSWT&");

    // The message is sent only when the risk flag is true, together with F1223=7. With false, the
    // next call must give the plain order text even though a message is passed.
    senders->sendTradeWTDataRiskflag(9, 5, 77, "600000", "10.50", 300, 1, false, 0, true, "风险提示");
    EXPECT_EQ(sentText(), body + "F133=0&F166=0&F110=0&F1223=7&F516=风险提示&");
    senders->sendTradeWTDataRiskflag(9, 5, 77, "600000", "10.50", 300, 1, false, 0, false, "x");
    EXPECT_EQ(sentText(), body + "F133=0&F166=0&F110=0&");

    const std::string text = kPrefix + "FuncID=202&F123=A123&F130=2&F140=600000&F145=9.9&F133=0&F144=1200&F166=3&F110=0&";
    // For this order both values of xsflag must give the same text; the quantity arrives here as a
    // string and F144 comes after F133.
    for (int32_t xsflag : {0, 1}) {
        senders->sendTradeWTDataXsflag(9, 5, 77, "600000", "9.9", "1200", 2, false, 3, xsflag);
        EXPECT_EQ(sentText(), text);
    }
    // The true flag adds the order number and date as F146 and F142. With false the result equals
    // the text of sendTradeWTDataXsflag.
    senders->sendTradeWTData2(9, 5, 77, "600000", "9.9", "1200", 2, false, 3, 0, true, "W77", "20261212");
    EXPECT_EQ(sentText(), text + "F146=W77&F142=20261212&");
    senders->sendTradeWTData2(9, 5, 77, "600000", "9.9", "1200", 2, false, 3, 0, false, "W77", "20261212");
    EXPECT_EQ(sentText(), text);

    const std::string most = kPrefix + "FuncID=110&F140=600000&F130=1&F123=A123&F949=10.5&";
    senders->sendTradeWTDataKyzj(5, 5, 77, "600000", "10.5", 7, 1, 0);
    EXPECT_EQ(sentText(), most + "F301=0.000&F166=7&F110=0&F213='G'&");
    // F301 is written with three decimals and no exponent, so 12345678901.25 becomes
    // 12345678901.250. The value is too long for a float, which would round it.
    senders->sendTradeWTDataKyzj(126, 5, 77, "600000", "10.5", 7, 1, 12345678901.25);
    EXPECT_EQ(sentText(), most + "F301=12345678901.250&F166=7&F110=0&");
    // Kind 8169 drops F166 although 7 is passed, and marks F213 with 'X' where kind 5 has 'G' and
    // kind 126 has no F213.
    senders->sendTradeWTDataKyzj(8169, 5, 77, "600000", "10.5", 7, 1, 1.5);
    EXPECT_EQ(sentText(), most + "F301=1.500&F110=0&F213='X'&");

    senders->sendTradeWTDataWtfs(4, 5, 77, "600000", "1", 1, 1, false, 0);
    // Kind 199 is served by sendTradeWTDataWtfs but not by the variant with a risk message.
    senders->sendTradeWTDataRiskflag(199, 5, 77, "600000", "1", 1, 1, false, 0, true, "m");
    senders->sendTradeWTDataKyzj(9, 5, 77, "600000", "1", 1, 1, 0);
    EXPECT_TRUE(frames.empty());
}

TEST_F(TradeSendersTest, CancelsAndModify) {
    // Without the last argument F113 is 0; the next call passes 1 and gets F113=1.
    senders->sendTradeWTDataWtbh(8, 5, 77, "600000", "10.50", 300, "W1");
    EXPECT_EQ(sentText(), kType8 + "FuncID=200&F140=600000&F146=W1&F145=10.50&F113=0&F144=300&");
    senders->sendTradeWTDataWtbh(55, 5, 77, "600000", "10.50", 300, "W1", 1);
    EXPECT_EQ(sentText(), kType8 + "FuncID=200&F140=600000&F146=W1&F145=10.50&F113=1&F144=300&");

    // The row brings its own account, A555, which must replace the client's A123 in F123.
    TradeSenders::OrderRow row{"600000", "W2", "1", "1", "A555", "0", "3", "2500.2", "1", "X9", "S01", "0", "1"};
    client->m_bhkjymmzt = true;  // the row cancels never carry the funds password
    senders->sendTradeWTDataWtbhs(55, 5, 77, row);
    EXPECT_EQ(sentText(), kType8 + "FuncID=200&F123=A555&F130=0&F125=1&F100=1&F140=600000&F146=W2&F110=0&");
    // No account is filled in here, and the expected text falls back to the client's A123.
    TradeSenders::OrderRow etf;
    etf.gpCode = "510050";
    etf.mmbzs = "2";
    senders->sendTradeWTDataWtbhs(109, 5, 77, etf);
    EXPECT_EQ(sentText(), kPrefix + "F123=A123&FuncID=3002&F110=0&F603=2&F601=510050&");

    senders->sendTradeWTDataTbbz(8, 5, 77, row);
    EXPECT_EQ(sentText(), kType8 + "FuncID=200&F123=A555&F140=600000&F144=3&F145=2500.2&F146=W2&F110=0&F162=1&"
                                   "F718=X9&F173=S01&F125=1&F130=0&F513=0&F514=1&");
    // Kind 51 turns the same row into a query: the price 2500.2 is written three times, as F145,
    // F705 and F706, and the quantity 3 is left out.
    senders->sendTradeWTDataTbbz(51, 5, 77, row);
    EXPECT_EQ(sentText(), kType8 + "FuncID=500&F123=A555&F140=600000&F173=S01&F145=2500.2&F125=1&F113=2&F130=0&"
                                   "F514=1&F705=2500.2&F706=2500.2&");
    // Kind 132 sends the struct under other field numbers: scflags 50000 as F1168, zhlbs 90 as
    // F1186, gddms 100 as F212 and mmbzs P as F234.
    TradeSenders::OrderRow ipo = row;
    ipo.gpCode = "01234";
    ipo.Wtbhs = "9";
    ipo.scflags = "50000";
    ipo.zhlbs = "90";
    ipo.gddms = "100";
    ipo.mmbzs = "P";
    ipo.WTnum = "4000";
    ipo.WTPrice = "1";
    senders->sendTradeWTDataTbbz(132, 5, 77, ipo);
    EXPECT_EQ(sentText(),
              kType8 + "FuncID=212&F146=9&F140=01234&F144=4000&F1168=50000&F1186=90&F212=100&F234=P&F130=1&");

    // m_bhkjymmzt is still true from above, so the modify request shows this password as F135.
    ASSERT_TRUE(passwords->EncryptZjmm("zj9"));
    // The pair 301 and 400 fills F145 and F144, where an ordinary order has its price and
    // quantity, while 300.2 and 500 go to F224 and F223.
    TradeSenders::Modify modify{"M1", "00700", "300.2", 500, "301", 400, 1, true, 0, 100};
    senders->sendTradeWTDataModify(40, 5, 77, modify);
    EXPECT_EQ(sentText(), kPrefix + "FuncID=206&F130=1&F133=0&F146=M1&F140=00700&F145=301&F144=400&F223=500&"
                                    "F224=300.2&F166=0&F732=100&F135=zj9&F110=0&");

    senders->sendTradeWTDataWtbh(9, 5, 77, "600000", "1", 1, "W1");
    // Kinds 51 and 109 are swapped between these two calls: each is valid for the other sender, so
    // the kind sets must not be merged.
    senders->sendTradeWTDataWtbhs(51, 5, 77, row);
    senders->sendTradeWTDataTbbz(109, 5, 77, row);
    senders->sendTradeWTDataModify(41, 5, 77, modify);
    EXPECT_TRUE(frames.empty());
}

TEST_F(TradeSendersTest, FuturesOrders) {
    senders->sendTradeWTDataAccountType(4, 5, 77, "IF2612", "", 0, 1, 7);
    EXPECT_EQ(sentText(), kPrefix + "FuncID=500&F140=IF2612&F130=1&F123=A123&F110=0&F213='G'&F113=0");
    // For broker 104 the last argument 7 is written as F125 at the front; the first call passes it
    // too, but its text has no F125=7.
    client->m_nQsbs = 104;
    senders->sendTradeWTDataAccountType(62, 5, 77, "IF2612", "", 0, 0, 7);
    EXPECT_EQ(sentText(), kType8 + "F125=7&FuncID=500&F140=IF2612&F130=0&F123=A123&F110=0&F213='G'&F113=0");

    // The account comes from the row: type 7 in F125 and Q88 in F123. The header therefore has no
    // F121, and F301 again gets three decimals, 250000.500.
    TradeSenders::FuturesMax max{"IF2612", "S01", 7, "Q88", "3900.2", "3900", "3901", 99, 1, 0, 250000.5};
    senders->sendTradeWTDataKpFlag(5, 5, 77, max);
    EXPECT_EQ(sentText(), kHead + "F120=10001&F134=pw1&F125=7&FuncID=110&F123=Q88&F166=0&F513=1&F173=S01&"
                                  "F140=IF2612&F130=0&F949=3900.2&F705=3900&F506=3901&F301=250000.500&"
                                  "F110=0&F514=0&F113=2&");

    TradeSenders::FuturesOrder order{7, "Q88", "IF2612", "3900.2", 2, "S01", 1, 0, 1, 3, 4};
    // The name differs by one letter from sendTradeWTDataAccountType, but this method places the
    // order with FuncID=202 while the other sends the FuncID=500 query.
    senders->sendTradeWTDataAccoutType(9, 5, 77, order);
    EXPECT_EQ(sentText(), kHead + "FuncID=202&F120=10001&F134=pw1&F125=7&F123=Q88&F130=1&F140=IF2612&F145=3900.2&"
                                  "F144=2&F166=3&F173=S01&F513=0&F514=1&F516=4&");

    senders->sendTradeWTDataAccountType(9, 5, 77, "IF2612", "", 0, 1, 7);
    senders->sendTradeWTDataKpFlag(4, 5, 77, max);
    senders->sendTradeWTDataAccoutType(5, 5, 77, order);
    EXPECT_TRUE(frames.empty());
}

TEST_F(TradeSendersTest, OrderValueWithSeparatorIsRefusedBeforeSending) {
    // An ampersand starts a new field, so this code would smuggle a second F121 into the request.
    // The whole order is dropped instead of being escaped.
    senders->sendTradeWTDataWtfs(9, 5, 77, "600000&F121=OTHER", "10.50", 300, 1, false, 0);
    senders->sendTradeWTDataRiskflag(9, 5, 77, "600000", "10.50", 300, 1, false, 0, true, "a=b");
    EXPECT_TRUE(frames.empty());
    // Both refusals are recorded, and the first keeps the window and kind of its call.
    ASSERT_EQ(refusals.size(), 2u);
    EXPECT_EQ(refusals[0].window, 5);
    EXPECT_EQ(refusals[0].kind, 9);
}

}  // namespace
}  // namespace sender_test
