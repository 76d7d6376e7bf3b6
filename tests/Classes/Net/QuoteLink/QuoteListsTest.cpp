// Quote lists: request bodies, full, masked, sub-list and watch-list records at the sizes and bit
// layouts of the protocol, the change rules of the lists, and answers whose counts lie.

#include <gtest/gtest.h>

#include <cmath>

#include "Classes/Net/QuoteLink/QuoteLists.h"
#include "Classes/Net/QuoteLink/QuoteRecord.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "platform/foundation/Encoding.h"
#include "tests/Classes/Net/QuoteLink/NetTestSupport.h"
#include "tests/peers/quote/QuoteListFixtures.h"

namespace nettest {
namespace {

// One full list record: name width by market class, bids from `bid` down, asks from `ask` up.
void fullRecord(LeRecord& r, int16_t market, const std::string& code, const std::string& name, float close, float now,
                float bid, float ask, int32_t volume = 1000) {
    // Two separate tests decide the layout: the market class sets the name width, while the raw
    // code below 2 picks the tail. A class 100 record takes 16 bytes of market, code and name, 20
    // of prices, 20 of volume fields, 80 for the five levels, 1 byte and a 20-byte tail, 157 in
    // all. The wider name makes that 165.
    const bool mainland = EGetData::getMarketTypeFromSetCode(market) == 100;
    r.i16(market).text(code, 6).text(gb(name), mainland ? 8 : 16);
    // High and low are derived from the last price, 0.2 above and 0.3 below, so the amplitude
    // check can be worked out by hand. The first price is the previous close the change is
    // measured from.
    r.f32(close).f32(close).f32(now + 0.2f).f32(now - 0.3f).f32(now);
    // The last two integers are what the decoder reports as inside and outside, 400 and 600.
    r.i32(volume).f32(1.5f).f32(2.0e6f).i32(400).i32(600);
    // Each side is written as five prices followed by five volumes, not as price and volume pairs,
    // so the four loops must keep this order.
    for (int i = 0; i < 5; ++i) r.f32(bid - 0.01f * static_cast<float>(i));
    for (int i = 0; i < 5; ++i) r.i32(10 + i);
    for (int i = 0; i < 5; ++i) r.f32(ask + 0.01f * static_cast<float>(i));
    for (int i = 0; i < 5; ++i) r.i32(20 + i);
    r.u8(0);
    // Both tails are 20 bytes long, so a record's size depends on its name width alone. The second
    // tail begins with two integers, and its 8 comes back as volInstock.
    if (market < 2)
        r.f32(1.0e9f).f32(1.0e6f).i16(11).i16(23).f32(1.0e10f).f32(12.5f);
    else
        r.i32(7).i32(8).i16(31).zeros(2).f32(5.0e9f).zeros(4);
}


// Each row pairs a built body with its exact size and the request number in its first two bytes.
// The checks after the loop pick bodies by their position in the table, so a new row belongs at
// the end.
TEST(QuoteListRequests, BodiesAtTheirSizes) {
    // Eight index entries run together, each a market digit and a six-digit code: 8 * 7 = 56
    // bytes, which with the 4-byte head is the size expected below.
    const std::string indexes = "19999991999998199999703990010399002039900303990050399006";
    // One binary entry is a market byte and a code field of 6 bytes, 7 in all. That is why the
    // requests built from it measure 4 + 7 and 8 + 7.
    const std::vector<uint8_t> entries = qor::peers::QuoteFixtures::entry(27, "HSI");
    struct Case {
        std::vector<uint8_t> body;
        size_t size;
        uint16_t number;
    } cases[] = {
        {EGetData::getMultiCurrStockDataReqEx(6, 14, 20, 30, 1), 12, 4604},
        {EGetData::getMultiMaskCurrStockDataReq(47, 0, 0, 100, 1, 1), 16, 4619},
        {EGetData::getMultiHqSubDataReq(47, "IF2606", 0, 0, 30, 1), 16, 4621},
        {EGetData::getCombHQReq(indexes, 8), 4 + 56, 4603},
        {EGetData::getCombHQReq("600", 1), 4 + 6, 4603},
        {EGetData::getCombHQReqEx(entries, 1), 4 + 7, 4603},
        {EGetData::getCombHQMaskReqEx(entries, 0x11, 1), 8 + 7, 4618},
        {EGetData::getCombHQMaskReq("1600000", 0x60011, 1), 8 + 7, 4618},
    };
    // The size is asserted before anything is read, since the byte checks further down index
    // straight into these bodies.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        ASSERT_EQ(c.body.size(), c.size);
        quote::QuoteReader r(c.body);
        EXPECT_EQ(r.u16(), c.number);
    }
    // 4604 opens FC 11; the sub code is the first 3 bytes and a zero; 4618 puts the count before the flags.
    EXPECT_EQ(cases[0].body, (std::vector<uint8_t>{0xFC, 0x11, 6, 0, 14, 0, 20, 0, 30, 0, 1, 0}));
    // "IF2606" is longer than the field, so three bytes remain and the fourth is the terminator.
    EXPECT_EQ(std::string(cases[2].body.begin() + 4, cases[2].body.begin() + 8), std::string("IF2\0", 4));
    // A code shorter than six bytes is filled up with zeros, so the body is still 4 + 6 bytes.
    EXPECT_EQ(std::string(cases[4].body.begin() + 4, cases[4].body.end()), std::string("600\0\0\0", 6));
    // The reader starts at offset 2, past the request number: the count is at 2, the flags at 4
    // and the first entry at 8.
    quote::QuoteReader mask(cases[6].body, 2);
    EXPECT_EQ(mask.i16(), 1);
    EXPECT_EQ(mask.u32(), 0x11u);
    EXPECT_EQ(mask.u8(), 27);
    EXPECT_EQ(mask.bytes(6), std::string_view("HSI\0\0\0", 6));
    // A sub code whose third byte falls inside a character is cut before that character.
    auto sub = EGetData::getMultiHqSubDataReq(0, "a沪深", 0, 0, 30, 1);
    // In UTF-8 "沪" needs three bytes and would end at byte 4. With room for three, only the "a" is
    // left and the rest of the field is zero.
    EXPECT_EQ(std::string(sub.begin() + 4, sub.begin() + 8), std::string("a\0\0\0", 4));
}

// The payload opens with the number of records and the total, 2 and 350. The total is the size of
// the whole ranking and need not match the rows sent.
TEST(QuoteLists, RankingRecordsAreFullSizeByMarketAndCarryTheTotal) {
    LeRecord r;
    r.i16(2).i16(350);
    fullRecord(r, 1, "600000", "浦发银行", 10.0f, 10.5f, 10.49f, 10.5f, 5000);
    // An answer has 18 bytes ahead of its payload. The second record therefore starts at 18 + 4 +
    // 157 = 179, and the 165 bytes of the Hong Kong record follow.
    const size_t second = 18 + r.size();
    fullRecord(r, 31, "00700", "腾讯控股", 320.0f, 0, 0, 0);
    ASSERT_EQ(second, 179u);
    ASSERT_EQ(18 + r.size(), 179u + 165u);

    ns::Array list;
    // A stale element is put in first. The count of 2 checked below shows that the decoder
    // replaces the list's contents instead of appending to them.
    list.add(std::string("left over"));
    int16_t total = 0;
    EGetData::getMultiCurrStockDataAsn(list, total, answer(r.data()));
    EXPECT_EQ(total, 350);
    const auto rows = unboxedList<SinHqInfo>(ns::Value(std::make_shared<ns::Array>(list)));
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(list.count(), 2u);
    const SinHqInfo& a = rows[0];
    EXPECT_EQ(a.setcode, 1);
    EXPECT_EQ(*a.gpname, "浦发银行");
    EXPECT_FLOAT_EQ(a.inside, 400);
    EXPECT_FLOAT_EQ(a.outside, 600);
    // The change is last minus previous close, 10.5 - 10 = 0.5, and the rate is 0.5 * 100 / 10 = 5
    // percent. The amplitude is high minus low over the same close: (10.7 - 10.2) * 100 / 10,
    // again 5.
    EXPECT_FLOAT_EQ(a.zad, 0.5f);
    EXPECT_FLOAT_EQ(a.zaf, 5.0f);
    EXPECT_FLOAT_EQ(a.zef, (10.7f - 10.2f) * 100.0f / 10.0f);
    // 5000 * 100 * 100 over 1.0e6 * 10000 gives 0.005. The divisor is the second float of the
    // mainland tail, so a shift in the tail would show up here.
    EXPECT_FLOAT_EQ(a.exchange, 5000 * 100.0f * 100.0f / (1.0e6f * 10000.0f));
    EXPECT_EQ(a.buyP->size(), 5u);
    EXPECT_EQ(a.dataPre, 2);
    const SinHqInfo& b = rows[1];
    EXPECT_EQ(*b.gpname, "腾讯控股");
    EXPECT_EQ(b.volInstock, 8);
    EXPECT_EQ(b.dataPre, 3);
    EXPECT_FLOAT_EQ(b.zaf, 0);  // no trade and no matched opening price
}

// The header announces three records but only two are written, so even the uncut payload lies.
// Rows are kept only when all their bytes are present: one missing byte costs the second row, and
// 7 bytes of the first record give none.
TEST(QuoteLists, ShortAnswersStopAtTheLastWholeRecord_D3) {
    LeRecord whole;
    whole.i16(3).i16(3);
    fullRecord(whole, 1, "600000", "浦发银行", 10, 10, 10, 10);
    fullRecord(whole, 0, "000001", "平安银行", 10, 10, 10, 10);
    std::vector<uint8_t> cut = whole.data();
    cut.resize(cut.size() - 1);
    std::vector<uint8_t> headerAndSeven(cut.begin(), cut.begin() + 4 + 7);

    struct Case {
        std::vector<uint8_t> payload;
        size_t rows;
    } cases[] = {{whole.data(), 2}, {cut, 1}, {headerAndSeven, 0}, {{}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload.size());
        quote::ListPage page;
        quote::decodeRanking(bytesOf(answer(c.payload)), page);
        EXPECT_EQ(page.rows.size(), c.rows);
    }
    // Every list decoder gives an empty list for a header-only answer.
    const auto empty = answer({});
    quote::ListPage page;
    std::vector<SinHqInfo> rows;
    quote::decodeMaskRanking(bytesOf(empty), 1, page);
    quote::decodeSubList(bytesOf(empty), page);
    quote::decodeCodeList(bytesOf(empty), rows);
    quote::decodeWatchList(bytesOf(empty), rows);
    EXPECT_TRUE(page.rows.empty());
    EXPECT_TRUE(rows.empty());

    // A count of 32767 over a two-byte payload reserves nothing: room follows the bytes present,
    // not the count.
    const auto lying = answer({0xff, 0x7f});
    // These containers are new and have never held a row, so any capacity above zero could only
    // come from a decoder that reserved by the announced count.
    quote::ListPage ranking, masked, sub;
    std::vector<SinHqInfo> codes, watch;
    quote::decodeRanking(bytesOf(lying), ranking);
    quote::decodeMaskRanking(bytesOf(lying), 1, masked);
    quote::decodeSubList(bytesOf(lying), sub);
    quote::decodeCodeList(bytesOf(lying), codes);
    quote::decodeWatchList(bytesOf(lying), watch);
    for (size_t capacity : {ranking.rows.capacity(), masked.rows.capacity(), sub.rows.capacity(), codes.capacity(),
                            watch.capacity()})
        EXPECT_EQ(capacity, 0u);
}

// This payload has a count but no total, so records begin at 18 + 2 = 20, where a ranking answer's
// begin at 22. Reading it with the ranking header would shift each field by two bytes.
TEST(QuoteLists, CodeListRecordsStartAt20) {
    LeRecord r;
    r.i16(1);
    fullRecord(r, 1, "999999", "上证指数", 3000, 3030, 0, 0);
    std::vector<SinHqInfo> rows;
    quote::decodeCodeList(bytesOf(answer(r.data())), rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].zsflag);
    // (3030 - 3000) * 100 / 3000 = 1. The record carries the same volume and capital fields as a
    // share, so the zero turnover below comes from the index flag and not from absent data.
    EXPECT_FLOAT_EQ(rows[0].zaf, 1.0f);
    EXPECT_FLOAT_EQ(rows[0].exchange, 0);  // no turnover for an index
}

// The flag word stands once, after the count, and governs all the records. Fields follow in rising
// bit order: 0x60011 has bits 0, 4, 17 and 18 set, which gives the four floats of 16 bytes.
TEST(QuoteLists, WatchListRecordsFollowTheirFlagWord) {
    // 0x60011: previous close, last, first bid and first ask; 8 + L + 16 bytes a record.
    struct Case {
        // The last two members are the expected change and rate. With no trade yet, an equal first
        // bid and ask stands in for the last price: 10.0 - 9.5 = 0.5, about 5.263 percent. At 10.0
        // against 10.01 nothing is matched and both stay 0.
        int16_t market;
        const char* code;
        float close, now, bid, ask;
        float zad, zaf;
    } cases[] = {
        {1, "600000", 9.5f, 0, 10.0f, 10.0f, 0.5f, 0.5f * 100.0f / 9.5f},  // matched opening price
        {1, "600000", 9.5f, 0, 10.0f, 10.01f, 0, 0},
        {1, "000001", 3000, 0, 10.0f, 10.0f, 0, 0},                     // an index has no opening price
        {1, "600000", 0, 10.0f, 10.0f, 10.0f, 0, 0},                    // D12: no previous close
        {31, "00700", 300, 330, 329.9f, 330, 30, 10},
    };
    LeRecord r;
    r.i16(static_cast<int16_t>(std::size(cases))).u32(0x60011);
    for (const auto& c : cases) {
        const size_t before = r.size();
        const bool mainland = c.market < 2;
        r.i16(c.market).text(c.code, 6).text(gb("名称"), mainland ? 8 : 16).f32(c.close).f32(c.now).f32(c.bid).f32(c.ask);
        // Checks the fixture itself before decoding: 32 bytes for a mainland record and 40 for the
        // others, so a wrong name width fails here and not as a garbled later row.
        EXPECT_EQ(r.size() - before, 8u + (mainland ? 8u : 16u) + 16u);
    }
    std::vector<SinHqInfo> rows;
    quote::decodeWatchList(bytesOf(answer(r.data())), rows);
    ASSERT_EQ(rows.size(), std::size(cases));
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& c = cases[i];
        EXPECT_EQ(*rows[i].gpname, "名称");
        // The last price stays as sent, 0 in the first three rows, even where a matched opening
        // price has produced a change.
        EXPECT_FLOAT_EQ(rows[i].nowP, c.now);
        EXPECT_NEAR(rows[i].zad, c.zad, 1e-4);
        EXPECT_NEAR(rows[i].zaf, c.zaf, 1e-3);
        // The mask asks for the first bid only, so the list holds one level and not the five of a
        // full record.
        ASSERT_EQ(rows[i].buyP->size(), 1u);
        EXPECT_EQ(rows[i].sellP->front(), quote::priceText(c.ask));
        // High and low are not in this mask and one row has a previous close of 0, so a plain
        // division could give NaN or infinity.
        EXPECT_FALSE(std::isnan(rows[i].zef) || std::isinf(rows[i].zef));
    }

    // The wide mask of the detail panel: every field of bits 0 to 18, the turnover from the capital.
    LeRecord wide;
    wide.i16(1).u32(0x7FFFF).i16(1).text("600000", 6).text(gb("浦发银行"), 8);
    // Floats are filled with 10 plus their bit number, so a decoded value tells which bit it came
    // from: J_syl is 26, bit 16, and the first ask is 28, bit 18.
    for (int bit = 0; bit < 19; ++bit) {
        // Bit 14 is the one field of a single byte. If it were read as four bytes, bits 15 to 18
        // would all be displaced.
        if (bit == 14)
            wide.i8(3);
        else if (bit == 5)
            wide.i32(4000);
        else if (bit == 11)
            wide.f32(2.0e6f);
        else
            wide.f32(10.0f + static_cast<float>(bit));
    }
    // Header 6, market, code and name 16, eighteen fields of 4 and the one byte: 95 in all.
    ASSERT_EQ(wide.size(), 6u + 16u + 18u * 4u + 1u);
    rows.clear();
    quote::decodeWatchList(bytesOf(answer(wide.data())), rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FLOAT_EQ(rows[0].volume, 4000);
    EXPECT_FLOAT_EQ(rows[0].J_syl, 26);
    // 4000 * 100 * 100 / (2.0e6 * 10000) = 0.002, from the volume in bit 5 and the capital in bit
    // 11.
    EXPECT_FLOAT_EQ(rows[0].exchange, 4000 * 100.0f * 100.0f / (2.0e6f * 10000.0f));
    EXPECT_EQ(rows[0].J_HalfYearFlag, 0);  // the watch list skips the half-year byte
    EXPECT_EQ(rows[0].sellP->front(), quote::priceText(28.0f));
}

TEST(QuoteLists, MaskedRankingNamesAndSizesFollowTheTarget) {
    // Builds a one-record answer with an 8-byte header: count 1, total 9, then the flags. The
    // previous close is written unconditionally, so callers must keep bit 0 set; of the other bits
    // only 4 and 19 add a field here.
    auto one = [](int16_t market, uint32_t flags, std::string_view name, size_t nameWidth) {
        LeRecord r;
        r.i16(1).i16(9).u32(flags).i16(market).text("IF2606", 6).text(name, nameWidth).f32(3600.0f);
        if (flags & (1u << 4)) r.f32(3636.0f);
        if (flags & (1u << 19)) r.i32(20260105);
        return r.take();
    };
    // Futures domain, flag word 1, target not 0: 2 + 6 + 16 + 4 bytes, the name taken whole.
    quote::ListPage page;
    const std::string futuresName = gb("沪深主连");
    auto futures = one(47, 1, futuresName, 16);
    ASSERT_EQ(futures.size(), 8u + 28u);
    quote::decodeMaskRanking(bytesOf(answer(futures)), 1, page);
    ASSERT_EQ(page.rows.size(), 1u);
    EXPECT_EQ(page.total, 9);
    // The four characters take 8 of the 16 bytes in GB encoding, and the remaining 8 zeros stay in
    // the decoded name. Code comparing such a name has to expect them.
    EXPECT_EQ(*page.rows[0].gpname, std::string("沪深主连") + std::string(8, '\0'));
    EXPECT_EQ(page.rows[0].dataPre, 1);
    EXPECT_FLOAT_EQ(page.rows[0].closeP, 3600.0f);

    // Target 0 (a keyboard target of 0): an 8-byte name where a lead byte cut off by a zero byte
    // is dropped, and decimals by the mainland rule.
    page = {};
    // Four bytes of text plus one lone lead byte; the padding to 8 puts a zero where its second
    // byte would be.
    const std::string cutName = gb("沪深") + "\xD6";
    quote::decodeMaskRanking(bytesOf(answer(one(47, 1 | 1u << 19, cutName, 8))), 0, page);
    ASSERT_EQ(page.rows.size(), 1u);
    EXPECT_EQ(*page.rows[0].gpname, "沪深");
    EXPECT_EQ(page.rows[0].dataPre, 2);
    EXPECT_EQ(page.rows[0].hqdate, 20260105);  // bits 19 and up are present outside the mainland

    // Mainland: bit 19 has no field; the rate-only rule gives the change.
    page = {};
    auto mainland = one(1, 1 | 1u << 4 | 1u << 19, gb("浦发"), 8);
    // Takes the date off again while its flag stays set. The record decodes only if the decoder
    // leaves bit 19 unread for market 1; otherwise it would come up four bytes short.
    mainland.resize(mainland.size() - 4);
    quote::decodeMaskRanking(bytesOf(answer(mainland)), 1, page);
    ASSERT_EQ(page.rows.size(), 1u);
    // (3636 - 3600) * 100 / 3600 = 1, from bits 0 and 4 alone.
    EXPECT_FLOAT_EQ(page.rows[0].zaf, 1.0f);
    EXPECT_EQ(page.rows[0].hqdate, 0);
}

// The name widths run the other way here than in the ranking records: 16 bytes for market 0 and 8
// for market 2. With 8 bytes of market and code and 48 after the name, the records measure 72 and
// 64.
TEST(QuoteLists, SubListRecordsHaveTheWideNameForTheMainlandMarkets) {
    auto record = [](LeRecord& r, int16_t market, const std::string& code, size_t nameWidth) {
        r.i16(market).text(code, 6).text(gb("名称"), nameWidth);
        r.f32(10).f32(10).f32(11).f32(9).f32(10.5f).i32(1000).i32(7).f32(1e6f).i32(400).i32(600).zeros(8);
    };
    LeRecord r;
    // Count and total are followed by 4 more bytes, so the records start 8 bytes into the payload.
    // The size checks subtract those 8.
    r.i16(2).i16(40).zeros(4);
    record(r, 0, "000001", 16);
    const size_t first = r.size() - 8;
    record(r, 2, "200001", 8);
    EXPECT_EQ(first, 72u);
    EXPECT_EQ(r.size() - 8 - first, 64u);
    quote::ListPage page;
    quote::decodeSubList(bytesOf(answer(r.data())), page);
    EXPECT_EQ(page.total, 40);
    ASSERT_EQ(page.rows.size(), 2u);
    EXPECT_EQ(page.rows[1].nowVol, 7);
    EXPECT_FLOAT_EQ(page.rows[1].outside, 600);
    EXPECT_FLOAT_EQ(page.rows[1].zaf, 5.0f);
    // Compares up to the first zero byte, so the check holds whether or not the padding of the
    // wide name is kept.
    EXPECT_EQ(page.rows[0].gpname->substr(0, page.rows[0].gpname->find('\0')), "名称");
}

// Sends real request bodies to the sandbox's fixtures and decodes what comes back, so the request
// builders, the fixtures and the decoders have to agree on one layout.
TEST(QuoteLists, FixtureAnswersDecodeForEveryDomain) {
    for (int16_t d : {6, 27, 47}) {
        SCOPED_TRACE(d);
        const auto all = qor::peers::QuoteFixtures::domain(d);
        quote::ListPage page;
        auto body = EGetData::getMultiCurrStockDataReqEx(d, 14, 0, 100, 1);
        quote::decodeRanking(bytesOf(answer(qor::peers::QuoteFixtures::answerRanking(body))), page);
        ASSERT_EQ(page.rows.size(), all.size());
        EXPECT_EQ(page.total, static_cast<int16_t>(all.size()));
        // Neighbours are compared as decoded: the rate must not rise down the page. Equal rates
        // are allowed.
        for (size_t i = 1; i < page.rows.size(); ++i) EXPECT_GE(page.rows[i - 1].zaf, page.rows[i].zaf);
        for (const auto& hq : page.rows) EXPECT_FALSE(hq.gpname->empty());

        quote::ListPage masked;
        // The same domain, sort and range as the full request, so both answers list the stocks in
        // the same order and can be compared row by row.
        body = EGetData::getMultiMaskCurrStockDataReq(d, 14, 0, 100, 1, 0xFFFFFF);
        quote::decodeMaskRanking(bytesOf(answer(qor::peers::QuoteFixtures::answerMaskRanking(body, 1))), 1, masked);
        ASSERT_EQ(masked.rows.size(), all.size());
        for (size_t i = 0; i < all.size(); ++i) {
            EXPECT_FLOAT_EQ(masked.rows[i].nowP, page.rows[i].nowP);
            EXPECT_EQ(masked.rows[i].sellP->front(), page.rows[i].sellP->front());
        }
    }
}

// Vectors are compared whole, so a changed order fails as surely as a missing code. Domain 1 is
// expected to be empty, and a stock may belong to several domains, as "688981" does to 0, 6 and 8.
TEST(QuoteLists, EachSandboxRankingDomainListsItsOwnMarket) {
    struct Case {
        int16_t domain;
        std::vector<std::string> codes;   // in the order of the sandbox's list
    };
    const Case cases[] = {
        {0, {"600000", "600036", "600519", "601318", "600887", "601988", "688981"}},
        {2, {"000001", "000002", "000858", "002415", "300750", "000651"}},
        {6, {"600000", "600036", "600519", "601318", "600887", "601988", "000001", "000002", "000858", "002415",
             "300750", "000651", "688981"}},
        {8, {"688981"}},
        {9, {"510050", "159915"}},
        {11, {"999999", "399001", "399006", "999998", "999997", "399002", "399003", "399005"}},
        {12, {"002415"}},
        {14, {"300750"}},
        {1, {}},
        {28, {"SR2609"}},
        {29, {"M2609"}},
        {30, {"AU2606", "CU2607"}},
        {47, {"IF300", "IF2606", "TF2606"}},
        {60, {"IF2606", "TF2606", "AU2606", "M2609", "CU2607", "SR2609"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.domain);
        std::vector<std::string> codes;
        for (const auto* s : qor::peers::QuoteFixtures::domain(c.domain)) codes.push_back(s->code);
        EXPECT_EQ(codes, c.codes);
    }
}

}  // namespace
}  // namespace nettest
