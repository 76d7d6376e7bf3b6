/*
 * Runs THashRender and the MD5 functions over known messages and compares the digests as
 * lower-case hex. A table of algorithm, message and digest drives the main test, which feeds each
 * message once whole and once in small pieces to show that the split does not matter. The other
 * tests cover the algorithm numbers, the restart after Final, and how the MD5 helpers treat null
 * and empty input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "crypto/MD5.h"
#include "crypto/THashRender.h"
#include "tests/crypto/TestHex.h"

namespace {

// One row of the vector table; the digest is lower-case hex, as Hex writes it.
struct HashCase {
    int algorithm;
    std::string message;
    const char* digest;
};

std::string Million(char c) { return std::string(1000000, c); }

const std::string kAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
const std::string kDigits80 =
    "12345678901234567890123456789012345678901234567890123456789012345678901234567890";
// 56 bytes, or 448 bits: in a 64-byte block the padding byte and the 8-byte length no longer fit
// (56 + 9 = 65), so padding spills into a second block.
const std::string k448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
// The same edge for 128-byte blocks: 112 bytes plus the padding byte and a 16-byte length make
// 129.
const std::string k896 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
    "mnopqrstnopqrstu";

// Hashes the message in steps of piece bytes, the last one cut to what is left. piece must not be
// 0 for a non-empty message, or the loop would never advance. An empty message goes to Final
// without an Update call.
std::string DigestHex(int algorithm, const std::string& message, size_t piece) {
    THashRender render;
    EXPECT_TRUE(render.SetAlgorithm(algorithm));
    for (size_t off = 0; off < message.size(); off += piece)
        render.Update(message.data() + off, std::min(piece, message.size() - off));
    // 64 bytes hold the longest digest, that of SHA-512; DigestSize then limits how much is turned
    // into hex.
    uint8_t digest[64];
    render.Final(digest);
    return Hex(digest, render.DigestSize());
}

// Published vectors: RFC 1319 (MD2), RFC 1321 (MD5), FIPS 180 (SHA-0), FIPS 180-4 (SHA-1/2),
// GB/T 32905 (SM3).
const HashCase kCases[] = {
    {kHashMd2, "", "8350e5a3e24c153df2275c9f80692773"},
    {kHashMd2, "a", "32ec01ec4a6dac72c0ab96fb34c0b5d1"},
    {kHashMd2, "abc", "da853b0d3f88d99b30283a69e6ded6bb"},
    {kHashMd2, "message digest", "ab4f496bfb2a530b219ff33031fe06b0"},
    {kHashMd2, "abcdefghijklmnopqrstuvwxyz", "4e8ddff3650292ab5a4108c3aa47940b"},
    {kHashMd2, kAlnum, "da33def2a42df13975352846c30338cd"},
    {kHashMd2, kDigits80, "d5976f79d83d3a0dc9806c3c66f3efd8"},

    {kHashMd5, "", "d41d8cd98f00b204e9800998ecf8427e"},
    {kHashMd5, "a", "0cc175b9c0f1b6a831c399e269772661"},
    {kHashMd5, "abc", "900150983cd24fb0d6963f7d28e17f72"},
    {kHashMd5, "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
    {kHashMd5, "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
    {kHashMd5, kAlnum, "d174ab98d277d9f5a5611c2c9f419d9f"},
    {kHashMd5, kDigits80, "57edf4a22be3c955ac49da2e2107b67a"},

    {kHashSha0, "abc", "0164b8a914cd2a5e74c4f7ff082c4d97f1edf880"},
    {kHashSha0, k448, "d2516ee1acfa5baf33dfc1c471e438449ef134c8"},
    {kHashSha0, Million('a'), "3232affa48628a26653b5aaa44541fd90d690603"},

    {kHashSha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {kHashSha1, k448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {kHashSha1, Million('a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},

    {kHashSha224, "abc", "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
    {kHashSha224, k448, "75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525"},

    {kHashSha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {kHashSha256, k448, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},

    {kHashSha384, "abc",
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
    {kHashSha384, k896,
     "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039"},

    {kHashSha512, "abc",
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
     "454d4423643ce80e2a9ac94fa54ca49f"},
    {kHashSha512, k896,
     "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433a"
     "c7d329eeb6dd26545e96e55b874be909"},

    {kHashSm3, "abc", "66c7f0f462eeedd9d1f2d46bdc10e4e24167c4875cf2f7a2297da02b8f4ba8e0"},
    {kHashSm3, "abcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcdabcd",
     "debe9ff92275b8a138604889c18e5a4d6fdb70e5387e5765293dcba39c0c5732"},
};

TEST(HashRender, PublishedVectorsWholeAndInPieces) {
    for (const HashCase& c : kCases) {
        SCOPED_TRACE("algorithm " + std::to_string(c.algorithm) + " message of " +
                     std::to_string(c.message.size()) + " bytes");
        // The + 1 keeps the step above zero for an empty message and still passes any other
        // message in a single call.
        EXPECT_EQ(DigestHex(c.algorithm, c.message, c.message.size() + 1), c.digest);
        // Pieces that straddle every block boundary.
        EXPECT_EQ(DigestHex(c.algorithm, c.message, 7), c.digest);
    }
}

// The numbers are written out instead of named, so renumbering the constants fails here even where
// the vector table would still pass.
TEST(HashRender, NumbersMapToTheirAlgorithms) {
    struct Entry {
        int number;
        size_t size;
        const char* abcDigestPrefix;  // first bytes of the digest of "abc"
    };
    const Entry table[] = {
        {0, 16, "da853b0d"}, {1, 16, "90015098"}, {2, 20, "0164b8a9"},
        {3, 20, "a9993e36"}, {4, 28, "23097d22"}, {5, 32, "ba7816bf"},
        {6, 48, "cb00753f"}, {7, 64, "ddaf35a1"}, {8, 32, "66c7f0f4"},
    };
    for (const Entry& e : table) {
        THashRender render;
        ASSERT_TRUE(render.SetAlgorithm(e.number)) << e.number;
        EXPECT_EQ(render.DigestSize(), e.size) << e.number;
        // Eight hex digits are the first 4 bytes, enough to tell the algorithms apart, including
        // those of equal digest size such as 2 and 3.
        EXPECT_EQ(DigestHex(e.number, "abc", 3).substr(0, 8), e.abcDigestPrefix) << e.number;
    }
    // -1 and 9 lie just outside the accepted range 0 to 8.
    for (int bad : {-1, 9, 100}) {
        THashRender render;
        EXPECT_FALSE(render.SetAlgorithm(bad));
        EXPECT_EQ(render.DigestSize(), 0u);
        // Non-zero start values make a write by Final visible.
        uint8_t digest[4] = {1, 2, 3, 4};
        render.Update("abc", 3);
        render.Final(digest);  // writes nothing
        EXPECT_EQ(digest[0], 1);
    }
}

// Final resets the state but keeps the algorithm, so "junk" must leave no trace in the second
// digest.
TEST(HashRender, FinalStartsANewMessage) {
    THashRender render(kHashSha256);
    uint8_t first[32], second[32];
    render.Update("junk", 4);
    render.Final(first);
    render.Update("abc", 3);
    render.Final(second);
    EXPECT_EQ(Hex(second, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(MD5, ContextFedInPiecesFollowsRfc1321) {
    MD5Context ctx;
    MD5Init(&ctx);
    MD5Update(&ctx, "message ", 8);
    // A zero-length update in mid-message must not change the digest.
    MD5Update(&ctx, "", 0);
    MD5Update(&ctx, "digest", 6);
    uint8_t digest[16];
    MD5Final(digest, &ctx);
    EXPECT_EQ(Hex(digest, 16), "f96b697d7cb7938d525a2f31aaf161d0");
    // Final leaves the context ready for the next message; "" gives the RFC value.
    MD5Final(digest, &ctx);
    EXPECT_EQ(Hex(digest, 16), "d41d8cd98f00b204e9800998ecf8427e");
}

// DECISIONS A2: only MD5Digest maps null or empty input to a zero digest.
TEST(MD5, DigestOfEmptyIsZeroButHexFormsFollowTheRfc) {
    uint8_t digest[16];
    // The 0xAA fill proves that the zeros come from MD5Digest and were not there before.
    std::memset(digest, 0xAA, sizeof digest);
    MD5Digest(nullptr, 0, digest);
    EXPECT_EQ(Hex(digest, 16), std::string(32, '0'));
    std::memset(digest, 0xAA, sizeof digest);
    // The length decides, not the pointer: a valid pointer with length 0 also gives zeros.
    MD5Digest("abc", 0, digest);
    EXPECT_EQ(Hex(digest, 16), std::string(32, '0'));
    MD5Digest("abc", 3, digest);
    EXPECT_EQ(Hex(digest, 16), "900150983cd24fb0d6963f7d28e17f72");

    char hex[33];
    MD5HexDigest("", 0, hex);
    EXPECT_STREQ(hex, "d41d8cd98f00b204e9800998ecf8427e");
    // A null string counts as an empty one and gets the RFC digest, not zeros.
    MD5HexDigestOfString(nullptr, hex);
    EXPECT_STREQ(hex, "d41d8cd98f00b204e9800998ecf8427e");
    MD5HexDigestOfString("abc", hex);
    EXPECT_STREQ(hex, "900150983cd24fb0d6963f7d28e17f72");
    MD5HexDigest("\x00\xff", 2, hex);  // bytes, not a text: the NUL counts
    char viaRender[33];
    uint8_t raw[16];
    THashRender::Digest(kHashMd5, "\x00\xff", 2, raw);
    // Each call writes two digits and a NUL, which the next call overwrites; the last NUL lands at
    // index 32, the end of the 33-byte buffer.
    for (int i = 0; i < 16; ++i) std::snprintf(viaRender + 2 * i, 3, "%02x", raw[i]);
    EXPECT_STREQ(hex, viaRender);
}

}  // namespace
