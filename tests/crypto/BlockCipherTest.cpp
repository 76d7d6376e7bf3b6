/*
 * Checks the block ciphers against published vectors, then their refusals and their chaining. Each
 * vector test hands CheckKats a factory, which builds a cipher from the key, enciphers one block
 * in place and deciphers it again. CBC has no vectors here; its result is compared with a chain
 * built by hand from single blocks. The last tests cover CBlowfish, a class with its own key
 * handling and a choice of word order.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "crypto/CBlowfish.h"
#include "crypto/TAlgoBase.h"
#include "tests/crypto/TestHex.h"

namespace {

using Factory = std::function<std::unique_ptr<TBlockTransformation>(std::span<const uint8_t>)>;

// All three are hex texts in either case, and blanks may separate the parts of a long key.
struct Kat {
    const char* key;
    const char* plain;
    const char* cipher;
};

// Enciphers and deciphers one block of each vector.
void CheckKats(const Factory& make, std::initializer_list<Kat> kats) {
    for (const Kat& k : kats) {
        // Names the key in any failure message, since the rows of a table share the same lines of
        // code.
        SCOPED_TRACE(std::string("key ") + k.key);
        const auto key = Unhex(k.key);
        auto cipher = make(key);
        ASSERT_NE(cipher, nullptr);
        auto block = Unhex(k.plain);
        // EncryptBlock gets only a pointer, so a vector of the wrong length must stop the test
        // before the call reads past it.
        ASSERT_EQ(block.size(), cipher->BlockSize());
        ASSERT_TRUE(cipher->EncryptBlock(block.data()));
        // Some vectors are written in capitals, so the expected text is lowered before it is
        // compared.
        EXPECT_EQ(Hex(block), Lower(k.cipher));
        // The same buffer now holds the ciphertext, so this must lead back to the plaintext.
        ASSERT_TRUE(cipher->DecryptBlock(block.data()));
        EXPECT_EQ(Hex(block), Lower(k.plain));
    }
}

TEST(BlockCipher, DesFips81AndSp800_20) {
    // 0101010101010101 is a weak DES key: enciphering twice under it gives the first text back.
    // That is why the variable plaintext rows hold with the single-bit block on the cipher side.
    CheckKats([](auto k) { return block_cipher::Des(k); },
              {
                  {"0123456789abcdef", "4e6f772069732074", "3fa40e8a984d4815"},  // "Now is t"
                  {"0123456789abcdef", "68652074696d6520", "6a271787ab8883f9"},  // "he time "
                  {"0123456789abcdef", "666f7220616c6c20", "893d51ec4b563b53"},  // "for all "
                  // SP 800-20 variable plaintext and variable key tables (parity is ignored).
                  {"0101010101010101", "95f8a5e5dd31d900", "8000000000000000"},
                  {"0101010101010101", "dd7f121ca5015619", "4000000000000000"},
                  {"8001010101010101", "0000000000000000", "95a8d72813daa94d"},
                  {"4001010101010101", "0000000000000000", "0eec1487dd8c26d5"},
                  {"0000000000000000", "0000000000000000", "8ca64de9c1b123a7"},
              });
}

TEST(BlockCipher, TripleDesSp800_67) {
    // The 24 key bytes are three DES keys, used to encipher, decipher and encipher. With all three
    // equal the first two steps cancel out, so the last row must give the same block as the first
    // DES row.
    CheckKats([](auto k) { return block_cipher::TripleDes(k); },
              {
                  // SP 800-67 example: "The quick brown fox jump".
                  {"0123456789ABCDEF 23456789ABCDEF01 456789ABCDEF0123", "5468652071756663",
                   "a826fd8ce53b855f"},
                  {"0123456789ABCDEF 23456789ABCDEF01 456789ABCDEF0123", "6b2062726f776e20",
                   "cce21c8112256fe6"},
                  {"0123456789ABCDEF 23456789ABCDEF01 456789ABCDEF0123", "666f78206a756d70",
                   "68d5c05dd9b6b900"},
                  // All three keys equal: single DES.
                  {"0123456789abcdef 0123456789abcdef 0123456789abcdef", "4e6f772069732074",
                   "3fa40e8a984d4815"},
              });
}

TEST(BlockCipher, BlowfishSchneierVectors) {
    // The second group keeps the plaintext and lets the key grow from 1 to 24 bytes, including
    // lengths that are no multiple of four.
    CheckKats([](auto k) { return block_cipher::Blowfish(k); },
              {
                  {"0000000000000000", "0000000000000000", "4ef997456198dd78"},
                  {"ffffffffffffffff", "ffffffffffffffff", "51866fd5b85ecb8a"},
                  {"3000000000000000", "1000000000000001", "7d856f9a613063f2"},
                  {"1111111111111111", "1111111111111111", "2466dd878b963c9d"},
                  {"0123456789abcdef", "1111111111111111", "61f9c3802281b096"},
                  {"1111111111111111", "0123456789abcdef", "7d0cc630afda1ec7"},
                  {"fedcba9876543210", "0123456789abcdef", "0aceab0fc6a0a28d"},
                  {"7ca110454a1a6e57", "01a1d6d039776742", "59c68245eb05282b"},
                  // Variable key length set.
                  {"f0", "fedcba9876543210", "f9ad597c49db005e"},
                  {"f0e1", "fedcba9876543210", "e91d21c1d961a6d6"},
                  {"f0e1d2c3b4a5968778695a4b3c2d1e0f", "fedcba9876543210", "93142887ee3be15c"},
                  {"f0e1d2c3b4a5968778695a4b3c2d1e0f0011223344", "fedcba9876543210",
                   "e6f51ed79b9db21f"},
                  {"f0e1d2c3b4a5968778695a4b3c2d1e0f0011223344556677", "fedcba9876543210",
                   "05044b62fa52d080"},
              });
}

TEST(BlockCipher, Rc2Rfc2268) {
    // RC2 takes a number of effective key bits apart from the key itself, for which Kat has no
    // field. The same 16-byte key appears with 64 and with 128 bits and gives two different
    // blocks.
    struct Rc2Kat {
        const char* key;
        int bits;
        const char* plain;
        const char* cipher;
    };
    const Rc2Kat kats[] = {
        {"0000000000000000", 63, "0000000000000000", "ebb773f993278eff"},
        {"ffffffffffffffff", 64, "ffffffffffffffff", "278b27e42e2f0d49"},
        {"3000000000000000", 64, "1000000000000001", "30649edf9be7d2c2"},
        {"88", 64, "0000000000000000", "61a8a244adacccf0"},
        {"88bca90e90875a", 64, "0000000000000000", "6ccf4308974c267f"},
        {"88bca90e90875a7f0f79c384627bafb2", 64, "0000000000000000", "1a807d272bbe5db1"},
        {"88bca90e90875a7f0f79c384627bafb2", 128, "0000000000000000", "2269552ab0f85ca6"},
        {"88bca90e90875a7f0f79c384627bafb216f80a6f85920584c42fceb0be255daf1e", 129,
         "0000000000000000", "5b78d3a43dfff1f1"},
    };
    for (const Rc2Kat& k : kats) {
        // The factory refers to k only by reference, which is enough because CheckKats is done
        // with it before the loop moves on.
        CheckKats([&](auto key) { return block_cipher::Rc2(key, k.bits); },
                  {{k.key, k.plain, k.cipher}});
    }
}

TEST(BlockCipher, Rc5RivestVectors) {
    // RC5-32/12/16, from Rivest's paper (the set RFC 2040's reference code reproduces).
    CheckKats([](auto k) { return block_cipher::Rc5(k, 12); },
              {
                  {"00000000000000000000000000000000", "0000000000000000", "21A5DBEE154B8F6D"},
                  {"915F4619BE41B2516355A50110A9CE91", "21A5DBEE154B8F6D", "F7C013AC5B2B8952"},
                  {"783348E75AEB0F2FD7B169BB8DC16787", "F7C013AC5B2B8952", "2F42B3B70369FC92"},
                  {"DC49DB1375A5584F6485B413B5F12BAF", "2F42B3B70369FC92", "65C178B284D197CC"},
                  {"5269F149D41BA0152497574D7F153125", "65C178B284D197CC", "EB44E415DA319824"},
              });
}

TEST(BlockCipher, Rc6SubmissionVectors) {
    // Twenty rounds on blocks of 16 bytes, with two vectors for each key length: 16, 24 and 32
    // bytes.
    CheckKats([](auto k) { return block_cipher::Rc6(k, 20); },
              {
                  {"00000000000000000000000000000000", "00000000000000000000000000000000",
                   "8FC3A53656B1F778C129DF4E9848A41E"},
                  {"0123456789ABCDEF0112233445566778", "02132435465768798A9BACBDCEDFE0F1",
                   "524E192F4715C6231F51F6367EA43F18"},
                  {"000000000000000000000000000000000000000000000000",
                   "00000000000000000000000000000000", "6cd61bcb190b30384e8a3f168690ae82"},
                  {"0123456789abcdef0112233445566778899aabbccddeeff0",
                   "02132435465768798a9bacbdcedfe0f1", "688329d019e505041e52e92af95291d4"},
                  {"0000000000000000000000000000000000000000000000000000000000000000",
                   "00000000000000000000000000000000", "8f5fbd0510d15fa893fa3fda6e857ec2"},
                  {"0123456789abcdef0112233445566778899aabbccddeeff01032547698badcfe",
                   "02132435465768798a9bacbdcedfe0f1", "c8241816f0d7e48920ad16a1674e5d48"},
              });
}

TEST(BlockCipher, Sm4GbT32907) {
    CheckKats([](auto k) { return block_cipher::Sm4(k); },
              {{"0123456789abcdeffedcba9876543210", "0123456789abcdeffedcba9876543210",
                "681edf34d206965e86b3e94f536e4246"}});
    // The standard's second example: the same block enciphered 1,000,000 times.
    const auto key = Unhex("0123456789abcdeffedcba9876543210");
    auto sm4 = block_cipher::Sm4(key);
    // In this example the key and the plaintext are the same 16 bytes. The loop works in place, so
    // each ciphertext is the next plaintext, and a single wrong step would spoil the final block.
    auto block = key;
    for (int i = 0; i < 1000000; ++i) sm4->EncryptBlock(block.data());
    EXPECT_EQ(Hex(block), "595298c7c6fd271f0402f804c33d3f66");
}

TEST(BlockCipher, WrongKeyLengthsGiveNoCipher) {
    // 300 bytes are more than the longest key asked for below, so each span stays inside the
    // vector.
    const std::vector<uint8_t> k(300, 0x5A);
    auto key = [&](size_t n) { return std::span<const uint8_t>(k.data(), n); };
    // A bad length is answered with a null pointer, which callers have to test before use. DES
    // takes 8 bytes only.
    EXPECT_EQ(block_cipher::Des(key(7)), nullptr);
    EXPECT_EQ(block_cipher::Des(key(16)), nullptr);
    // The 16 bytes of a two-key triple DES are not accepted; the third key must be written out.
    EXPECT_EQ(block_cipher::TripleDes(key(16)), nullptr);
    EXPECT_EQ(block_cipher::Blowfish(key(0)), nullptr);
    // Blowfish keys end at 72 bytes, so 73 is refused and 72 is the longest that works.
    EXPECT_EQ(block_cipher::Blowfish(key(73)), nullptr);
    EXPECT_NE(block_cipher::Blowfish(key(72)), nullptr);
    EXPECT_EQ(block_cipher::Rc2(key(0), 64), nullptr);
    // The effective bits are checked as well as the key: 0 bits fail even with a valid 8-byte key.
    EXPECT_EQ(block_cipher::Rc2(key(8), 0), nullptr);
    EXPECT_EQ(block_cipher::Rc2(key(129), 64), nullptr);
    // The longest key for RC5 and RC6 is 255 bytes, so 256 is the first length refused.
    EXPECT_EQ(block_cipher::Rc5(key(256)), nullptr);
    EXPECT_EQ(block_cipher::Rc6(key(256)), nullptr);
    // The second argument is the number of rounds, and 0 is refused.
    EXPECT_EQ(block_cipher::Rc6(key(16), 0), nullptr);
    EXPECT_EQ(block_cipher::Sm4(key(15)), nullptr);
    EXPECT_NE(block_cipher::Rc5(key(0)), nullptr);  // RC5 allows the empty key
}

TEST(BlockCipher, PartialBlocksAreRefused) {
    const std::vector<uint8_t> key(16, 1);
    std::vector<std::unique_ptr<TBlockTransformation>> all;
    // DES gets just the first 8 of the 16 bytes, because any other length would give no cipher.
    all.push_back(block_cipher::Des(std::span(key.data(), 8)));
    all.push_back(block_cipher::Blowfish(key));
    all.push_back(block_cipher::Rc5(key));
    all.push_back(block_cipher::Rc6(key));
    all.push_back(block_cipher::Sm4(key));
    for (auto& c : all) {
        ASSERT_NE(c, nullptr);
        // Two whole blocks and three odd bytes: the length must be checked before any work, or the
        // first two blocks would already be changed when the call fails.
        std::vector<uint8_t> data(c->BlockSize() * 2 + 3, 7);
        const auto before = data;
        EXPECT_FALSE(c->EncryptBlocks(data.data(), data.size())) << c->Name();
        // A length below one block is refused too, not taken as nothing to do.
        EXPECT_FALSE(c->DecryptBlocks(data.data(), c->BlockSize() - 1)) << c->Name();
        EXPECT_EQ(data, before) << c->Name();
    }
}

// The native CBC of the OpenSSL back end and the generic chaining of the hand-written ciphers
// must agree with ECB chained by hand.
TEST(BlockCipher, CbcMatchesChainedEcb) {
    const std::vector<uint8_t> key(16, 0x3C);
    std::vector<std::unique_ptr<TBlockTransformation>> all;
    all.push_back(block_cipher::Blowfish(key));
    all.push_back(block_cipher::Rc6(key));
    all.push_back(block_cipher::Sm4(key));
    for (auto& c : all) {
        const size_t bs = c->BlockSize();
        std::vector<uint8_t> plain(bs * 5);
        // The factor 7 is odd, so the bytes do not repeat within the data and no two blocks are
        // alike. Blocks mixed up in the chain would therefore show.
        for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<uint8_t>(i * 7);
        // The chain starts from the IV, and expect is turned from plaintext into ciphertext in
        // place.
        std::vector<uint8_t> iv(bs, 0x11), chain = iv, expect = plain;
        for (size_t off = 0; off < expect.size(); off += bs) {
            // CBC mixes each plaintext block with the ciphertext block before it, so chain must be
            // renewed after every block.
            for (size_t i = 0; i < bs; ++i) expect[off + i] ^= chain[i];
            c->EncryptBlock(expect.data() + off);
            chain.assign(expect.begin() + off, expect.begin() + off + bs);
        }
        auto data = plain;
        // The call overwrites the IV it is given, so it works on a copy.
        auto ivEnc = iv;
        ASSERT_TRUE(c->CbcEncrypt(ivEnc.data(), data.data(), data.size()));
        EXPECT_EQ(data, expect) << c->Name();
        // Afterwards the IV holds the last ciphertext block, which lets a caller go on with the
        // same message in a further call.
        EXPECT_EQ(ivEnc, chain) << c->Name();
        // Each message starts its chain afresh from the IV it is given, on the same key, and
        // still takes and gives whole blocks (no padding held back).
        for (int message = 0; message < 2; ++message) {
            auto cipherText = expect;
            auto ivDec = iv;
            ASSERT_TRUE(c->CbcDecrypt(ivDec.data(), cipherText.data(), cipherText.size()));
            EXPECT_EQ(cipherText, plain) << c->Name() << " message " << message;
            // Deciphering also leaves the last ciphertext block in the IV, not the last plaintext
            // block, though the data has been overwritten in place.
            EXPECT_EQ(ivDec, chain) << c->Name();
        }
        // Enciphering once more after the deciphering shows that the cipher object keeps nothing
        // of an earlier message or direction.
        ivEnc = iv;
        data = plain;
        ASSERT_TRUE(c->CbcEncrypt(ivEnc.data(), data.data(), data.size()));
        EXPECT_EQ(data, expect) << c->Name() << " second message";
    }
}

TEST(CBlowfish, EcbInPlaceAndItsRefusals) {
    const auto key = Unhex("0123456789abcdef");
    CBlowfish bf(key.data(), key.size());
    // Two equal blocks must give two equal results, since ECB does not chain. The expected half is
    // the vector for this key in the table above.
    auto data = Unhex("1111111111111111 1111111111111111");
    ASSERT_TRUE(bf.Encrypt(data.data(), data.size()));
    EXPECT_EQ(Hex(data), "61f9c3802281b09661f9c3802281b096");
    ASSERT_TRUE(bf.Decrypt(data.data(), data.size()));
    EXPECT_EQ(Hex(data), "11111111111111111111111111111111");
    // 12 bytes are one and a half blocks and are refused, while an empty input succeeds with
    // nothing to do.
    EXPECT_FALSE(bf.Encrypt(data.data(), 12));
    EXPECT_TRUE(bf.Encrypt(data.data(), 0));

    // Without a key both directions refuse to work, and an empty key is no key either.
    CBlowfish none;
    EXPECT_FALSE(none.HasKey());
    EXPECT_FALSE(none.Encrypt(data.data(), 8));
    EXPECT_FALSE(none.Decrypt(data.data(), 8));
    EXPECT_FALSE(none.SetKey(key.data(), 0));

    // Keys past 72 bytes are cut to 72: the schedule never reads further.
    std::vector<uint8_t> longKey(100);
    for (size_t i = 0; i < longKey.size(); ++i) longKey[i] = static_cast<uint8_t>(i);
    // Unlike block_cipher::Blowfish, which returns null from 73 bytes on, this class accepts the
    // longer key. Both objects must then encipher alike, as the last 28 bytes have no effect.
    CBlowfish full(longKey.data(), longKey.size()), cut(longKey.data(), 72);
    auto a = Unhex("0001020304050607"), b = a;
    full.Encrypt(a.data(), 8);
    cut.Encrypt(b.data(), 8);
    EXPECT_EQ(a, b);
}

// DECISIONS B5: the little-endian word order is the published cipher with each word swapped.
TEST(CBlowfish, LittleEndianWordsAreByteSwappedVectors) {
    const auto key = Unhex("fedcba9876543210");
    // Only the words of the data are turned round; the key bytes are the same as in the published
    // vector. The two halves of the block keep their places, each with its four bytes reversed.
    CBlowfish bf(key.data(), key.size(), CBlowfish::WordOrder::LittleEndian);
    auto data = Unhex("67452301efcdab89");  // 0123456789abcdef with each word reversed
    ASSERT_TRUE(bf.Encrypt(data.data(), 8));
    EXPECT_EQ(Hex(data), "0fabce0a8da2a0c6");  // 0aceab0fc6a0a28d likewise
    ASSERT_TRUE(bf.Decrypt(data.data(), 8));
    EXPECT_EQ(Hex(data), "67452301efcdab89");
}

}  // namespace
