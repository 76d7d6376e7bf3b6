// The records and decoders of the tick, new-share, symbol, chart and market-information pairs,
// from hand-built little-endian answers.
#include <gtest/gtest.h>

#include "QuotePairsTestKit.h"

namespace {

using namespace quote_test;
namespace qp = quote_pairs;

// ---- every decoder ---------------------------------------------------------------------------------

TEST(QuoteListAnswers, EveryDecoderRefusesAnAnswerShorterThanItsHead) {
    struct Case {
        const char* name;
        // A plain function pointer, so every decoder in the table must take the answer alone and
        // return the same result type.
        qp::Decoded (*decode)(const QuoteAnswer&);
        size_t head;
    };
    // The number is the count of fixed bytes before any list or text. For ticks it is 2 + 22 + 4 +
    // 1 + 2 + 4 + 4 = 39. A change to a head must be made here as well.
    const Case cases[] = {
        {"4650", qp::DecodeHQInfo, 96},   {"4651", qp::DecodeCombHQ, 26},  {"4655", qp::DecodeTick, 39},
        {"4672", qp::DecodeTMGPX, 36},    {"4673", qp::DecodeTMGTK, 30},   {"4659", qp::DecodeXGSG2, 10},
        {"counts", qp::DecodeXGNum, 26},  {"4653", qp::DecodeZST, 35},     {"4654", qp::DecodeFXT, 33},
        {"4690", qp::DecodeKeyLine, 8},   {"4668", qp::DecodeTip, 27},     {"4640", qp::DecodeSeat, 26},
        {"4677", qp::DecodeMarketChange, 28}, {"4632", qp::DecodeXmlBlock, 27}, {"4667", qp::DecodeQQSearch, 2},
        {"4666", qp::DecodeCalcDate, 2},  {"4664", qp::DecodeHot, 6},      {"4660", qp::DecodeOption, 4},
    };
    for (const Case& c : cases) {
        // Counts of -1 everywhere: nothing to read beyond the head.
        EXPECT_FALSE(c.decode(QuoteAnswer(std::vector<uint8_t>(c.head - 1, 0xFF)))) << c.name;
        // The exact head length must be accepted, even though no entry follows. Together with the
        // check above this fixes the limit to the byte.
        EXPECT_TRUE(c.decode(QuoteAnswer(std::vector<uint8_t>(c.head, 0xFF)))) << c.name;
    }
}

// ---- ticks and order queues -----------------------------------------------------------------------

TEST(QuoteTickPairs, TickRecordCutsTheCodeAndTakesShortValues) {
    // The code has 25 characters and the numbers exceed 16 bits or are negative, so each value
    // shows how it is cut.
    const std::string r = *qp::BuildRecord(qp::kTickRequest, Dict({{"ZQSETCODE", ns::Value(1)},
                                                                    {"ZQCODE", ns::Value("1234567890123456789012345")},
                                                                    {"Startxh", ns::Value(70000)},
                                                                    {"WantNum", ns::Value(-1)},
                                                                    {"Attachinfo", ns::Value(1)}})
                                                                  .get());
    ASSERT_EQ(r.size(), 46u);
    EXPECT_EQ(At<uint16_t>(r, 0), 4655);
    // The code fills bytes 4 to 25 completely, with no terminating zero when the text is this
    // long.
    EXPECT_EQ(r.substr(4, 22), "1234567890123456789012");
    // Only the low 16 bits of the start are kept, although its slot is four bytes wide: 70000 -
    // 65536 = 4464.
    EXPECT_EQ(At<int32_t>(r, 30), 4464);
    // The same cut turns -1 into 65535 when read as unsigned.
    EXPECT_EQ(At<uint16_t>(r, 34), 65535);
    EXPECT_EQ(r[36], 1);
    // The four bytes between code and start belong to a value that was not given, so they stay
    // zero.
    EXPECT_EQ(At<int32_t>(r, 30 - 4), 0);
}

TEST(QuoteTickPairs, TickDirectionBytesByMarket) {
    struct Case {
        int16_t market;
        bool hongKong;
    };
    // Markets 21 and 22 are neighbours with different results, so the choice depends on particular
    // market numbers and not on a simple range.
    for (const Case c : {Case{31, true}, Case{22, true}, Case{43, true}, Case{71, true}, Case{1, false},
                         Case{26, false}, Case{21, false}}) {
        LeRecord r;
        r.i16(c.market).text("00700", 22).i32(20260105).i8(1).i16(2).i32(0).i32(99);
        // Each tick is 18 bytes, and its last two are the ones whose meaning depends on the
        // market. The -1 shows whether they are read as signed.
        r.i32(93001).f32(320.4f).i32(100).i32(-3).i8(-1).i8(2);
        r.i32(93002).f32(320.6f).i32(200).i32(0).u8(0x01).u8(0x02);
        const ns::DictRef d = Decode(qp::DecodeTick, r.data()).dictionary();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->objectForKey("num").intValue(), 2);
        EXPECT_EQ(d->objectForKey("attachinfo").number()->kind(), ns::Number::Kind::Char);
        EXPECT_EQ(d->objectForKey("totalnum").intValue(), 99);
        const ns::ArrayRef ticks = d->objectForKey("array").array();
        ASSERT_EQ(ticks->count(), 2u);
        const ns::DictRef first = ticks->objectAtIndex(0).dictionary();
        // Seven keys are present for either kind of market; the flags that don't apply are stored
        // as zero, not left out.
        EXPECT_EQ(first->count(), 7u);
        EXPECT_FLOAT_EQ(first->objectForKey("now").floatValue(), 320.4f);
        EXPECT_EQ(first->objectForKey("volInStock_dif").intValue(), -3);
        if (c.hongKong) {
            EXPECT_EQ(first->objectForKey("hkttFlag").intValue(), -1) << c.market;
            EXPECT_EQ(first->objectForKey("hkInOutFlag").intValue(), 2);
            EXPECT_EQ(first->objectForKey("inOutFlag").intValue(), 0);
            // The kind tells a filled-in zero from a value read from the answer: the constant is
            // an Int, while the byte read is a Char.
            EXPECT_EQ(first->objectForKey("inOutFlag").number()->kind(), ns::Number::Kind::Int);
            EXPECT_EQ(first->objectForKey("hkttFlag").number()->kind(), ns::Number::Kind::Char);
        } else {
            // Elsewhere the two bytes form one little-endian short: 0xFF is the low byte and 0x02
            // the high one, giving 0x02FF. The second tick gives 0x0201 in the same way.
            EXPECT_EQ(first->objectForKey("inOutFlag").intValue(), 0x02FF) << c.market;
            EXPECT_EQ(ticks->objectAtIndex(1).dictionary()->objectForKey("inOutFlag").intValue(), 0x0201);
            EXPECT_EQ(first->objectForKey("hkttFlag").intValue(), 0);
            EXPECT_EQ(first->objectForKey("inOutFlag").number()->kind(), ns::Number::Kind::Short);
            EXPECT_EQ(first->objectForKey("hkttFlag").number()->kind(), ns::Number::Kind::Int);
        }
    }
}

TEST(QuoteTickPairs, PriceLevelsAndQueuedVolumes) {
    LeRecord levels;
    // The head ends with two counts, buy before sell. With 0 and 2 here, a decoder that swapped
    // them would put both levels under the wrong key.
    levels.i16(1).text("600000", 22).i32(7).i32(8).i16(0).i16(2);
    // A level takes 11 bytes, 4 + 4 + 1 + 2, with no padding after the single byte. Reading the
    // second level correctly depends on that step.
    levels.f32(10.01f).i32(500).i8(1).i16(3).f32(10.02f).i32(600).i8(0).i16(4);
    const ns::DictRef d = Decode(qp::DecodeTMGPX, levels.data()).dictionary();
    ASSERT_TRUE(d);
    // An empty side is still stored as an empty array, so callers need not test for the key.
    EXPECT_EQ(d->objectForKey("Buy").array()->count(), 0u);
    const ns::ArrayRef sell = d->objectForKey("Sell").array();
    ASSERT_EQ(sell->count(), 2u);
    EXPECT_FLOAT_EQ(sell->objectAtIndex(1).dictionary()->objectForKey("Price").floatValue(), 10.02f);
    EXPECT_EQ(sell->objectAtIndex(1).dictionary()->objectForKey("TkNum").intValue(), 4);
    EXPECT_EQ(d->objectForKey("MaxSeq2").intValue(), 8);

    const std::string r = *qp::BuildRecord(
        qp::kTMGTKRequest, Dict({{"ZQCODE", ns::Value("600000")}, {"ISBUY", ns::Value(1)}, {"PRICE", ns::Value(10.5)}})
                               .get());
    ASSERT_EQ(r.size(), 45u);
    EXPECT_EQ(r[26], 1);
    // The price is given as a double and sent as a float at an odd offset. The value 10.5 is exact
    // in both.
    EXPECT_FLOAT_EQ(At<float>(r, 27), 10.5f);
    // Neither this value nor the next was given: the request falls back to -1 here and to 5000 at
    // byte 35.
    EXPECT_EQ(At<int32_t>(r, 31), -1);
    EXPECT_EQ(At<uint16_t>(r, 35), 5000);

    LeRecord queue;
    queue.i16(1).text("600000", 22).i32(42).i16(3).i16(100).i16(200).u16(0xFFFF);
    const ns::DictRef q = Decode(qp::DecodeTMGTK, queue.data()).dictionary();
    const ns::ArrayRef volumes = q->objectForKey("SIM_TMGTK").array();
    ASSERT_EQ(volumes->count(), 3u);
    // Queued volumes are signed 16-bit numbers, so 0xFFFF arrives as -1 and not as 65535.
    EXPECT_EQ(volumes->objectAtIndex(2).dictionary()->objectForKey("Tk_Volume").intValue(), -1);
    EXPECT_EQ(q->objectForKey("nTkBlockNo").intValue(), 42);
}

// ---- new shares and symbol search ---------------------------------------------------------------------

TEST(QuoteNewSharePairs, CountsRequestAndAnswer) {
    // Only the value 1 selects market 0 with 399001. Zero, 2 and an empty value all lead to market
    // 1 with 999999.
    for (const auto& [gg, market, code] : {std::tuple{ns::Value(1), 0, "399001"}, std::tuple{ns::Value(0), 1, "999999"},
                                           std::tuple{ns::Value(2), 1, "999999"}, std::tuple{ns::Value(), 1, "999999"}}) {
        const std::string r = *qp::BuildXGNum(Dict({{"GetGG", gg}}).get());
        ASSERT_EQ(r.size(), 48u);
        EXPECT_EQ(At<uint16_t>(r, 0), 4651);
        // The same bit is tested in the answer below, where the counts are read only if it is set.
        EXPECT_EQ(At<uint32_t>(r, 2), 0x400000u);
        EXPECT_EQ(At<uint16_t>(r, 22), 1);
        EXPECT_EQ(At<uint16_t>(r, 24), market);
        // The comparison includes the zero after the six digits, so leftover bytes behind the code
        // would be noticed.
        EXPECT_EQ(r.substr(26, 7), std::string(code) + '\0');
    }
    struct Case {
        uint32_t mask;
        int32_t value;
        std::vector<int> counts;  // SGSL, XGSL, ZQSL; empty: no keys
    };
    // The three counts are packed into one number, in groups of three decimal digits. 12003004
    // splits into 12003004 / 1000000 = 12, then 3 from the middle group, then 12003004 % 1000 = 4.
    for (const Case& c : {Case{0x400000, 12 * 1000000 + 3 * 1000 + 4, {12, 3, 4}}, Case{0x400000, 0, {0, 0, 0}},
                          Case{0x10, 5, {}}}) {
        LeRecord r;
        r.u32(c.mask).u32(0).zeros(16).i16(1).i16(0).text("399001", 22).text("", 44).i32(c.value);
        const ns::DictRef d = Decode(qp::DecodeXGNum, r.data()).dictionary();
        ASSERT_TRUE(d);
        if (c.counts.empty()) {
            // Without the bit the answer is still accepted, but the dictionary is empty. This
            // differs from a packed value of 0, which gives three keys holding zero.
            EXPECT_EQ(d->count(), 0u);
            continue;
        }
        EXPECT_EQ(d->objectForKey("SGSL").intValue(), c.counts[0]);
        EXPECT_EQ(d->objectForKey("XGSL").intValue(), c.counts[1]);
        EXPECT_EQ(d->objectForKey("ZQSL").intValue(), c.counts[2]);
    }
}

TEST(QuoteNewSharePairs, SubscriptionList) {
    LeRecord none;
    none.i16(0).i32(20260105).zeros(4);
    ns::DictRef d = Decode(qp::DecodeXGSG2, none.data()).dictionary();
    // With a count of zero only the date is stored; the list key is absent rather than empty.
    EXPECT_EQ(d->count(), 1u);
    EXPECT_EQ(d->objectForKey("lCurDate").intValue(), 20260105);

    LeRecord one;
    // One entry takes 76 bytes: 32 on this line, then nine 4-byte numbers and eight unused bytes.
    one.i16(1).i32(20260105).zeros(4).i16(1).text("732001", 11).text(Gbk("新股甲"), 11).i32(20260106).f32(9.87f);
    one.f32(22.9f).i32(20260105).f32(0.03f).i32(732001).f32(1.5f).i32(20260108).f32(9.9f).f32(1.6f).f32(23.0f).zeros(8);
    d = Decode(qp::DecodeXGSG2, one.data()).dictionary();
    const ns::ArrayRef list = d->objectForKey("XGSG_Cfg").array();
    ASSERT_EQ(list->count(), 1u);
    const ns::DictRef entry = list->objectAtIndex(0).dictionary();
    EXPECT_EQ(entry->objectForKey("name").stringValue(), "新股甲");
    EXPECT_EQ(entry->objectForKey("SGCode").intValue(), 732001);
    // This is the last number before the unused bytes, so it is right only if all the fields in
    // front of it have the expected widths.
    EXPECT_FLOAT_EQ(entry->objectForKey("PE_Issue_Maybe").floatValue(), 23.0f);
}

TEST(QuoteSymbolSearch, RecordCutsTheGbkTextAndSetsItsFlags) {
    std::string long_text;
    // Each character takes two bytes in GBK, 60 in all. The cut at 50 bytes therefore falls
    // between characters and keeps 25 of them.
    for (int i = 0; i < 30; ++i) long_text += "测";
    const std::string r = *qp::BuildSymbol(Dict({{"Code", ns::Value(long_text)},
                                                 {"Offset", ns::Value(20)},
                                                 {"WantCount", ns::Value(10)},
                                                 {"Restrict", ns::Value(1)},
                                                 {"FindHK", ns::Value(3)},
                                                 {"FindMG", ns::Value(1)},
                                                 {"CReserved", ns::Value(1)},
                                                 {"SetCode", ns::Value(31)},
                                                 {"GGFirst", ns::Value(1)}})
                                               .get());
    ASSERT_EQ(r.size(), 107u);
    EXPECT_EQ(r.substr(0, 50), Gbk(long_text).substr(0, 50));
    // Byte 50 stays zero to end the text even when all 50 bytes before it are used.
    EXPECT_EQ(r[50], 0);
    EXPECT_EQ(At<int32_t>(r, 51), 20);
    EXPECT_EQ(r[55], 10);
    // The cast is needed because char may be signed: the four bits make 0xA9, which would
    // otherwise compare as a negative number.
    EXPECT_EQ(static_cast<uint8_t>(r[56]), 0x01 | 0x08 | 0x20 | 0x80);
    EXPECT_EQ(r[57], 0);  // "UseSetCode" 0
    EXPECT_EQ(At<uint32_t>(r, 58), 0u);
    EXPECT_EQ(At<uint32_t>(r, 62), 3u);
    // "FindUS" present: "FindMG" is not read.
    const std::string us = *qp::BuildSymbol(Dict({{"Code", ns::Value("")},
                                                  {"FindUS", ns::Value(0)},
                                                  {"FindMG", ns::Value(1)},
                                                  {"UseSetCode", ns::Value(1)},
                                                  {"SetCode", ns::Value(31)}})
                                                .get());
    // The presence of the first key decides, not its value: it is 0 here and still keeps the other
    // from setting a bit.
    EXPECT_EQ(us[56], 0);
    // The market is sent only when its switch is on. The first request also gave 31 but left the
    // switch out, and byte 57 stayed 0.
    EXPECT_EQ(us[57], 31);
    EXPECT_EQ(At<uint32_t>(us, 58), 1u);
    // The text is required: without the key no record is built, while the empty text just above is
    // accepted.
    EXPECT_FALSE(qp::BuildSymbol(Dict({{"Offset", ns::Value(1)}}).get()));
}

TEST(QuoteSymbolSearch, MatchListIsReadWithinItsLength) {
    LeRecord list;
    // The texts have no fixed width and end at a zero, so the explicit lengths are needed to keep
    // that zero in the string. This match takes 1 + 7 + 9 + 5 + 4 = 26 bytes.
    list.u8(1).bytes(std::string("600000\0", 7)).bytes(Gbk("浦发银行") + '\0').bytes(std::string("PFYH\0", 5)).zeros(4);
    // An empty last text still occupies one byte, its zero. This match takes 21 bytes, which
    // brings the list to 47.
    list.u8(31).bytes(std::string("00700\0", 6)).bytes(Gbk("腾讯控股") + '\0').bytes(std::string("\0", 1)).zeros(4);
    const auto answer = [&](uint8_t k, uint16_t length) {
        LeRecord r;
        // The length counts the bytes of the list only, not the four bytes of this head.
        r.u8(k).u8(0).u16(length).bytes(list.data());
        return r.take();
    };
    ns::ArrayRef matches = Decode(qp::DecodeSymbol, answer(2, static_cast<uint16_t>(list.size()))).array();
    ASSERT_EQ(matches->count(), 2u);
    EXPECT_EQ(matches->objectAtIndex(0).dictionary()->objectForKey("ZQNAME").stringValue(), "浦发银行");
    EXPECT_EQ(matches->objectAtIndex(0).dictionary()->objectForKey("TARGET").intValue(), 0);
    EXPECT_EQ(matches->objectAtIndex(1).dictionary()->objectForKey("ZQCODE").stringValue(), "00700");
    EXPECT_EQ(matches->objectAtIndex(1).dictionary()->objectForKey("ZQSETCODE").intValue(), 31);
    EXPECT_EQ(matches->objectAtIndex(1).dictionary()->objectForKey("TARGET").intValue(), 1);
    // The length wins over the leading byte: 2 with a length of zero gives an empty array and not
    // a refusal.
    EXPECT_EQ(Decode(qp::DecodeSymbol, answer(2, 0)).array()->count(), 0u);
    // A length that ends inside the second match's name: the first alone.
    EXPECT_EQ(Decode(qp::DecodeSymbol, answer(5, 32)).array()->count(), 1u);
    // A length beyond the answer: only what is there is read.
    EXPECT_EQ(Decode(qp::DecodeSymbol, answer(9, 5000)).array()->count(), 2u);
}

// ---- charts -----------------------------------------------------------------------------------------------

TEST(QuoteChartPairs, ShapeMatchRecordDefaultsAndValues) {
    std::string r = *qp::BuildKeyLine(Dict({{"MATCH", ns::Value(0)}, {"CODE", ns::Value("600000")}}).get());
    ASSERT_EQ(r.size(), 115u);
    EXPECT_EQ(At<uint16_t>(r, 0), 4690);
    EXPECT_EQ(r.substr(2, 15), std::string("ZerarErudo.dll") + '\0');
    // This is the number of bytes that follow the field: 115 - 57 = 58. With two floats appended
    // below, it becomes 123 - 57 = 66.
    EXPECT_EQ(At<int32_t>(r, 53), 58);
    EXPECT_EQ(At<uint16_t>(r, 57), 1000);
    // A match of 0 counts as not given and is replaced by 90, while 80.5 further down is sent as
    // it is.
    EXPECT_FLOAT_EQ(At<float>(r, 59), 90.0f);
    EXPECT_EQ(At<int16_t>(r, 63), 4);
    EXPECT_EQ(r.substr(71, 6), "600000");
    EXPECT_FLOAT_EQ(At<float>(r, 101), 100.0f);
    EXPECT_FLOAT_EQ(At<float>(r, 105), 0.0f);
    // The number of days falls back to 10 when it is not given.
    EXPECT_EQ(At<int16_t>(r, 113), 10);
    r = *qp::BuildKeyLine(Dict({{"DATAS", ns::Value(List({1.5, 2.5}))},
                                {"MATCH", ns::Value(80.5)},
                                {"DATANUM", ns::Value(3)},
                                {"WEIGHTVOLUME", ns::Value(20)}})
                              .get());
    ASSERT_EQ(r.size(), 123u);
    EXPECT_EQ(At<int32_t>(r, 53), 66);
    EXPECT_FLOAT_EQ(At<float>(r, 59), 80.5f);
    // The number is sent as given and is not derived from the list: it says 3 although two values
    // are attached.
    EXPECT_EQ(At<int16_t>(r, 113), 3);
    EXPECT_FLOAT_EQ(At<float>(r, 105), 20.0f);
    // The values start at byte 115 as 4-byte floats, so the second one is at 119.
    EXPECT_FLOAT_EQ(At<float>(r, 119), 2.5f);
}

TEST(QuoteChartPairs, KLineRecordSendsLowSixteenBits) {
    const std::string r = *qp::BuildRecord(qp::kFXTRequest, Dict({{"ZQSETCODE", ns::Value(1)},
                                                                   {"ZQCODE", ns::Value("600000")},
                                                                   {"LINETYPE", ns::Value(65536 + 4)},
                                                                   {"MULNUM", ns::Value(65536 + 2)},
                                                                   {"STARTXH", ns::Value(100000)},
                                                                   {"WANTNUM", ns::Value(-1)},
                                                                   {"TQFLAG", ns::Value(1)},
                                                                   {"HASLTGB", ns::Value(1)}})
                                                                 .get());
    ASSERT_EQ(r.size(), 48u);
    // 65536 + 4 keeps only its low 16 bits and arrives as 4; the multiplier next to it becomes 2
    // in the same way.
    EXPECT_EQ(At<int16_t>(r, 26), 4);
    EXPECT_EQ(At<int16_t>(r, 28), 2);
    // The start keeps all 32 bits here, unlike in the tick request, where 70000 is cut to 4464.
    EXPECT_EQ(At<int32_t>(r, 30), 100000);
    EXPECT_EQ(At<int16_t>(r, 34), -1);
    EXPECT_EQ(r[41], 1);
    const std::string zst =
        *qp::BuildRecord(qp::kZSTRequest, Dict({{"DATE", ns::Value(20260105)}, {"GZHGTIME", ns::Value(1)}}).get());
    ASSERT_EQ(zst.size(), 40u);
    EXPECT_EQ(At<int32_t>(zst, 26), 20260105);
    EXPECT_EQ(zst[31], 1);
}

TEST(QuoteChartPairs, MinutesBarsAndMatches) {
    LeRecord minutes;
    // The bar count at the end is zero, so this answer is exactly the 35-byte head.
    minutes.i16(1).text("600000", 22).i32(20260105).u8(0).f32(10.0f).i16(0);
    ns::DictRef d = Decode(qp::DecodeZST, minutes.data()).dictionary();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->objectForKey("list").array()->count(), 0u);
    EXPECT_FLOAT_EQ(d->objectForKey("fClose").floatValue(), 10.0f);
    EXPECT_EQ(d->objectForKey("code").stringValue(), "600000");

    LeRecord bars;
    // The bar count comes before the start position, the reverse of an order one might expect, and
    // the distinct values 2 and 7 would reveal a swap.
    bars.i16(1).text("600000", 22).i16(4).u8(0).i16(2).i32(7);
    // Nine 4-byte fields make a 36-byte bar. The second date differs from the first, which proves
    // the step from bar to bar.
    for (int i = 0; i < 2; ++i) bars.i32(20260105 + i).i32(0).f32(1).f32(2).f32(0.5f).f32(1.5f).f32(1e6f).i32(900).f32(0);
    d = Decode(qp::DecodeFXT, bars.data()).dictionary();
    ASSERT_EQ(d->objectForKey("list").array()->count(), 2u);
    EXPECT_EQ(d->objectForKey("list").array()->objectAtIndex(1).dictionary()->objectForKey("ymd").intValue(), 20260106);
    EXPECT_EQ(d->objectForKey("startxh").intValue(), 7);

    const auto matches = [](int32_t lead) {
        LeRecord r;
        r.i32(lead).zeros(2).i16(1).i16(1).text("600000", 9).text(Gbk("浦发银行"), 15).f32(95.5f);
        return r.take();
    };
    // The leading number decides whether matches are read. At zero the result is an empty array,
    // even though the count says 1 and a complete match follows.
    EXPECT_EQ(Decode(qp::DecodeKeyLine, matches(0)).array()->count(), 0u);
    const ns::ArrayRef found = Decode(qp::DecodeKeyLine, matches(1)).array();
    ASSERT_EQ(found->count(), 1u);
    EXPECT_EQ(found->objectAtIndex(0).dictionary()->objectForKey("NAME").stringValue(), "浦发银行");
    EXPECT_FLOAT_EQ(found->objectAtIndex(0).dictionary()->objectForKey("MATCH").floatValue(), 95.5f);
}

// ---- market information ---------------------------------------------------------------------------------

TEST(QuoteMarketInfoPairs, RecordsWithTheirRules) {
    // Zero, a negative number and an empty value all fall back to function 4677; the positive 4678
    // is used as given.
    for (const auto& [req, function] : {std::pair{ns::Value(0), 4677}, std::pair{ns::Value(-3), 4677},
                                        std::pair{ns::Value(), 4677}, std::pair{ns::Value(4678), 4678}}) {
        const std::string r = *qp::BuildMarketChange(Dict({{"REQ", req}, {"DATE", ns::Value(20260105)}}).get());
        ASSERT_EQ(r.size(), 50u);
        EXPECT_EQ(At<uint16_t>(r, 0), function);
        EXPECT_EQ(At<int32_t>(r, 2), 1);
        EXPECT_EQ(At<int32_t>(r, 14), 20260105);
    }
    auto items = ns::Array::make();
    // There are 25 items for 20 places, numbered by position, so the last one kept must carry type
    // 19.
    for (int i = 0; i < 25; ++i)
        items->add(ns::Value(Dict({{"type", ns::Value(i)}, {"value1", ns::Value(2.7)}, {"intvalue", ns::Value(9)}})));
    std::string r = *qp::BuildQQSearch(Dict({{"items", ns::Value(items)}, {"code", ns::Value("600000")}}).get());
    // 34 bytes of head and 20 items of 16 bytes make 354.
    ASSERT_EQ(r.size(), 354u);
    EXPECT_EQ(At<int16_t>(r, 30), 500);
    EXPECT_EQ(At<int16_t>(r, 32), 20);
    EXPECT_EQ(At<int16_t>(r, 34 + 16 * 19), 19);
    // The 2.7 passes through an integer, which drops the fraction, before it is stored as a float.
    EXPECT_FLOAT_EQ(At<float>(r, 34 + 16 * 19 + 4), 2.0f);  // the integer value, as a float
    EXPECT_EQ(At<int32_t>(r, 34 + 16 * 19 + 12), 9);
    r = *qp::BuildQQSearch(Dict({{"wantnum", ns::Value(0)}}).get());
    // An explicit 0 is kept; only an absent key gives the 500 seen above.
    EXPECT_EQ(At<int16_t>(r, 30), 0);

    auto days = ns::Array::make();
    for (int i = 0; i < 100; ++i) days->add(ns::Value(i + 1));
    r = *qp::BuildCalcDate(Dict({{"day", ns::Value(days)}, {"basedate", ns::Value(20260105)}}).get());
    ASSERT_EQ(r.size(), 174u);
    // The list stops at 80 of the 100 days. The size agrees: 14 + 80 × 2 = 174, and the last place
    // holds day 80.
    EXPECT_EQ(At<int16_t>(r, 12), 80);
    EXPECT_EQ(At<int16_t>(r, 14 + 2 * 79), 80);

    r = *qp::BuildRecord(qp::kXmlBlockRequest, Dict({{"BLOCKID", ns::Value("0123456789ABCDEFGHIJKL")}}).get());
    ASSERT_EQ(r.size(), 49u);
    // The id has a 21-byte field of which the last byte is kept for the zero, so 22 characters are
    // cut to 20.
    EXPECT_EQ(r.substr(28, 21), std::string("0123456789ABCDEFGHIJ") + '\0');
    // A null dictionary is allowed: these requests are then built at full length from their
    // defaults.
    EXPECT_EQ(qp::BuildRecord(qp::kSeatRequest, nullptr)->size(), 40u);
    EXPECT_EQ(qp::BuildRecord(qp::kTipRequest, nullptr)->size(), 44u);
    EXPECT_EQ(qp::BuildRecord(qp::kHotRequest, nullptr)->size(), 16u);
    // The bytes 0x34 and 0x12 are the function number 0x1234, or 4660, in little-endian order.
    // Everything after it is zero.
    EXPECT_EQ(*qp::BuildRecord(qp::kOptionRequest, nullptr), std::string("\x34\x12", 2) + std::string(14, '\0'));
}

TEST(QuoteMarketInfoPairs, SeatsSignalsAndBlocks) {
    LeRecord seats;
    // Two tables of 80 follow the head: first all the numbers at 5 bytes each, then all the names
    // at 11 bytes each. They are not interleaved.
    seats.i16(1).text("600000", 22).u8(1).u8(0).text("1001", 5).zeros(5 * 79).text(Gbk("中信证券"), 11).zeros(11 * 79);
    ns::DictRef d = Decode(qp::DecodeSeat, seats.data()).dictionary();
    EXPECT_EQ(d->objectForKey("SEATNO").array()->count(), 80u);
    EXPECT_EQ(d->objectForKey("SEATSTR").array()->count(), 80u);
    EXPECT_EQ(d->objectForKey("SEATSTR").array()->objectAtIndex(0).stringValue(), "中信证券");
    // Unused places are kept as empty strings, so a number and its name can be matched by index.
    EXPECT_EQ(d->objectForKey("SEATNO").array()->objectAtIndex(79).stringValue(), "");

    // The announced count and the signals really present are set apart, so that each limit can be
    // tried alone. One signal takes 128 bytes.
    const auto signals = [](int32_t announced, int32_t present) {
        LeRecord r;
        r.zeros(20).i32(500).i32(announced);
        for (int i = 0; i < present; ++i) {
            r.i8(3).i32(93000).text(Gbk("半导体"), 30).text(Gbk("拉升"), 10).i8(2).i32(880001).f32(0.05f);
            r.i8(1).text("600000", 9).f32(0.1f).text("ABCDEFGHIJ", 10).i8(0).text("000001", 9).f32(0.09f).zeros(10);
            r.i8(0).text("000002", 9).f32(0.08f).zeros(12);
        }
        return r.take();
    };
    d = Decode(qp::DecodeMarketChange, signals(2, 2)).dictionary();
    // Reading the second signal checks the 128-byte step, as any wrong field width in the first
    // would shift its texts.
    ASSERT_EQ(d->objectForKey("Data").array()->count(), 2u);
    const ns::DictRef signal = d->objectForKey("Data").array()->objectAtIndex(1).dictionary();
    EXPECT_EQ(signal->objectForKey("Name").stringValue(), "半导体");
    EXPECT_EQ(signal->objectForKey("Name1").stringValue(), "ABCDEFGHI");  // the first 9 bytes of the field
    EXPECT_EQ(signal->objectForKey("Code3").stringValue(), "000002");
    EXPECT_EQ(signal->objectForKey("SetCode1").number()->kind(), ns::Number::Kind::Char);
    d = Decode(qp::DecodeMarketChange, signals(201, 2)).dictionary();
    // More than 200 announced signals are not cut to 200: the whole list is left out, while the
    // count is still reported.
    EXPECT_FALSE(d->contains("Data"));
    EXPECT_EQ(d->objectForKey("GetNum").intValue(), 201);
    // At exactly 200 the list is read, and it ends with the one signal the answer holds.
    EXPECT_EQ(Decode(qp::DecodeMarketChange, signals(200, 1)).dictionary()->objectForKey("Data").array()->count(), 1u);

    const auto block = [](uint32_t length, const std::string& text) {
        LeRecord r;
        r.i8(1).i8(2).text("BK001", 19).i16(3).u32(length).bytes(text);
        return r.take();
    };
    d = Decode(qp::DecodeXmlBlock, block(0, "")).dictionary();
    // An empty text has no key at all, though the fields of the head are still there.
    EXPECT_FALSE(d->contains("buf"));
    EXPECT_EQ(d->objectForKey("blockid").stringValue(), "BK001");
    // The text is taken whole or not at all. Six bytes are announced and four are present, so only
    // the five values of the head remain.
    EXPECT_EQ(Decode(qp::DecodeXmlBlock, block(6, Gbk("板块"))).dictionary()->count(), 5u);  // runs past the end
    EXPECT_EQ(Decode(qp::DecodeXmlBlock, block(4, Gbk("板块"))).dictionary()->objectForKey("buf").stringValue(),
              "板块");
}

TEST(QuoteMarketInfoPairs, TipsSearchDatesHotListAndOptions) {
    LeRecord tip;
    tip.i16(1).text("600000", 22).i8(2).i16(5).bytes(std::string("hello\0rest", 10));
    ns::DictRef d = Decode(qp::DecodeTip, tip.data()).dictionary();
    // The text ends at its first zero byte, so "rest" is not part of it.
    EXPECT_EQ(d->objectForKey("TXT").stringValue(), "hello");
    EXPECT_EQ(d->objectForKey("TYPE").number()->kind(), ns::Number::Kind::Short);

    LeRecord search;
    // Three securities are announced but only two are present; the decoder returns the two.
    search.i16(3).i16(1).text("600000", 22).i16(0).text("000001", 22);
    EXPECT_EQ(Decode(qp::DecodeQQSearch, search.data()).array()->count(), 2u);

    LeRecord dates;
    dates.i16(2).i32(20260105).i32(20260106);
    const ns::ArrayRef days = Decode(qp::DecodeCalcDate, dates.data()).array();
    // The dates are plain numbers in the array, not dictionaries as in the other lists.
    ASSERT_EQ(days->count(), 2u);
    EXPECT_EQ(days->objectAtIndex(1).intValue(), 20260106);

    LeRecord hot;
    // One entry takes 2 + 23 + 45 + 2 + 2 = 74 bytes, with wider code and name fields than the
    // other answers use.
    hot.i32(20260105).i16(1).i16(1).text("600000", 23).text(Gbk("浦发银行"), 45).i16(2).i16(1);
    d = Decode(qp::DecodeHot, hot.data()).dictionary();
    EXPECT_EQ(d->count(), 2u);
    EXPECT_EQ(d->objectForKey("DATA").array()->objectAtIndex(0).dictionary()->objectForKey("RATE").intValue(), 2);
    // An empty answer counts as a valid empty list with date 0, whereas five bytes, one short of
    // the head, are refused in the table at the top.
    d = Decode(qp::DecodeHot, {}).dictionary();
    EXPECT_EQ(d->objectForKey("DATE").intValue(), 0);
    EXPECT_EQ(d->objectForKey("DATA").array()->count(), 0u);

    const auto options = [](int16_t length, const std::string& text) {
        LeRecord r;
        r.zeros(2).i16(length).bytes(text);
        return r.take();
    };
    // The text is a run of market and code pairs, all separated by commas. The middle pair, market
    // 0 with an empty code, is skipped, which leaves two.
    const std::string list = "1,10000001,0,,1,10000002,";
    ns::ArrayRef found = Decode(qp::DecodeOption, options(static_cast<int16_t>(list.size()), list)).array();
    ASSERT_EQ(found->count(), 2u);
    EXPECT_EQ(found->objectAtIndex(1).dictionary()->objectForKey("ZQCODE").stringValue(), "10000002");
    EXPECT_EQ(found->objectAtIndex(1).dictionary()->objectForKey("ZQSETCODE").intValue(), 1);
    // Lengths beyond the answer, beyond the 1023-byte room, or negative are bounded.
    EXPECT_EQ(Decode(qp::DecodeOption, options(5000, list)).array()->count(), 2u);
    std::string big;
    while (big.size() < 1100) big += "1,10000001,";
    // Each pair is 11 characters long, so the 1023 bytes of room hold exactly 1023 / 11 = 93 of
    // the 100 pairs.
    EXPECT_EQ(Decode(qp::DecodeOption, options(static_cast<int16_t>(big.size()), big)).array()->count(), 93u);
    EXPECT_EQ(Decode(qp::DecodeOption, options(-1, list)).array()->count(), 0u);
}

}  // namespace
