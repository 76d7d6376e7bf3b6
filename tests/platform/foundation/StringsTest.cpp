/*
 * Checks string helpers that take UTF-8 text but count positions in UTF-16 units, and the
 * conversions between text encodings. Ranges are a start and a length. Functions that can fail
 * return an empty optional, which the tests keep distinct from a successful empty string. The
 * tests share no state and can run in any order.
 */
#include "platform/foundation/Strings.h"

#include <gtest/gtest.h>

#include "platform/foundation/Encoding.h"

namespace ns::str {
namespace {

TEST(StringsTest, LengthsAndRangesCountUtf16Units) {
  const std::string mixed = "A股600519贵州茅台";  // 12 units
  EXPECT_EQ(length16(mixed), 12);
  EXPECT_EQ(length16("😀x"), 3);  // a non-BMP character counts two
  EXPECT_EQ(characterAt16(mixed, 1), u'股');
  // The index equal to the length is just past the end and yields 0.
  EXPECT_EQ(characterAt16(mixed, 12), 0);
  // "A股" takes units 0 and 1 and the digits 2 to 7, so the last four characters start at 8.
  EXPECT_EQ(substring(mixed, {8, 4}), "贵州茅台");
  EXPECT_EQ(substringFrom(mixed, 2), "600519贵州茅台");
  EXPECT_EQ(substringTo(mixed, 2), "A股");
  // Units 10 to 12 are asked for, but the last is 11; the range fails as a whole and is not
  // shortened.
  EXPECT_FALSE(substring(mixed, {10, 3}));
  EXPECT_FALSE(substringFrom(mixed, 13));
  // Starting exactly at the end is valid and gives an empty string, whereas 13 above fails.
  EXPECT_EQ(substringFrom(mixed, 12), "");
  // A cut through a surrogate pair drops the lone half.
  EXPECT_EQ(substring("😀x", {1, 2}), "x");
  EXPECT_EQ(substringTo("😀x", 1), "");
}

TEST(StringsTest, FindHonoursOptionsAndRanges) {
  EXPECT_EQ(find("js-frame:Get_Dev;;0", "js-frame:"), (Range{0, 9}));
  EXPECT_EQ(find("a,b,c", ","), (Range{1, 1}));
  EXPECT_EQ(find("a,b,c", ",", kBackwards), (Range{3, 1}));
  EXPECT_EQ(find("Say &QUOT;hi", "&quot;", kCaseInsensitive), (Range{4, 6}));
  // Anchored matches must begin at the start of the text; together with backwards, as below, they
  // must finish at its end.
  EXPECT_EQ(find("abc", "b", kAnchored), kNotFoundRange);
  EXPECT_EQ(find("abc", "c", kAnchored | kBackwards), (Range{2, 1}));
  EXPECT_EQ(find("中文#中文", "#"), (Range{2, 1}));
  // The search covers units 2 to 4, yet the position found is counted from the start of the whole
  // string.
  EXPECT_EQ(find("a#b#c", "#", kNone, Range{2, 3}), (Range{3, 1}));
  EXPECT_EQ(find("abc", ""), kNotFoundRange);
  EXPECT_EQ(find("abc", "x", kNone, Range{2, 5}), kNotFoundRange);
}

TEST(StringsTest, CompareOrdersUtf16UnitsAndNumbers) {
  EXPECT_EQ(compare("a", "b"), -1);
  EXPECT_EQ(compare("b", "a"), 1);
  EXPECT_EQ(compare("ab", "ab"), 0);
  EXPECT_EQ(compare("ab", "abc"), -1);
  EXPECT_EQ(compare("ABC", "abc", kCaseInsensitive), 0);
  // Plain order compares "9" with "1" and puts file9 last; numeric order compares 9 with 10.
  EXPECT_EQ(compare("file9", "file10"), 1);
  EXPECT_EQ(compare("file9", "file10", kNumeric), -1);
  // The digits after the dot form a whole number, so 010 counts as 10 and beats 9.
  EXPECT_EQ(compare("v2.010", "v2.9", kNumeric), 1);
  // UTF-16 order, not code point order: U+FF5E sorts after a surrogate pair's high half.
  EXPECT_EQ(compare("～", "😀"), 1);
  EXPECT_NE(compare("会话无效", "SESSION无效"), 0);
}

TEST(StringsTest, SplitReplaceTrimCase) {
  using V = std::vector<std::string>;
  // Splitting never yields an empty list: empty text gives one empty piece, and a trailing
  // separator adds one at the end.
  EXPECT_EQ(split("", ","), V{""});
  EXPECT_EQ(split("a,,b", ","), (V{"a", "", "b"}));
  EXPECT_EQ(split("abc", ";;"), V{"abc"});
  EXPECT_EQ(split("1;;2;;", ";;"), (V{"1", "2", ""}));
  // Matches are taken from the left without overlap, so the first two letters are replaced and the
  // third remains.
  EXPECT_EQ(replaceAll("aaa", "aa", "b"), "ba");
  EXPECT_EQ(replaceAll("x<BR>y<br>", "<br>", "\n", kCaseInsensitive), "x\ny\n");
  EXPECT_EQ(trim("\u3000 a b\u00a0\t"), "a b");
  // This set leaves out line breaks, and since they are the outermost characters here, nothing is
  // trimmed.
  EXPECT_EQ(trim("\r\n a \n", CharSet::Whitespace), "\r\n a \n");
  EXPECT_EQ(trim("\r\n a \n\u2028"), "a");
  EXPECT_EQ(upper("abcä中"), "ABCä中");
  EXPECT_EQ(lower("ABC"), "abc");
  // Full-width digits are removed along with the ASCII ones.
  EXPECT_EQ(removeDecimalDigits("1３8a０"), "a");
  EXPECT_TRUE(hasPrefix("PBZBCJ12", "PBZBCJ"));
  EXPECT_FALSE(hasSuffix("a", ""));
}

TEST(StringsTest, PercentCoding) {
  EXPECT_EQ(percentDecode("%E4%B8%AD%20a"), "中 a");
  EXPECT_FALSE(percentDecode("%E4%B8"));   // invalid UTF-8
  EXPECT_FALSE(percentDecode("%zz"));
  EXPECT_FALSE(percentDecode("abc%4"));
  EXPECT_EQ(percentEncode("a b/中"), "a%20b%2F%E4%B8%AD");
  // The second argument lists characters to leave unescaped, here the slash that the call above
  // encodes.
  EXPECT_EQ(percentEncode("a b/c", "/"), "a%20b/c");
}

TEST(EncodingTest, Gb18030RoundTripAndHalfCharacterFails) {
  const std::string text = "贵州茅台A";
  auto bytes = encode(text, Encoding::GB18030);
  ASSERT_TRUE(bytes);
  // The literal is split before "A" because a hex escape would otherwise take that letter as
  // another digit.
  EXPECT_EQ(*bytes, "\xB9\xF3\xD6\xDD\xC3\xA9\xCC\xA8" "A");
  EXPECT_EQ(decode(*bytes, Encoding::GB18030), text);
  // A trailing half character is reported, never mis-decoded or replaced.
  EXPECT_FALSE(decode(bytes->substr(0, 7), Encoding::GB18030));
  EXPECT_FALSE(decode("\xB9\xF3\xD6", Encoding::GB18030));
  // Decoding stops at the zero byte, so the invalid byte after it does no harm. The explicit
  // length is needed to get both into the string.
  EXPECT_EQ(decodeCString(std::string("\xD6\xD0\0\xFF", 4), Encoding::GB18030), "中");
  EXPECT_EQ(encodingFromCFNumber(1586), Encoding::GB18030);
}

TEST(EncodingTest, Utf8AndUtf16) {
  EXPECT_FALSE(decode("\xC3", Encoding::UTF8));
  EXPECT_FALSE(decode("\xE4\xB8\xAD\xFF", Encoding::UTF8));
  // Valid UTF-8 still fails as ASCII, since its bytes lie above 0x7F.
  EXPECT_FALSE(decode("\xC3\xA9", Encoding::ASCII));
  // ASCII is passed over in words of eight: a bad or good sequence right after one still counts.
  for (auto [text, valid] : {std::pair{"abcdefgh", true}, std::pair{"abcdefgh\xFF", false},
                             std::pair{"abcdefg\xC3", false}, std::pair{"abcdefghijklmno\xE4\xB8", false},
                             std::pair{"abcdefgh\xE4\xB8\xAD" "abcdefgh", true}, std::pair{"\xC3\xA9" "abcdefghij", true}}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(isValidUtf8(text), valid);
  }
  // U+4E2D is stored low byte first here and high byte first below. The length of 4 keeps the zero
  // byte in the expected string.
  EXPECT_EQ(encode("中A", Encoding::UTF16LE), std::string("\x2D\x4E\x41\x00", 4));
  EXPECT_EQ(encode("中A", Encoding::UTF16BE), std::string("\x4E\x2D\x00\x41", 4));
  EXPECT_EQ(decode(std::string("\x2D\x4E\x41\x00", 4), Encoding::UTF16LE), "中A");
  // Three bytes leave half a unit, which fails the whole conversion.
  EXPECT_FALSE(decode(std::string("\x2D\x4E\x41", 3), Encoding::UTF16LE));
}

}  // namespace
}  // namespace ns::str
