/*
 * Converts fixed byte strings between GBK, UCS-2, UTF-8 and a few other encodings, and checks both
 * the output and the returned length. Two families of calls are covered: the Win32-style pair,
 * which goes through UCS-2 units and returns 0 on failure, and the clib helpers, which go straight
 * from one byte encoding to another. Results are compared with hand-written bytes, with the input
 * after a round trip, and with what glibc iconv gives for the same text.
 */
#include "clib/CodePage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>
#include <string>

namespace {

const char kGbkZhongWen[] = "\xD6\xD0\xCE\xC4";     // 中文 in GBK
const char kUtf8ZhongWen[] = "\xE4\xB8\xAD\xE6\x96\x87";  // 中文 in UTF-8

TEST(CodePage, GbkCodePagesDecodeToUcs2) {
    // Each of these numbers has to decode the bytes as GBK, even 0 and 1252: two byte pairs and
    // '!' make three units from five bytes.
    for (UINT cp : {0u, 936u, 1252u, 54936u}) {
        WCHAR out[8] = {};
        EXPECT_EQ(3, MultiByteToWideChar(cp, 0, "\xD6\xD0\xCE\xC4!", 5, out, 8)) << cp;
        EXPECT_EQ(u'\u4E2D', out[0]);
        EXPECT_EQ(u'\u6587', out[1]);
        EXPECT_EQ(u'!', out[2]);
    }
    WCHAR euro[2];
    // 0x80 is a complete one-byte character here, the euro sign, although the lead bytes of pairs
    // start right after it at 0x81.
    EXPECT_EQ(1, MultiByteToWideChar(936, 0, "\x80", 1, euro, 2));
    EXPECT_EQ(u'\u20AC', euro[0]);
}

TEST(CodePage, UnknownCodePagesConvertNothing) {
    WCHAR w[4];
    char c[4];
    EXPECT_EQ(0, MultiByteToWideChar(437, 0, "a", 1, w, 4));
    EXPECT_EQ(0, WideCharToMultiByte(950, 0, u"a", 1, c, 4, nullptr, nullptr));
    // The UTF-8 helper reports an unknown code page with -1, where the two calls above return 0.
    EXPECT_EQ(-1, clibMultiByteToUtf8("a", 1251, c, sizeof c));
}

TEST(CodePage, LengthMinusOneIncludesTheTerminatorAndRoomZeroMeasures) {
    // Two characters plus the terminator make 3; with no buffer and room 0 the call only counts.
    EXPECT_EQ(3, MultiByteToWideChar(936, 0, kGbkZhongWen, -1, nullptr, 0));
    WCHAR w[3];
    ASSERT_EQ(3, MultiByteToWideChar(936, 0, kGbkZhongWen, -1, w, 3));
    EXPECT_EQ(0, w[2]);
    EXPECT_EQ(0, MultiByteToWideChar(936, 0, kGbkZhongWen, -1, w, 2));  // too small: fails
    // The terminator in w is counted too: 2 + 2 + 1 bytes in GBK, and 3 + 3 + 1 in UTF-8 on the
    // next line.
    EXPECT_EQ(5, WideCharToMultiByte(936, 0, w, -1, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(7, WideCharToMultiByte(65001, 0, w, -1, nullptr, 0, nullptr, nullptr));
}

TEST(CodePage, GbkAndUtf8RoundTripThroughUcs2) {
    // Every two-byte GBK code point decodes and encodes back to itself.
    int checked = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead)
        for (int trail = 0x40; trail <= 0xFE; ++trail) {
            // 0x7F is not a trail byte in GBK.
            if (trail == 0x7F) continue;
            const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            WCHAR unit;
            // Pairs that GBK leaves unassigned are skipped, so the round trip is demanded only of
            // pairs that decode to one real character.
            if (MultiByteToWideChar(936, 0, in, 2, &unit, 1) != 1 || unit == u'\uFFFD') continue;
            char back[2];
            ASSERT_EQ(2, WideCharToMultiByte(936, 0, &unit, 1, back, 2, nullptr, nullptr)) << lead << "/" << trail;
            ASSERT_EQ(0, memcmp(in, back, 2)) << lead << "/" << trail;
            ++checked;
        }
    // Without this floor the loop could pass by skipping everything. 126 lead bytes times 190
    // trail bytes give 23940 candidates, of which more than 21000 must have been checked.
    EXPECT_GT(checked, 21000);

    char utf8[16];
    EXPECT_EQ(6, clibMultiByteToUtf8(kGbkZhongWen, 936, utf8, sizeof utf8));
    EXPECT_STREQ(kUtf8ZhongWen, utf8);
    char gbk[16];
    EXPECT_EQ(4, clibUtf8ToMultiByte(utf8, 54936, gbk, sizeof gbk));
    EXPECT_STREQ(kGbkZhongWen, gbk);
    EXPECT_EQ(-1, clibMultiByteToUtf8(kGbkZhongWen, 936, utf8, 6));  // no room for the terminator
    // A failed conversion leaves an empty string, not the part that would have fitted.
    EXPECT_STREQ("", utf8);
}

// Bytes through glibc iconv directly, as a second opinion on the core's conversions.
std::string iconvBytes(const char* to, const char* from, const std::string& in) {
    iconv_t cd = iconv_open(to, from);
    // The marker texts differ from any expected bytes, so a missing converter shows up as a
    // readable mismatch in the calling test.
    if (cd == reinterpret_cast<iconv_t>(-1)) return "<no converter>";
    // Four bytes per input byte is more than UTF-8 and GB18030 need for each other, so iconv does
    // not stop for lack of room.
    std::string out(4 * in.size() + 4, '\0');
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    // iconv moves both pointers on and lowers both counts, so afterwards outLeft is the unused
    // tail that resize cuts off.
    size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) return "<failed>";
    out.resize(out.size() - outLeft);
    return out;
}

TEST(CodePage, GbkTextRoundTripsThroughGb18030) {
    // GB18030 is a superset of GBK: the core's GBK bytes read back unchanged as GB18030.
    const std::string utf8 = "\xE4\xB8\xAD\xE6\x96\x87\xE6\xB1\x89\xE5\xAD\x97\xEF\xBC\x8C\xE3\x80\x82" "ABC";
    char gbk[64];
    int n = clibUtf8ToMultiByte(utf8.c_str(), 54936, gbk, sizeof gbk);
    ASSERT_GT(n, 0);
    EXPECT_EQ(iconvBytes("GB18030", "UTF-8", utf8), std::string(gbk, n));
    EXPECT_EQ(utf8, iconvBytes("UTF-8", "GB18030", std::string(gbk, n)));
    char back[64];
    // gbk is passed without a length, so this also relies on the earlier call having terminated
    // it. The returned size leaves the terminator out.
    EXPECT_EQ(static_cast<int>(utf8.size()), clibMultiByteToUtf8(gbk, 936, back, sizeof back));
    EXPECT_EQ(utf8, back);
}

TEST(CodePage, CharactersGbkCannotHoldAreSkipped) {
    const WCHAR in[] = {u'a', u'\u0E01', u'\u4E2D', 0xD83D, 0xDE00, u'b'};
    char out[16];
    int n = WideCharToMultiByte(936, 0, in, 6, out, sizeof out, nullptr, nullptr);
    // The Thai letter and both surrogate halves vanish without a substitute, leaving 1 + 2 + 1
    // bytes.
    ASSERT_EQ(4, n);
    // The literal is split because "\xD0b" would be read as one longer hex escape.
    EXPECT_EQ(0, memcmp("a\xD6\xD0" "b", out, 4));
    // UTF-8 holds the Thai letter, but lone UTF-16 halves are no UCS-2 characters.
    n = WideCharToMultiByte(65001, 0, in, 6, out, sizeof out, nullptr, nullptr);
    EXPECT_EQ(std::string("a\xE0\xB8\x81\xE4\xB8\xAD" "b"), std::string(out, n));
}

TEST(CodePage, TooSmallOutputIsFilledWithSpaces) {
    const WCHAR in[] = {u'\u4E2D', u'\u6587', u'x'};
    char out[4];
    memset(out, 0, sizeof out);
    // The full text needs five bytes. With room for three the first pair fits, the second would be
    // cut in half, and a space takes the odd byte; the call returns the room, not 0 as the
    // decoding direction does.
    EXPECT_EQ(3, WideCharToMultiByte(936, 0, in, 3, out, 3, nullptr, nullptr));
    EXPECT_EQ(std::string("\xD6\xD0 "), std::string(out, 3));
    EXPECT_EQ(4, WideCharToMultiByte(936, 0, in, 3, out, 4, nullptr, nullptr));
    EXPECT_EQ(std::string(kGbkZhongWen), std::string(out, 4));
    // Not even the first pair fits, so the single byte is a space.
    EXPECT_EQ(1, WideCharToMultiByte(936, 0, in, 3, out, 1, nullptr, nullptr));
    EXPECT_EQ(' ', out[0]);
}

TEST(CodePage, InvalidInputBecomesReplacementCharacters) {
    WCHAR w[8];
    // A lone lead byte at the end, and a 4-byte UTF-8 character outside UCS-2.
    EXPECT_EQ(2, MultiByteToWideChar(936, 0, "a\x81", 2, w, 8));
    EXPECT_EQ(u'\uFFFD', w[1]);
    // The whole four-byte sequence gives one replacement unit, not four: 'a', U+FFFD, 'z'.
    EXPECT_EQ(3, MultiByteToWideChar(65001, 0, "a\xF0\x9F\x98\x80z", 6, w, 8));
    EXPECT_EQ(u'\uFFFD', w[1]);
    EXPECT_EQ(u'z', w[2]);
    // 0xC3 opens a two-byte character that '(' cannot continue, so only 0xC3 is replaced and '('
    // survives as its own unit.
    EXPECT_EQ(3, MultiByteToWideChar(65001, 0, "\xC3(\xFF", 3, w, 8));
    EXPECT_EQ(u'(', w[1]);
}

// Ruling A1: Chinese code-page pairs copy the text.
TEST(CodePage, ChineseCodePagePairsLeaveTheTextUnchanged) {
    char text[] = "\xD6\xD0\xCE\xC4";
    EXPECT_TRUE(clibConvertChineseCodePage(text, sizeof text, 936, 950, 0));
    EXPECT_STREQ(kGbkZhongWen, text);
    EXPECT_TRUE(clibConvertChineseCodePage(text, sizeof text, 950, 936, 0));
    EXPECT_STREQ(kGbkZhongWen, text);
    char out[8];
    EXPECT_EQ(4, clibGbkToBig5(text, -1, out, sizeof out));
    EXPECT_STREQ(kGbkZhongWen, out);
    // Four bytes and a terminator need room for five, so room 4 gives 0; on the next line two
    // bytes fit in three.
    EXPECT_EQ(0, clibBig5ToGbk(text, 4, out, 4));
    EXPECT_EQ(2, clibBig5ToGbk(text, 2, out, 3));
}

TEST(CodePage, BufferConversionsKnowTheWiderSet) {
    std::string out;
    ASSERT_TRUE(clibConvertCodePage(936, 1200, kGbkZhongWen, out));
    // 1200 is UTF-16 with the low byte first, so U+4E2D becomes 2D 4E; 1201 below has the high
    // byte first.
    EXPECT_EQ(std::string("\x2D\x4E\x87\x65", 4), out);
    ASSERT_TRUE(clibConvertCodePage(936, 1201, kGbkZhongWen, out));
    EXPECT_EQ(std::string("\x4E\x2D\x65\x87", 4), out);
    // This call really converts to Big5, unlike clibConvertChineseCodePage, which leaves the bytes
    // alone for the same pair of numbers.
    ASSERT_TRUE(clibConvertCodePage(936, 950, kGbkZhongWen, out));
    EXPECT_EQ(std::string("\xA4\xA4\xA4\xE5"), out);
    EXPECT_FALSE(clibConvertCodePage(936, 437, kGbkZhongWen, out));
    EXPECT_TRUE(clibIsKnownCodePage(950));
    EXPECT_FALSE(clibIsKnownCodePage(1251));
}

}  // namespace
