// The quote-snapshot pairs' records and decoders, from hand-built little-endian answers.
#include <gtest/gtest.h>

#include "QuotePairsTestKit.h"
#include "SessionManager/SessionMgrBridge/Families/QuoteColumns.h"

namespace {

using namespace quote_test;
namespace qp = quote_pairs;

// Checks packed byte layouts in both directions without a bridge or a session: builders turn a
// request dictionary into a record, and decoders turn an answer into dictionaries and arrays.
// Request tests read fields back with At at fixed offsets; answer tests write fields in order with
// LeRecord, starting from PanelHead or CombinedHead, and look up the decoded values. Offsets and
// sizes are the contract, so a field inserted in a record shifts those behind it. Two 32-bit
// column masks link the halves: MaskOf sets them from names, and ColumnsOf lists the columns they
// stand for.
TEST(QuoteSnapshotRecords, SingleSecurityPanelRecord) {
    // The dictionary is a temporary that lives to the end of this statement, long enough for the
    // raw pointer from get(). HasCwinfo is given as the text "1" and must still arrive as a
    // number.
    const std::string r = *qp::BuildRecord(qp::kHQInfoRequest,
                                           Dict({{"ZQSETCODE", ns::Value(1)},
                                                 {"ZQCODE", ns::Value("600000")},
                                                 {"HasHQinfo", ns::Value(1)},
                                                 {"HasCwinfo", ns::Value("1")},
                                                 {"Bspnum", ns::Value(10)},
                                                 {"StatParam", ns::Value(-7)}})
                                               .get());
    ASSERT_EQ(r.size(), 42u);
    EXPECT_EQ(At<uint16_t>(r, 0), 4650);
    EXPECT_EQ(At<uint16_t>(r, 2), 1);
    EXPECT_EQ(r.substr(4, 22), std::string("600000") + std::string(16, '\0'));
    EXPECT_EQ(r[26], 1);
    EXPECT_EQ(r[27], 0);
    EXPECT_EQ(r[29], 1);
    EXPECT_EQ(r[31], 10);
    EXPECT_EQ(At<int32_t>(r, 34), -7);
    EXPECT_EQ(r.substr(38), std::string(4, '\0'));
}

TEST(QuoteSnapshotRecords, CombinedRequestTakesOneToEightySecurities) {
    const auto request = [](size_t n) {
        return Dict({{"Secu", ns::Value(Securities(n))}, {"WantCol", ns::Value(List({"NOW", "VOL"}))}});
    };
    const std::string r = *qp::BuildCombHQ(request(80).get());
    // A 24-byte head and 80 securities of 24 bytes (market 2, code 22) give 1944. The last
    // security starts at 24 + 24 * 79 = 1920, with its code at 1922.
    ASSERT_EQ(r.size(), 1944u);
    EXPECT_EQ(At<uint16_t>(r, 0), 4651);
    EXPECT_EQ(At<uint32_t>(r, 2), (1u << 4) | (1u << 5));
    EXPECT_EQ(At<uint32_t>(r, 6), 0u);
    EXPECT_EQ(At<uint16_t>(r, 22), 80);
    EXPECT_EQ(At<uint16_t>(r, 24 + 24 * 79), 1);
    EXPECT_EQ(r.substr(26 + 24 * 79, 6), "600079");
    EXPECT_FALSE(qp::BuildCombHQ(request(81).get()));
    EXPECT_FALSE(qp::BuildCombHQ(request(0).get()));
    EXPECT_FALSE(qp::BuildCombHQ(nullptr));
}

TEST(QuoteSnapshotRecords, ColumnNamesSetTheirMaskBits) {
    struct Case {
        std::vector<const char*> names;
        uint8_t mask;
        uint32_t bits;
    };
    // Names are matched exactly and unknown ones are ignored. Two request names differ from the
    // answer's column names: WFSY sets bit 14 while LEAD sets nothing, and HYZF sets bit 29 while
    // HYZAF sets nothing. A name also counts only in its own mask: CLOSE sets a bit in mask 1 and
    // none in mask 2, ZTPRICE the reverse.
    const Case cases[] = {
        {{"WFSY"}, 1, 1u << 14},
        {{"LEAD", "WFSY"}, 1, 1u << 14},
        {{"HYZF"}, 1, 1u << 29},
        {{"XSFLAG", "CLOSE"}, 1, (1u << 31) | 1u},
        {{"lead", "HYZAF", "ZTPRICE"}, 1, 0},
        {{"ZTPRICE", "INOUTHB", "ZTSTATUS2"}, 2, 1u | (1u << 24) | (1u << 31)},
        {{"CLOSE"}, 2, 0},
    };
    for (const Case& c : cases) {
        auto names = ns::Array::make();
        for (const char* n : c.names) names->add(ns::Value(n));
        EXPECT_EQ(qp::MaskOf(names.get(), c.mask), c.bits) << c.names[0];
    }
    EXPECT_EQ(qp::MaskOf(nullptr, 1), 0u);
    // Both masks 0 still make a request.
    const std::string r = *qp::BuildCombHQ(Dict({{"Secu", ns::Value(Securities(1))}}).get());
    EXPECT_EQ(At<uint32_t>(r, 2) | At<uint32_t>(r, 6), 0u);
}

TEST(QuoteSnapshotRecords, RankedPageRecord) {
    const std::string r = *qp::BuildMultiHQ(Dict({{"SetDomain", ns::Value(6)},
                                                   {"SubCode", ns::Value("ABCDEFGHIJKLMN")},
                                                   {"ColType", ns::Value(14)},
                                                   {"Startxh", ns::Value(-1)},
                                                   {"WantNum", ns::Value(30)},
                                                   {"SortType", ns::Value(1)},
                                                   {"WantCol", ns::Value(List({"HYZF"}))},
                                                   {"WantCol2", ns::Value(List({"WTB"}))},
                                                   {"NoGGT", ns::Value(1)}})
                                                 .get());
    ASSERT_EQ(r.size(), 45u);
    EXPECT_EQ(At<uint16_t>(r, 0), 4652);
    EXPECT_EQ(At<uint16_t>(r, 2), 6);
    // SubCode has room for 11 bytes and no terminator: 14 letters are cut to these, and ColType
    // follows directly at 15.
    EXPECT_EQ(r.substr(4, 11), "ABCDEFGHIJK");
    EXPECT_EQ(At<uint16_t>(r, 15), 14);
    EXPECT_EQ(At<int32_t>(r, 17), -1);
    EXPECT_EQ(At<uint16_t>(r, 21), 30);
    EXPECT_EQ(At<uint16_t>(r, 23), 1);
    EXPECT_EQ(At<uint32_t>(r, 25), 1u << 29);
    EXPECT_EQ(At<uint32_t>(r, 29), 1u << 25);
    EXPECT_EQ(r[44], 1);
}

// A 4650 head: the block flags, the level count, the security and its decimals.
LeRecord PanelHead(std::initializer_list<uint8_t> flags, int8_t levels) {
    // With five flags this makes 96 bytes: 5 + 1 + 2, market 2, code 22, name 44, decimals 1 and
    // 19 zeros. The blocks start right behind it, so a flag list of another length would shift
    // them.
    LeRecord r;
    for (uint8_t f : flags) r.u8(f);
    r.i8(levels).zeros(2).i16(1).text("600000", 22).text(Gbk("浦发银行"), 44).i8(2).zeros(19);
    return r;
}

TEST(QuoteSnapshotAnswers, PanelWithQuoteBlockSkippedBlockAndThreeLevels) {
    LeRecord r = PanelHead({1, 0, 0, 0, 1}, 3);
    ASSERT_EQ(r.size(), 96u);
    // Quote block: the auction keys read the bytes of the averages and totals.
    r.i32(20260105).i32(93000).i32(12).f32(10.0f).f32(10.1f).f32(10.5f).f32(9.9f).f32(10.2f).f32(10.3f);
    r.i32(123456).f32(1.5e6f).i32(600).i32(700).u8(1).zeros(29).i32(88).f32(1.1f).f32(0.5f).f32(10.15f);
    // The four bytes 0x41200000 read as a float are exactly 10.0, so one field can prove both
    // TotalBuyv as an integer and Cas_UpperPx as a float.
    r.f32(10.11f).f32(10.22f).i32(0x41200000).i32(5000).zeros(6);
    ASSERT_EQ(r.size(), 216u);
    // The quote block filled 96 to 216. The fifth flag announces these 240 bytes, which have to be
    // stepped over, or the levels would be read from the wrong place.
    r.zeros(240);
    // A level is 20 bytes: price, volume and a 2-byte seat number for buying, then the same for
    // selling. The third (i = 2) has buy price 12.0 and sell volume 200 * 3 = 600; 65535 proves
    // the seat number unsigned, as a signed short would give -1.
    for (int i = 0; i < 3; ++i) r.f32(10.0f + i).i32(100 * (i + 1)).u16(3).f32(10.5f + i).i32(200 * (i + 1)).u16(65535);
    const ns::DictRef d = Decode(qp::DecodeHQInfo, r.data()).dictionary();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->objectForKey("Setcode").number()->kind(), ns::Number::Kind::Short);
    EXPECT_EQ(d->objectForKey("Code").stringValue(), "600000");
    EXPECT_EQ(d->objectForKey("Name").stringValue(), "浦发银行");
    EXPECT_EQ(d->objectForKey("XSFlag").intValue(), 2);
    const ns::DictRef hq = d->objectForKey("HQInfo").dictionary();
    ASSERT_TRUE(hq);
    EXPECT_EQ(hq->objectForKey("HQDate").intValue(), 20260105);
    EXPECT_FLOAT_EQ(hq->objectForKey("Now").floatValue(), 10.2f);
    EXPECT_EQ(hq->objectForKey("Volume").intValue(), 123456);
    EXPECT_EQ(hq->objectForKey("InOutFlag").intValue(), 1);
    EXPECT_EQ(hq->objectForKey("CJBS").intValue(), 88);
    EXPECT_FLOAT_EQ(hq->objectForKey("Cas_HintPx").floatValue(), hq->objectForKey("BuyAvp").floatValue());
    EXPECT_FLOAT_EQ(hq->objectForKey("Cas_LowerPx").floatValue(), 10.22f);
    EXPECT_EQ(hq->objectForKey("TotalBuyv").intValue(), 0x41200000);
    EXPECT_FLOAT_EQ(hq->objectForKey("Cas_UpperPx").floatValue(), 10.0f);
    EXPECT_EQ(hq->objectForKey("TotalSellv").number()->kind(), ns::Number::Kind::Int);
    EXPECT_EQ(hq->objectForKey("Cas_ImbVol").number()->kind(), ns::Number::Kind::Float);
    EXPECT_FALSE(d->contains("ExtInfo"));
    const ns::ArrayRef levels = d->objectForKey("BspInfo").array();
    ASSERT_EQ(levels->count(), 3u);
    const ns::DictRef third = levels->objectAtIndex(2).dictionary();
    EXPECT_FLOAT_EQ(third->objectForKey("BuyP").floatValue(), 12.0f);
    EXPECT_EQ(third->objectForKey("SellV").intValue(), 600);
    EXPECT_EQ(third->objectForKey("SellSeatNum").intValue(), 65535);
}

TEST(QuoteSnapshotAnswers, PanelBlocksInOrderAndLevelCounts) {
    // Only the extended block: at 96.
    LeRecord ext = PanelHead({0, 1, 0, 0, 0}, -1);
    // A block whose flag is 0 takes no room, so this one starts where the quote block stood in the
    // previous test. It is 80 bytes long: 8 + 28 + 2 + 4 + 4 + 34.
    ext.f32(11.0f).f32(9.0f).zeros(28).i16(-2).i32(17).f32(0.031f).zeros(34);
    ns::DictRef d = Decode(qp::DecodeHQInfo, ext.data()).dictionary();
    ASSERT_TRUE(d);
    EXPECT_FLOAT_EQ(d->objectForKey("ExtInfo").dictionary()->objectForKey("ZTPrice").floatValue(), 11.0f);
    EXPECT_EQ(d->objectForKey("ExtInfo").dictionary()->objectForKey("Addr").intValue(), -2);
    EXPECT_EQ(d->objectForKey("ExtInfo").dictionary()->objectForKey("BelongHY").intValue(), 17);
    EXPECT_FALSE(d->contains("BspInfo"));  // a negative level count
    // Statistics and finance blocks; the 4 x 4 tables as arrays of shorts.
    LeRecord stat = PanelHead({0, 0, 1, 1, 0}, 0);
    // The statistics block is 240 bytes: 4 + 32 + 12 + 32 + 8 + 152. Its tables are stored row by
    // row, so Amo[1][2] is i = 6 with the value 6 - 8 = -2, and AmoDay[3][3] is i = 15 with 115.
    stat.f32(5.0f);
    for (int i = 0; i < 16; ++i) stat.i16(static_cast<int16_t>(i - 8));
    stat.f32(0.1f).f32(0.2f).f32(6.0f);
    for (int i = 0; i < 16; ++i) stat.i16(static_cast<int16_t>(100 + i));
    stat.f32(0.3f).f32(0.4f).zeros(152);
    // Finance follows with 240 bytes of its own: 8 + 2 + 12 + 100 + 118. The 25 floats count up
    // from 0, so MGJZC2 reading 24 shows that it is bound to the last of them.
    stat.f32(1e9f).f32(2e9f).i16(3).i32(45).i32(20250101).i32(19990101);
    for (int i = 0; i < 25; ++i) stat.f32(static_cast<float>(i));
    stat.zeros(118);
    d = Decode(qp::DecodeHQInfo, stat.data()).dictionary();
    ASSERT_TRUE(d);
    const ns::DictRef s = d->objectForKey("StatInfo").dictionary();
    const ns::ArrayRef amo = s->objectForKey("Amo").array();
    EXPECT_EQ(amo->objectAtIndex(1).array()->objectAtIndex(2).intValue(), -2);
    EXPECT_EQ(amo->objectAtIndex(0).array()->objectAtIndex(0).number()->kind(), ns::Number::Kind::Short);
    EXPECT_EQ(s->objectForKey("AmoDay").array()->objectAtIndex(3).array()->objectAtIndex(3).intValue(), 115);
    EXPECT_FLOAT_EQ(s->objectForKey("HSLDay").floatValue(), 0.4f);
    const ns::DictRef cw = d->objectForKey("CwInfo").dictionary();
    EXPECT_EQ(cw->objectForKey("GXRQ").intValue(), 20250101);
    EXPECT_FLOAT_EQ(cw->objectForKey("BG").floatValue(), 0.0f);
    EXPECT_FLOAT_EQ(cw->objectForKey("MGJZC2").floatValue(), 24.0f);
    // A level count of 0 leaves the key out, just as a negative one does.
    EXPECT_FALSE(d->contains("BspInfo"));
    // Levels promised beyond the answer's end are not read.
    LeRecord cut = PanelHead({0, 0, 0, 0, 0}, 5);
    // Five levels are promised but 24 bytes follow: one whole level of 20 and 4 bytes of a second,
    // which is dropped and not returned half filled.
    cut.f32(1.0f).zeros(16).f32(2.0f);
    d = Decode(qp::DecodeHQInfo, cut.data()).dictionary();
    EXPECT_EQ(d->objectForKey("BspInfo").array()->count(), 1u);
    // A name that is not GBK is left out.
    LeRecord bad = PanelHead({0, 0, 0, 0, 0}, 0);
    auto bytes = bad.take();
    // The name starts at 8 + 2 + 22 = 32. 0x81 opens a multi-byte character and 0 cannot continue
    // it, so the conversion fails.
    bytes[32] = char(0x81);
    bytes[33] = 0;
    EXPECT_FALSE(Decode(qp::DecodeHQInfo, bytes).dictionary()->contains("Name"));
}

LeRecord CombinedHead(uint32_t mask1, uint32_t mask2, int16_t count) {
    LeRecord r;
    r.u32(mask1).u32(mask2).zeros(16).i16(count);
    return r;
}

TEST(QuoteSnapshotAnswers, CombinedAnswerReadsByItsOwnMasks) {
    // m = 0: the header row alone.
    ns::ArrayRef rows = Decode(qp::DecodeCombHQ, CombinedHead(0xFFFFFFFF, 0, 0).data()).array();
    // Without securities the header has just the three fixed names, although mask 1 has all its
    // bits set.
    ASSERT_EQ(rows->count(), 1u);
    EXPECT_EQ(rows->objectAtIndex(0).array()->count(), 3u);
    EXPECT_EQ(rows->objectAtIndex(0).array()->objectAtIndex(2).stringValue(), "ZQNAME");

    // The request asked for other columns; NOW, VOL, HYZF (as HYZAF) and ZTPRICE come back, and a
    // mask 2 bit without a column brings no value. Three securities are announced, two are there.
    LeRecord r = CombinedHead((1u << 4) | (1u << 5) | (1u << 29), 1u | (1u << 6), 3);
    // A row is 68 fixed bytes (2 + 22 + 44) plus 4 for each column present, here 84. Mask 2 bit 6
    // takes no bytes; counting it would shift the second row by 4.
    r.i16(1).text("600000", 22).text(Gbk("浦发银行"), 44).f32(10.5f).i32(1200).f32(0.012f).f32(11.55f);
    r.i16(0).text("000001", 22).text("\x81", 44).f32(11.0f).i32(-5).f32(-0.5f).f32(12.1f);
    rows = Decode(qp::DecodeCombHQ, r.data()).array();
    ASSERT_EQ(rows->count(), 3u);
    const ns::ArrayRef header = rows->objectAtIndex(0).array();
    std::vector<std::string> names;
    for (size_t i = 0; i < header->count(); ++i) names.push_back(header->objectAtIndex(i).stringValue());
    EXPECT_EQ(names, (std::vector<std::string>{"ZQSETCODE", "ZQCODE", "ZQNAME", "NOW", "VOL", "HYZAF", "ZTPRICE"}));
    const ns::ArrayRef first = rows->objectAtIndex(1).array();
    EXPECT_EQ(first->objectAtIndex(0).number()->kind(), ns::Number::Kind::Short);
    EXPECT_EQ(first->objectAtIndex(2).stringValue(), "浦发银行");
    EXPECT_FLOAT_EQ(first->objectAtIndex(3).floatValue(), 10.5f);
    EXPECT_EQ(first->objectAtIndex(4).number()->kind(), ns::Number::Kind::Int);
    EXPECT_EQ(first->objectAtIndex(4).intValue(), 1200);
    EXPECT_FLOAT_EQ(first->objectAtIndex(6).floatValue(), 11.55f);
    const ns::ArrayRef second = rows->objectAtIndex(2).array();
    EXPECT_EQ(second->objectAtIndex(1).stringValue(), "000001");
    // The panel leaves such a name out, but a row is read by position, so an empty string holds
    // the place and keeps later values under their header names.
    EXPECT_EQ(second->objectAtIndex(2).stringValue(), "");  // not GBK
    EXPECT_EQ(second->objectAtIndex(4).intValue(), -5);

    // The "WFSY" bit is the LEAD column.
    LeRecord lead = CombinedHead(1u << 14, 0, 1);
    lead.i16(1).text("600000", 22).text("", 44).f32(3.0f);
    rows = Decode(qp::DecodeCombHQ, lead.data()).array();
    EXPECT_EQ(rows->objectAtIndex(0).array()->objectAtIndex(3).stringValue(), "LEAD");
}

TEST(QuoteSnapshotAnswers, ColumnTableKeepsTheAnswerOrder) {
    // Mask 1 bits 0 to 31 each once (with one alias), then the fourteen mask 2 columns.
    EXPECT_EQ(qp::ColumnsOf(0xFFFFFFFF, 0xFFFFFFFF).size(), 46u);
    // Starting at -1 lets bit 0 of mask 1 pass as order 0. Bit b of mask 2 gets 32 + b, so its
    // columns come after those of mask 1, and the strict comparison rules out a bit listed twice.
    // Rows carry values without labels, so a changed order would put them under the wrong names.
    int previous = -1;
    for (const qp::Column* c : qp::ColumnsOf(0xFFFFFFFF, 0xFFFFFFFF)) {
        const int order = (c->mask - 1) * 32 + c->bit;
        EXPECT_GT(order, previous);
        previous = order;
    }
}

}  // namespace
