// The relogin text, the key-exchange and SMS steps, the small queries and the password changes.
#include <gtest/gtest.h>

#include "tests/Classes/Net/TradeLink/TradeSendersFixture.h"

namespace sender_test {
namespace {

// Covers the relogin request, the key exchange and SMS steps, small queries, password changes and
// risk confirmations. The relogin text is built into a buffer the caller owns and opened directly,
// while the other requests travel through frames and are read with sentText(). Kinds next to the
// served ones are tried as well and must send nothing. Values containing field separators must end
// in refusals instead of frames.
TEST_F(TradeSendersTest, ReloginTextByBroker) {
    input->reloginbranchid = "RB7";
    input->nreloginaccoutType = 3;
    passwords->EncryptReloginSession("SESS42");
    const std::string tail = "F123=10001&FuncID=100&F1206=20&F1292=MACHINE&F1248=SESS42&F1214=1&";

    // The marker byte shows that genReloginData() appends to the buffer and leaves what is already
    // there, so opening starts one byte later.
    std::vector<uint8_t> out{0xEE};
    ASSERT_TRUE(senders->genReloginData(out, 12));
    ASSERT_EQ(out[0], 0xEE);
    const Opened other = open(std::vector<uint8_t>(out.begin() + 1, out.end()));
    EXPECT_EQ(other.kind, 1);
    EXPECT_EQ(other.window, 12);
    EXPECT_EQ(other.session, 0u);
    EXPECT_EQ(other.text, "FUNCTYPE=0&BranchID=RB7&F120=10001&F121=Z900&&F123=A123&MAC=AABBCCDDEEFF&F134=pw1&F125=3&" + tail);
    // Building the relogin data must not send anything by itself.
    EXPECT_TRUE(frames.empty());

    // Broker 104 takes the normal branch B01 and account type 1 instead of the relogin values RB7
    // and 3, and adds the second factor as F1210 and F1211.
    client->m_nQsbs = 104;
    input->authtype = 1;
    ASSERT_TRUE(passwords->EncryptauthPass("a1"));
    // Since the method appends, the first message has to be cleared before the second is built.
    out.clear();
    ASSERT_TRUE(senders->genReloginData(out, 12));
    EXPECT_EQ(open(out).text,
              "FUNCTYPE=0&BranchID=B01&MAC=AABBCCDDEEFF&F120=10001&F121=Z900&F134=pw1&F125=1&"
              "F123=10001&FuncID=100&F1206=20&F1292=MACHINE&F1210=1&F1211=a1&F1248=SESS42&F1214=1&");
}

TEST_F(TradeSendersTest, KeyExchangeSecondStepAndSmsCheck) {
    // This step sends the key alone, without the common header, and accepts the equals signs of
    // its padding. The SMS code of kind 166 is refused below when it contains separators.
    senders->sendTradeWTDataYzm(184, 2, 0, "K3y==");
    EXPECT_EQ(sentText(), "skey=K3y==&");
    senders->sendTradeWTDataYzm(166, 2, 77, "5521");
    EXPECT_EQ(sentText(), kPrefix + "FuncID=150&F1210=128&F1227=13800000000&F1245=5521&F120=Z900");
    senders->sendTradeWTDataYzm(166, 2, 77, "55&F121=1");
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(refusals.size(), 1u);
    senders->sendTradeWTDataYzm(165, 2, 77, "5521");
    EXPECT_TRUE(frames.empty());
}

TEST_F(TradeSendersTest, SmallQueriesGoldenTexts) {
    client->m_strdffzdm = "FZ3";
    senders->sendTradeQueryDataKhh(124, 2, 77, "KH1", "");
    EXPECT_EQ(sentText(), kPrefix + "FuncID=1122&F110=0&F113=1&F298=KH1&F361=1&");
    // Kind 137 adds the code from m_strdffzdm as F299 and the password as F158; kind 124 sends
    // neither.
    senders->sendTradeQueryDataKhh(137, 2, 77, "KH1", "mm");
    EXPECT_EQ(sentText(), kPrefix + "FuncID=1122&F110=0&F113=1&F299=FZ3&F298=KH1&F158=mm&F361=1&");

    // Kind 146 is the one that uses both codes; the others send just the fund code as F1284 and
    // differ in F113.
    struct Case {
        int16_t kind;
        std::string tail;
    } fund[] = {
        {146, "FuncID=2218&F426=GS1&F402=JJ9"},
        {190, "FuncID=170&F113=22&F1284=JJ9"},
        {191, "FuncID=170&F113=12&F1284=JJ9"},
        {192, "FuncID=170&F113=21&F1284=JJ9"},
        {208, "FuncID=170&F113=13&F1284=JJ9"},
    };
    for (const Case& c : fund) {
        senders->sendTradeQueryDataJjdm(c.kind, 2, 77, "JJ9", "GS1");
        EXPECT_EQ(sentText(), kPrefix + c.tail) << c.kind;
    }
    // Kind 143 means FuncID=162 in this sender, while the paged query of the same kind uses 160.
    Case code[] = {{129, "FuncID=1158&F140=00700"}, {143, "FuncID=162&F140=00700"}, {162, "FuncID=2218&F140=00700"}};
    for (const Case& c : code) {
        senders->sendTradeQueryDataZqdm(c.kind, 2, 77, "00700");
        EXPECT_EQ(sentText(), kPrefix + c.tail) << c.kind;
    }
    senders->sendTradeQueryDataDate(204, 2, 77, "20261211", 2);
    EXPECT_EQ(sentText(), kPrefix + "FuncID=122&F113=2&F126=20261211&F234=2&");
    // Kind 205 gets an empty date, and its text has no date field.
    senders->sendTradeQueryDataDate(205, 2, 77, "", 1);
    EXPECT_EQ(sentText(), kPrefix + "FuncID=170&F113=1&");

    for (int16_t kind : {145, 147, 189}) senders->sendTradeQueryDataJjdm(kind, 2, 77, "JJ9", "GS1");
    for (int16_t kind : {130, 144, 161}) senders->sendTradeQueryDataZqdm(kind, 2, 77, "00700");
    senders->sendTradeQueryDataDate(206, 2, 77, "20261211", 2);
    senders->sendTradeQueryDataKhh(125, 2, 77, "KH1", "");
    EXPECT_TRUE(frames.empty());
}

TEST_F(TradeSendersTest, PasswordChangesGoldenTexts) {
    const std::string head = "FUNCTYPE=0&BranchID=B01&MAC=AABBCCDDEEFF&F120=10001&";
    senders->sendTradePasswordData(13, 2, 77, "old1", "new1");
    EXPECT_EQ(sentText(), head + "FuncID=106&F110=0&F134=old1&F136=new1&");
    // An empty new password is not refused here: it is sent as an empty F136.
    senders->sendTradePasswordData2(135, 2, 77, "old1", "");
    EXPECT_EQ(sentText(), head + "FuncID=106&F110=0&F113=1&F134=old1&F136=&");
    // The arguments come as old, new, old, new, but the text pairs them as F134 with F136 and F135
    // with F137.
    senders->sendTradePasswordData3(134, 2, 77, "o", "n", "oj", "nj");
    EXPECT_EQ(sentText(), head + "FuncID=106&F110=0&F134=o&F136=n&F135=oj&F137=nj&");
    senders->sendTradePasswordData4(136, 2, 77, true);
    EXPECT_EQ(sentText(), head + "FuncID=2122&F110=0&F1227=1&");
    // False is sent as 2, not 0.
    senders->sendTradePasswordData4(136, 2, 77, false);
    EXPECT_EQ(sentText(), head + "FuncID=2122&F110=0&F1227=2&");
    // The equals sign would break the field syntax, so the change is refused under its own kind.
    senders->sendTradePasswordData(13, 2, 77, "old1", "a=b");
    EXPECT_TRUE(frames.empty());
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].kind, 13);
}

}  // namespace
}  // namespace sender_test

namespace sender_test {
namespace {

TEST_F(TradeSendersTest, RiskAndTokenRequestsGoldenTexts) {
    // The bar between answers is not a field separator and passes unchanged; the answers with =
    // and & at the end of this test do not.
    senders->sendTradeWTDataAns(139, 2, 77, 0, "1|2|3", 0);
    EXPECT_EQ(sentText(), kPrefix + "FuncID=136&F234=0&F149=1|2|3&F113=0&");
    senders->sendTradeWTDataRisk(159, 2, 77, 11, "风险揭示");
    EXPECT_EQ(sentText(), kPrefix + "FuncID=170&F123=A123&F113=11&F1284=风险揭示&");
    // Both kinds must give exactly the same text.
    for (int16_t kind : {104, 107}) {
        senders->sendTradeQueryDataToken(kind, 2, 77, 2, 3, "111", "222");
        EXPECT_EQ(sentText(), kPrefix + "F123=A123&FuncID=150&F110=WSWT&F113=2&F1210=3&F1211=111&F1208=222&");
    }
    senders->sendTradeWTDataAns(140, 2, 77, 0, "1", 0);
    senders->sendTradeWTDataRisk(158, 2, 77, 8, "m");
    senders->sendTradeQueryDataToken(105, 2, 77, 1, 3, "1", "");
    EXPECT_TRUE(frames.empty());
    senders->sendTradeWTDataAns(139, 2, 77, 0, "1=A&2=B", 0);
    EXPECT_TRUE(frames.empty());
    // Exactly one refusal also shows that the three unserved kinds above were ignored without one.
    EXPECT_EQ(refusals.size(), 1u);
}

}  // namespace
}  // namespace sender_test
