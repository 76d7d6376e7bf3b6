/*
 * Checks enciphered texts by turning them back with the cipher itself, and the store of trade
 * passwords by setting and reading them under a key name. Both tests share one key. Passwords can
 * be read back plain or enciphered, and the enciphered form is opened here to show its inner
 * layout.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "SessionManager/Services/CryptoSvrTexts.h"
#include "clib/clibText.h"
#include "crypto/CBlowfish.h"
#include "formats/ixfunc.h"

using namespace qor::mobile;

namespace {

const sys::SecretString kTextKey("qv%[-3@k8rb]pm%ye==[");

TEST(CryptoSvrTexts, BlowfishTextsPadToWholeBlocksAndDecipher) {
    // The byte counts follow from the suffix "_end" and at least one zero byte, rounded up to
    // blocks of eight. "abc" makes 7 characters and fits 8 bytes, while "abcd" makes exactly 8 and
    // therefore takes a second block, 16.
    struct Case {
        const char* text;
        size_t bytes;
    } cases[] = {{"abcd", 16}, {"", 8}, {"abc", 8}, {"0123456789", 16}};
    for (const Case& c : cases) {
        const std::string hex = CryptoSvrTexts::BlowfishCrypto(kTextKey, c.text, true);
        ASSERT_EQ(hex.size(), 2 * c.bytes) << c.text;
        unsigned char bytes[64] = {};
        ASSERT_EQ(clibHexToBin(hex.c_str(), bytes, sizeof bytes), int(c.bytes));
        CBlowfish cipher(kTextKey.reveal().data(), kTextKey.size());
        ASSERT_TRUE(cipher.Decrypt(bytes, c.bytes));
        const std::string expected = std::string(c.text) + "_end";
        // Building the string from a plain pointer works because the padding leaves at least one
        // zero byte after the suffix.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes)), expected);
        for (size_t i = expected.size(); i < c.bytes; ++i) EXPECT_EQ(bytes[i], 0) << c.text;

        // Base64 of the same bytes.
        char base64[128];
        clibBase64Encode(bytes, 0, base64, sizeof base64);
        const std::string b64 = CryptoSvrTexts::BlowfishCrypto(kTextKey, c.text, false);
        unsigned char decoded[64] = {};
        ASSERT_EQ(clibBase64Decode(b64.c_str(), decoded, sizeof decoded), int(c.bytes));
        ASSERT_TRUE(cipher.Decrypt(decoded, c.bytes));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(decoded)), expected);
    }
    // The hex form no longer fits the 2048-byte area from 1016 characters with the suffix.
    EXPECT_EQ(CryptoSvrTexts::BlowfishCrypto(kTextKey, std::string(1011, 'x').c_str(), true).size(), 2032u);
    // 1012 characters and the suffix make 1016, which pads to 1024 bytes or 2048 digits, and the
    // result is empty. One character less pads to 1016 bytes, giving 2032 digits.
    EXPECT_EQ(CryptoSvrTexts::BlowfishCrypto(kTextKey, std::string(1012, 'x').c_str(), true), "");

    CryptoSvrTexts texts(kTextKey);
    // Room for eight characters and the ending zero, so the 32 digits are cut to the first eight.
    char small[9];
    texts.BlowfishCrypto("abcd", true, small, sizeof small);
    EXPECT_EQ(std::string(small), CryptoSvrTexts::BlowfishCrypto(kTextKey, "abcd", true).substr(0, 8));
}

TEST(CryptoSvrTexts, TradePasswordsByKeyName) {
    CryptoSvrTexts texts(kTextKey);
    char buffer[64] = "untouched";
    // An unknown key name answers 1 and leaves the buffer as it was.
    EXPECT_EQ(texts.GetTradeCrypto("#PASSWORD#", 1, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "untouched");

    texts.SetTradeCrypto("#PASSWORD#", "first");
    // A second value under the same key name replaces the first.
    texts.SetTradeCrypto("#PASSWORD#", "135790");
    texts.SetTradeCrypto("other", "x");
    ASSERT_EQ(texts.GetTradeCrypto("#PASSWORD#", 1, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "135790");
    // Four bytes hold three characters and the ending zero. The call still answers 0, so a caller
    // can't tell from it that the text was cut.
    ASSERT_EQ(texts.GetTradeCrypto("#PASSWORD#", 1, buffer, 4), 0);
    EXPECT_STREQ(buffer, "135");

    // Any other kind gives the record's enciphered value, which deciphers to the password.
    ASSERT_EQ(texts.GetTradeCrypto("#PASSWORD#", 0, buffer, sizeof buffer), 0);
    BYTE block[64] = {};
    const int n = IXBase64Decode(buffer, int(std::strlen(buffer)), block, sizeof block);
    // Two length bytes and six digits fill one cipher block exactly.
    ASSERT_EQ(n, 8);
    ASSERT_TRUE(IXValueDecrypt(block, size_t(n)));
    // The length comes first, low byte before high byte.
    EXPECT_EQ(block[0] | block[1] << 8, 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block) + 2, 6), "135790");
}

}  // namespace
