// The value coding of IX: escape code, Base64, the value cipher and hex presentation.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/blowfish.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "IXTestUtil.h"
#include "formats/IXStdImplV2.h"
#include "formats/ixfunc.h"

namespace {

// Sized for the worst case, in which each byte becomes a two-character code, plus one for the
// terminator that the encoder demands. A negative result is turned into "<fail>" so that failures
// can be compared like any other text.
std::string Escape(const std::string& s) {
    std::vector<char> out(2 * s.size() + 1);
    const int n = IXEscapeEncode(reinterpret_cast<const BYTE*>(s.data()), static_cast<int>(s.size()), out.data(),
                                 static_cast<int>(out.size()));
    return n < 0 ? "<fail>" : std::string(out.data(), static_cast<size_t>(n));
}

// Decoding turns one or two characters into one byte, so the result is never longer than the
// input. The extra byte keeps the buffer non-empty for an empty string.
std::string Unescape(const std::string& s) {
    std::vector<BYTE> out(s.size() + 1);
    const int n = IXEscapeDecode(s.data(), static_cast<int>(s.size()), out.data(), static_cast<int>(out.size()));
    return n < 0 ? "<fail>" : std::string(reinterpret_cast<char*>(out.data()), static_cast<size_t>(n));
}

// An oracle written from the escape table, independent of the coder's own tables.
std::string OracleEscape(BYTE b) {
    // The index is the byte value: 0 to 8 map to their digits, 9 to 't', 10 to 'n', 13 to 'r' and
    // 15 to 'f'. There is no code '9', which is why "\9" must be refused on decoding.
    static const char* const kLow = "012345678tnbcref";
    if (b < 16) return std::string("\\") + kLow[b];
    if (b == '\\') return "\\\\";
    if (b == '|') return "\\s";
    return std::string(1, static_cast<char>(b));
}

TEST(IXCoding, EscapesEveryByteAsTheTableSaysAndBack) {
    std::string all;
    std::string expected;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
        expected += OracleEscape(static_cast<BYTE>(b));
        EXPECT_EQ(Escape(std::string(1, static_cast<char>(b))), OracleEscape(static_cast<BYTE>(b))) << b;
    }
    EXPECT_EQ(Escape(all), expected);
    EXPECT_EQ(Unescape(expected), all);
    const std::string coded = Escape(all);
    // Coded text sits between '|' separators and line ends, so a raw separator, line break or NUL
    // left in a value would break the record apart.
    EXPECT_EQ(coded.find('|'), std::string::npos);
    EXPECT_EQ(coded.find('\n'), std::string::npos);
    EXPECT_EQ(coded.find('\r'), std::string::npos);
    EXPECT_EQ(coded.find('\0'), std::string::npos);
}

TEST(IXCoding, EscapeEdgeCases) {
    EXPECT_EQ(Escape(std::string("a|b\nc", 5)), "a\\sb\\nc");
    // The table ends at byte 15, so 0x10 and 0x1F pass through unchanged although they are control
    // bytes too.
    EXPECT_EQ(Escape("\x10\x1f"), "\x10\x1f");
    // The length is given explicitly because the text begins with NUL and would otherwise be taken
    // as empty.
    EXPECT_EQ(Escape(std::string("\0\x0c", 2)), "\\0\\c");
    // Room for the result but not for its terminator.
    char out[3];
    // LF becomes two characters and needs a third place for the terminator. Capacity 2 therefore
    // fails, while capacity 3 succeeds and returns 2, the length without the terminator.
    EXPECT_EQ(IXEscapeEncode(reinterpret_cast<const BYTE*>("\n"), 1, out, 2), -1);
    EXPECT_EQ(IXEscapeEncode(reinterpret_cast<const BYTE*>("\n"), 1, out, 3), 2);
    for (const char* bad : {"\\x", "ab\\", "\\", "\\S", "\\9"}) EXPECT_EQ(Unescape(bad), "<fail>") << bad;
    BYTE small[2];
    EXPECT_EQ(IXEscapeDecode("abc", 3, small, 2), -1);
}

TEST(IXCoding, EscapeFailureNeedsTwiceWhatEnteredTheEscapeStep) {
    ixtest::UseFormatValueKey();
    CIXCommon set;
    struct Case {
        DWORD len;
        BOOL encrypt, base64;
        DWORD escaped;  // the length that reaches the escape step
    };
    // Encryption puts a 2-byte length in front and pads to 8: 5 bytes give 7, padded to 8. With
    // both steps, 7 bytes give 9, padded to 16, and Base64 makes 24 of them. The needed size is
    // then 48, twice the 24 that reach the escape step, not twice the original 7.
    for (const Case c : {Case{5, FALSE, FALSE, 5}, Case{5, FALSE, TRUE, 8}, Case{5, TRUE, FALSE, 8},
                         Case{7, TRUE, TRUE, 24}}) {
        const std::string value(c.len, '\n');
        char out[4];
        DWORD written = 0, needed = 0, kind = 0;
        EXPECT_FALSE(set.IXTryEncode(reinterpret_cast<const BYTE*>(value.data()), c.len, c.encrypt, c.base64, FALSE,
                                     out, sizeof(out), &written, &needed, &kind));
        // Kind 4 marks a failure in the escape step; a cipher failure for want of a key reports
        // kind 2.
        EXPECT_EQ(kind, 4u) << c.len;
        EXPECT_EQ(needed, 2 * c.escaped) << c.len << c.encrypt << c.base64;
    }
}

TEST(IXCoding, Base64FollowsRfc4648AndTheGroupRule) {
    char out[16];
    EXPECT_EQ(IXBase64Encode(reinterpret_cast<const BYTE*>("abc"), 3, out, sizeof(out)), 4);
    EXPECT_STREQ(out, "YWJj");
    EXPECT_EQ(IXBase64Encode(reinterpret_cast<const BYTE*>("a"), 1, out, sizeof(out)), 4);
    EXPECT_STREQ(out, "YQ==");
    // Four characters fit exactly, but the terminator does not, so the encoder refuses.
    EXPECT_EQ(IXBase64Encode(reinterpret_cast<const BYTE*>("abc"), 3, out, 4), -1);
    BYTE dec[8];
    // A last group without padding is accepted: three characters carry 18 bits, enough for two
    // bytes.
    EXPECT_EQ(IXBase64Decode("YWI", 3, dec, sizeof(dec)), 2);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(dec), 2), "ab");
    EXPECT_EQ(IXBase64Decode("YQ==", 4, dec, sizeof(dec)), 1);
    // A single character carries only 6 bits and cannot form a byte, so it is refused with or
    // without padding.
    EXPECT_EQ(IXBase64Decode("Y===", 4, dec, sizeof(dec)), -1);
    EXPECT_EQ(IXBase64Decode("Y", 1, dec, sizeof(dec)), -1);
    // Eight characters hold six bytes. With room for five, the decoder fails and does not cut the
    // result.
    EXPECT_EQ(IXBase64Decode("YWJjYWJj", 8, dec, 5), -1);
    // Round trip of random data of every small length.
    std::mt19937 rng(7);
    for (int len = 0; len < 64; ++len) {
        std::vector<BYTE> data(static_cast<size_t>(len));
        for (BYTE& b : data) b = static_cast<BYTE>(rng());
        char text[128];
        const int n = IXBase64Encode(data.data(), len, text, sizeof(text));
        ASSERT_GE(n, 0);
        BYTE back[64];
        ASSERT_EQ(IXBase64Decode(text, n, back, sizeof(back)), len);
        EXPECT_EQ(std::vector<BYTE>(back, back + len), data);
    }
}

// OpenSSL's Blowfish reads big-endian words; the value cipher reads little-endian ones, so the
// published vectors apply with every 4-byte word reversed on both sides.
std::vector<BYTE> SwapWords(std::vector<BYTE> v) {
    // Swapping is its own inverse, so the same helper converts in both directions. A tail shorter
    // than 4 bytes is left as it is.
    for (size_t i = 0; i + 4 <= v.size(); i += 4) {
        std::swap(v[i], v[i + 3]);
        std::swap(v[i + 1], v[i + 2]);
    }
    return v;
}

std::vector<BYTE> Hex(const char* hex) {
    std::vector<BYTE> out;
    // Testing hex[i] before hex[i + 1] keeps the loop from reading past the terminator; a single
    // digit left at the end is ignored.
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) out.push_back(static_cast<BYTE>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
    return out;
}

TEST(IXCoding, ValueCipherIsBlowfishWithLittleEndianWords) {
    struct Vector {
        const char *key, *plain, *cipher;
    };
    // Published Blowfish ECB vectors (Schneier / Eric Young).
    const Vector kVectors[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    };
    for (const Vector& v : kVectors) {
        const std::vector<BYTE> key = Hex(v.key);
        // The key is shared by the whole process, so each vector replaces the one before, and the
        // format's key has to be set again after the loop.
        ASSERT_TRUE(IXSetValueKey(key.data(), key.size()));
        std::vector<BYTE> block = SwapWords(Hex(v.plain));
        ASSERT_TRUE(IXValueEncrypt(block.data(), block.size()));
        EXPECT_EQ(block, SwapWords(Hex(v.cipher))) << v.key;
        ASSERT_TRUE(IXValueDecrypt(block.data(), block.size()));
        EXPECT_EQ(block, SwapWords(Hex(v.plain)));
    }
    // The format's own key against OpenSSL over random blocks.
    ixtest::UseFormatValueKey();
    static const char kKey[] = "?@*KQmvb73Jx52^";
    BF_KEY ref;
    // sizeof counts the terminating NUL, so that NUL is the last byte of the key. Using strlen
    // here would give a different key schedule.
    BF_set_key(&ref, sizeof(kKey), reinterpret_cast<const unsigned char*>(kKey));
    std::mt19937 rng(3);
    for (int i = 0; i < 32; ++i) {
        std::vector<BYTE> block(8);
        for (BYTE& b : block) b = static_cast<BYTE>(rng());
        // The words are swapped before the reference cipher and swapped back after it, which makes
        // its output comparable with the value cipher's byte for byte.
        std::vector<BYTE> expected = SwapWords(block);
        BF_ecb_encrypt(expected.data(), expected.data(), &ref, BF_ENCRYPT);
        expected = SwapWords(expected);
        ASSERT_TRUE(IXValueEncrypt(block.data(), 8));
        EXPECT_EQ(block, expected);
    }
    // The cipher works on whole 8-byte blocks and does no padding itself, so 7 bytes are refused.
    std::vector<BYTE> odd(7);
    EXPECT_FALSE(IXValueEncrypt(odd.data(), odd.size()));
}

TEST(IXCoding, WithoutAKeySecureValuesFail) {
    // A null key of length 0 removes the current one. The last line of this test sets the format's
    // key again, so that later tests in the same process do not inherit the empty state.
    IXSetValueKey(nullptr, 0);
    EXPECT_FALSE(IXHasValueKey());
    CIXCommon set;
    char out[64];
    DWORD written = 0, needed = 0, kind = 0;
    EXPECT_FALSE(set.IXTryEncode(reinterpret_cast<const BYTE*>("x"), 1, TRUE, TRUE, FALSE, out, sizeof(out), &written,
                                 &needed, &kind));
    EXPECT_EQ(kind, 2u);
    ixtest::UseFormatValueKey();
}

TEST(IXCoding, EncryptedSizesAndRoundTrips) {
    ixtest::UseFormatValueKey();
    CIXCommon set;
    struct Case {
        size_t len, block;
    };
    // The block is the length plus a 2-byte length word, rounded up to 8. The pairs stand on both
    // sides of each step: 6 + 2 = 8 fits one block, 7 + 2 = 9 needs 16, 14 + 2 = 16 still fits and
    // 15 + 2 = 17 needs 24. An empty value still takes a full block.
    for (const Case c : {Case{0, 8}, Case{6, 8}, Case{7, 16}, Case{14, 16}, Case{15, 24}}) {
        const std::string value(c.len, 'v');
        char coded[256];
        DWORD written = 0, needed = 0, kind = 0;
        // Encryption alone, escaped: decode the escape to see the block size.
        ASSERT_TRUE(set.IXTryEncode(reinterpret_cast<const BYTE*>(value.data()), static_cast<DWORD>(c.len), TRUE, FALSE,
                                    FALSE, coded, sizeof(coded), &written, &needed, &kind));
        BYTE raw[256];
        // Cipher bytes may need escaping, so the written length varies with the data; only the
        // unescaped length shows the block size.
        EXPECT_EQ(IXEscapeDecode(coded, static_cast<int>(written), raw, sizeof(raw)), static_cast<int>(c.block)) << c.len;
        BYTE back[64];
        DWORD n = 0;
        ASSERT_TRUE(set.IXDecode(coded, written, TRUE, FALSE, FALSE, back, sizeof(back), &n));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(back), n), value);
        // The usual secure form: encrypted, then Base64.
        ASSERT_TRUE(set.IXTryEncode(reinterpret_cast<const BYTE*>(value.data()), static_cast<DWORD>(c.len), TRUE, TRUE,
                                    FALSE, coded, sizeof(coded), &written, &needed, &kind));
        // Base64 characters need no escape, so the written length is exactly the Base64 length: 8
        // bytes give 12, 16 give 24 and 24 give 32.
        EXPECT_EQ(written, (c.block + 2) / 3 * 4);
        ASSERT_TRUE(set.IXDecode(coded, written, TRUE, TRUE, FALSE, back, sizeof(back), &n));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(back), n), value);
    }
    // A block whose length word exceeds what follows it is rejected.
    BYTE block[8] = {7, 0, 'a', 'b', 'c', 'd', 'e', 'f'};
    ASSERT_TRUE(IXValueEncrypt(block, 8));
    char coded[32];
    const int w = IXEscapeEncode(block, 8, coded, sizeof(coded));
    BYTE back[16];
    DWORD n = 0;
    EXPECT_FALSE(set.IXDecode(coded, static_cast<DWORD>(w), TRUE, FALSE, FALSE, back, sizeof(back), &n));
    // Three bytes are no whole cipher block, so decryption fails before a length is looked at.
    EXPECT_FALSE(set.IXDecode("abc", 3, TRUE, FALSE, FALSE, back, sizeof(back), &n));
}

TEST(IXCoding, DecodeCutsAtCapacityButStillRejectsBadEscapes) {
    CIXCommon set;
    BYTE out[4];
    DWORD n = 0;
    // Unlike IXEscapeDecode, which returns -1 when the buffer is too small, IXDecode succeeds with
    // the first 3 bytes.
    ASSERT_TRUE(set.IXDecode("abcdef", 6, FALSE, FALSE, FALSE, out, 3, &n));
    EXPECT_EQ(n, 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 3), "abc");
    // The bad code stands after the cut, so the decoder must go on checking the input once the
    // output is full.
    EXPECT_FALSE(set.IXDecode("abcde\\x", 7, FALSE, FALSE, FALSE, out, 3, &n));
}

TEST(IXCoding, HexPresentationNeverSplitsDoubleByteCharacters) {
    EXPECT_EQ(IXCharGroupLen(reinterpret_cast<const BYTE*>("\xC4\xE3"), 2), 2);
    // Lead byte, digit, lead byte, digit is a four-byte GB18030 character and counts as one group.
    // LF cannot be a second byte here, and a lead byte at the end has no partner; both cases give
    // 1.
    EXPECT_EQ(IXCharGroupLen(reinterpret_cast<const BYTE*>("\x81\x30\x81\x30"), 4), 4);
    EXPECT_EQ(IXCharGroupLen(reinterpret_cast<const BYTE*>("\x81\x0A"), 2), 1);
    EXPECT_EQ(IXCharGroupLen(reinterpret_cast<const BYTE*>("\xC4"), 1), 1);

    CIXCommon set;
    set.SetStructOpt(IXSTRUCTOPT_HEXESCAPE, 0);
    // Stored "\0A" is LF on the way in; on the way out control bytes become "\XX" again.
    const std::string shown = "\xC4\xE3\\0Ax\\5C";
    char coded[64];
    DWORD written = 0, needed = 0, kind = 0;
    ASSERT_TRUE(set.IXTryEncode(reinterpret_cast<const BYTE*>(shown.data()), static_cast<DWORD>(shown.size()), FALSE,
                                FALSE, FALSE, coded, sizeof(coded), &written, &needed, &kind));
    EXPECT_EQ(std::string(coded, written), "\xC4\xE3\\nx\\\\");
    BYTE back[64];
    DWORD n = 0;
    ASSERT_TRUE(set.IXDecode(coded, written, FALSE, FALSE, FALSE, back, sizeof(back), &n));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(back), n), shown);
    // A GBK pair whose second byte is a control byte stays whole in both directions.
    const BYTE pair[] = {0xC4, 0x0A};
    BYTE hexed[8];
    EXPECT_EQ(IXHexDecode(pair, 2, hexed, sizeof(hexed)), 2);
    // A lone LF grows to three characters, whereas the pair above keeps its length of 2, which
    // shows that its LF was not expanded.
    EXPECT_EQ(IXHexDecode(reinterpret_cast<const BYTE*>("\n"), 1, hexed, sizeof(hexed)), 3);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(hexed), 3), "\\0A");
}

TEST(IXCoding, TextHelpers) {
    const char* text = "a|bc||d";
    EXPECT_EQ(IXMemFind(text, 7, "", 0), text);
    EXPECT_EQ(IXMemFind(text, 7, "||", 2), text + 4);
    // The length counts, not the terminator: the first 4 characters end just before "||", so
    // nothing is found.
    EXPECT_EQ(IXMemFind(text, 4, "||", 2), nullptr);
    EXPECT_EQ(IXMemChr(text, 1, '|'), nullptr);
    const char* p = text;
    // IXNextToken moves p and shrinks len on each call and returns null at the end. Tokens are not
    // terminated, so n is needed to copy them; the empty one between the two bars still counts.
    size_t len = 7, n = 0;
    std::vector<std::string> tokens;
    while (const char* t = IXNextToken(p, len, '|', &n)) tokens.emplace_back(t, n);
    EXPECT_EQ(tokens, (std::vector<std::string>{"a", "bc", "", "d"}));
    // The text is a writable array because the splitter takes a plain char pointer. The pieces
    // come back terminated and without the blanks and tabs around them.
    char parts[] = " 17 ,name\t, 名称 ,1";
    char* out[4];
    ASSERT_EQ(IXSplitText(parts, ',', out, 4), 4);
    EXPECT_STREQ(out[0], "17");
    EXPECT_STREQ(out[1], "name");
    EXPECT_STREQ(out[2], "名称");
    char many[] = "a,b,c";
    // Three pieces do not fit two slots, so the call fails and does not return the first two.
    EXPECT_EQ(IXSplitText(many, ',', out, 2), -1);
}

}  // namespace

// Each test runs in a process of its own, so nothing has chosen a key yet here.
TEST(IXCoding, TheShippedSettingKeysTheCipherUntilTheApplicationChooses) {
    ASSERT_TRUE(IXHasValueKey());
    std::vector<BYTE> fromSetting(8, 0x5A), fromFormatKey(8, 0x5A);
    ASSERT_TRUE(IXValueEncrypt(fromSetting.data(), 8));
    ixtest::UseFormatValueKey();
    ASSERT_TRUE(IXValueEncrypt(fromFormatKey.data(), 8));
    // The key cannot be read back, so equality is shown indirectly: the same block encrypted under
    // both keys must give the same bytes.
    EXPECT_EQ(fromSetting, fromFormatKey);
    IXSetValueKey(nullptr, 0);  // an explicit "none" is not overridden by the setting
    EXPECT_FALSE(IXHasValueKey());
    ixtest::UseFormatValueKey();
}
