// The quote codec: index and decimal rules, request bodies, and the combined single-stock,
// history-minute and tick-page answers decoded at the offsets of the protocol, including answers
// that are short or whose counts lie.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <ctime>

#include "Classes/Net/QuoteLink/QuoteBytes.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "platform/foundation/Encoding.h"
#include "tests/Classes/Net/QuoteLink/NetTestSupport.h"
#include "tests/peers/quote/QuoteFixtures.h"
#include "tests/peers/trade/TradeHkDesk.h"

namespace nettest {
namespace {

// Takes ints so that an expected body can mix character literals, decimals and hex. Each value
// keeps its low 8 bits, so 0xFF is one half of an int16 of -1.
std::vector<uint8_t> bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int b : list) out.push_back(static_cast<uint8_t>(b));
    return out;
}

// The code alone does not decide: "000001" is an index on market 1 and not on market 0, and
// "IF300" is one where "IF301" is not. The case with a zero byte behind "IF300" covers a code that
// still carries its field's filling, and a missing code must answer false.
TEST(QuoteRules, IndexTest) {
    struct Case {
        Text code;
        int16_t market;
        bool index;
    } cases[] = {
        {"000001", 1, true}, {"399001", 0, true}, {"880001", 0, true}, {"999999", 1, true},
        {"IF300", 47, true}, {"00700", 27, true}, {"600000", 1, false}, {"000001", 0, false},
        {"IF301", 47, false}, {std::string("IF300\0", 6), 47, true}, {std::nullopt, 1, false},
        {"000300", 1, true}, {"000905", 1, true}, {"000999", 1, true}, {"830001", 1, true},
        {"00005", 31, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(model::describe(c.code) + "/" + std::to_string(c.market));
        EXPECT_EQ(EGetData::testZS(c.code, c.market), c.index);
    }
}

// The two rules are checked side by side because they disagree and cannot replace each other:
// "M2609" on market 30 has 2 places by getDataPre and 0 by getDataPreEx, while "00700" on market
// 31 has 2 and 3.
TEST(QuoteRules, DecimalPlaces) {
    struct Case {
        const char* code;
        int16_t market;
        int pre, preEx;
    } cases[] = {
        {"159915", 0, 3, 2}, {"510050", 1, 3, 2}, {"TF1509", 47, 3, 3}, {"600000", 1, 2, 2},
        {"HSI", 27, 2, 2},   {"AU2606", 30, 2, 2}, {"M2609", 30, 2, 0},  {"X", 33, 2, 0},
        {"IF300", 47, 2, 2}, {"IF2606", 47, 2, 1}, {"00700", 31, 2, 3},  {"900901", 1, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(EGetData::getDataPre(c.code, c.market), c.pre);
        EXPECT_EQ(EGetData::getDataPreEx(c.code, c.market), c.preEx);
    }
}

TEST(QuoteRequests, BodiesAndCodeFieldCutToWidth_D13) {
    auto hub = EGetData::initWithComm(nullptr, nullptr);
    // The wire order is not the argument order: the part flags (0x0B) are the third argument but
    // travel as four bytes behind the two 120s. Fields are little-endian, the four-character code
    // is zero-filled to 6 bytes, and -1 becomes FF FF, which makes 26 bytes in all.
    EXPECT_EQ(hub->getCombDataReq("6000", 1, 0x0B, 5, 1, 120, 120, -1, 20),
              bytes({0x09, 0x12, 1, 0, '6', '0', '0', '0', 0, 0, 5, 0, 1, 0, 120, 0, 120, 0, 0x0B, 0, 0, 0, 0xFF,
                     0xFF, 20, 0}));
    // Building a combined request also stores its period in the hub, so the order of calls shows:
    // 5 here, then 6 after the extended request below. That is why this test needs a hub object,
    // though it needs no connection.
    EXPECT_EQ(hub->analysePeriod, 5);
    auto ex = hub->getCombDataReqEx("600000", 1, 4, 6, 1, 0, 120, -1, 20, 1, 0);
    // The extended body is the 26-byte one with 8 more bytes behind it, checked below from offset
    // 26. The code stays at offset 4, after the two-byte request number and the market.
    ASSERT_EQ(ex.size(), 34u);
    EXPECT_EQ(std::vector<uint8_t>(ex.begin() + 4, ex.begin() + 10), bytes({'6', '0', '0', '0', '0', '0'}));
    EXPECT_EQ(std::vector<uint8_t>(ex.begin() + 26, ex.end()), bytes({1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(hub->analysePeriod, 6);
    // The date travels as a little-endian int32: 20260105 is 0x01352509, hence the bytes 09 25 35
    // 01.
    EXPECT_EQ(EGetData::getHisMinuteDataReq("600000", 1, 20260105),
              bytes({0x05, 0x12, 1, 0, '6', '0', '0', '0', '0', '0', 0x09, 0x25, 0x35, 0x01}));
    EXPECT_EQ(EGetData::getTickDataReqEx("000001", 0, 30, 60),
              bytes({0x00, 0x12, 0, 0, '0', '0', '0', '0', '0', '1', 30, 0, 60, 0}));
    // A code longer than the field would shift every later field: it is cut to 6 bytes.
    EXPECT_EQ(EGetData::getTickDataReqEx("1234567", 0, 0, 0).size(), 14u);
    quote::QuoteWriter w;
    w.text("恒生指数", 8);  // 12 UTF-8 bytes: cut to two whole characters and zero-filled
    EXPECT_EQ(w.bytes().size(), 8u);
    EXPECT_EQ(std::string(w.bytes().begin(), w.bytes().begin() + 6), "恒生");
    EXPECT_EQ(w.bytes()[6], 0);
}

// ---- combined answers -----------------------------------------------------------------------

struct QuoteRecordSpec {
    // The setcode picks the record's layout in quoteRecord, so a test that changes it also changes
    // the name's width and the meaning of two field groups.
    int16_t setcode = 1;
    std::string code = "600000";
    std::string name = "浦发银行";
    float close = 9.5f, now = 10.0f, bid1 = 9.99f, ask1 = 10.01f;
    int32_t volume = 1000;
    float activeCapital = 500;
};

// Appends one quote record in wire order. With the 8-byte name it takes 157 bytes, and with the
// 16-byte name 165. Everything behind the record moves with that width, so a field added or
// dropped here breaks the offsets the tests count on.
LeRecord& quoteRecord(LeRecord& r, const QuoteRecordSpec& s) {
    const bool mainland = EGetData::getMarketTypeFromSetCode(s.setcode) == 100;
    r.i16(s.setcode).text(s.code, 6).text(ns::encode(s.name, ns::Encoding::GB18030).value_or(""), mainland ? 8 : 16);
    r.f32(s.close).f32(9.6f).f32(10.2f).f32(9.4f).f32(s.now).i32(s.volume).f32(1.1f).f32(123456.f);
    // The same 8 bytes hold two floats for setcodes 0 and 1, and a date and a time as int32 for
    // the others. The width is equal, so the book behind them does not move.
    if (s.setcode < 2)
        r.f32(400).f32(600);
    else
        r.i32(20260105).i32(93000);
    // The book is five bid prices, five bid volumes, five ask prices, five ask volumes. Prices
    // step away from the best by 0.01, so the default bids run from 9.99 to 9.95. Volumes count up
    // from 100 and from 200, which lets a test tell by the value which side and level was read.
    r.f32(s.bid1);
    for (int i = 1; i < 5; ++i) r.f32(s.bid1 - 0.01f * i);
    for (int i = 0; i < 5; ++i) r.i32(100 + i);
    r.f32(s.ask1);
    for (int i = 1; i < 5; ++i) r.f32(s.ask1 + 0.01f * i);
    for (int i = 0; i < 5; ++i) r.i32(200 + i);
    // This single byte puts the fields behind it at odd distances from the record's start, so the
    // decoder cannot count on alignment.
    r.u8(0);
    // Both tails are 20 bytes long, but the zero gaps of the second one stand where the first has
    // a second int16 and a last float.
    if (s.setcode < 2)
        r.f32(1000).f32(s.activeCapital).i16(7).i16(8).f32(55).f32(12);
    else
        r.i32(111).i32(222).i16(7).zeros(2).f32(55).zeros(4);
    return r;
}

// Appends a 14-byte minute record: minute, price, a second price 0.1 lower, volume. The per-minute
// block of the tests below is not part of it and follows after the last record.
LeRecord& minuteRecord(LeRecord& r, int16_t minute, float now, int32_t vol) {
    return r.i16(minute).f32(now).f32(now - 0.1f).i32(vol);
}

TEST(CombinedAnswer, MainlandQuoteAndMinutesAtTheirOffsets) {
    LeRecord p;
    // Bit 0x01 announces the quote and 0x02 the minutes. The 8 zero bytes belong to the quote
    // part: the test with minutes alone has none.
    p.u32(0x03).zeros(8);
    quoteRecord(p, {});
    // Offsets are counted in the whole answer, so the 18 head bytes that answer() adds are
    // included: 18 + 4 flag bytes + 8 zeros + a record of 157 gives 187 for the minute count.
    const size_t countAt = 18 + p.size();
    p.i16(240);
    for (int i = 0; i < 240; ++i) minuteRecord(p, static_cast<int16_t>(571 + i), 10.0f + i * 0.01f, i);
    auto data = answer(p.take());
    EXPECT_EQ(countAt, 187u);

    CombData c = EGetData::decodeCombData(*data.resultData);
    ASSERT_TRUE(c.hq);
    EXPECT_EQ(c.hq->setcode, 1);
    EXPECT_EQ(*c.hq->gpcode, "600000");
    EXPECT_EQ(*c.hq->gpname, "浦发银行");
    EXPECT_FLOAT_EQ(c.hq->nowP, 10.0f);
    EXPECT_FLOAT_EQ(c.hq->inside, 400);
    // Book prices and volumes are delivered as text, prices with six decimals. The fifth ask
    // volume is 200 + 4.
    EXPECT_EQ((*c.hq->buyP)[0], "9.990000");
    EXPECT_EQ((*c.hq->sellV)[4], "204");
    EXPECT_FLOAT_EQ(c.hq->ActiveCapital, 500);
    EXPECT_EQ(c.hq->J_hy, 8);
    EXPECT_FALSE(c.hq->zsflag);
    EXPECT_EQ(c.hq->dataPre, 2);
    // The change comes from the last price and the previous close: 10.0 - 9.5 = 0.5, and 0.5 / 9.5
    // is 5.263158 percent.
    EXPECT_NEAR(c.hq->zad, 0.5f, 1e-5);
    EXPECT_NEAR(c.hq->zaf, 5.263158f, 1e-4);
    // With a volume of 1000 and an active capital of 500 this is 10,000,000 / 5,000,000 = 2.
    EXPECT_NEAR(c.hq->exchange, 1000 * 100.f * 100.f / (500 * 10000.f), 1e-5);
    ASSERT_TRUE(c.zst);
    ASSERT_EQ(c.zst->size(), 240u);
    EXPECT_EQ((*c.zst)[0].minute, 571);  // first record at 189
    EXPECT_EQ((*c.zst)[239].nowvol, 239);
    // A part whose flag is not set stays unset, which callers can tell from a part that came
    // empty.
    EXPECT_FALSE(c.fxt || c.tick || c.cwsj);

    ns::Dictionary d;
    data.resultStat = 1;
    auto hub = EGetData::initWithComm(nullptr, nullptr);
    // The same answer through the dictionary route: the status and the flag word arrive as text
    // (0x03 as "3"), the quote and the minutes as boxed objects under their keys.
    hub->getCombDataAns(data, d);
    EXPECT_EQ(d["RESULTSTAT"].stringValue(), "1");
    EXPECT_EQ(d["FLAG"].stringValue(), "3");
    ASSERT_NE(unboxed<SinHqInfo>(d["GGHQ"]), nullptr);
    EXPECT_EQ(unboxedList<Minute_Unit>(d["ZST"]).size(), 240u);
}

TEST(CombinedAnswer, MinutePartAloneStartsAt22) {
    LeRecord p;
    // Without the quote flag the minute count stands right behind the flag word, at 18 + 4 = 22,
    // and the first record at 24. Reading past 8 filler bytes here would lose the count.
    p.u32(0x02).i16(2);
    minuteRecord(p, 571, 10, 5);
    minuteRecord(p, 572, 11, 6);
    CombData c = EGetData::decodeCombData(*answer(p.take()).resultData);
    ASSERT_TRUE(c.zst);
    ASSERT_EQ(c.zst->size(), 2u);
    EXPECT_EQ((*c.zst)[1].minute, 572);
    EXPECT_FALSE(c.hq);
}

TEST(CombinedAnswer, PerMinuteBlockIsOpenInterestForFuturesAndSkippedForHongKong) {
    for (int16_t market : {47, 31}) {
        SCOPED_TRACE(market);
        LeRecord p;
        // The quote flag 0x01 is left out here and set in the finished bytes below; the quote part
        // itself is already written, with its 8 leading zeros.
        p.u32(0x02 | 0x08).zeros(8);
        QuoteRecordSpec spec;
        spec.setcode = market;
        spec.code = market == 47 ? "IF2606" : "00700";
        quoteRecord(p, spec);
        p.i16(3);
        for (int i = 0; i < 3; ++i) minuteRecord(p, static_cast<int16_t>(556 + i), 3600, 10);
        // One uint32 for each of the three minutes, behind the last minute record. Market 47 gets
        // them as activeCapital. Market 31 drops the values but must still step over the 12 bytes,
        // or the tick part would be read from the wrong place.
        p.u32(70001).u32(70002).u32(70003);
        p.i16(1).zeros(6).i16(600).f32(3600.2f).i32(9).i16(1);  // a tick after the block
        auto bytes = p.take();
        // The flag word is little-endian, so its low bits are in the first byte: 0x0A becomes
        // 0x0B, which is quote, minutes and ticks.
        bytes[0] |= 0x01;
        CombData c = EGetData::decodeCombData(*answer(bytes).resultData);
        ASSERT_TRUE(c.hq && c.zst && c.tick);
        // On these markets the date and time pair replaces the two floats, so 93000 is the second
        // int of that pair, and 222 the second int of the record's tail.
        EXPECT_EQ(c.hq->hqtime, 93000);
        EXPECT_EQ(c.hq->volInstock, 222);
        EXPECT_EQ((*c.zst)[2].activeCapital, market == 47 ? 70003u : 0u);
        ASSERT_EQ(c.tick->size(), 1u);
        EXPECT_EQ((*c.tick)[0].minute, 600);
    }
}

TEST(CombinedAnswer, BarsTicksFinanceAndCapitalChanges) {
    LeRecord p;
    // Four parts follow in the order of their bits: bars (0x04), ticks (0x08), finance (0x20) and
    // capital changes (0x40). There is no quote, so the bar part starts straight after the flag
    // word.
    p.u32(0x04 | 0x08 | 0x20 | 0x40);
    // The bar count is followed by an int16 that comes back as fxtOffset. Each bar is then 32
    // bytes.
    p.i16(3).i16(120);
    p.i32(20260102).i32(0).f32(10).f32(11).f32(9).f32(10.5f).f32(1e6f).i32(100);
    p.i32(20260103).i32(0).f32(10).f32(11).f32(0).f32(10.5f).f32(1e6f).i32(100);  // low 0: dropped
    p.i32(20260104).i32(0).f32(10).f32(12).f32(9).f32(11.5f).f32(1e6f).i32(300);
    // The count claims 6 ticks, but only four with a minute follow. The decoder has to stop on the
    // data, not on the count.
    p.i16(6).zeros(6);
    for (int i = 0; i < 4; ++i) p.i16(static_cast<int16_t>(600 + i)).f32(i == 1 ? 0.01f : 10.0f).i32(i).i16(0);
    // The 5th tick has minute 0: the tick part ends there and the finance figures start there.
    p.i16(0).i16(0).f32(7.5f).zeros(162);
    auto bytes = p.take();
    CombData c = EGetData::decodeCombData(*answer(bytes).resultData);
    ASSERT_TRUE(c.fxt);
    // The bar with low 0 is read but not kept, so index 1 is the third bar sent, the one with
    // volume 300.
    ASSERT_EQ(c.fxt->size(), 2u);
    EXPECT_EQ((*c.fxt)[1].volumn, 300);
    EXPECT_EQ(c.fxtOffset, 120);
    ASSERT_TRUE(c.tick);
    EXPECT_EQ(c.tick->size(), 3u);  // four read, the 0.01 price dropped
    ASSERT_TRUE(c.cwsj);
    EXPECT_EQ(c.cwsj->ActiveCapital, 0.0f);
    // This shows where the finance part began: the two zero int16 fill its first four bytes and
    // 7.5 comes next. Had the tick without a minute been consumed as a 12-byte record, the float
    // would have been swallowed with it.
    EXPECT_EQ(c.cwsj->cdp, 7.5f);
    EXPECT_FALSE(c.gbbq);  // its count lies past the end and reads as 0
}

TEST(CombinedAnswer, EmptyBarPartConsumesNothingAndFinanceAtTheEndIsZero) {
    LeRecord p;
    p.u32(0x04 | 0x08);
    p.i16(0);                                // no bars: the tick part starts here
    p.zeros(6).i16(600).f32(10).i32(1).i16(0);  // read as: count 0 at the bar position, ...
    CombData c = EGetData::decodeCombData(*answer(p.take()).resultData);
    EXPECT_FALSE(c.fxt);
    EXPECT_FALSE(c.fxtOffset);
    EXPECT_FALSE(c.tick);  // the tick count is the same 0

    LeRecord f;
    // The finance flag is set and no byte follows. The part still comes back, with its figures
    // zero, so a caller must not take its presence as proof of data.
    f.u32(0x20);
    CombData end = EGetData::decodeCombData(*answer(f.take()).resultData);
    ASSERT_TRUE(end.cwsj);
    EXPECT_EQ(end.cwsj->J_jly, 0.0f);

    // Only the 18 head bytes: the flag word itself is absent and reads as 0, so no part is
    // announced.
    CombData header = EGetData::decodeCombData(*answer({}).resultData);
    EXPECT_EQ(header.flags, 0u);
}

TEST(CombinedAnswer, LyingCountsNeverReadPastTheAnswer_D3) {
    // Every part flagged with huge counts and nothing behind them.
    for (size_t cut = 0; cut < 60; ++cut) {
        LeRecord p;
        p.u32(0x7F).zeros(8);
        quoteRecord(p, {});
        // 32767 is the largest int16, so a decoder that trusted one of these counts would run far
        // past the buffer.
        p.i16(32767).i16(32767).i16(32767);
        auto bytes = p.take();
        // Lengths go 4, 8, 12 and so on up to the full 175 bytes, which is reached at cut 43. The
        // flag word stays whole, so every round announces the parts, and the cut falls at many
        // places inside the quote record.
        bytes.resize(std::min(bytes.size(), 4 + cut * 4));
        CombData c = EGetData::decodeCombData(*answer(bytes).resultData);
        if (c.zst) {
            // A minute record takes 14 bytes, so an answer of 175 bytes can hold 12 at most,
            // whatever the count says.
            EXPECT_LE(c.zst->size(), bytes.size() / 14);
        }
        if (c.fxt) {
            EXPECT_TRUE(c.fxt->empty());
        }
    }
}

TEST(CombinedAnswer, FixtureAnswersDecodeForEverySandboxSecurity) {
    for (const auto& s : qor::peers::QuoteFixtures::securities()) {
        SCOPED_TRACE(s.code);
        auto hub = EGetData::initWithComm(nullptr, nullptr);
        // 0x2F asks for quote, minutes, bars, ticks and finance, the five parts asserted below.
        // The 120 and the 20 are the bar and tick counts expected back.
        auto request = hub->getCombDataReq(s.code, s.setcode, 0x2F, 4, 1, 0, 120, -1, 20);
        CombData c = EGetData::decodeCombData(*answer(qor::peers::QuoteFixtures::answerCombData(request)).resultData);
        ASSERT_TRUE(c.hq && c.zst && c.fxt && c.tick && c.cwsj);
        EXPECT_EQ(c.hq->setcode, s.setcode);
        // Compares only as many characters as the code has, so filling behind a code shorter than
        // its 6-byte field does not matter.
        EXPECT_EQ(c.hq->gpcode->substr(0, s.code.size()), s.code);
        EXPECT_EQ(*c.hq->gpname, s.name);  // whole within the record's name field
        EXPECT_EQ(c.fxt->size(), 120u);
        EXPECT_EQ(c.tick->size(), 20u);
        EXPECT_EQ(c.hq->zsflag, s.index) << s.code;
        EXPECT_EQ(c.cwsj->J_gxrq, 20251031);
        // For this market type the minutes must carry the per-minute block, so the last minute's
        // figure cannot be 0.
        if (EGetData::getMarketTypeFromSetCode(s.setcode) == 102) {
            EXPECT_GT(c.zst->back().activeCapital, 0u);
        }
        // A company's quote and finance record give one capital, its float a part of its shares.
        if (s.setcode < 2 && !s.index && !qor::peers::QuoteFixtures::isFund(s)) {
            EXPECT_GT(c.cwsj->ActiveCapital, 0.0f);
            EXPECT_LE(c.cwsj->ActiveCapital, c.cwsj->J_zgb);
            EXPECT_EQ(c.hq->ActiveCapital, c.cwsj->ActiveCapital);
            EXPECT_EQ(c.hq->J_zgb, c.cwsj->J_zgb);
            // The tolerance is relative, 1 percent of the value itself, since these sums differ
            // widely in size. The ratio further down is allowed a fixed 0.1 instead.
            EXPECT_NEAR(c.hq->J_zsz, c.hq->J_zgb * s.close, c.hq->J_zsz * 0.01);
            EXPECT_GT(c.cwsj->J_zzc, c.cwsj->J_jzc);
            EXPECT_NEAR(c.hq->J_syl, c.hq->J_zsz * 10000.0f / c.cwsj->J_jly, 0.1);
        }
    }
}

// What a newcomer sees side by side agrees: a fund has no price-earnings ratio and no industry, a
// bank is in 金融行业, and no index's name reads as another's (the bottom bar's 创业 is 创业板指,
// the Hong Kong growth board's index is named apart from it).
TEST(CombinedAnswer, SandboxMarketAgreesWithItselfOnTheQuotePanel) {
    namespace fx = qor::peers::QuoteFixtures;
    auto hub = EGetData::initWithComm(nullptr, nullptr);
    // Runs one security through both directions of the codec without a socket: the hub builds the
    // request, the fixtures answer those bytes, and answer() adds the head the decoder expects.
    const auto quoteOf = [&](int16_t setcode, const std::string& code) {
        const auto request = hub->getCombDataReq(code, setcode, 0x2F, 4, 1, 0, 120, -1, 20);
        return EGetData::decodeCombData(*answer(fx::answerCombData(request)).resultData);
    };
    // The first pair spells out its type because the element type of the braced list is deduced
    // from it; the second pair then converts to it.
    for (const auto& [setcode, code] : {std::pair<int16_t, std::string>{1, "510050"}, {0, "159915"}}) {
        SCOPED_TRACE(code);
        const CombData c = quoteOf(setcode, code);
        ASSERT_TRUE(c.hq);
        EXPECT_EQ(c.hq->J_syl, 0.0f);
        EXPECT_EQ(c.hq->J_hy, 0);
        EXPECT_GT(c.hq->ActiveCapital, 0.0f);
    }
    const struct {
        int16_t setcode;
        const char* code;
        int hy;
    } sectors[] = {{1, "600000", 1}, {1, "600036", 1}, {1, "601988", 1}, {0, "000001", 1},
                   {1, "600519", 37}, {0, "000002", 11}, {0, "000651", 23}};
    for (const auto& w : sectors) {
        SCOPED_TRACE(w.code);
        const CombData c = quoteOf(w.setcode, w.code);
        ASSERT_TRUE(c.hq);
        EXPECT_EQ(c.hq->J_hy, w.hy);
    }
    for (const auto& a : fx::securities())
        for (const auto& b : fx::securities())
            if (a.index && b.index && &a != &b) {
                // rfind with position 0 can match only at the start, so a result of 0 means b's
                // name begins with a's. Both loops cover the whole list, so each pair is tried
                // both ways round, and two equal names fail as well.
                EXPECT_NE(b.name.rfind(a.name, 0), 0u) << a.name << " / " << b.name;
            }
}

// The sandbox's quotes are of its own day, and a Hong Kong book is a real one: every level on the
// spread table, the best ask and bid those its trade desk deals at, and every price it traded at.
TEST(CombinedAnswer, SandboxQuotesAreOfTodayAndHongKongBooksStandOnTheSpreadTable) {
    namespace fx = qor::peers::QuoteFixtures;
    auto hub = EGetData::initWithComm(nullptr, nullptr);
    // Book prices come as text, so they are turned into whole thousandths ("9.990000" gives 9990)
    // and compared exactly, in the unit the trade desk uses.
    auto thousandths = [](const std::string& t) { return std::llround(std::stod(t) * 1000); };
    for (const auto& s : fx::securities()) {
        SCOPED_TRACE(s.code);
        const auto request = hub->getCombDataReq(s.code, s.setcode, 0x2F, 4, 1, 0, 120, -1, 20);
        const CombData c = EGetData::decodeCombData(*answer(fx::answerCombData(request)).resultData);
        ASSERT_TRUE(c.hq && c.hq->buyP && c.hq->sellP);
        // Records of setcodes 0 and 1 have two floats in the place of the date, so there is no day
        // to compare for them.
        if (s.setcode >= 2) {
            EXPECT_EQ(c.hq->hqdate, fx::sandboxDay());
        }
        // The rest concerns securities the Hong Kong desk can quote; other markets and indexes
        // leave the round here.
        if (EGetData::getMarketTypeFromSetCode(s.setcode) != 101 || s.index) continue;
        const auto desk = peers::TradeHkDesk::QuoteOf(s.code);
        ASSERT_TRUE(desk);
        ASSERT_EQ(c.hq->buyP->size(), 5u);
        ASSERT_EQ(c.hq->sellP->size(), 5u);
        EXPECT_EQ(thousandths(c.hq->sellP->front()), desk->ask);
        EXPECT_EQ(thousandths(c.hq->buyP->front()), desk->bid);
        // It trades only at the table's prices: the day's prices and every minute's, the last
        // price being the best ask.
        const auto k = [](float p) { return std::llround(double(p) * 1000); };
        for (float p : {c.hq->openP, c.hq->maxP, c.hq->minP, c.hq->nowP}) EXPECT_TRUE(peers::TradeHkDesk::OnTable(k(p))) << p;
        EXPECT_EQ(k(c.hq->nowP), desk->ask);
        ASSERT_TRUE(c.zst);
        ASSERT_FALSE(c.zst->empty());
        for (const Minute_Unit& m : *c.zst) EXPECT_TRUE(peers::TradeHkDesk::OnTable(k(m.now))) << m.minute << " " << m.now;
        for (size_t i = 0; i < 5; ++i) {
            const int64_t bid = thousandths((*c.hq->buyP)[i]), ask = thousandths((*c.hq->sellP)[i]);
            EXPECT_TRUE(peers::TradeHkDesk::OnTable(bid)) << (*c.hq->buyP)[i];
            EXPECT_TRUE(peers::TradeHkDesk::OnTable(ask)) << (*c.hq->sellP)[i];
            // The best level has no neighbour nearer the middle, so the step check starts with the
            // second. Both steps are looked up at the outer level's price, with false for asks and
            // true for bids.
            if (i == 0) continue;
            // One step of the table apart, each side away from the other.
            EXPECT_EQ(ask - thousandths((*c.hq->sellP)[i - 1]), peers::TradeHkDesk::Tick(ask, false));
            EXPECT_EQ(thousandths((*c.hq->buyP)[i - 1]) - bid, peers::TradeHkDesk::Tick(bid, true));
        }
    }
}

TEST(CombinedAnswer, SandboxKLinesEndAtTheQuoteAndPageBackInTime) {
    namespace fx = qor::peers::QuoteFixtures;
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // Packs the local day as the bars carry it: tm_year counts from 1900 and tm_mon from 0, so
    // 126, 0 and 5 give 20260105.
    const int32_t today = (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
    auto hub = EGetData::initWithComm(nullptr, nullptr);
    // Asks for the quote and the bars only (0x01 | 0x04) with a tick count of 0. The traded
    // argument goes to the fixtures, not into the request, and sets how much of the day has been
    // dealt.
    const auto decode = [&](const qor::peers::SandboxSecurity& s, int period, int start, int count, size_t traded) {
        const auto request = hub->getCombDataReq(s.code, s.setcode, 0x01 | 0x04, period, 1, start, count, -1, 0);
        return EGetData::decodeCombData(*answer(fx::answerCombData(request, traded)).resultData);
    };
    for (const auto& s : fx::securities()) {
        SCOPED_TRACE(s.code);
        // Once early in the day and once after it, because the last bar must follow the quote
        // while the day is still running too.
        for (const size_t traded : {size_t{30}, fx::kWholeDay}) {
            // Daily: today's bar ends at the last price, the day before at the previous close.
            const CombData day = decode(s, 4, 0, 120, traded);
            ASSERT_TRUE(day.hq && day.fxt);
            ASSERT_EQ(day.fxt->size(), 120u);
            const auto& bars = *day.fxt;
            EXPECT_EQ(bars.back().date, today);
            EXPECT_FLOAT_EQ(bars.back().closep, day.hq->nowP);
            EXPECT_FLOAT_EQ(bars.back().highp, day.hq->maxP);
            EXPECT_FLOAT_EQ(bars.back().lowp, day.hq->minP);
            // Only near, not equal: the bound is a little over half a step of 0.01, which leaves
            // room for rounding.
            EXPECT_NEAR(bars[bars.size() - 2].closep, day.hq->closeP, 0.006);
            for (size_t i = 1; i < bars.size(); ++i) {
                // Bars run from oldest to newest, and the strict comparison also rules out two
                // bars for one day.
                EXPECT_LT(bars[i - 1].date, bars[i].date);
                EXPECT_LE(bars[i].lowp, std::min(bars[i].openp, bars[i].closep));
                EXPECT_GE(bars[i].highp, std::max(bars[i].openp, bars[i].closep));
            }
            // Weeks, months and today's minute bars end at the last price too.
            for (const int period : {0, 3, 5, 6}) {
                const CombData other = decode(s, period, 0, 120, traded);
                ASSERT_TRUE(other.fxt && !other.fxt->empty()) << period;
                EXPECT_FLOAT_EQ(other.fxt->back().closep, day.hq->nowP) << period;
                // A week or month still running is dated by its latest day, not by its first or
                // its planned last one.
                EXPECT_EQ(other.fxt->back().date, today) << period;
            }
        }
        // The next page holds the 120 days before the first page's.
        const CombData first = decode(s, 4, 0, 120, fx::kWholeDay);
        // The start counts back from the newest bar, so 120 with a count of 120 skips the first
        // page exactly. The strict date check below would catch an overlap of even one day.
        const CombData older = decode(s, 4, 120, 120, fx::kWholeDay);
        ASSERT_TRUE(older.fxt && older.fxt->size() == 120u);
        EXPECT_LT(older.fxt->back().date, first.fxt->front().date);
        // Past the history there is no K-line part at all.
        EXPECT_FALSE(decode(s, 4, static_cast<int>(fx::kHistoryDays), 120, fx::kWholeDay).fxt);
    }
}

// ---- history minutes and tick pages ---------------------------------------------------------

TEST(HistoryMinutes, ShortAnswerPerMinuteBlockIndexVolumesAndZeroClose_D12) {
    SinHqInfo snapshot;
    snapshot.closeP = 10;
    float pclose = 0;
    std::vector<Minute_Unit> out;

    LeRecord shortAnswer;
    shortAnswer.f32(9.9f).i16(2).i16(571).f32(11).f32(10.5f).i32(77);
    auto bytes = shortAnswer.take();
    // Leaves the close (4 bytes), the count (2) and 12 of the record's 14 bytes, so the volume has
    // lost its upper half.
    bytes.resize(36 - 18);  // ends 12 bytes into the first record
    EGetData::decodeHisMinutes(*answer(bytes).resultData, snapshot, pclose, out);
    EXPECT_FLOAT_EQ(pclose, 9.9f);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].minute, 571);
    // The rate is taken against the snapshot's close of 10, not the 9.9 in the answer: (11 - 10) /
    // 10 is 10 percent, where 9.9 would give about 11.1.
    EXPECT_FLOAT_EQ(out[0].zaf, 10.0f);
    // A field that is cut in two reads as 0, although the bytes holding 77 are present. The second
    // record is missing altogether and still takes its place in the list, zeroed, so the size
    // follows the count.
    EXPECT_EQ(out[0].nowvol, 0);
    EXPECT_EQ(out[1].minute, 0);

    LeRecord full;
    full.f32(9.9f).i16(2);
    minuteRecord(full, 571, 10, 12345);
    minuteRecord(full, 572, 10, 5);
    full.u32(4001).u32(4002);
    snapshot.zsflag = true;
    out.clear();
    EGetData::decodeHisMinutes(*answer(full.take()).resultData, snapshot, pclose, out);
    ASSERT_EQ(out.size(), 2u);
    // For an index the volume is divided by 100 as a whole number: 12345 gives 123.
    EXPECT_EQ(out[0].nowvol, 123);
    EXPECT_EQ(out[0].activeCapital, 4001u);
    EXPECT_EQ(out[1].activeCapital, 4002u);

    // Open interest cut short: what there is, then zeros.
    LeRecord cut;
    cut.f32(9.9f).i16(2);
    minuteRecord(cut, 571, 10, 100);
    minuteRecord(cut, 572, 10, 200);
    // The second figure has only two of its four bytes, so it must read as 0 and not as 7.
    cut.u32(4001).i16(7);
    out.clear();
    EGetData::decodeHisMinutes(*answer(cut.take()).resultData, snapshot, pclose, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].activeCapital, 4001u);
    EXPECT_EQ(out[1].activeCapital, 0u);
    // The snapshot is still marked as an index from the case above, hence 200 / 100.
    EXPECT_EQ(out[1].nowvol, 2);

    snapshot.closeP = 0;  // no previous close: no rate rather than infinity
    out.clear();
    LeRecord one;
    one.f32(0).i16(1);
    minuteRecord(one, 571, 10, 1);
    EGetData::decodeHisMinutes(*answer(one.take()).resultData, snapshot, pclose, out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].zaf, 0.0f);
}

TEST(TickPages, TicksThenTheValueAndTheTotal) {
    LeRecord p;
    // The page head is the record count, an int16 value and a uint32 total; 12-byte records
    // follow. The total is the return value, and the int16 goes into the list as text.
    p.i16(3).i16(0).u32(4821);
    p.i16(570).f32(0).i32(10).i16(1);  // price 0 is delivered as it is
    p.i16(571).f32(10.1f).i32(20).i16(0);
    p.i16(572).f32(10.2f).i32(30).i16(1);
    ns::Array list;
    EXPECT_EQ(EGetData::getTIckDaraAnsEx(list, answer(p.take())), 4821u);
    // Three ticks and the value behind them, so the last entry of the list is never a tick and a
    // reader has to leave it out.
    ASSERT_EQ(list.count(), 4u);
    EXPECT_EQ(unboxed<TickInfo>(list[0])->nowPrice, 0.0f);
    EXPECT_EQ(unboxed<TickInfo>(list[2])->nowVol, 30);
    EXPECT_EQ(list[3].stringValue(), "0");

    LeRecord stop;
    stop.i16(3).i16(-2).u32(9);
    // The second record has minute 0, which ends the page: the third is not delivered despite its
    // valid minute and the count of 3. The value -2 still follows the one tick kept.
    stop.i16(570).f32(1).i32(1).i16(1).i16(0).f32(2).i32(2).i16(0).i16(572).f32(3).i32(3).i16(0);
    ns::Array cut;
    EXPECT_EQ(EGetData::getTIckDaraAnsEx(cut, answer(stop.take())), 9u);
    ASSERT_EQ(cut.count(), 2u);
    EXPECT_EQ(cut[1].stringValue(), "-2");

    ns::Array empty;
    EXPECT_EQ(EGetData::getTIckDaraAnsEx(empty, answer({})), 0u);
    // Even an answer without a body adds the value entry, so an empty page is a list of one, not
    // of none.
    EXPECT_EQ(empty.count(), 1u);
}

TEST(TickPages, ARecordWithoutAMinuteEndsThePageWhereverItFalls) {
    // Pages of 9 records, the one without a minute at each place a step of four can meet it.
    for (int stop : {0, 1, 3, 4, 5, 7, 8, -1}) {
        LeRecord p;
        p.i16(9).i16(0).u32(1);
        // The record without a minute gets 0 at an odd place and -1 at an even one, so both forms
        // are met. The records behind it have good minutes, so a decoder that merely skipped it
        // would return too many. A stop of -1 matches no record and gives a full page.
        for (int i = 0; i < 9; ++i) p.i16(int16_t(i == stop ? (i % 2 ? 0 : -1) : 570 + i)).f32(1.5f * float(i)).i32(i).i16(int16_t(i % 2));
        std::vector<TickInfo> ticks;
        EGetData::decodeTicks(*answer(p.take()).resultData, ticks);
        // The ticks kept are those before the stop: a stop at 4 leaves 4, at 0 none.
        const size_t expected = stop < 0 ? 9 : size_t(stop);
        ASSERT_EQ(ticks.size(), expected) << stop;
        for (size_t i = 0; i < expected; ++i) {
            EXPECT_EQ(ticks[i].minute, int32_t(570 + i)) << stop;
            EXPECT_EQ(ticks[i].nowPrice, 1.5f * float(i));
            EXPECT_EQ(ticks[i].inOutFlag, int32_t(i % 2));
        }
    }
}

}  // namespace
}  // namespace nettest
