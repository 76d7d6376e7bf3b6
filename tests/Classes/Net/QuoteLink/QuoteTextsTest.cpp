// F10 chapters and texts, stock search entries and information titles and texts: bodies, the
// decoders at the protocol's offsets, the text clean-up and fallbacks, and answers that lie.

#include <gtest/gtest.h>

#include "Classes/Net/QuoteLink/F10Text.h"
#include "Classes/Net/QuoteLink/InfoText.h"
#include "Classes/Net/QuoteLink/QuoteBytes.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "Classes/Net/QuoteLink/StockSearch.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Encoding.h"
#include "tests/Classes/Net/QuoteLink/NetTestSupport.h"

namespace nettest {
namespace {

// A chapter-text answer: 10 bytes, the length at 28, the text from 30.
std::vector<uint8_t> f10TextPayload(const std::string& text, int16_t length) {
    // Offsets in an answer include the 18 bytes ahead of the payload: 18 + 10 = 28 for the length
    // and 30 for the text. The length is passed apart from the text so that a test can make it
    // lie.
    LeRecord r;
    r.zeros(10).i16(length).bytes(text);
    return r.take();
}

// Bodies are compared by size and by the offset of each field, because the fields are found by
// position: one cut a byte too late would move the ones behind it.
TEST(QuoteTextRequests, BodiesAtTheirSizesAndFieldsCutOnCharacters_D13) {
    // The first two bytes are 0x1203 in little-endian order, request 4611. Market, a 6-byte code
    // and four zeros complete the 14 bytes.
    const auto chapters = EGetData::getF10CFGReq("600000", 1);
    EXPECT_EQ(chapters, (std::vector<uint8_t>{0x03, 0x12, 1, 0, '6', '0', '0', '0', '0', '0', 0, 0, 0, 0}));

    const auto text = EGetData::getF10TxtReq("00700", 31, 0, "f10/31_00700.txt", 120, 300);
    // The fields read below end at byte 100: 2 + 2 + 6 + 2 + 80 + 4 + 4. The last four bytes hold
    // the third argument at offset 102, which the next request checks with the value 2.
    ASSERT_EQ(text.size(), 104u);
    quote::QuoteReader r(text);
    EXPECT_EQ(r.u16(), 4612);
    EXPECT_EQ(r.i16(), 31);
    EXPECT_EQ(r.bytes(6), std::string_view("00700\0", 6));
    EXPECT_EQ(r.i16(), 0);
    EXPECT_EQ(r.cstring(80), "f10/31_00700.txt");
    EXPECT_EQ(r.i32(), 120);
    EXPECT_EQ(r.i32(), 300);
    // A path of 27 Chinese characters (81 bytes) is cut to 26 so the later fields stay in place.
    std::string longPath;
    for (int i = 0; i < 27; ++i) longPath += "文";
    const auto cut = EGetData::getF10TxtReq("600000", 1, 2, longPath, 7, 9);
    ASSERT_EQ(cut.size(), 104u);
    EXPECT_EQ(quote::QuoteReader(cut).at<int32_t>(92), 7);
    EXPECT_EQ(quote::QuoteReader(cut).at<int16_t>(102), 2);

    EXPECT_EQ(EGetData::getInfoTitleDataReq(3, 0, 30, "600000", 1, "", "").size(), 74u);
    const auto title = EGetData::getInfoTitleDataReq(2, 5, 10, "", 0, "hy", "fl");
    quote::QuoteReader t(title);
    // The fields are packed without alignment: after the one-byte kind, the start position lies at
    // offset 3 and the count at 7.
    EXPECT_EQ(t.u16(), 4630);
    EXPECT_EQ(t.u8(), 2);
    EXPECT_EQ(t.i32(), 5);
    EXPECT_EQ(t.i16(), 10);
    // The last two texts begin at 22 and 33, so the first of them has 11 bytes at most.
    EXPECT_EQ(t.at<char>(22), 'h');
    EXPECT_EQ(t.at<char>(33), 'f');
    const auto article = EGetData::getInfoTextDataReq(0, 0, 30000, "infoshop/zxinfo.xml");
    // The path takes the last 100 bytes, from offset 14, and the length asked for stands just
    // ahead of it at 10.
    ASSERT_EQ(article.size(), 114u);
    EXPECT_EQ(quote::QuoteReader(article).at<int32_t>(10), 30000);
    EXPECT_EQ(quote::QuoteReader(article, 14).cstring(100), "infoshop/zxinfo.xml");
}

// A chapter record is 12 + 80 + 4 + 4 = 100 bytes. The third has only 52, so two titles come back
// although the count says 3.
TEST(F10, ChapterTitlesAreCutAtTheirZeroByte) {
    LeRecord r;
    r.i16(3);
    // This title fills its 12 bytes with no zero at the end, so the reader has to stop at the
    // field's width and not run on into the path.
    r.text("ABCDEFGHIJKL", 12).text(gb("f10/a.txt"), 80).i32(0).i32(100);
    r.text(gb("概况"), 12).text(gb("f10/概况.txt"), 80).i32(100).i32(250);
    r.text("half", 12).zeros(40);  // the third record is cut short
    const auto titles = quote::decodeF10Titles(bytesOf(answer(r.data())));
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(*titles[0].sTitle, "ABCDEFGHIJKL");
    EXPECT_EQ(*titles[1].sTitle, "概况");
    EXPECT_EQ(*titles[1].sFilePath, "f10/概况.txt");
    EXPECT_EQ(titles[1].nOffset, 100);
    EXPECT_EQ(titles[1].nLength, 250);
    EXPECT_TRUE(quote::decodeF10Titles(bytesOf(answer({}))).empty());
}

TEST(F10, TextIsDecodedCleanedAndItsTablesFlattened_D17) {
    // A length beyond the answer decodes only the bytes present.
    const std::string thousand(1000, 'x');
    Text t = quote::decodeF10Text(bytesOf(answer(f10TextPayload(thousand, 5000))));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->size(), 1000u);

    struct Case {
        std::string bytes;
        Text text;
    } cases[] = {
        // A text ending in the first byte of a two-byte character loses that byte.
        {gb("收益") + "\xD2", "收益"},
        // A four-byte character survives the cleaning that a broken tail makes necessary.
        {gb("𠀀增长") + "\x81\x30", "𠀀增长"},
        {"\x81\x30\x81", Text()},
        {"", Text()},
    };
    // Confirms that the encoder writes this character in four bytes; otherwise the second case
    // would not exercise the four-byte form.
    ASSERT_EQ(gb("𠀀").size(), 4u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        EXPECT_EQ(quote::decodeF10Text(bytesOf(answer(f10TextPayload(c.bytes, static_cast<int16_t>(c.bytes.size()))))),
                  c.text);
    }

    // Corners and junctions become a plain horizontal line, one for one. A vertical bar, narrow or
    // wide, becomes three spaces, as many as its bytes in UTF-8, so "a" and "b" end up four spaces
    // apart: the one already there and three for the bar.
    EXPECT_EQ(quote::flattenBoxDrawing("┌──┬──┐\n│a ｜b │\n├──┼──┤\n└──┴──┘"),
              "───────\n   a    b    \n───────\n───────");
}

// Cleaning works in place and keeps the length: a byte that belongs to no whole character is set
// to zero. In 0x81 0x30 0x81 the four-byte form is incomplete, so both 0x81 are cleared and 0x30
// stays as the digit it is in ASCII. The call returns true even where nothing had to change.
TEST(F10, HalfCharacterCleaningKeepsWholeCharactersOfOneTwoAndFourBytes_D17) {
    struct Case {
        std::vector<uint8_t> in, out;
    } cases[] = {
        {{'a', 0xB0, 0xA1, 'b'}, {'a', 0xB0, 0xA1, 'b'}},
        {{0xB0, 'a'}, {0xB0, 'a'}},  // 0x61 is a valid trail byte
        {{0xB0, 0x20}, {0, 0x20}},
        {{0x80, 'a'}, {0, 'a'}},
        {{0xFF, 0xA1}, {0, 0}},
        {{0x81, 0x30, 0x81, 0x30, 'z'}, {0x81, 0x30, 0x81, 0x30, 'z'}},
        {{0x81, 0x30, 0x81}, {0, 0x30, 0}},
        {{'a', 0xB0}, {'a', 0}},
    };
    // Taken by non-const reference because the cleaning overwrites the input.
    for (auto& c : cases) {
        EXPECT_TRUE(EGetData::cleanHalfCharacter(c.in.data(), static_cast<int>(c.in.size())));
        EXPECT_EQ(c.in, c.out);
    }
}

TEST(StockSearch, RequestCarriesSixBytesOfTheTextAndTheMarketFlags_D13) {
    auto hub = EGetData::initWithComm(nullptr, nullptr);
    // Checks the fixed shape, 13 bytes with a 30 at offset 11, and hands back the flag byte. The
    // result is an int, so the -1 for a wrong size cannot be mistaken for a flag value.
    auto flagsOf = [](const std::vector<uint8_t>& body) {
        EXPECT_EQ(body.size(), 13u);
        EXPECT_EQ(body[11], 30);
        return body.size() == 13 ? body[12] : -1;
    };
    EXPECT_EQ(flagsOf(hub->getPYXGReq("pfyh")), 0x02);  // no broker configuration
    hub->clientinfos = std::make_shared<ClientInfo>();
    hub->clientinfos->qsconfigs = std::make_shared<QsConfig>(QsConfig::Empty{});
    auto broker = std::make_shared<JyConfig>();
    broker->showAB = 1;
    broker->showQH = 1;
    hub->clientinfos->qsconfigs->jyconfigs.push_back(broker);
    // The base flag 0x02 gains 0x04 and 0x10 once the broker shows both AB and QH.
    EXPECT_EQ(flagsOf(hub->getPYXGReq("pfyh")), 0x16);
    // With a market given, the base is 3 and one bit is added: 4 for market 1, 8 for 2 and 0x10
    // for 3. An unknown market such as 9 leaves the base alone.
    EXPECT_EQ(flagsOf(EGetData::getPYXGWithMarketReq("6", 1)), 7);
    EXPECT_EQ(flagsOf(EGetData::getPYXGWithMarketReq("6", 2)), 0x0B);
    EXPECT_EQ(flagsOf(EGetData::getPYXGWithMarketReq("6", 3)), 0x13);
    EXPECT_EQ(flagsOf(EGetData::getPYXGWithMarketReq("6", 9)), 3);

    const auto eight = hub->getPYXGReq("60000012");
    // Eight digits are cut to six, and the other five bytes of the 11-byte field stay zero.
    EXPECT_EQ(std::string(eight.begin(), eight.begin() + 11), std::string("600000\0\0\0\0\0", 11));
    const auto chinese = hub->getPYXGReq("a浦发");
    // "a浦" is 4 bytes in UTF-8; "发" would end at byte 7 and is left out whole, with zeros in its
    // place.
    EXPECT_EQ(std::string(chinese.begin(), chinese.begin() + 6), std::string("a浦\0\0", 6));
}

TEST(StockSearch, EntriesAreWalkedWithinTheirBlock) {
    // Appends one entry: market byte, three zero-terminated texts and two 16-bit numbers. Entries
    // have no fixed size, so the next can be found only by walking this one. The first is 1 + 7 +
    // 9 + 5 + 4 = 26 bytes.
    auto block = [](LeRecord& b, uint8_t market, const std::string& code, const std::string& name,
                    const std::string& spell) {
        b.u8(market).bytes(code).u8(0).bytes(gb(name)).u8(0).bytes(spell).u8(0).i16(11).i16(23);
    };
    LeRecord b;
    block(b, 1, "600000", "浦发银行", "PFYH");
    EXPECT_EQ(b.size(), 26u);
    block(b, 31, "00700", "腾讯控股", "TXKG");
    // The whole block is sent whatever length is announced, so a short length shows that the
    // decoder stops at the block's stated end even when more bytes follow.
    auto payload = [&](uint8_t n, size_t length) {
        LeRecord r;
        r.u8(n).u8(0).u16(static_cast<uint16_t>(length)).bytes(b.data());
        return r.take();
    };

    ns::Dictionary d;
    EXPECT_TRUE(EGetData::getPYXGAns(answer(payload(2, b.size())), d));
    EXPECT_EQ(d["RESULTSTAT"].stringValue(), "1");
    EXPECT_EQ(d["NUM"].stringValue(), "2");
    const auto found = unboxedList<StockInfo>(d["STOCK"]);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].setcode, 1);
    EXPECT_EQ(*found[0].gpcode, "600000");
    EXPECT_EQ(*found[0].gpname, "浦发银行");
    EXPECT_EQ(*found[0].gpspell, "PFYH");
    EXPECT_EQ(found[0].nAddr, 11);
    EXPECT_EQ(found[0].nHY, 23);
    EXPECT_EQ(*found[1].gpname, "腾讯控股");

    // No match: "NUM" alone, and NO.
    ns::Dictionary none;
    EXPECT_FALSE(EGetData::getPYXGAns(answer(payload(0, 0)), none));
    EXPECT_EQ(none.count(), 1u);
    EXPECT_EQ(none["NUM"].stringValue(), "0");

    // A count above the entries held, a block cut inside the second entry, a length past the end.
    struct Case {
        uint8_t n;
        size_t length;
        size_t found;
    } cases[] = {{9, b.size(), 2}, {2, b.size() - 3, 1}, {2, 60000, 2}, {1, 5, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        uint8_t announced = 0;
        EXPECT_EQ(quote::decodeSearch(bytesOf(answer(payload(c.n, c.length))), announced).size(), c.found);
        // The count is handed back as announced, 9 with two entries found, so callers must size
        // their loops by the returned list.
        EXPECT_EQ(announced, c.n);
    }
}

// Title records are 372 bytes each behind a 10-byte header, which holds the total of 87, another
// 32-bit number and the count of 30.
TEST(InfoTexts, TitlesAreTakenWholeAndTheirLinkCutAtItsZero) {
    LeRecord r;
    r.u32(87).u32(0).i16(30);
    for (int i = 0; i < 30; ++i) {
        r.i32(i).i32(20260105).i32(93000).text(gb("标题") + std::to_string(i), 121).i32(2).i8(1).i8(0);
        r.text(gb("证券时报"), 31).i8(0).text("news/" + std::to_string(i), 201);
    }
    ns::Dictionary d;
    EGetData::getInfoTitleDataAns(answer(r.data()), d);
    EXPECT_EQ(d["RESULTSTAT"].stringValue(), "1");
    EXPECT_EQ(d["TOTALNUM"].stringValue(), "87");
    EXPECT_EQ(d["TITLENUM"].stringValue(), "30");
    const auto titles = unboxedList<MineInfo>(d["INFOTITLE"]);
    ASSERT_EQ(titles.size(), 30u);
    EXPECT_EQ(titles[29].rec_ID, 29);
    EXPECT_EQ(titles[29].time_ymd, 20260105);
    // Only the text grows in decoding; the padding zeros are kept. "标题29" is 6 bytes in GB and 8
    // in UTF-8, so the 121-byte field decodes to 8 + 121 - 6 = 123 bytes.
    EXPECT_EQ(titles[29].theTitle->size(), std::string("标题29").size() + 121 - gb("标题29").size());
    EXPECT_EQ(titles[29].theTitle->substr(0, titles[29].theTitle->find('\0')), "标题29");
    EXPECT_EQ(*titles[29].infoURL, "news/29");

    // No titles: no list; a count beyond the records held gives those held.
    ns::Dictionary empty;
    LeRecord none;
    none.u32(0).u32(0).i16(0);
    EGetData::getInfoTitleDataAns(answer(none.data()), empty);
    EXPECT_EQ(empty["TITLENUM"].stringValue(), "0");
    EXPECT_FALSE(empty.contains("INFOTITLE"));
    std::vector<uint8_t> cut = r.data();
    // Leaves the header, two whole records and 100 bytes of the third, while the count still says
    // 30.
    cut.resize(10 + 372 * 2 + 100);
    EXPECT_EQ(quote::decodeInfoTitles(bytesOf(answer(cut))).titles.size(), 2u);
}

// Each answer yields two forms: INFOTEXT, decoded and cleaned, and INFODATA, the bytes as they
// came. The raw form keeps the closing zero and the broken tail that the text loses, and it is
// there even when nothing can be decoded.
TEST(InfoTexts, ArticleTextFallsBackWhenItsEndIsBroken) {
    auto payload = [](const std::string& text, uint32_t length) {
        LeRecord r;
        r.u32(0).u32(length).bytes(text);
        return r.take();
    };
    struct Case {
        std::string bytes;
        uint32_t length;
        std::string text, raw;
    } cases[] = {
        {std::string("word\0", 5), 5, "word", std::string("word\0", 5)},
        {gb("新闻") + "\xD0", 5, "新闻", gb("新闻") + "\xD0"},
        {gb("全文"), 4, "全文", gb("全文")},
        {"abc", 50, "abc", "abc"},  // a length beyond the answer
        {"\xFF\xFF\xFF", 3, "", "\xFF\xFF\xFF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ns::Dictionary d;
        EGetData::getInfoTextDataAns(answer(payload(c.bytes, c.length)), d);
        // The total repeats the announced length, 50 for the three-byte text, and so is no measure
        // of what was received.
        EXPECT_EQ(d["TOTALNUM"].stringValue(), std::to_string(c.length));
        EXPECT_EQ(d["INFOTEXT"].stringValue(), c.text);
        // Stops here if there is no data object, since the next line reads through the pointer.
        ASSERT_TRUE(d["INFODATA"].data());
        EXPECT_EQ(d["INFODATA"].data()->view(), c.raw);
    }
}

}  // namespace
}  // namespace nettest
