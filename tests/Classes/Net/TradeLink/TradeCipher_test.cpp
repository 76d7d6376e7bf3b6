// The trade cipher against the fake server's separately written copy, frozen golden vectors and
// the DES known answers.
#include "Classes/Net/TradeLink/TradeCipher.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "crypto/TAlgoBase.h"
#include "platform/foundation/Bundle.h"
#include "tests/peers/trade/TradeServerCipher.h"

namespace {

// Checks the client's trade cipher from its DES core up to whole buffers. Key texts are turned
// into 24-byte blocks, and data is transformed in place in units of 24 bytes. Results are compared
// both with the fake server's own implementation and with frozen values, so a change made to both
// sides alike is still noticed. The buffer calls use the key set last, so a test that enciphers
// sets its key first.
std::string Hex(const uint8_t* p, size_t n) {
    static const char* d = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s.push_back(d[p[i] >> 4]);
        s.push_back(d[p[i] & 15]);
    }
    return s;
}

std::vector<uint8_t> Bytes(std::string_view s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Derives a block straight from a text, so a test can compare keys without enciphering anything.
TradeKeyBlock KeyOf(std::string_view text) {
    TradeKeyBlock k{};
    Des3MakeKey(reinterpret_cast<const uint8_t*>(text.data()), text.size(), k.data());
    return k;
}

// Golden vectors, produced by both implementations when they were written and frozen here.
struct KeyVector {
    const char* text;
    const char* block;
};
const KeyVector kKeyVectors[] = {
    {"", "32781f332bae164d9c5e26d20099248ac582f761afb38b00"},
    {"KWRZ&%4036&59", "a444b510b3c6aa71808860720e47610efff1e6b6bffe8824"},
    {"abcdefghijklmnopqrstuvwxyz0123", "04d857937582ac919102c0f812d8853f148758b30f3e9aff"},
};
// Exactly 24 bytes, one full unit, so no padding enters the frozen result.
const char* kUnitPlain = "F120=12345678&F134=pw&&\x01";
const char* kUnitCipherDefault = "bb5650495a2046fafd312ab406fee4ebac5b7e621eaa2b3f";

TEST(TradeCipherTest, DesCoreReproducesFips81KnownAnswers) {
    // FIPS 81 appendix B: key 0123456789abcdef, "Now is t" -> 3fa40e8a984d4815.
    const uint8_t key[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    auto des = block_cipher::Des(std::span<const uint8_t>(key, 8));
    ASSERT_TRUE(des);
    std::vector<uint8_t> block = Bytes("Now is t");
    // Both calls work in place, so the decryption starts from the very bytes that were just
    // checked.
    ASSERT_TRUE(des->EncryptBlocks(block.data(), 8));
    EXPECT_EQ(Hex(block.data(), 8), "3fa40e8a984d4815");
    ASSERT_TRUE(des->DecryptBlocks(block.data(), 8));
    EXPECT_EQ(std::string(block.begin(), block.end()), "Now is t");
}

TEST(TradeCipherTest, KeyDerivationMatchesGoldenVectorsAndTheServersCopy) {
    for (const KeyVector& v : kKeyVectors) {
        SCOPED_TRACE(v.text);
        TradeKeyBlock client = KeyOf(v.text);
        peers::TradeServerCipher::Block server = peers::TradeServerCipher::DeriveKey(v.text);
        // Agreement with the server proves that the two sides can talk; the frozen block below
        // proves that the derivation has not changed.
        EXPECT_EQ(Hex(client.data(), 24), Hex(server.data(), 24));
        EXPECT_EQ(Hex(client.data(), 24), v.block);
    }
}

TEST(TradeCipherTest, UnitMatchesGoldenVectorAndTheServersCopy) {
    Des3SetKeyText("KWRZ&%4036&59");
    std::vector<uint8_t> unit = Bytes(std::string_view(kUnitPlain, 24));
    Des3EncryptBuffer(unit.data(), 24);
    EXPECT_EQ(Hex(unit.data(), 24), kUnitCipherDefault);
    peers::TradeServerCipher server("KWRZ&%4036&59");
    EXPECT_EQ(server.Open(std::string(unit.begin(), unit.end())), std::string(kUnitPlain, 24));
}

TEST(TradeCipherTest, RoundTripsRandomLengthsAndTransformsTheWholeLastUnit) {
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    Des3SetKeyText("session-key-text");
    peers::TradeServerCipher server("session-key-text");
    // The lengths lie on and around the unit borders of 24 and 48, where rounding mistakes would
    // show.
    for (size_t len : {0u, 1u, 23u, 24u, 25u, 47u, 48u, 100u, 1000u}) {
        SCOPED_TRACE(len);
        // The buffer has to be rounded up because the cipher writes whole units: a length of 25
        // touches 48 bytes, and 1000 touches 1008.
        std::vector<uint8_t> plain(Des3RoundUp(len), 0);
        for (size_t i = 0; i < len; ++i) plain[i] = static_cast<uint8_t>(rng());
        std::vector<uint8_t> buf = plain;
        Des3EncryptBuffer(buf.data(), static_cast<uint32_t>(len));
        // With length 0 there is nothing to transform, so the buffer cannot differ.
        if (len > 0) {
            EXPECT_NE(buf, plain);
        }
        // The whole last unit was transformed: the server opens every unit.
        std::vector<uint8_t> copy = buf;
        server.Decipher(copy.data(), copy.size());
        EXPECT_EQ(copy, plain);
        // Decryption takes the same unrounded length and covers the same units, so the zero
        // padding returns as well.
        Des3DecryptBuffer(buf.data(), static_cast<uint32_t>(len));
        EXPECT_EQ(buf, plain);
    }
}

TEST(TradeCipherTest, OneChangedByteReachesAllThreeBlocks) {
    Des3SetKeyText("KWRZ&%4036&59");
    std::vector<uint8_t> a(24, 'x'), b(24, 'x');
    b[0] = 'y';
    Des3EncryptBuffer(a.data(), 24);
    Des3EncryptBuffer(b.data(), 24);
    // DES works on 8 bytes at a time, so independent blocks would differ only in the first. All
    // three differ here, hence a unit has to be received whole before it can be opened.
    for (int block = 0; block < 3; ++block)
        EXPECT_FALSE(std::equal(a.begin() + 8 * block, a.begin() + 8 * block + 8, b.begin() + 8 * block)) << block;
}

TEST(TradeCipherTest, KeyTextsUseSevenBitsAndRoundsOf24Bytes) {
    std::string low = "abc", high = "abc";
    // Sets the top bit of one character; the equal keys show that this bit is dropped.
    high[1] = static_cast<char>(high[1] | 0x80);
    EXPECT_EQ(KeyOf(low), KeyOf(high));
    std::string t24(24, 'k'), t25(25, 'k');
    // A 25th byte takes a second round: XORing 'k' into K[0] of the first round's result.
    TradeKeyBlock one = KeyOf(t24);
    peers::TradeServerCipher::Block two = peers::TradeServerCipher::DeriveKey(t25);
    EXPECT_NE(one, KeyOf(t25));
    // The server's copy has to treat the second round alike, or longer key texts would give the
    // two sides different keys.
    EXPECT_EQ(Hex(KeyOf(t25).data(), 24), Hex(two.data(), 24));
}

TEST(TradeCipherTest, DefaultKeyComesFromTheSetting) {
    // Another key is set first, so the comparison passes only if the default really replaces it.
    Des3SetKeyText("other");
    ASSERT_TRUE(Des3SetDefaultKeyText());
    EXPECT_EQ(Des3CurrentKeyBlock(), KeyOf("KWRZ&%4036&59"));
}

}  // namespace
