// The collateral transfer, the Hong Kong IPO subscription and the trade pages' own requests.
#include <gtest/gtest.h>

#include "tests/Classes/Net/TradeLink/TradeSendersFixture.h"

namespace sender_test {
namespace {

// The two sides of the transfer get different values, such as S1 and S2, so a field filled from
// the wrong side changes the text.
TradeSenders::Collateral collateral() {
    TradeSenders::Collateral t;
    t.hzfs = 1;
    t.gpCode = "600000";
    t.zhlb = 9;
    t.gddm = "X1";
    t.xwdm = "S1";
    t.mmbz = 3;
    t.dfgddm = "A123";
    t.dfxwdm = "S2";
    t.dffzdm = "FZ";
    t.dfkhdm = "KH";
    t.dfmm = "dm";
    return t;
}

// The broker number in `m_nQsbs` and the flag `m_bhsmode` decide which fields about the other side
// follow the common part. The comparison covers the whole text, so field order and doubled
// separators count too.
TEST_F(TradeSendersTest, CollateralTransferByBrokerRules) {
    const std::string most = kPrefix + "FuncID=110&F123=X1&F140=600000&F173=S1&F213='X'&F166=1&F130=3&F244=A123&F242=S2&";
    client->m_nQsbs = 2;
    senders->sendTradeWTDataDfmm(8170, 7, 77, collateral());
    EXPECT_EQ(sentText(), most + "&F514=-1&");
    client->m_nQsbs = 16;
    senders->sendTradeWTDataDfmm(8170, 7, 77, collateral());
    EXPECT_EQ(sentText(), most + "F299=FZ&F298=KH&F158=dm&&F514=-1&");
    client->m_nQsbs = 2;
    // The flag alone is enough: broker 2, which left out F299, F298 and F158 above, now sends the
    // same text as broker 16.
    rzrq->m_tradeccf->m_bhsmode = true;
    senders->sendTradeWTDataDfmm(8170, 7, 77, collateral());
    EXPECT_EQ(sentText(), most + "F299=FZ&F298=KH&F158=dm&&F514=-1&");
    // Turned off again so that the cases below depend on the broker number alone.
    rzrq->m_tradeccf->m_bhsmode = false;

    // F242 comes before F244 in this request, the reverse of the one above. The quantity 500 goes
    // to F144.
    const std::string order = kPrefix + "FuncID=202&F123=X1&F140=600000&F173=S1&F213='X'&F166=1&F130=3&F242=S2&F244=A123&"
                                        "F144=500&F113=2&F1227=1&";
    const std::string group = "F299=FZ&F298=KH&F158=dm&F245=0&";
    const std::string again = "F244=A123&F242=S2&";
    struct Case {
        int32_t broker;
        std::string tail;
    } cases[] = {{50, group + again}, {21, again}, {114, group}, {2, ""}};
    // The two optional parts are independent: broker 50 gets both, 21 only the repeated F244 and
    // F242, 114 only the group, and 2 neither.
    for (const Case& c : cases) {
        client->m_nQsbs = c.broker;
        senders->sendTradeWTDataDfzhlb(8172, 7, 77, collateral(), 0, 500);
        EXPECT_EQ(sentText(), order + c.tail) << c.broker;
    }
    // Each sender is given the other's kind, and nothing may go out.
    senders->sendTradeWTDataDfmm(8172, 7, 77, collateral());
    senders->sendTradeWTDataDfzhlb(8170, 7, 77, collateral(), 0, 500);
    EXPECT_TRUE(frames.empty());
}

TEST_F(TradeSendersTest, HongKongIpoChecksThenSends) {
    const std::string type8 = "FUNCTYPE=0&BranchID=B01&MAC=AABBCCDDEEFF&F120=10001&F121=Z900&F125=8&F134=pw1&";
    // Type 2 needs no financing, so the missing amount and ratio are allowed and are written as
    // the literal text "(null)". Kind 130 gives function 208, and type 2 gives F234=C.
    senders->sendTradeWTDataSglx(130, 7, 77, Text("01234"), 2, Text("4000"), std::nullopt, std::nullopt, Text("100"),
                                 Text(""));
    EXPECT_EQ(sentText(), type8 + "FuncID=208&F130=2&F140=01234&F144=4000&F1168=(null)&F1186=(null)&F212=100&F234=C&F146=&");
    // With this flag on, the password stored through `EncryptZjmm` is added as F135 at the end;
    // the request above, sent with it off, has none. It must be in the store before the send.
    client->m_bhkjymmzt = true;
    ASSERT_TRUE(passwords->EncryptZjmm("zj9"));
    senders->sendTradeWTDataSglx(131, 7, 77, Text("01234"), 1, Text("4000"), Text("50000"), Text("90"), Text("100"),
                                 Text("W5"));
    EXPECT_EQ(sentText(), type8 + "FuncID=210&F130=1&F140=01234&F144=4000&F1168=50000&F1186=90&F212=100&F234=P&F146=W5&"
                                  "F135=zj9");

    struct Refused {
        Text zqdm;
        int32_t sglx;
        Text wtsl, rzje, rzbl, sxf;
    } refused[] = {
        {Text(""), 2, Text("1"), std::nullopt, std::nullopt, Text("1")},
        {Text("01234"), 2, std::nullopt, std::nullopt, std::nullopt, Text("1")},
        {Text("01234"), 1, Text("1"), std::nullopt, std::nullopt, Text("1")},   // financed without an amount
        {Text("01234"), 1, Text("1"), Text("5"), Text(""), Text("1")},          // financed without a ratio
        {Text("01234"), 2, Text("1"), Text("5"), Text("9"), std::nullopt},      // no fee
        {Text("01234"), 2, Text("1"), std::nullopt, std::nullopt, Text("")},    // empty fee
    };
    // Each row spoils one required value and keeps the rest usable, so every refusal has a single
    // cause. The count below must equal the number of rows.
    for (const Refused& r : refused) {
        senders->sendTradeWTDataSglx(130, 7, 77, r.zqdm, r.sglx, r.wtsl, r.rzje, r.rzbl, r.sxf, Text(""));
    }
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(refusals.size(), std::size(refused));
    // The fields are valid, but this sender does not handle kind 132, so no frame goes out.
    senders->sendTradeWTDataSglx(132, 7, 77, Text("01234"), 2, Text("1"), std::nullopt, std::nullopt, Text("1"),
                                 Text(""));
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(TradeSenders::getrand(), 0);
}

// Page text is joined to the session's prefix as it is, without a separator added at its end.
// Characters outside ASCII are converted on the way: 备注 leaves as the four bytes B1 B8 D7 A2, two
// for each character.
TEST_F(TradeSendersTest, WebRequestTravelsInGb18030AfterThePrefix) {
    senders->sendWebReq(2001, 8, 77, "FuncID=338&F113=0");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].kind, 2001);
    EXPECT_EQ(frames[0].window, 8);
    EXPECT_EQ(sentText(), kPrefix + "FuncID=338&F113=0");
    senders->sendWebReq(4000, 8, 77, "FuncID=1224&F1229=备注&");
    EXPECT_EQ(sentText(), kPrefix + "FuncID=1224&F1229=\xB1\xB8\xD7\xA2&");
    // A code query carries the same characters in UTF-8.
    senders->sendTradeQueryDataZqdm(129, 8, 77, "备注");
    EXPECT_EQ(sentText(), kPrefix + "FuncID=1158&F140=备注");
    EXPECT_TRUE(refusals.empty());
}

// A page may ask only for known functions and may not set fields that belong to the prefix,
// because the server would then see the same field twice. The rows cover one broken rule each, and
// every one must give a refusal and no frame.
TEST_F(TradeSendersTest, WebRequestOutsideThePagesFunctionsIsRefused) {
    const char* refused[] = {
        "FuncID=900&F1107=1&",             // a bank transfer no page asks for
        "F1108=1&FuncID=9999",             // unknown function
        "FuncID=338&F121=Z1&",             // a prefix field
        "FuncID=338&f134=x&",              // in any case
        "FuncID=338&BranchID=B9&",
        "FuncID=338&FUNCTYPE=1&",
        "FuncID=338&FUNCID=900&",          // a second function
        "FuncID=338&F113=0\r\nX",
        "F113=0&",                         // no function
        "FuncID=33a8&",
    };
    for (const char* text : refused) senders->sendWebReq(2001, 8, 77, text);
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(refusals.size(), std::size(refused));
    // Fields whose numbers only begin like a prefix field are the page's own.
    senders->sendWebReq(2002, 8, 77, "FuncID=2960&F1210=3&F1206=1&F1345=2&");
    EXPECT_EQ(sentText(), kPrefix + "FuncID=2960&F1210=3&F1206=1&F1345=2&");
}

}  // namespace
}  // namespace sender_test
