/*
 * Pins the exact results of the text helpers: bounded formatting, number and version parsing,
 * trimming, splitting, wildcards and the various escapes and encodings. Buffers are made just
 * large enough or one byte too small, because the helpers differ in what they do then: some cut
 * the text, some return -1, and some return 0 with an empty text. Where a size is given for a text
 * result, it includes the terminator. Tests share no state, and a table of cases is used where one
 * call has many inputs.
 */
#include "clib/clibText.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(ClibSnprintf, CutsTerminatesAndReportsWhatItKept) {
    char buf[8];
    // The fill makes an unwanted write visible: sizes of zero or less must leave the buffer as it
    // was, without even a terminator.
    memset(buf, 'x', sizeof buf);
    EXPECT_EQ(0, clibSnprintf(buf, 0, "%s", "abc"));
    EXPECT_EQ('x', buf[0]);
    EXPECT_EQ(0, clibSnprintf(buf, -3, "%s", "abc"));
    EXPECT_EQ(3, clibSnprintf(buf, sizeof buf, "%s", "abc"));
    EXPECT_STREQ("abc", buf);
    EXPECT_EQ(7, clibSnprintf(buf, sizeof buf, "%s", "1234567"));
    EXPECT_STREQ("1234567", buf);
    // Nine characters go into eight bytes, so seven are kept and 7 is returned. The standard
    // snprintf would return 9, the length it wanted.
    EXPECT_EQ(7, clibSnprintf(buf, sizeof buf, "%s", "123456789"));
    EXPECT_STREQ("1234567", buf);
    // One byte has room for the terminator alone.
    EXPECT_EQ(0, clibSnprintf(buf, 1, "%d", 42));
    EXPECT_STREQ("", buf);
}

TEST(ClibStrAppendFormat, AppendsWithinTheBuffer) {
    char buf[10] = "ab";
    // The result is the new total length, not the number of characters added: 2 + 3 = 5.
    EXPECT_EQ(5, clibStrAppendFormat(buf, sizeof buf, "%d", 123));
    EXPECT_STREQ("ab123", buf);
    // Ten bytes hold nine characters. Five are in use, so four of "xyz-long" fit, and the next
    // call finds no room and changes nothing.
    EXPECT_EQ(9, clibStrAppendFormat(buf, sizeof buf, "%s", "xyz-long"));
    EXPECT_STREQ("ab123xyz-", buf);
    EXPECT_EQ(9, clibStrAppendFormat(buf, sizeof buf, "more"));
    EXPECT_STREQ("ab123xyz-", buf);
}

TEST(ClibNumbers, ParseLikeAtolWithHexPrefix) {
    // Leading blanks and one sign are accepted, and parsing stops at the first character that does
    // not fit, so "12abc" gives 12. A sign or prefix must touch its digits: "- 5" and "0x 12" give
    // 0. Too large a value is held at the maximum. One table serves both functions, which relies
    // on long having 64 bits.
    struct Case {
        const char* text;
        long long value;
    } cases[] = {
        {nullptr, 0}, {"", 0}, {"42", 42}, {"  \t-17", -17}, {"+8", 8}, {"0x1F", 31},
        {" 0XfF ", 255}, {"-0x10", -16}, {"12abc", 12}, {"abc", 0}, {"0x", 0}, {"--5", 0}, {"- 5", 0}, {"0x 12", 0},
        {"99999999999999999999", LONG_MAX},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value, clibStrToLong(c.text)) << (c.text ? c.text : "NULL");
        EXPECT_EQ(c.value, clibStrToInt64(c.text)) << (c.text ? c.text : "NULL");
    }
    // The magnitude is one more than the largest positive value, so it must not be clamped before
    // the sign is applied.
    EXPECT_EQ(INT64_MIN, clibStrToInt64("-0x8000000000000000"));
    EXPECT_EQ(18446744073709551615ULL, clibStrToUInt64(" 18446744073709551615"));
    // A negative text gives 0 here, where strtoull would wrap round to the largest value.
    EXPECT_EQ(0u, clibStrToUInt64("-1"));
    EXPECT_EQ(0u, clibStrToUInt64(nullptr));
}

TEST(ClibNumbers, BoolsAndInt64Texts) {
    // Case and outer blanks do not matter, but the word must match whole: "yess" is false, and so
    // is any number but 1 in these lists.
    for (const char* yes : {"YES", "yes", "True", "1", " tRuE "}) EXPECT_TRUE(clibStrToBool(yes)) << yes;
    for (const char* no : {"NO", "0", "", "yess", "2"}) EXPECT_FALSE(clibStrToBool(no)) << no;
    EXPECT_FALSE(clibStrToBool(nullptr));
    char out[32];
    clibBoolToStr(TRUE, out, sizeof out);
    EXPECT_STREQ("YES", out);
    clibBoolToStr(FALSE, out, sizeof out);
    EXPECT_STREQ("NO", out);
    clibInt64ToStr(5, out, sizeof out, FALSE);
    EXPECT_STREQ("5", out);
    clibInt64ToStr(5, out, sizeof out, TRUE);
    EXPECT_STREQ("+5", out);
    clibInt64ToStr(-5, out, sizeof out, TRUE);
    EXPECT_STREQ("-5", out);
    // The last argument chooses a signed text with an explicit plus. Without it the same 64 bits
    // are printed as unsigned, so -1 becomes the largest value.
    clibInt64ToStr(-1, out, sizeof out, FALSE);
    EXPECT_STREQ("18446744073709551615", out);
}

// Ruling A3: the union of both statements, pinned by its table.
TEST(ClibVersion, ParseFormatAndFloat) {
    // The low word holds major and minor, one byte each, and the high word the build. A single
    // minor digit counts as tenths: "1.5" is minor 50, or 0x32, while "1.05" is minor 5. So
    // "1.1.009" gives minor 10 and build 9.
    struct Case {
        const char* text;
        DWORD value;
    } cases[] = {
        {"1.5", 0x0132},          {"1.05", 0x0105},   {"1.1.009", (9u << 16) | 0x010A},
        {"2.10.3", (3u << 16) | 0x020A}, {nullptr, 0}, {"", 0}, {"7", 0x0700},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value, clibParseVersionDword(c.text)) << (c.text ? c.text : "NULL");
    char out[32];
    // The way back always shows hundredths, so the "1.1.009" of the table returns as "1.10.9", and
    // minor 5 below is written "05".
    clibFormatVersionDword((9u << 16) | 0x010A, out, sizeof out);
    EXPECT_STREQ("1.10.9", out);
    clibFormatVersion(0x0205, 17, out, sizeof out);
    EXPECT_STREQ("2.05.17", out);
    EXPECT_EQ(0x0132, clibVersionFromFloat(1.5));
    EXPECT_EQ(0x0363, clibVersionFromFloat(3.99));
    // The fraction is rounded to hundredths, not cut: .006 becomes minor 1.
    EXPECT_EQ(0x0201, clibVersionFromFloat(2.006));
}

TEST(ClibTrim, SpacesBlanksAndCase) {
    char a[] = "  a b\t ";
    // Only spaces are trimmed here, so the tab stops the trimming at the end; clibTrimBlanks takes
    // tabs as well.
    EXPECT_STREQ("a b\t", clibTrimSpaces(a));
    char b[] = " \t a b\t ";
    EXPECT_STREQ("a b", clibTrimBlanks(b));
    char c[] = " a\tb c ";
    EXPECT_STREQ("abc", clibRemoveBlanks(c));
    // The two bytes above 0x7F are a GBK character and must pass through both case changes
    // untouched.
    char d[] = "AbC\xD6\xD0z";
    EXPECT_STREQ("abc\xD6\xD0z", clibStrToLower(d));
    EXPECT_STREQ("ABC\xD6\xD0Z", _strupr(d));
    char e[] = "   ";
    EXPECT_STREQ("", clibAllTrim(e));
    EXPECT_TRUE(clibIsEmptyString(nullptr));
    EXPECT_TRUE(clibIsEmptyString(""));
    EXPECT_FALSE(clibIsEmptyString(" "));
    EXPECT_TRUE(clibStrEndsWithChar("abc/", '/'));
    // The terminator does not count as the last character of an empty text.
    EXPECT_FALSE(clibStrEndsWithChar("", '\0'));
    const char data[] = "ab\0cdcd";
    // The search goes by length and so passes the zero byte. With only 4 bytes it sees just the
    // "c" of "cd" and must not read on.
    EXPECT_EQ(data + 3, clibMemFind(data, 7, "cd"));
    EXPECT_EQ(nullptr, clibMemFind(data, 4, "cd"));
}

TEST(ClibFields, KeyValueAndNthField) {
    char out[8];
    // Blanks around both the name and the value are dropped before they are compared or copied.
    EXPECT_TRUE(clibGetKeyValue("a=1; bb = two ;c=", out, sizeof out, "bb", ';', '='));
    EXPECT_STREQ("two", out);
    EXPECT_TRUE(clibGetKeyValue("a=1;c=", out, sizeof out, "c", ';', '='));
    EXPECT_STREQ("", out);
    // An empty value counts as found, but a name without its '=' does not.
    EXPECT_FALSE(clibGetKeyValue("a=1;b", out, sizeof out, "b", ';', '='));
    EXPECT_TRUE(clibGetKeyValue("k=0123456789", out, sizeof out, "k", ';', '='));
    EXPECT_STREQ("0123456", out);

    // Fields are counted from 1, and an empty field between two separators counts too.
    EXPECT_TRUE(clibGetField("a|bc||d", out, sizeof out, 2, '|'));
    EXPECT_STREQ("bc", out);
    EXPECT_TRUE(clibGetField("a|bc||d", out, sizeof out, 3, '|'));
    EXPECT_STREQ("", out);
    EXPECT_TRUE(clibGetField("a|bc||d", out, sizeof out, 4, '|'));
    EXPECT_STREQ("d", out);
    EXPECT_FALSE(clibGetField("a|bc||d", out, sizeof out, 5, '|'));
    // A missing field also clears the output, so the "d" of the call before cannot be taken for a
    // result.
    EXPECT_STREQ("", out);
    EXPECT_FALSE(clibGetField("a", out, sizeof out, 0, '|'));
    // A field too long for the buffer is cut and still reported as found.
    EXPECT_TRUE(clibGetField("0123456789|x", out, 4, 1, '|'));
    EXPECT_STREQ("012", out);
}

TEST(ClibSplit, TrimsFieldsAndCountsRoom) {
    char* f[4];
    char t1[] = " a , b\t,c ";
    ASSERT_EQ(3, clibSplitByChar(t1, ',', FALSE, f, 4));
    EXPECT_STREQ("a", f[0]);
    EXPECT_STREQ("b", f[1]);
    EXPECT_STREQ("c", f[2]);

    char t2[] = "||x||y";
    ASSERT_EQ(3, clibSplitByString(t2, "||", FALSE, f, 4));
    // A separator at the very start yields an empty first field.
    EXPECT_STREQ("", f[0]);
    EXPECT_STREQ("x", f[1]);
    EXPECT_STREQ("y", f[2]);

    char t3[] = "a,b,c,d,e";
    // Five fields do not fit in four slots, which is reported as -1 and not as a shortened list.
    EXPECT_EQ(-1, clibSplitByChar(t3, ',', FALSE, f, 4));

    char t4[] = "f(a,b),[c,d],e";
    // With TRUE, separators inside round or square brackets do not split.
    ASSERT_EQ(3, clibSplitByChar(t4, ',', TRUE, f, 4));
    EXPECT_STREQ("f(a,b)", f[0]);
    EXPECT_STREQ("[c,d]", f[1]);

    char t5[] = "";
    // An empty text has no fields at all, while a trailing separator in "a," opens a second, empty
    // one.
    EXPECT_EQ(0, clibSplitByChar(t5, ',', FALSE, f, 4));
    char t6[] = "a,";
    ASSERT_EQ(2, clibSplitByChar(t6, ',', FALSE, f, 4));
    EXPECT_STREQ("", f[1]);
}

TEST(ClibWildcard, OnlyStarAndQuestionMarkAreSpecial) {
    // A null pattern matches everything and a null text behaves like an empty one. "abcbd" against
    // "a*bd" needs the star to try again: the first "b" is followed by "c", so the match has to
    // move on to the second. Brackets and backslashes stand for themselves, and case counts.
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    } cases[] = {
        {"abc", nullptr, true},   {"", "*", true},          {"abc", "*", true},
        {"abc", "a?c", true},     {"ac", "a?c", false},     {"abc", "A?C", false},
        {"a.blk", "*.blk", true}, {"a.blkx", "*.blk", false}, {"aXbXc", "a*b*c", true},
        {"abcbd", "a*bd", true},  {"[a]", "[a]", true},     {"a", "[a]", false},
        {"a\\b", "a\\b", true},   {"", "?", false},         {"abc", "abc*", true},
        {"mississippi", "m*iss*p?i", true}, {nullptr, "", true}, {nullptr, "?", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.match, clibWildcardMatch(c.text, c.pattern) != FALSE)
            << (c.text ? c.text : "NULL") << " ~ " << (c.pattern ? c.pattern : "NULL");
}

TEST(ClibEscapeText, EscapesSeparatorsAndKeepsDoubleByteTrailBytes) {
    char out[64];
    // Twelve characters, six of them special, make 18.
    EXPECT_EQ(18, clibEscapeText(FALSE, "a,b:c;d@e|f\\", out, sizeof out));
    EXPECT_STREQ("a\\,b\\:c\\;d\\@e\\|f\\\\", out);
    // 0x955C is a GBK character whose trail byte is a backslash.
    clibEscapeText(TRUE, "\x95\x5C,", out, sizeof out);
    EXPECT_STREQ("\x95\x5C\\,", out);
    // Without the double-byte flag the same bytes are taken one by one, so the trail byte is
    // escaped like any backslash.
    clibEscapeText(FALSE, "\x95\x5C", out, sizeof out);
    EXPECT_STREQ("\x95\\\x5C", out);
    char in[8] = "ab,cd";
    // Six bytes hold five characters, and the added backslash pushes the final "d" out.
    EXPECT_EQ(5, clibEscapeTextInPlace(FALSE, in, 6));
    EXPECT_STREQ("ab\\,c", in);
    char cut[8] = "ab,cd";
    EXPECT_EQ(2, clibEscapeTextInPlace(FALSE, cut, 4));  // an escape is never split
    EXPECT_STREQ("ab", cut);
    char in2[6] = "a:";
    EXPECT_EQ(3, clibEscapeTextInPlace(FALSE, in2, 4));
    EXPECT_STREQ("a\\:", in2);
}

TEST(ClibJson, EscapeRoundTripAndRoom) {
    const char* plain = "a\"b\\c/d\b\t\n\f\re";
    char esc[64];
    int n = clibJsonEscape(plain, esc, sizeof esc);
    EXPECT_STREQ("a\\\"b\\\\c\\/d\\b\\t\\n\\f\\re", esc);
    EXPECT_EQ(static_cast<int>(strlen(esc)), n);
    // Room for the text without its terminator is not enough, and the answer is -1, not a cut
    // text.
    EXPECT_EQ(-1, clibJsonEscape(plain, esc, n));
    EXPECT_EQ(n, clibJsonEscape(plain, esc, n + 1));
    char back[64];
    EXPECT_EQ(static_cast<int>(strlen(plain)), clibJsonUnescape(esc, back, sizeof back));
    EXPECT_STREQ(plain, back);
}

TEST(ClibJson, UnescapeUnicodeToGbkAndUnknownEscapes) {
    char out[32];
    // The hex digits may be of either case, and each code point comes out as a two-byte GBK
    // character.
    clibJsonUnescape("\\u4e2D\\u6587!", out, sizeof out);
    EXPECT_STREQ("\xD6\xD0\xCE\xC4!", out);
    clibJsonUnescape("\\u0041\\u0e01x", out, sizeof out);  // Thai has no GBK form: dropped
    EXPECT_STREQ("Ax", out);
    clibJsonUnescape("a\\qb\\u12G4c\\", out, sizeof out);
    EXPECT_STREQ("a?b?12G4c", out);
    // A zero character would end the C string early, so it is left out.
    clibJsonUnescape("a\\u0000b", out, sizeof out);
    EXPECT_STREQ("ab", out);
    // Full output: a two-byte character that does not fit whole is not cut in half.
    EXPECT_EQ(2, clibJsonUnescape("ab\\u4e2d", out, 4));
    EXPECT_STREQ("ab", out);
    EXPECT_EQ(3, clibJsonUnescape("abcdef", out, 4));
    EXPECT_STREQ("abc", out);
}

TEST(ClibXml, DecodeEntitiesAndReferences) {
    // Entity names match in either case, and unknown or malformed ones vanish. Hex references
    // become UTF-8, whereas decimal 321 gives "A", the low byte 65 of 321. An ampersand with no
    // semicolon stays as it is. The expected text is split before its last "A" because a hex
    // escape would otherwise swallow that letter.
    struct Case {
        const char* text;
        const char* decoded;
    } cases[] = {
        {"&lt;a&GT;&Amp;&quot;&apos;", "<a>&\"'"},
        {"&#65;&#x4E2D;&#x41;&#X0041;", "A\xE4\xB8\xAD" "A"},
        {"x&nbsp;y&#;z&#abc;", "xyz"},
        {"a&lt;b&c", "a<b"},
        {"&#x00e9;", "\xC3\xA9"},
        {"&#321;", "A"},
        {"&#0;ok", "ok"},
    };
    char out[32];
    for (const auto& c : cases) {
        clibXmlDecode(out, sizeof out, c.text, -1);
        EXPECT_STREQ(c.decoded, out) << c.text;
    }
    // The length of 8 covers just the first two entities; -1 means up to the terminator.
    EXPECT_EQ(2, clibXmlDecode(out, sizeof out, "&lt;&gt;&amp;", 8));
    EXPECT_STREQ("<>", out);
    EXPECT_EQ(1, clibXmlDecode(out, 3, "A&#x4E2D;", -1));  // 3 UTF-8 bytes need room
    EXPECT_STREQ("A", out);
}

TEST(ClibXml, EncodeStopsBeforeAnEscapeThatDoesNotFit) {
    char out[40];
    // Markup characters and control codes become decimal references, while the apostrophe is left
    // alone.
    EXPECT_EQ(32, clibXmlEncode(out, sizeof out, "a<b>&\"'\x01\x1F"));
    EXPECT_STREQ("a&#60;b&#62;&#38;&#34;'&#1;&#31;", out);
    EXPECT_EQ(1, clibXmlEncode(out, 6, "a<"));
    EXPECT_STREQ("a", out);
    // One letter, five characters of reference and the terminator need exactly 7 bytes.
    EXPECT_EQ(6, clibXmlEncode(out, 7, "a<"));
    EXPECT_STREQ("a&#60;", out);
}

TEST(ClibUrl, DecodeEncodeAndRoom) {
    char t[] = "a%41%4a+b%zz%4";
    // Plain decoding keeps '+', while the form variant below turns it into a space. Both copy a
    // broken or incomplete percent sequence unchanged.
    EXPECT_STREQ("aAJ+b%zz%4", clibUrlDecode(t));
    char out[32];
    EXPECT_EQ(9, clibFormUrlDecode("a%41+b%zz%4", out, sizeof out));
    EXPECT_STREQ("aA b%zz%4", out);
    EXPECT_EQ(-1, clibFormUrlDecode("abcdef", out, 6));
    EXPECT_EQ(5, clibFormUrlDecode("abcde", out, 6));
    // Six characters pass through and three become three characters each: 6 + 9 = 15.
    EXPECT_EQ(15, clibUrlEncode("aZ09-_ /\xD6", out, sizeof out));
    EXPECT_STREQ("aZ09-_%20%2F%D6", out);
    EXPECT_EQ(-1, clibUrlEncode("a b", out, 5));
    EXPECT_EQ(5, clibUrlEncode("a b", out, 6));
}

TEST(ClibBase64, Rfc4648VectorsBothWays) {
    struct Case {
        const char* plain;
        const char* encoded;
    } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases) {
        char enc[16];
        // A length of -1 makes the encoder measure the text itself.
        EXPECT_EQ(static_cast<int>(strlen(c.encoded)), clibBase64Encode(c.plain, -1, enc, sizeof enc));
        EXPECT_STREQ(c.encoded, enc);
        char dec[16];
        EXPECT_EQ(static_cast<int>(strlen(c.plain)), clibBase64Decode(c.encoded, dec, sizeof dec));
        EXPECT_STREQ(c.plain, dec);
        EXPECT_EQ(static_cast<int>(strlen(c.plain)), clibBase64DecodeString(c.encoded, dec, sizeof dec));
    }
}

TEST(ClibBase64, RoomSkippedCharactersAndBinary) {
    char enc[9];
    // Six bytes encode to eight characters, so nine bytes of room are needed.
    EXPECT_EQ(-1, clibBase64Encode("foobar", 6, enc, 8));
    EXPECT_EQ(8, clibBase64Encode("foobar", 6, enc, 9));
    const unsigned char bin[] = {0x00, 0xFF, 0xFB, 0x10};
    char text[16];
    // The data starts with a zero byte, so its length must be given.
    clibBase64Encode(bin, 4, text, sizeof text);
    EXPECT_STREQ("AP/7EA==", text);
    unsigned char back[8];
    EXPECT_EQ(4, clibBase64Decode(text, back, sizeof back));
    EXPECT_EQ(0, memcmp(bin, back, 4));
    // Even binary output is followed by a zero byte, which the returned 4 does not count.
    EXPECT_EQ(0, back[4]);

    char dec[16];
    // Blanks and line breaks between the characters are skipped, and neither the surplus padding
    // nor the bytes after it add anything.
    EXPECT_EQ(6, clibBase64Decode(" Zm9v\r\nYm Fy==\x80*", dec, sizeof dec));
    EXPECT_STREQ("foobar", dec);
    EXPECT_EQ(-1, clibBase64Decode("Zm9vYmFy", dec, 6));  // 6 bytes and the terminator
    EXPECT_EQ(6, clibBase64Decode("Zm9vYmFy", dec, 7));
    EXPECT_EQ(2, clibBase64Decode("Zm9", dec, sizeof dec));  // three sextets give two bytes
    EXPECT_EQ(0, clibBase64Decode("Z", dec, sizeof dec));        // a lone sextet gives nothing
    EXPECT_EQ(0, clibBase64DecodeString(nullptr, dec, sizeof dec));
    EXPECT_EQ(0, clibBase64DecodeString("", dec, sizeof dec));
    EXPECT_EQ(-1, clibBase64DecodeString("Zg==", dec, 1));
}

TEST(ClibHex, DigestBinAndBack) {
    BYTE digest[16];
    // Multiples of 17 have two equal hex digits (0x00, 0x11 up to 0xFF), so the expected text is
    // easy to read.
    for (int i = 0; i < 16; ++i) digest[i] = static_cast<BYTE>(i * 17);
    char out[40];
    EXPECT_EQ(32, clibDigestToHex(digest, out, 33));
    EXPECT_STREQ("00112233445566778899AABBCCDDEEFF", out);
    // 32 digits and the terminator need 33 bytes; one less gives 0 and an empty text.
    EXPECT_EQ(0, clibDigestToHex(digest, out, 32));
    EXPECT_STREQ("", out);
    const unsigned char bytes[] = {0xDE, 0xAD, 0x01};
    EXPECT_EQ(6, clibBinToHex(bytes, 3, out, 7));
    EXPECT_STREQ("DEAD01", out);
    EXPECT_EQ(0, clibBinToHex(bytes, 3, out, 6));
    EXPECT_STREQ("", out);
    unsigned char back[4];
    // The output is binary and gets no terminator here, so three bytes of room are enough for
    // three bytes.
    EXPECT_EQ(3, clibHexToBin("deAD01", back, 3));
    EXPECT_EQ(0, memcmp(bytes, back, 3));
    // An odd digit count, too little room and a character that is no hex digit all give 0.
    EXPECT_EQ(0, clibHexToBin("deAD0", back, 3));
    EXPECT_EQ(0, clibHexToBin("deAD0102", back, 3));
    EXPECT_EQ(0, clibHexToBin("zz", back, 3));
}

TEST(ClibRandom, AlnumTextsHaveTheLengthAndAlphabet) {
    char a[33], b[33];
    // The length does not include the terminator, hence the 33 bytes.
    ASSERT_TRUE(clibRandomAlnumString(a, 32));
    ASSERT_TRUE(clibRandomAlnumString(b, 32));
    EXPECT_EQ(32u, strlen(a));
    // Two random texts of 32 characters are equal only with a negligible chance, so equality would
    // mean the generator repeats itself.
    EXPECT_STRNE(a, b);
    for (char c : std::string(a)) EXPECT_TRUE(isalnum(static_cast<unsigned char>(c))) << c;
    char z[1];
    ASSERT_TRUE(clibRandomAlnumString(z, 0));
    EXPECT_STREQ("", z);
}

}  // namespace
