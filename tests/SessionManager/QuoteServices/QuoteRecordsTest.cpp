// The record layouts' length rules and stock look-ups, from hand-built bytes.
#include <gtest/gtest.h>

#include "SessionManager/QuoteServices/QuoteRecords.h"
#include "tests/SessionManager/QuoteServices/RecordBuilders.h"

namespace {

namespace hq = qor::mobile::hqrec;
using quote_test::Bytes;

// Takes the length apart from the bytes, so each case states the length it claims.
bool Fits(int reqNo, const Bytes& b, size_t length) { return hq::AnswerLengthFits(reqNo, b.vec().data(), length); }

TEST(QuoteRecords, AnswerLengthsFollowTheirCounts) {
    struct Case {
        int reqNo;
        Bytes bytes;
        size_t length;
        bool fits;
    };
    // The length must equal the sum the counts give. For 4651, mask 3 has two bits set and adds 2
    // * 4 to 94, making 102. For 4653, 35 + 2 * 18 + 120 = 191. For 4655, 39 + 120 = 159. For
    // 4680, 99 + 5 * 20 = 199. The last group has sums that do match, such as 35 - 120 + 10 * 18 =
    // 95, so only a check of each count's sign can refuse them.
    const Case cases[] = {
        {4650, Bytes(96), 96, true},                                   // six zero counts
        {4650, Bytes(97), 97, false},                                  // one byte over
        {4650, Bytes(95), 95, false},
        {4650, Bytes(96 + 80 + 200).u8(1, 1).u8(5, 10), 376, true},    // no HQInfo: ExtInfo at 96
        {4650, Bytes(96).u8(5, 0xFF), 96, false},                      // a negative level count
        {4651, Bytes(94 + 8).u32(0, 3), 102, true},
        {4651, Bytes(94 + 4).u32(0, 3), 98, false},
        {4651, Bytes(25), 25, false},
        {4653, Bytes(35 + 36 + 120).u8(28, 1).u16(33, 2), 191, true},
        {4653, Bytes(35 + 36).u8(28, 1).u16(33, 2), 71, false},
        {4653, Bytes(52), 52, false},
        {4654, Bytes(33 + 72).u16(27, 2), 105, true},
        {4654, Bytes(33 + 72 + 120).u8(26, 1).u16(27, 2), 225, true},
        {4654, Bytes(68), 68, false},
        {4655, Bytes(159).u8(28, 1), 159, true},                       // attach 1, no ticks
        {4655, Bytes(160).u8(28, 1), 160, false},
        {4680, Bytes(99 + 100).u8(24, 5), 199, true},
        {4680, Bytes(99).u8(24, 5), 99, false},
        {4652, Bytes(3), 3, true},
        // Negative counts whose sums still give the length.
        {4650, Bytes(96).u8(0, 2).u8(1, 0xFD), 96, false},             // 2 x 120 - 3 x 80
        {4650, Bytes(116).u8(0, 0xFF).u8(2, 0).u8(5, 7), 116, false},  // -120 + 7 x 20
        {4653, Bytes(95).u8(28, 0xFF).u16(33, 10), 95, false},
        {4653, Bytes(257).u8(28, 2).u16(33, 0xFFFF), 257, false},
        {4654, Bytes(129).u8(26, 0xFF).u16(27, 6), 129, false},         // 33 - 120 + 6 x 36
        {4654, Bytes(237).u8(26, 2).u16(27, 0xFFFF), 237, false},
        {4655, Bytes(99).u8(28, 0xFF).u16(29, 10), 99, false},
        {4655, Bytes(261).u8(28, 2).u16(29, 0xFFFF), 261, false},
        {4680, Bytes(79).u8(24, 0xFF), 79, false},                      // 99 - 20
    };
    for (const Case& c : cases) EXPECT_EQ(Fits(c.reqNo, c.bytes, c.length), c.fits) << c.reqNo << " " << c.length;
    // All 32 bits are set, and at 4 bytes each they account for 128 of the 132 bytes.
    EXPECT_EQ(hq::CalcMaskFieldSize(0xFFFFFFFF, 1), 132);
}

TEST(QuoteRecords, BlocksOfAnHQInfoAnswerFollowTheirCounts) {
    Bytes a(96);
    // Bytes 0 to 5 are the counts of the six blocks. Blocks 0 and 3 are absent here, so later
    // blocks must move up and not keep fixed places.
    a.u8(0, 0).u8(1, 1).u8(2, 1).u8(3, 0).u8(4, 1).u8(5, 10);
    EXPECT_EQ(hq::HQInfoBlockOffset(a.vec().data(), 1), 96u);
    // Block 1 takes 80 bytes: 96 + 80 = 176.
    EXPECT_EQ(hq::HQInfoBlockOffset(a.vec().data(), 2), 176u);
    // Block 2 takes 240 bytes and the absent block 3 none: 176 + 240 = 416.
    EXPECT_EQ(hq::HQInfoBlockOffset(a.vec().data(), 4), 416u);
    EXPECT_EQ(hq::HQInfoBlockOffset(a.vec().data(), 5), 656u);
    // Block 5 starts at 656 and has ten levels of 20 bytes: 656 + 200 = 856.
    EXPECT_EQ(hq::HQInfoAnsLength(a.vec().data()), 856);
}

TEST(QuoteRecords, StockOfARequest) {
    std::string code;
    // Starts at a value no request here carries, so the 1 below must have been written by the
    // call.
    int market = -9;
    const Bytes hq = quote_test::HQInfoRequest("600000", 1);
    ASSERT_TRUE(hq::GetReqStockKey(4650, hq.vec().data(), hq.size(), &code, &market));
    EXPECT_EQ(code, "600000");
    EXPECT_EQ(market, 1);
    // Twenty bytes end inside the code field, which runs from 4 to 25, so no key is given.
    EXPECT_FALSE(hq::GetReqStockKey(4650, hq.vec().data(), 20, &code, &market));
    // The bytes are the same as in the good call; only the request number differs, and 4652 yields
    // no stock.
    EXPECT_FALSE(hq::GetReqStockKey(4652, hq.vec().data(), hq.size(), &code, &market));

    Bytes comb(60);
    // In a 4651 request the count stands at 22, the market at 24 and the code at 26, behind a
    // field mask at 2. The 22 nines fill the code field to its last byte.
    comb.u16(0, 4651).u32(2, 0xFFFFFFFF).u16(22, 1).u16(24, 0).text(26, std::string(22, '9'));
    ASSERT_TRUE(hq::GetReqStockKey(4651, comb.vec().data(), comb.size(), &code, &market));
    EXPECT_EQ(code, std::string(22, '9'));  // a full field without its zero stops at the field
    EXPECT_EQ(market, 0);
    // Two stocks in one request have no single key, so the look-up fails even though the first
    // entry is unchanged.
    comb.u16(22, 2);
    EXPECT_FALSE(hq::GetReqStockKey(4651, comb.vec().data(), comb.size(), &code, &market));
    EXPECT_EQ(hq::StockKey("600000", 1), "600000,1");
}

}  // namespace
