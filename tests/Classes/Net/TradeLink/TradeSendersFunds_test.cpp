// Fund and wealth-product orders, plans, conversions, account opening and their cancels.
#include <gtest/gtest.h>

#include "Classes/Model/Tables/Tradeccf.h"
#include "tests/Classes/Net/TradeLink/TradeSendersFixture.h"

namespace sender_test {
namespace {

// Calls the fund senders on the fixture's client and compares the deciphered request with a
// literal text, so field order and repeated fields count as much as values. fundOrder() supplies
// one order that several tests hand to different senders. sentText() has to take the frame it
// reads out of frames, because later checks in the same test expect frames to be empty. A kind
// that a sender does not serve leaves no frame, while a value that cannot be encoded also leaves
// an entry in refusals.
TradeSenders::FundOrder fundOrder() {
    TradeSenders::FundOrder o;
    o.jjCode = "JJ1";
    o.jjGsdm = "GS1";
    o.jjZhdm = "ZH1";
    o.WTValue = "1000.00";
    // The numbers from here to WTFlag differ so that a swapped field shows up in the text: 2 goes
    // to F1223, 3 to F429, 4 to F468 or F114, 5 to F408 and 6 to F400.
    o.WTNum = 2;
    o.SFFS = 3;
    o.SHFS = 4;
    o.FHFS = 5;
    o.WTFlag = 6;
    o.tjr = "T9";
    return o;
}

TEST_F(TradeSendersTest, FundOrdersByKind) {
    client->tradeccf = std::make_shared<Tradeccf>();
    // This version comes back as F1299=7 in kinds 24, 78 and 25; the fund texts with F408 or F114
    // carry no F1299.
    client->tradeccf->nversion = 7;
    const std::string fund = "F426=GS1&F417=ZH1&F402=JJ1&";
    // F409 of kind 25 holds the current local date, so the expected text has to be worked out at
    // run time.
    const std::string today = model::localYmd(model::now());
    // The broker is part of the case because it can change the header alone: kind 24 starts with
    // kType8 at broker 1 and with kPrefix at broker 111. Kind 78 sends F1223=0 although the order
    // holds 2, and kinds 147 and 150 differ just in F113, 0 against -1.
    struct Case {
        int16_t kind;
        int32_t broker;
        std::string text;
    } cases[] = {
        {24, 1, kType8 + "FuncID=2100&" + fund + "F405=1000.00&F485=T9&F400=6&F429=3&F1223=2&F1299=7&"},
        {24, 111, kPrefix + "FuncID=2100&" + fund + "F405=1000.00&F485=T9&F400=6&F429=3&F1223=2&F1299=7&"},
        {78, 1, kType8 + "FuncID=2100&" + fund + "F405=1000.00&F485=T9&F400=6&F429=3&F1223=0&F1299=7&"},
        {25, 1, kType8 + "FuncID=2100&" + fund + "F400=6&F404=1000.00&F468=4&F409=" + today + "&F1299=7&"},
        {26, 1, kType8 + "FuncID=2114&" + fund + "F408=5&"},
        {147, 1, kType8 + "FuncID=2230&F113=0&" + fund + "F405=1000.00&F114=4"},
        {150, 1, kType8 + "FuncID=2230&F113=-1&" + fund + "F405=1000.00&F114=4"},
        {152, 1, kType8 + "FuncID=2232&F113=-1&" + fund + "F404=1000.00&F468=4"},
        {149, 1, kType8 + "FuncID=2224&" + fund},
    };
    for (const Case& c : cases) {
        client->m_nQsbs = c.broker;
        senders->sendTradeWTDataTjr(c.kind, 6, 77, fundOrder());
        EXPECT_EQ(sentText(), c.text) << c.kind << "/" << c.broker;
    }
    // Kind 82 is a real kind, but sendTradeWTDataPlan serves it; this sender must stay silent
    // rather than send a half-matching text.
    for (int16_t kind : {148, 151, 82, 0}) senders->sendTradeWTDataTjr(kind, 6, 77, fundOrder());
    EXPECT_TRUE(frames.empty());
}

TEST_F(TradeSendersTest, PlanConversionAndProductWithDates) {
    // The plan sender takes its period from saveDate, not from its arguments: these two values
    // become F126 and F127.
    saveDate->nStartDate = 20261201;
    saveDate->nEndDate = 20271201;
    // The shared part already holds F1223=0, and the last argument then adds a second F1223
    // further on. Both must stay in this order for the comparison to hold.
    const std::string plan = kType8 + "FuncID=2130&F426=GS1&F417=ZH1&F449=2&F402=JJ1&F405=1000.00&F485=T9&F1223=0&";
    // With the fifth argument false the text has F113=0 and the strings D, B and L are dropped.
    // With true, as in the next call, F113=1 is followed by the three strings as F142, F146 and
    // F169.
    senders->sendTradeWTDataPlan(82, 6, 77, fundOrder(), false, "D", "B", "L", true);
    EXPECT_EQ(sentText(), plan + "F113=0&F1223=1&F1299=1&F126=20261201&F127=20271201&");
    senders->sendTradeWTDataPlan(83, 6, 77, fundOrder(), true, "20261101", "B7", "L7", false);
    EXPECT_EQ(sentText(), plan + "F113=1&F1223=0&F1299=1&F142=20261101&F146=B7&F169=L7&F126=20261201&F127=20271201&");
    senders->sendTradeWTDataPlan(24, 6, 77, fundOrder(), false, "", "", "", false);
    EXPECT_TRUE(frames.empty());

    // The trailing 1, 2 and true arrive as F468=1, F429=2 and F1223=1, and the two fund codes as
    // F402 and F407.
    senders->sendTradeWTDataInCode(52, 6, 77, "GS1", "ZH1", "JJ1", "JJ2", "500", 1, 2, true);
    EXPECT_EQ(sentText(), kPrefix + "FuncID=2104&F426=GS1&F417=ZH1&F402=JJ1&F407=JJ2&F405=500&F468=1&F429=2&F1223=1&"
                                    "F1299=1&");

    // The two strings after the amount are easy to swap: the date 20270101 goes to F127 and the
    // 100 to F1227.
    senders->sendTradeWTDataPcrq(163, 6, 77, "CP1", "5000", "20270101", "100", 3, "T9", "P01");
    EXPECT_EQ(sentText(), kType8 + "FuncID=2230&F405=5000&F113=-1&F114=3&F127=20270101&F1176=P01&F485=T9&F1227=100&"
                                   "F402=CP1&");
    // Kind 147 shares FuncID=2230 with kind 163 but belongs to sendTradeWTDataTjr, so it must not
    // get through here.
    senders->sendTradeWTDataPcrq(147, 6, 77, "CP1", "5000", "", "", 3, "", "");
    EXPECT_TRUE(frames.empty());
}

TEST_F(TradeSendersTest, FundAndPlanCancels) {
    struct Case {
        int16_t kind;
        std::string text;
    } cases[] = {
        {54, "FuncID=2102&F426=GS1&F417=ZH1&F402=JJ1&F142=20261212&F404=100&F405=1.5&F146=W3&F429=&"},
        {56, "FuncID=2102&F426=GS1&F417=ZH1&F402=JJ1&F142=20261212&F404=100&F405=1.5&F146=W3&F429=&"},
        {154, "FuncID=2234&F426=GS1&F417=ZH1&F402=JJ1&F142=20261212&F1227=100&F405=1.5&F146=W3&F429=&"},
        {155, "FuncID=2234&F426=GS1&F417=ZH1&F402=JJ1&F142=20261212&F404=100&F405=1.5&F146=W3&F429=&"},
    };
    // The same arguments serve the four kinds, so a difference comes from the kind alone: 154 puts
    // the 100 in F1227, the other three in F404.
    for (const Case& c : cases) {
        senders->sendTradeWTDataWTIndex(c.kind, 6, 77, "JJ1", "GS1", "ZH1", "20261212", "100", "1.5", "W3");
        EXPECT_EQ(sentText(), kPrefix + c.text) << c.kind;
    }

    TradeSenders::PlanRow row{"JJ1", "GS1", "ZH1", "B1", "1",  "15", "20261201", "20271201", "300", "L1", "Q>3",
                              "M",   "20261130"};
    // The %s is a plain marker that the loop swaps for the type with replace(); no printf
    // formatting takes place.
    const std::string head = kType8 + "FuncID=2132&F426=GS1&F417=ZH1&F402=JJ1&F234=%s&F449=15&F126=20261201&F146=B1&"
                                      "F127=20271201&F405=300&F169=L1&";
    for (const char* type : {"1", "2", "3"}) {
        row.WTLX = type;
        std::string expected = head;
        expected.replace(expected.find("%s"), 2, type);
        // Type 3 leaves out the condition F1227, so its text goes straight from F169 to F1228;
        // types 1 and 2 carry Q>3.
        if (row.WTLX != "3") expected += "F1227=Q>3&";
        senders->sendTradeWTDataQMTJ(93, 6, 77, row);
        EXPECT_EQ(sentText(), expected + "F1228=M&F142=20261130&F429=&") << type;
    }
}

TEST_F(TradeSendersTest, FundAccountOpeningWritesWhatTheArraysHold) {
    std::vector<std::string> data = {"GS1",   "张三",  "北京市海淀区", "010-1", "a@b.c", "0",  "1101", "138",
                                     "010-2", "010-3", "010-4",        "5000",  "100080", "ZH1", "1", "A123"};
    // The picks 3 to 8 match their own index and can be followed into F458, F465, F467, F466, F468
    // and F450. The two -1 entries stand for no choice: no field in the expected text has the
    // value -1.
    std::vector<std::string> picks = {"0", "1", "-1", "3", "4", "5", "6", "7", "8", "-1"};
    senders->sendTradeWTDataWtArray(53, 6, 77, data, picks);
    const std::string text = sentText();
    // The arrays hold UTF-8 and the request GB18030, so the expected bytes are spelled out: the
    // two-character name becomes D5 C5 C8 FD and is written twice, as F122 and F464.
    EXPECT_EQ(text, kType8 +
                        "FuncID=2118&F113=2&F426=GS1&F125=1&F123=A123&F417=ZH1&F113=1&"
                        "F122=\xD5\xC5\xC8\xFD&F464=\xD5\xC5\xC8\xFD&F950=\xB1\xB1\xBE\xA9\xCA\xD0\xBA\xA3\xB5\xED\xC7\xF8&"
                        "F128=010-1&F129=a@b.c&F450=8&F452=1&F454=1101&F455=138&F456=010-2&F463=010-3&F457=010-4&"
                        "F458=3&F459=5000&F465=4&F467=5&F952=0&F953=100080&F466=6&F468=7&");

    // Empty arrays are valid input: what remains are the two fixed F113 fields.
    senders->sendTradeWTDataWtArray(53, 6, 77, {}, {});
    EXPECT_EQ(sentText(), kType8 + "FuncID=2118&F113=2&F113=1&");
    // Arrays shorter than the form must not be read past their end. Two data entries give F426 and
    // the name fields, and one pick gives F952.
    senders->sendTradeWTDataWtArray(53, 6, 77, {"GS1", "李"}, {"1"});
    EXPECT_EQ(sentText(), kType8 + "FuncID=2118&F113=2&F426=GS1&F113=1&F122=\xC0\xEE&F464=\xC0\xEE&F952=1&");

    // A name that is not text cannot be put into GB18030: refused, nothing sent.
    senders->sendTradeWTDataWtArray(53, 6, 77, {"GS1", "\xFF\xFE"}, {});
    EXPECT_TRUE(frames.empty());
    // ASSERT stops the test here if the list is empty, since the next line indexes it.
    ASSERT_EQ(refusals.size(), 1u);
    EXPECT_EQ(refusals[0].kind, 53);
}

}  // namespace
}  // namespace sender_test
