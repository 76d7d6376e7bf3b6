/*
 * Exercises TPKI from key generation to encryption, signatures and sealed digests, for RSA in two
 * framings and for three elliptic-curve types. Most operations work in place: the text goes in at
 * the front of a buffer, the result replaces it, and the return value is the new length or -1.
 * Helpers make key pairs and texts and run the round trips, while OpenSSL, called directly, and
 * published SM2 examples serve as outside checks. Other tests feed altered records, lengths and
 * cipher texts to pin which input is refused, and the last one fixes the key record layout byte by
 * byte.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include "crypto/THashRender.h"
#include "crypto/TPKI.h"
#include "tests/crypto/TestHex.h"

namespace {

// Both buffers have room for the largest record, so a smaller key fills only the front and the
// rest is spare. Tests that need the exact record cut a span from them.
struct KeyPair {
    std::vector<uint8_t> pub = std::vector<uint8_t>(TPKI::kPublicKeyRoom);
    std::vector<uint8_t> priv = std::vector<uint8_t>(TPKI::kPrivateKeyRoom);
};

// A failure is recorded by EXPECT but does not stop the caller, which still receives the pair.
KeyPair Generate(int type, int index) {
    KeyPair kp;
    EXPECT_TRUE(TPKI::GenerateKeyPair(kp.pub, kp.priv, type, index)) << type << "/" << index;
    return kp;
}

// Makes a repeatable text, with seed 1 the bytes 1, 38, 75, 112, 21. The mask keeps each byte
// below 0x80: a raw RSA block is read as one big-endian number, and with a low first byte it stays
// below a modulus whose top bit is set.
std::vector<uint8_t> Text(size_t n, uint8_t seed = 1) {
    std::vector<uint8_t> t(n);
    for (size_t i = 0; i < n; ++i) t[i] = static_cast<uint8_t>((seed + i * 37) & 0x7F);
    return t;
}

// Seals text with PublicEncrypt and opens it with PrivateDecrypt; returns the opened text.
std::vector<uint8_t> RoundTrip(int type, const KeyPair& kp, const std::vector<uint8_t>& text) {
    // The cipher text replaces the text in the same buffer and is longer than it, through block
    // fill and a trailer for RSA or a point and a tag for curves, hence the extra room.
    std::vector<uint8_t> buf(text.size() * 2 + 1024);
    std::copy(text.begin(), text.end(), buf.begin());
    const int sealed = TPKI::PublicEncrypt(type, buf.data(), text.size(), buf.size(), kp.pub);
    EXPECT_GT(sealed, 0);
    // -1 must not be passed on as a length to PrivateDecrypt.
    if (sealed <= 0) return {};
    const int opened = TPKI::PrivateDecrypt(type, buf.data(), sealed, buf.size(), kp.priv);
    EXPECT_GE(opened, 0);
    if (opened < 0) return {};
    return std::vector<uint8_t>(buf.begin(), buf.begin() + opened);
}

// DECISIONS B6/B7: size indexes, bits and record sizes.
TEST(Pki, SizeIndexesBitsAndRecordSizes) {
    // One size of one key type; pub and priv are record sizes in bytes.
    struct Row {
        int type, index, bits, pub, priv;
    };
    // RSA records are a 4-byte bit count plus fields of at least 128 bytes: 2048 bits has 256-byte
    // fields, so 4 + 2 * 256 = 516 public and 4 + 3 * 256 + 5 * 128 = 1412 private. A curve record
    // is a point of 1 + 2 * f bytes, with the f-byte scalar in front when private: 521 bits gives
    // f = 66, so 133 and 199.
    const Row rows[] = {
        {0, 0, 512, 260, 708},    {0, 1, 768, 260, 708},    {0, 2, 1024, 260, 708},
        {0, 3, 1536, 388, 1060},  {0, 4, 2048, 516, 1412},  {0, 5, 3072, 772, 2116},
        {1, 2, 1024, 260, 708},   {1, 5, 3072, 772, 2116},  {2, 0, 192, 49, 73},
        {2, 1, 224, 57, 85},      {2, 2, 256, 65, 97},      {2, 3, 384, 97, 145},
        {2, 4, 521, 133, 199},    {4, 0, 192, 49, 73},      {4, 2, 256, 65, 97},
        {4, 4, 512, 129, 193},    {3, 2, 256, 65, 97},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(TPKI::GetKeyLabel(r.type, r.index));
        EXPECT_EQ(TPKI::GetKeyBits(r.type, r.index), r.bits);
        EXPECT_EQ(TPKI::GetKeyBitsIndex(r.type, r.bits), r.index);
        EXPECT_EQ(TPKI::GetKeySize(r.type, r.index, true), r.pub);
        EXPECT_EQ(TPKI::GetKeySize(r.type, r.index, false), r.priv);
        // The room constants must cover the largest record, since KeyPair sizes its buffers by
        // them.
        EXPECT_LE(r.pub, static_cast<int>(TPKI::kPublicKeyRoom));
        EXPECT_LE(r.priv, static_cast<int>(TPKI::kPrivateKeyRoom));
    }
    // SM2 has a single size, and it sits at index 2, not 0.
    for (int index : {0, 1, 3, 4, -1}) EXPECT_EQ(TPKI::GetKeyBits(kKeySM2, index), -1);
    EXPECT_EQ(TPKI::GetKeyBits(kKeyRSA, 6), -1);
    EXPECT_EQ(TPKI::GetKeyBits(5, 0), -1);
    EXPECT_EQ(TPKI::GetKeySize(kKeyECC1, 5, true), -1);
    // A bit count that no index offers gives -1 and is not rounded to a neighbour.
    EXPECT_EQ(TPKI::GetKeyBitsIndex(kKeyRSA, 1000), -1);
    EXPECT_EQ(TPKI::GetKeyLabel(kKeyRSA, 2), "(RSA-2)");
    EXPECT_EQ(TPKI::GetKeyLabel(kKeyRSA2, 1), "(RSA2-1)");
    EXPECT_EQ(TPKI::GetKeyLabel(kKeyECC1, 2), "(ECC1-2)");
    EXPECT_EQ(TPKI::GetKeyLabel(kKeySM2, 2), "(SM2-2)");
    EXPECT_EQ(TPKI::GetKeyLabel(kKeyECC2, 0), "(ECC2-0)");
}

// Every RSA size, both framings: encryption, signatures, sealed and verified digests.
TEST(Pki, RsaRoundTripsAtEverySizeAndType) {
    for (int index = 0; index < 6; ++index) {
        const KeyPair kp = Generate(kKeyRSA, index);  // RSA and RSA2 share the record form
        // The modulus length in bytes, which is also the size of one cipher block: 64 at index 0.
        const size_t k = static_cast<size_t>(TPKI::GetKeyBits(kKeyRSA, index)) / 8;
        for (int type : {kKeyRSA, kKeyRSA2}) {
            SCOPED_TRACE(TPKI::GetKeyLabel(type, index));
            EXPECT_TRUE(TPKI::CheckKeyPair(type, kp.pub, kp.priv));
            // Lengths around the block edges. PKCS#1 v1.5 padding takes at least 11 bytes, so k -
            // 11 is the most one type 1 block carries, k fills one raw block, and k + 1 needs
            // another. At 512 bits these are 53, 64 and 65.
            for (size_t len : {size_t{1}, k - 11, k, k + 1, size_t{300}}) {
                const auto text = Text(len, static_cast<uint8_t>(len));
                EXPECT_EQ(RoundTrip(type, kp, text), text) << len;
            }
            const std::string data = "payload of the key exchange";
            std::vector<uint8_t> sig(1024);
            // A SHA-512 digest text is 128 characters, so at 512 bits the signature already spans
            // more than one 64-byte block.
            const int n = TPKI::SignDigest(data.data(), data.size(), sig.data(), sig.size(), type, kp.priv,
                                           kHashSha512, false);
            ASSERT_GT(n, 0);
            EXPECT_TRUE(TPKI::VerifyDigest(data.data(), data.size(), sig.data(), n, type, kp.pub,
                                           kHashSha512, false));
            std::string tampered = data;
            tampered[0] ^= 1;
            EXPECT_FALSE(TPKI::VerifyDigest(tampered.data(), tampered.size(), sig.data(), n, type,
                                            kp.pub, kHashSha512, false));
            // Flips one bit in the middle of the signature while the data is the right one again.
            sig[n / 2] ^= 0x40;
            EXPECT_FALSE(TPKI::VerifyDigest(data.data(), data.size(), sig.data(), n, type, kp.pub,
                                            kHashSha512, false));
        }
    }
}

// The default generator takes a bit count instead of an index and also accepts 128 and 256, which
// the index table lacks.
TEST(Pki, DefaultKeyPairSizes) {
    struct Ask {
        int bits, expect;
    };
    // 1000, 0 and 2048 are not accepted sizes here and fall back to 512, even though 2048 has an
    // index of its own.
    for (const Ask a : {Ask{128, 128}, Ask{256, 256}, Ask{512, 512}, Ask{768, 768}, Ask{1024, 1024},
                        Ask{1000, 512}, Ask{0, 512}, Ask{2048, 512}}) {
        SCOPED_TRACE(a.bits);
        KeyPair kp;
        ASSERT_TRUE(TPKI::GenerateDefaultKeyPair(kp.pub, kp.priv, kKeyRSA, a.bits));
        // The record starts with the bit count, low byte first: 00 02 00 00 is 512.
        const int bits = kp.pub[0] | kp.pub[1] << 8 | kp.pub[2] << 16 | kp.pub[3] << 24;
        EXPECT_EQ(bits, a.expect);
        EXPECT_TRUE(TPKI::CheckKeyPair(kKeyRSA, std::span(kp.pub.data(), 260),
                                       std::span(kp.priv.data(), 708)));
        // A text of several blocks: the last one zero-filled, the length trailer after them.
        const std::string text = "account=12345678&password=secret&n=" + std::to_string(a.bits);
        std::vector<uint8_t> buf(512);
        std::memcpy(buf.data(), text.data(), text.size());
        const int sealed = TPKI::PublicEncrypt(kKeyRSA, buf.data(), text.size(), buf.size(),
                                               std::span(kp.pub.data(), 260));
        const size_t k = static_cast<size_t>(a.expect) / 8;
        // Rounded up to whole blocks, plus the 4-byte trailer. With 128 bits the text has 38 bytes
        // and k is 16, so (38 + 15) / 16 = 3 blocks and 3 * 16 + 4 = 52 bytes.
        ASSERT_EQ(sealed, static_cast<int>((text.size() + k - 1) / k * k + 4));
        // The trailer holds the text length low byte first; these texts are shorter than 256
        // bytes, so the next byte is 0.
        EXPECT_EQ(buf[sealed - 4], text.size());
        EXPECT_EQ(buf[sealed - 3], 0);
        ASSERT_EQ(TPKI::PrivateDecrypt(kKeyRSA, buf.data(), sealed, buf.size(), kp.priv),
                  static_cast<int>(text.size()));
        EXPECT_EQ(std::string(buf.begin(), buf.begin() + text.size()), text);
    }
    KeyPair kp;
    EXPECT_FALSE(TPKI::GenerateDefaultKeyPair(kp.pub, kp.priv, kKeySM2, 256));
}

// Builds OpenSSL's own RSA key from our private record to cross-check the raw operations.
EVP_PKEY* OpenSslKey(const std::vector<uint8_t>& priv) {
    // The low two bytes are enough for the sizes in use; 3072 is 0x0C00.
    const int bits = priv[0] | priv[1] << 8;
    // Fields never shrink below the 1024-bit width, so a 512-bit key still has 128-byte and
    // 64-byte fields.
    const size_t full = bits <= 1024 ? 128 : bits / 8, half = full / 2;
    const uint8_t* at = priv.data() + 4;
    std::vector<BIGNUM*> bn;
    // Walks the record in its stored order: n, e and d at full width, then p, q, dP, dQ and qInv
    // at half width. BN_bin2bn reads big-endian, so the zeros in front of a short value do not
    // change it.
    for (size_t width : {full, full, full, half, half, half, half, half}) {
        bn.push_back(BN_bin2bn(at, static_cast<int>(width), nullptr));
        at += width;
    }
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    // Must stay in the order of the widths above, because names[i] is paired with bn[i].
    const char* names[] = {OSSL_PKEY_PARAM_RSA_N, OSSL_PKEY_PARAM_RSA_E, OSSL_PKEY_PARAM_RSA_D,
                           OSSL_PKEY_PARAM_RSA_FACTOR1, OSSL_PKEY_PARAM_RSA_FACTOR2,
                           OSSL_PKEY_PARAM_RSA_EXPONENT1, OSSL_PKEY_PARAM_RSA_EXPONENT2,
                           OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
    // The builder keeps references to these numbers until OSSL_PARAM_BLD_to_param runs, so they
    // are freed only after it.
    for (size_t i = 0; i < bn.size(); ++i) OSSL_PARAM_BLD_push_BN(bld, names[i], bn[i]);
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* key = nullptr;
    EVP_PKEY_fromdata_init(ctx);
    EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_KEYPAIR, params);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    for (BIGNUM* b : bn) BN_clear_free(b);
    // Null if the import failed, which the caller has to check; otherwise the caller owns the key
    // and frees it.
    return key;
}

// Raw blocks (type 0) and PKCS#1 v1.5 blocks (type 1) agree with OpenSSL's RSA.
TEST(Pki, RsaBlocksAgreeWithOpenSsl) {
    const KeyPair kp = Generate(kKeyRSA, 0);
    EVP_PKEY* key = OpenSslKey(kp.priv);
    ASSERT_NE(key, nullptr);
    const size_t k = 64;

    // Type 0: the block is our cipher text of the zero-filled text.
    auto text = Text(20);
    std::vector<uint8_t> buf(256);
    std::copy(text.begin(), text.end(), buf.begin());
    // 20 bytes fill one 64-byte block, and the trailer makes it 68.
    ASSERT_EQ(TPKI::PublicEncrypt(kKeyRSA, buf.data(), text.size(), buf.size(), kp.pub), 68);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
    ASSERT_EQ(EVP_PKEY_decrypt_init(ctx), 1);
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING);
    std::vector<uint8_t> plain(k);
    size_t plainLen = plain.size();
    // Passes only the first k bytes: the length trailer is framing and not part of the RSA block.
    ASSERT_EQ(EVP_PKEY_decrypt(ctx, plain.data(), &plainLen, buf.data(), k), 1);
    // Without padding OpenSSL returns the whole block, so the expected value is the 20 text bytes
    // followed by 44 zeros.
    text.resize(k, 0);
    EXPECT_EQ(plain, text);
    EVP_PKEY_CTX_free(ctx);

    // Type 1, encryption: OpenSSL opens our PKCS#1 type-2 block.
    auto short_text = Text(30);
    std::copy(short_text.begin(), short_text.end(), buf.begin());
    ASSERT_EQ(TPKI::PublicEncrypt(kKeyRSA2, buf.data(), short_text.size(), buf.size(), kp.pub), 68);
    ctx = EVP_PKEY_CTX_new(key, nullptr);
    EVP_PKEY_decrypt_init(ctx);
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
    // plainLen is both capacity and result, so it must be set back before it is used again.
    plainLen = plain.size();
    ASSERT_EQ(EVP_PKEY_decrypt(ctx, plain.data(), &plainLen, buf.data(), k), 1);
    EXPECT_EQ(std::vector<uint8_t>(plain.begin(), plain.begin() + plainLen), short_text);
    EVP_PKEY_CTX_free(ctx);

    // Type 1, signatures: our public-key decryption opens OpenSSL's type-1 block.
    ctx = EVP_PKEY_CTX_new(key, nullptr);
    EVP_PKEY_sign_init(ctx);
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
    size_t sigLen = k;
    // The 4 extra bytes start as zeros and become the length trailer.
    std::vector<uint8_t> sig(k + 4);
    // No digest is set on the context, so OpenSSL pads these 30 bytes as they are, without a
    // digest header around them.
    ASSERT_EQ(EVP_PKEY_sign(ctx, sig.data(), &sigLen, short_text.data(), short_text.size()), 1);
    // Completes the trailer by hand: 30 in the low byte, zeros in the other three.
    sig[k] = static_cast<uint8_t>(short_text.size());
    EXPECT_EQ(TPKI::PublicDecrypt(kKeyRSA2, sig.data(), sig.size(), sig.size(), kp.pub),
              static_cast<int>(short_text.size()));
    EXPECT_EQ(std::vector<uint8_t>(sig.begin(), sig.begin() + short_text.size()), short_text);
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(key);
}

TEST(Pki, RsaFramingRefusals) {
    KeyPair kp;
    // A 256-bit key keeps the numbers small: blocks of 32 bytes and a trailer of 4.
    ASSERT_TRUE(TPKI::GenerateDefaultKeyPair(kp.pub, kp.priv, kKeyRSA, 256));
    const std::span<const uint8_t> pub(kp.pub.data(), 260), priv(kp.priv.data(), 708);
    std::vector<uint8_t> buf(256, 'a');

    // An empty text is refused, not sealed as a bare trailer.
    EXPECT_EQ(TPKI::PublicEncrypt(kKeyRSA, buf.data(), 0, buf.size(), pub), -1);
    EXPECT_EQ(TPKI::PublicEncrypt(kKeyRSA, buf.data(), 33, 67, pub), -1);  // needs 2*32+4
    EXPECT_EQ(TPKI::PublicEncrypt(kKeyRSA, buf.data(), 33, 68, pub), 68);
    // DECISIONS D1: a block whose value is not below the modulus cannot round-trip.
    std::fill(buf.begin(), buf.end(), 0xFF);
    // 32 bytes of 0xFF are the number 2^256 - 1, which is above any product of two 128-bit primes.
    EXPECT_EQ(TPKI::PublicEncrypt(kKeyRSA, buf.data(), 32, buf.size(), pub), -1);

    // 0x61 in front keeps each block below the modulus, whose top byte is at least 0x80.
    std::fill(buf.begin(), buf.end(), 'a');
    const int sealed = TPKI::PublicEncrypt(kKeyRSA, buf.data(), 40, buf.size(), pub);
    ASSERT_EQ(sealed, 68);
    const std::vector<uint8_t> good(buf.begin(), buf.begin() + sealed);
    // Takes the cipher text by value because decryption overwrites it, and grows the copy so that
    // the stated room really exists.
    auto open = [&](std::vector<uint8_t> b, size_t len, size_t room) {
        b.resize(std::max(b.size(), room));
        return TPKI::PrivateDecrypt(kKeyRSA, b.data(), len, room, priv);
    };
    EXPECT_EQ(open(good, sealed, 40), 40);
    EXPECT_EQ(open(good, sealed, 39), -1);      // the text does not fit
    EXPECT_EQ(open(good, sealed - 1, 80), -1);  // truncated
    EXPECT_EQ(open(good, 4, 80), -1);           // trailer only
    // Two blocks can only carry 33 to 64 bytes; a trailer outside that range contradicts the block
    // count and is refused. Offset 64 is its low byte.
    auto badTrailer = good;
    badTrailer[64] = 70;  // 70 bytes would need three blocks
    EXPECT_EQ(open(badTrailer, sealed, 80), -1);
    badTrailer[64] = 20;  // 20 bytes would need one block
    EXPECT_EQ(open(badTrailer, sealed, 80), -1);
    badTrailer[64] = 0;
    EXPECT_EQ(open(badTrailer, sealed, 80), -1);
    auto aboveModulus = good;
    // Only the first block is raised above the modulus; one such block is enough to refuse the
    // whole cipher text.
    std::fill(aboveModulus.begin(), aboveModulus.begin() + 32, 0xFF);
    EXPECT_EQ(open(aboveModulus, sealed, 80), -1);
}

TEST(Pki, BadKeyRecordsAreRefused) {
    KeyPair kp;
    ASSERT_TRUE(TPKI::GenerateDefaultKeyPair(kp.pub, kp.priv, kKeyRSA, 512));
    std::vector<uint8_t> buf(512, 'x');
    // Seals the first 10 bytes of buf in place, so after the first success later calls start from
    // cipher bytes instead of 'x'. These still fit below the modulus: cutting a cipher block after
    // 10 bytes and filling with zeros cannot raise its value.
    auto enc = [&](std::span<const uint8_t> pub) {
        return TPKI::PublicEncrypt(kKeyRSA, buf.data(), 10, buf.size(), pub);
    };
    EXPECT_GT(enc(std::span(kp.pub.data(), 260)), 0);
    EXPECT_EQ(enc(std::span(kp.pub.data(), 259)), -1);  // truncated
    EXPECT_EQ(enc({}), -1);
    auto odd = kp.pub;
    // The count 512 is stored as 00 02 00 00, so a low byte of 1 makes it 513.
    odd[0] = 0x01;  // 513 bits
    EXPECT_EQ(enc(odd), -1);
    auto huge = kp.pub;
    // Sets the high byte of the count, which then claims more than two billion bits for a record
    // of ordinary length.
    huge[3] = 0x7F;
    EXPECT_EQ(enc(huge), -1);
    auto small = kp.pub;
    // The bit count still says 512, so the refusal has to come from the modulus itself.
    std::fill(small.begin() + 4, small.begin() + 4 + 128, 0);  // modulus of zero
    EXPECT_EQ(enc(small), -1);
    EXPECT_EQ(TPKI::PublicEncrypt(7, buf.data(), 10, buf.size(), kp.pub), -1);

    // A private record whose factors do not multiply to its modulus.
    auto broken = kp.priv;
    // 4 + 3 * 128 skips the count, n, e and d; byte 63 is the last one of p. Flipping bit 1 keeps
    // p odd but changes the product p * q.
    broken[4 + 3 * 128 + 63] ^= 0x02;
    const int sealed = enc(std::span(kp.pub.data(), 260));
    EXPECT_EQ(TPKI::PrivateDecrypt(kKeyRSA, buf.data(), sealed, buf.size(), broken), -1);
    // One byte short of the 708-byte private record.
    EXPECT_EQ(TPKI::PrivateDecrypt(kKeyRSA, buf.data(), sealed, buf.size(), std::span(kp.priv.data(), 707)),
              -1);
}

TEST(Pki, CheckKeyPairRefusesAMismatchedPair) {
    KeyPair a, b;
    ASSERT_TRUE(TPKI::GenerateDefaultKeyPair(a.pub, a.priv, kKeyRSA, 512));
    ASSERT_TRUE(TPKI::GenerateDefaultKeyPair(b.pub, b.priv, kKeyRSA, 512));
    EXPECT_TRUE(TPKI::CheckKeyPair(kKeyRSA, a.pub, a.priv));
    EXPECT_FALSE(TPKI::CheckKeyPair(kKeyRSA, a.pub, b.priv));
    EXPECT_FALSE(TPKI::CheckKeyPair(kKeyRSA2, b.pub, a.priv));
    for (int type : {kKeyECC1, kKeySM2, kKeyECC2}) {
        // Index 2 is the 256-bit size for all three curve types, which gives the 32-byte scalar
        // and 65-byte point used below.
        const KeyPair x = Generate(type, 2), y = Generate(type, 2);
        EXPECT_TRUE(TPKI::CheckKeyPair(type, x.pub, x.priv)) << type;
        EXPECT_FALSE(TPKI::CheckKeyPair(type, x.pub, y.priv)) << type;
        // A private record carrying another key's point.
        auto mixed = x.priv;
        const size_t f = 32;
        // Keeps the scalar of x but swaps in the point of y. The public record now equals the
        // point stored in the private one, so comparing the two points alone would accept the
        // pair; the scalar has to be checked as well.
        std::copy(y.pub.begin(), y.pub.begin() + 65, mixed.begin() + f);
        EXPECT_FALSE(TPKI::CheckKeyPair(type, y.pub, mixed)) << type;
    }
    // RSA records do not pass under a curve type.
    EXPECT_FALSE(TPKI::CheckKeyPair(kKeyECC1, a.pub, a.priv));
}

TEST(Pki, EllipticCurveRoundTripsAtEveryCurve) {
    struct Curve {
        int type, index;
    };
    // Covers all curve sizes: the single one of SM2 and five each for the other two types.
    std::vector<Curve> curves = {{kKeySM2, 2}};
    for (int i = 0; i < 5; ++i) curves.push_back({kKeyECC1, i});
    for (int i = 0; i < 5; ++i) curves.push_back({kKeyECC2, i});
    for (const Curve c : curves) {
        SCOPED_TRACE(TPKI::GetKeyLabel(c.type, c.index));
        const KeyPair kp = Generate(c.type, c.index);
        const int pubSize = TPKI::GetKeySize(c.type, c.index, true);
        const int privSize = TPKI::GetKeySize(c.type, c.index, false);
        const std::span<const uint8_t> pub(kp.pub.data(), pubSize), priv(kp.priv.data(), privSize);
        // 0x04 marks an uncompressed point, with x and y both following in full.
        EXPECT_EQ(kp.pub[0], 0x04);
        EXPECT_TRUE(TPKI::CheckKeyPair(c.type, pub, priv));
        // Records inside larger buffers are found too.
        EXPECT_TRUE(TPKI::CheckKeyPair(c.type, kp.pub, kp.priv));
        for (size_t len : {size_t{1}, size_t{16}, size_t{1000}}) {
            const auto text = Text(len);
            EXPECT_EQ(RoundTrip(c.type, kp, text), text) << len;
        }
        const std::string data = "digest me";
        std::vector<uint8_t> sealed(512);
        const int n = TPKI::SealDigest(data.data(), data.size(), sealed.data(), sealed.size(), c.type, pub,
                                       kHashSha256, false);
        ASSERT_GT(n, 0);
        // The sealed text is the SHA-256 digest written as hex, so 32 bytes become 64 characters.
        ASSERT_EQ(TPKI::PrivateDecrypt(c.type, sealed.data(), n, sealed.size(), priv), 64);
        uint8_t digest[32];
        THashRender::Digest(kHashSha256, data.data(), data.size(), digest);
        std::string upper = Hex(digest, 32);
        // Hex gives lower-case digits while the sealed digest text is upper-case.
        for (char& ch : upper) ch = static_cast<char>(std::toupper(ch));
        EXPECT_EQ(std::string(sealed.begin(), sealed.begin() + 64), upper);
        std::vector<uint8_t> sig(512);
        const int s = TPKI::SignDigest(data.data(), data.size(), sig.data(), sig.size(), c.type, priv,
                                       kHashSha256, false);
        // The signature is two numbers, each padded to the full byte width of the curve: 521 bits
        // round up to 66 bytes, so 132 in all.
        ASSERT_EQ(s, 2 * ((TPKI::GetKeyBits(c.type, c.index) + 7) / 8));
        EXPECT_TRUE(
            TPKI::VerifyDigest(data.data(), data.size(), sig.data(), s, c.type, pub, kHashSha256, false));
        // Same length as the signed data, with only the last letter changed.
        EXPECT_FALSE(
            TPKI::VerifyDigest("digest mE", 9, sig.data(), s, c.type, pub, kHashSha256, false));
        // The signature length must match exactly; one byte less is refused.
        EXPECT_FALSE(
            TPKI::VerifyDigest(data.data(), data.size(), sig.data(), s - 1, c.type, pub, kHashSha256, false));
        // Byte 3 lies in the first of the two numbers.
        sig[3] ^= 1;
        EXPECT_FALSE(
            TPKI::VerifyDigest(data.data(), data.size(), sig.data(), s, c.type, pub, kHashSha256, false));
        // No raw private-key operation for curves.
        std::vector<uint8_t> buf(64, 1);
        EXPECT_EQ(TPKI::PrivateEncrypt(c.type, buf.data(), 8, buf.size(), priv), -1);
    }
}

TEST(Pki, EllipticCurveCipherTextIsCheckedBeforeUse) {
    for (int type : {kKeyECC1, kKeySM2, kKeyECC2}) {
        SCOPED_TRACE(type);
        const KeyPair kp = Generate(type, 2);
        std::vector<uint8_t> buf(256);
        const auto text = Text(24);
        std::copy(text.begin(), text.end(), buf.begin());
        const int sealed = TPKI::PublicEncrypt(type, buf.data(), text.size(), buf.size(), kp.pub);
        ASSERT_EQ(sealed, 65 + 24 + 32);  // point, text, tag (SM2: point, C3, C2)
        const std::vector<uint8_t> good(buf.begin(), buf.begin() + sealed);
        // Works on a copy because decryption is in place; 256 bytes cover the largest room passed
        // below.
        auto open = [&](std::vector<uint8_t> b, size_t len, size_t room) {
            b.resize(256);
            return TPKI::PrivateDecrypt(type, b.data(), len, room, kp.priv);
        };
        EXPECT_EQ(open(good, sealed, 24), 24);
        EXPECT_EQ(open(good, sealed, 23), -1);
        EXPECT_EQ(open(good, sealed - 1, 256), -1);
        // 97 bytes are a point and a tag with no text between or after them.
        EXPECT_EQ(open(good, 97, 256), -1);
        // Offset 1 is in the point. 70 and 100 hit text and tag, in that order for the ECC types
        // and the other way round for SM2, where the tag comes first. The last offset is the final
        // byte.
        for (size_t at : {size_t{1}, size_t{70}, size_t{100}, static_cast<size_t>(sealed - 1)}) {
            auto bad = good;
            bad[at] ^= 0x01;
            EXPECT_EQ(open(bad, sealed, 256), -1) << at;
        }
    }
}

// DECISIONS B8: the digest text is upper-case hex of the digest; hash -1 uses the data itself.
TEST(Pki, DigestTextForms) {
    KeyPair kp;
    ASSERT_TRUE(TPKI::GenerateDefaultKeyPair(kp.pub, kp.priv, kKeyRSA, 512));
    // Seals the digest text of data and opens it again, so the caller sees exactly which
    // characters were sealed; "?" stands for a failed decryption.
    auto opened = [&](const std::string& data, int hash, bool hex) {
        std::vector<uint8_t> out(1024);
        const int n = TPKI::SealDigest(data.data(), data.size(), out.data(), out.size(), kKeyRSA, kp.pub,
                                       hash, hex);
        EXPECT_GT(n, 0);
        const int m = TPKI::PrivateDecrypt(kKeyRSA, out.data(), n, out.size(), kp.priv);
        return m < 0 ? std::string("?") : std::string(out.begin(), out.begin() + m);
    };
    // A real hash is written as hex even though the hex flag is false.
    EXPECT_EQ(opened("abc", kHashMd5, false), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(opened("abc", kHashSha512, false),
              "DDAF35A193617ABACC417349AE20413112E6FA4E89A97EA20A9EEEE64B55D39A2192992A274FC1A836BA3C2"
              "3A3FEEBBD454D4423643CE80E2A9AC94FA54CA49F");
    // With hash -1 the flag decides the form: the bytes 0x61, 0x62 and 0x63 become "616263", or
    // stay "abc" without it.
    EXPECT_EQ(opened("abc", -1, true), "616263");
    EXPECT_EQ(opened("abc", -1, false), "abc");

    std::vector<uint8_t> sig(1024);
    const int n = TPKI::SignDigest("abc", 3, sig.data(), sig.size(), kKeyRSA, kp.priv, -1, true);
    EXPECT_TRUE(TPKI::VerifyDigest("abc", 3, sig.data(), n, kKeyRSA, kp.pub, -1, true));
    // The flag is part of what was signed: "616263" was signed, but without the flag "abc" would
    // be expected.
    EXPECT_FALSE(TPKI::VerifyDigest("abc", 3, sig.data(), n, kKeyRSA, kp.pub, -1, false));
    // 9 is the first number past the known algorithms, so verification fails and sealing with 42
    // gives -1.
    EXPECT_FALSE(TPKI::VerifyDigest("abc", 3, sig.data(), n, kKeyRSA, kp.pub, 9, true));
    EXPECT_EQ(TPKI::SealDigest("abc", 3, sig.data(), sig.size(), kKeyRSA, kp.pub, 42, false), -1);
}

// The SM2 signature carries the standard's default identity.
TEST(Pki, Sm2SignatureUsesTheDefaultIdentity) {
    const KeyPair kp = Generate(kKeySM2, 2);
    const std::string data = "abc";
    std::vector<uint8_t> sig(64);
    ASSERT_EQ(TPKI::SignDigest(data.data(), data.size(), sig.data(), sig.size(), kKeySM2, kp.priv, kHashSm3,
                               false),
              64);
    // The upper-case hex of the SM3 digest of "abc". This 64-character text is the message that
    // the SM2 signature covers, not the 32 digest bytes.
    const std::string text = "66C7F0F462EEEDD9D1F2D46BDC10E4E24167C4875CF2F7A2297DA02B8F4BA8E0";

    // Verify with OpenSSL directly, naming the identity through the documented interface.
    auto verifyWithId = [&](const char* id) {
        OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
        OSSL_PARAM_BLD_push_utf8_string(bld, OSSL_PKEY_PARAM_GROUP_NAME, "SM2", 0);
        OSSL_PARAM_BLD_push_octet_string(bld, OSSL_PKEY_PARAM_PUB_KEY, kp.pub.data(), 65);
        OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
        EVP_PKEY_CTX* kctx = EVP_PKEY_CTX_new_from_name(nullptr, "SM2", nullptr);
        EVP_PKEY* key = nullptr;
        EVP_PKEY_fromdata_init(kctx);
        EVP_PKEY_fromdata(kctx, &key, EVP_PKEY_PUBLIC_KEY, params);
        ECDSA_SIG* s = ECDSA_SIG_new();
        // Our signature is two plain 32-byte numbers, while OpenSSL verifies the DER form, so it
        // is converted here. ECDSA_SIG_set0 takes ownership of both numbers, and ECDSA_SIG_free
        // releases them.
        ECDSA_SIG_set0(s, BN_bin2bn(sig.data(), 32, nullptr), BN_bin2bn(sig.data() + 32, 32, nullptr));
        unsigned char* der = nullptr;
        const int derLen = i2d_ECDSA_SIG(s, &der);
        EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new(key, nullptr);
        // The identity has to be set before the verify init, because SM2 hashes it ahead of the
        // message.
        EVP_PKEY_CTX_set1_id(pctx, id, std::strlen(id));
        EVP_MD_CTX* md = EVP_MD_CTX_new();
        // The digest context does not take ownership of pctx, so both are freed below.
        EVP_MD_CTX_set_pkey_ctx(md, pctx);
        EVP_DigestVerifyInit(md, nullptr, EVP_sm3(), nullptr, key);
        const bool ok = EVP_DigestVerify(md, der, derLen, reinterpret_cast<const uint8_t*>(text.data()),
                                         text.size()) == 1;
        // A failed verification can leave entries in OpenSSL's error queue, which later calls
        // should not find.
        ERR_clear_error();
        EVP_MD_CTX_free(md);
        EVP_PKEY_CTX_free(pctx);
        OPENSSL_free(der);
        ECDSA_SIG_free(s);
        EVP_PKEY_free(key);
        EVP_PKEY_CTX_free(kctx);
        OSSL_PARAM_free(params);
        OSSL_PARAM_BLD_free(bld);
        return ok;
    };
    EXPECT_TRUE(verifyWithId("1234567812345678"));
    // Another identity changes the hash, so the same signature no longer fits; this shows that the
    // identity really takes part.
    EXPECT_FALSE(verifyWithId("8765432187654321"));
}

}  // namespace

namespace {

// GB/T 32918 (GM/T 0003) examples over the recommended curve: a signature made with the
// standard's fixed k, and a cipher text in the C1 || C3 || C2 form.
TEST(Pki, Sm2StandardExamples) {
    const auto d = Unhex("3945208F 7B2144B1 3F36E38A C6D39F95 88939369 2860B51A 42FB81EF 4DF7C5B8");
    const auto pub = Unhex(
        "04 09F9DF31 1E5421A1 50DD7D16 1E4BC5C6 72179FAD 1833FC07 6BB08FF3 56F35020"
        "   CCEA490C E26775A5 2DC6EA71 8CC1AA60 0AED05FB F35E084A 6632F607 2DA9AD13");
    // A private record is the 32-byte scalar followed by the 65-byte public point, 97 bytes in
    // all.
    std::vector<uint8_t> priv = d;
    priv.insert(priv.end(), pub.begin(), pub.end());
    EXPECT_TRUE(TPKI::CheckKeyPair(kKeySM2, pub, priv));

    const std::string message = "message digest";
    const auto sig = Unhex(
        "F5A03B06 48D2C463 0EEAC513 E1BB81A1 5944DA38 27D5B741 43AC7EAC EEE720B3"
        "B1B6AA29 DF212FD8 763182BC 0D421CA1 BB9038FD 1F7F42D4 840B69C4 85BBC1AA");
    // Hash -1 without the hex flag: the message itself is what was signed.
    EXPECT_TRUE(TPKI::VerifyDigest(message.data(), message.size(), sig.data(), sig.size(), kKeySM2, pub,
                                   -1, false));

    auto sealed = Unhex(
        "04"  // the point form byte; the standard prints x || y after it
        "04EBFC71 8E8D1798 62043226 8E77FEB6 415E2EDE 0E073C0F 4F640ECD 2E149A73"
        "E858F9D8 1E5430A5 7B36DAAB 8F950A3C 64E6EE6A 63094D99 283AFF76 7E124DF0"
        "59983C18 F809E262 923C53AE C295D303 83B54E39 D609D160 AFCB1908 D0BD8766"
        "21886CA9 89CA9C7D 58087307 CA93092D 651EFA");
    // Point 65, hash 32, and the remaining 19 bytes of the 116 are the text; the plain text
    // replaces the cipher text in the same buffer.
    const int n = TPKI::PrivateDecrypt(kKeySM2, sealed.data(), sealed.size(), sealed.size(), priv);
    ASSERT_EQ(n, 19);
    EXPECT_EQ(std::string(sealed.begin(), sealed.begin() + n), "encryption standard");
}

}  // namespace

namespace {

// DECISIONS B6/B7: the record layouts, byte by byte.
TEST(Pki, RecordLayouts) {
    KeyPair kp;
    ASSERT_TRUE(TPKI::GenerateDefaultKeyPair(kp.pub, kp.priv, kKeyRSA, 256));
    // u32 LE bit count, then n and e right-aligned in 128-byte fields.
    EXPECT_EQ(Hex(kp.pub.data(), 4), "00010000");
    // n has 32 bytes in a field of 128, so 96 zero bytes come first.
    EXPECT_EQ(Hex(kp.pub.data() + 4, 96), std::string(192, '0'));
    EXPECT_GE(kp.pub[4 + 96], 0x80);  // n fills its 256 bits
    // The exponent 65537 takes the last 3 bytes; the 125 zero bytes before it are 250 hex digits.
    EXPECT_EQ(Hex(kp.pub.data() + 4 + 128, 128), std::string(250, '0') + "010001");
    // The private record repeats n and e, then d (128) and p, q, dP, dQ, qInv (64 each).
    EXPECT_EQ(Hex(kp.priv.data(), 260), Hex(kp.pub.data(), 260));
    const uint8_t* p = kp.priv.data() + 4 + 3 * 128;
    EXPECT_EQ(Hex(p, 48), std::string(96, '0'));  // a 128-bit prime right-aligned in 64 bytes
    // The top bit is set, so p uses its full 128 bits.
    EXPECT_GE(p[48], 0x80);

    const KeyPair ec = Generate(kKeyECC1, 2);
    EXPECT_EQ(ec.pub[0], 0x04);
    EXPECT_EQ(Hex(ec.priv.data() + 32, 65), Hex(ec.pub.data(), 65));  // scalar, then the point
}

}  // namespace
