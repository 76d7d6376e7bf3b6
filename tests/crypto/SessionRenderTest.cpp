/*
 * Runs TSessionRender through sealing and opening for each cipher number and compares it with the
 * block ciphers used directly. Table supplies the expected name, sizes and reference cipher per
 * number, and Ready returns a render with cipher and key set, which Encrypt and Decrypt both need.
 * A sealed message is the IV followed by the padded, encrypted text, and the sizes expected
 * throughout follow from that. The later tests cover refusals, key length limits and a wrong key.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "crypto/THashRender.h"
#include "crypto/TSessionRender.h"
#include "tests/crypto/TestHex.h"

namespace {

// One row of expectations. The reference builds the bare cipher from key bytes, so a render's
// output can be opened without the render's own Decrypt.
struct CipherEntry {
    int number;
    const char* name;
    size_t blockSize;
    size_t keyBytes;
    std::function<std::unique_ptr<TBlockTransformation>(std::span<const uint8_t>)> reference;
};

// DECISIONS B2: the numbering and key sizes of the session ciphers.
const std::vector<CipherEntry>& Table() {
    static const std::vector<CipherEntry> table = {
        {0, "DES", 8, 8, [](auto k) { return block_cipher::Des(k); }},
        {1, "DES-EDE3", 8, 24, [](auto k) { return block_cipher::TripleDes(k); }},
        {2, "Blowfish", 8, 16, [](auto k) { return block_cipher::Blowfish(k); }},
        {3, "RC2", 8, 16, [](auto k) { return block_cipher::Rc2(k, 128); }},
        {4, "RC5-32", 8, 16, [](auto k) { return block_cipher::Rc5(k, 12); }},
        {5, "RC6-32", 16, 16, [](auto k) { return block_cipher::Rc6(k, 20); }},
        {6, "SM4", 16, 16, [](auto k) { return block_cipher::Sm4(k); }},
    };
    return table;
}

// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A failed setting
// is therefore reported, but the render is still returned.
std::unique_ptr<TSessionRender> Ready(int number, const std::string& keyText = "session key text") {
    auto r = std::make_unique<TSessionRender>();
    EXPECT_TRUE(r->SetAlgorithm(number));
    EXPECT_TRUE(r->SetKey(keyText.data(), keyText.size()));
    return r;
}

// DECISIONS B2/B3: each number is its cipher, keyed with SHA-256 of the key text, in CBC with
// the IV in front and PKCS#7 padding. Checked by opening the render's output by hand.
TEST(SessionRender, NumbersKeysModeAndPaddingAreAsDecided) {
    const std::string keyText = "0123456789abcdef-key";
    uint8_t digest[32];
    THashRender::Digest(kHashSha256, keyText.data(), keyText.size(), digest);
    for (const CipherEntry& e : Table()) {
        SCOPED_TRACE(e.name);
        auto owner = Ready(e.number, keyText);
        auto& r = *owner;
        EXPECT_STREQ(r.AlgorithmName(), e.name);
        const std::string text = "seventeen bytes!!";
        std::vector<uint8_t> buf(64);
        const int n = r.Encrypt(reinterpret_cast<const uint8_t*>(text.data()), text.size(), buf.data(),
                                buf.size());
        const size_t bs = e.blockSize;
        // One block of IV, then the text rounded up to whole blocks, with a full extra block when
        // it already fits. For 17 bytes that is 8 + 3 * 8 = 32 with 8-byte blocks and 16 + 2 * 16
        // = 48 with 16-byte blocks.
        ASSERT_EQ(n, static_cast<int>(bs + (text.size() / bs + 1) * bs));

        // The cipher key is the front of the 32-byte digest: 8 bytes for DES, 24 for DES-EDE3, 16
        // for the others.
        auto ref = e.reference(std::span<const uint8_t>(digest, e.keyBytes));
        std::vector<uint8_t> iv(buf.begin(), buf.begin() + bs);
        std::vector<uint8_t> body(buf.begin() + bs, buf.begin() + n);
        ASSERT_TRUE(ref->CbcDecrypt(iv.data(), body.data(), body.size()));
        // PKCS#7 fills with the pad length itself: 24 - 17 = 7 for 8-byte blocks, 32 - 17 = 15 for
        // 16-byte blocks.
        const size_t pad = body.size() - text.size();
        EXPECT_EQ(std::string(body.begin(), body.begin() + text.size()), text);
        for (size_t i = text.size(); i < body.size(); ++i) EXPECT_EQ(body[i], pad);
    }
    TSessionRender r;
    EXPECT_FALSE(r.SetAlgorithm(-1));
    EXPECT_FALSE(r.SetAlgorithm(7));
}

TEST(SessionRender, RoundTripsEveryCipherAndLengthInPlaceAndApart) {
    for (const CipherEntry& e : Table()) {
        auto owner = Ready(e.number);
        auto& r = *owner;
        // The lengths sit around the block edge, where padding changes from one byte to a whole
        // block. Length 0 still seals to an IV and one pad block.
        for (size_t len : {size_t{0}, size_t{1}, e.blockSize - 1, e.blockSize, e.blockSize + 1,
                           size_t{1000}}) {
            SCOPED_TRACE(std::string(e.name) + " length " + std::to_string(len));
            std::vector<uint8_t> plain(len);
            for (size_t i = 0; i < len; ++i) plain[i] = static_cast<uint8_t>(i * 31 + 5);

            // Two blocks beyond the text hold the IV and the largest possible padding. The text
            // starts at the front of the same buffer, so Encrypt must move it behind the IV
            // without overwriting what it has yet to read.
            std::vector<uint8_t> buf(len + 2 * e.blockSize);
            std::copy(plain.begin(), plain.end(), buf.begin());
            const int sealed = r.Encrypt(buf.data(), len, buf.data(), buf.size());
            ASSERT_GT(sealed, 0);
            EXPECT_EQ(static_cast<size_t>(sealed), r.SealedSize(len));

            // Sized to the text alone, which shows that Decrypt needs no room for the padding.
            std::vector<uint8_t> apart(len);
            EXPECT_EQ(r.Decrypt(buf.data(), sealed, apart.data(), apart.size()), static_cast<int>(len));
            EXPECT_EQ(apart, plain);

            // Opening in place comes last because it overwrites the sealed bytes that the separate
            // opening reads.
            const int opened = r.Decrypt(buf.data(), sealed, buf.data(), buf.size());
            ASSERT_EQ(opened, static_cast<int>(len));
            EXPECT_TRUE(std::equal(plain.begin(), plain.end(), buf.begin()));
        }
    }
}

TEST(SessionRender, FreshIvEachMessage) {
    auto owner = Ready(6);
        auto& r = *owner;
    uint8_t a[48], b[48];
    // The 16-byte IV and one padded block make 32. The same text under the same key must differ
    // between the two calls.
    ASSERT_EQ(r.Encrypt(reinterpret_cast<const uint8_t*>("same"), 4, a, sizeof a), 32);
    ASSERT_EQ(r.Encrypt(reinterpret_cast<const uint8_t*>("same"), 4, b, sizeof b), 32);
    EXPECT_NE(Hex(a, 32), Hex(b, 32));
}

TEST(SessionRender, RefusesWhatCannotBeDone) {
    auto owner = Ready(2);
        auto& r = *owner;
    uint8_t buf[64] = {};
    // Room one byte short of IV + padded text.
    EXPECT_EQ(r.Encrypt(buf, 8, buf, 23), -1);
    // 8 bytes of IV, 8 of text and a whole pad block of 8.
    EXPECT_EQ(r.Encrypt(buf, 8, buf, 24), 24);

    const int sealed = r.Encrypt(reinterpret_cast<const uint8_t*>("abcdefghij"), 10, buf, sizeof buf);
    ASSERT_EQ(sealed, 24);
    uint8_t out[64];
    EXPECT_EQ(r.Decrypt(buf, 8, out, sizeof out), -1);           // IV only
    EXPECT_EQ(r.Decrypt(buf, sealed - 1, out, sizeof out), -1);  // not whole blocks
    EXPECT_EQ(r.Decrypt(buf, sealed, out, 9), -1);               // no room for the text
    EXPECT_EQ(r.Decrypt(buf, sealed, out, 10), 10);
    EXPECT_EQ(r.Decrypt(nullptr, sealed, out, 10), -1);

    // A whole pad block whose bytes no longer agree: flipping a byte of the block before it
    // flips the same byte of the pad.
    uint8_t sealed8[32];
    ASSERT_EQ(r.Encrypt(reinterpret_cast<const uint8_t*>("abcdefgh"), 8, sealed8, sizeof sealed8), 24);
    EXPECT_EQ(r.Decrypt(sealed8, 24, out, sizeof out), 8);
    // Bytes 8 to 15 are the text block and 16 to 23 the pad block, eight bytes of 08. In CBC this
    // flip turns pad byte 6 into 09 and leaves the last byte at 08, so the refusal shows that the
    // other pad bytes are checked and not just the last.
    sealed8[8 + 6] ^= 0x01;
    EXPECT_EQ(r.Decrypt(sealed8, 24, out, sizeof out), -1);

    // Not ready: no cipher, or no key.
    TSessionRender noCipher;
    EXPECT_TRUE(noCipher.SetKey("k", 1));
    EXPECT_EQ(noCipher.Encrypt(buf, 1, buf, sizeof buf), -1);
    TSessionRender noKey;
    EXPECT_TRUE(noKey.SetAlgorithm(0));
    EXPECT_EQ(noKey.Encrypt(buf, 1, buf, sizeof buf), -1);
    // 16 bytes is an IV and one block for DES, so the length is valid and the missing key is what
    // causes the refusal.
    EXPECT_EQ(noKey.Decrypt(buf, 16, buf, sizeof buf), -1);
}

TEST(SessionRender, KeyTextOfOneTo255Bytes) {
    const std::string longest(255, 'k');
    TSessionRender r;
    r.SetAlgorithm(5);
    EXPECT_FALSE(r.SetKey("", 0));
    // The cipher is already set, so IsReady depends on the key alone here. A refused key leaves
    // the render not ready.
    EXPECT_FALSE(r.IsReady());
    EXPECT_FALSE(r.SetKey(std::string(256, 'k').data(), 256));
    EXPECT_FALSE(r.IsReady());
    EXPECT_TRUE(r.SetKey(longest.data(), longest.size()));
    EXPECT_TRUE(r.IsReady());
}

TEST(SessionRender, WrongKeyNeverGivesTheText) {
    auto pa = Ready(4, "right"), pb = Ready(4, "wrong");
    TSessionRender &a = *pa, &b = *pb;
    const std::string text = "account 12345678";
    uint8_t buf[64];
    const int sealed =
        a.Encrypt(reinterpret_cast<const uint8_t*>(text.data()), text.size(), buf, sizeof buf);
    uint8_t out[64];
    const int n = b.Decrypt(buf, sealed, out, sizeof out);
    // A wrong key can leave valid padding by chance, so a non-negative length is accepted as long
    // as the text differs. The test for n < 0 comes first because a string cannot be built with a
    // negative length.
    EXPECT_TRUE(n < 0 || std::string(reinterpret_cast<char*>(out), n) != text);
}

}  // namespace
