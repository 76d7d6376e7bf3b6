/*
 * Enciphers and deciphers byte buffers with DES, block by block and without chaining. The two ECB
 * calls check their arguments, bring the key to 8 bytes, spread key and data into one byte per
 * bit, run DesBlock and pack the result again. DesBlock derives its subkeys anew for each block
 * and keeps no state, so calls do not affect one another. Failed checks return before anything is
 * written to the output.
 */
#include "SessionManager/SessionMgrBridge/BitDes.h"

#include <cstring>

namespace bitdes {
namespace {

// The tables of FIPS 46-3, 1-based bit positions.
constexpr uint8_t kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                             62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                             57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                             61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
// Undoes kIP: kIP moves bit 58 to position 1, and entry 58 here is 1, which moves it back.
constexpr uint8_t kIPInverse[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                                    38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                                    36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                                    34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
// Widens 32 bits to 48 by using the edge bits of each group of four twice, so the first six
// outputs are bits 32, 1, 2, 3, 4 and 5.
constexpr uint8_t kE[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                            12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                            22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
constexpr uint8_t kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                            2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
// Picks 56 of the 64 key bits. Bits 8, 16 and so on to 64 do not appear, so the lowest bit of each
// key byte has no influence.
constexpr uint8_t kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                              10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                              63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                              14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
// The first 24 entries draw on positions 1 to 28 and the last 24 on 29 to 56, so each key half
// feeds its own half of the subkey.
constexpr uint8_t kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                              26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                              51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// The shifts add up to 28, the length of one key half, so both halves are back at their start
// after round 16.
constexpr uint8_t kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
constexpr uint8_t kS[8][4][16] = {
    {{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}}};

// N comes from the table and sets how many bits are written, so out must have room for N. in and
// out must not overlap, since bits already overwritten could still be needed.
template <size_t N>
void Permute(const uint8_t* in, uint8_t* out, const uint8_t (&table)[N]) {
    for (size_t i = 0; i < N; ++i) out[i] = in[table[i] - 1];
}

// The highest bit of each byte comes first: 0x80 in byte 0 sets bits[0]. Pack relies on the same
// order.
void Spread(const uint8_t bytes[8], uint8_t bits[64]) {
    for (int i = 0; i < 64; ++i) bits[i] = (bytes[i / 8] >> (7 - i % 8)) & 1;
}

void Pack(const uint8_t bits[64], uint8_t bytes[8]) {
    for (int i = 0; i < 8; ++i) {
        uint8_t b = 0;
        for (int j = 0; j < 8; ++j) b = static_cast<uint8_t>((b << 1) | bits[i * 8 + j]);
        bytes[i] = b;
    }
}

// A longer key is cut and a shorter one keeps trailing zeros: "abc" becomes 61 62 63 followed by
// five zero bytes.
void KeyBytes(const char* key, int32_t keyLength, uint8_t out[8]) {
    std::memset(out, 0, 8);
    const size_t n = keyLength > 0 ? static_cast<size_t>(keyLength) : std::strlen(key);
    std::memcpy(out, key, n < 8 ? n : 8);
}

}  // namespace

void DesBlock(const uint8_t in[64], uint8_t out[64], const uint8_t key[64], int encrypt) {
    uint8_t lr[64];
    Permute(in, lr, kIP);
    uint8_t cd[56];
    Permute(key, cd, kPC1);
    uint8_t subkeys[16][48];
    for (int round = 0; round < 16; ++round) {
        // Rotates the two 28-bit halves left by one place, separately. The first bit of each half
        // is saved before memmove overwrites it and then put at that half's end.
        for (int s = 0; s < kShifts[round]; ++s) {
            const uint8_t c0 = cd[0], d0 = cd[28];
            std::memmove(cd, cd + 1, 27);
            cd[27] = c0;
            std::memmove(cd + 28, cd + 29, 27);
            cd[55] = d0;
        }
        Permute(cd, subkeys[round], kPC2);
    }
    uint8_t* l = lr;
    uint8_t* r = lr + 32;
    for (int round = 0; round < 16; ++round) {
        // Deciphering is the same sequence of rounds with the subkeys taken from last to first.
        const uint8_t* k = subkeys[encrypt ? round : 15 - round];
        uint8_t e[48];
        Permute(r, e, kE);
        for (int i = 0; i < 48; ++i) e[i] ^= k[i];
        uint8_t f[32];
        for (int box = 0; box < 8; ++box) {
            const uint8_t* g = e + box * 6;
            // The outer two bits choose the row and the inner four the column. In box 0, bits 0 1
            // 1 0 1 1 give row 1 and column 13, where the table holds 5, written out as 0 1 0 1.
            const int row = g[0] * 2 + g[5];
            const int col = g[1] * 8 + g[2] * 4 + g[3] * 2 + g[4];
            const uint8_t v = kS[box][row][col];
            for (int b = 0; b < 4; ++b) f[box * 4 + b] = (v >> (3 - b)) & 1;
        }
        uint8_t p[32];
        Permute(f, p, kP);
        uint8_t next[32];
        for (int i = 0; i < 32; ++i) next[i] = l[i] ^ p[i];
        // The old right half has to move to the left before next replaces it.
        std::memcpy(l, r, 32);
        std::memcpy(r, next, 32);
    }
    uint8_t swapped[64];
    // The halves are joined right half first. This undoes the last round's exchange and lets the
    // same code decipher with reversed subkeys.
    std::memcpy(swapped, r, 32);
    std::memcpy(swapped + 32, l, 32);
    Permute(swapped, out, kIPInverse);
}

int32_t DesEcbEncrypt(const char* key, int32_t keyLength, const uint8_t* plain, int32_t plainLength, uint8_t* out,
                      int32_t* outLength) {
    if (keyLength < 0 || plainLength < 0) return kBadLength;
    if (outLength && *outLength < 0) return kBadLength;
    if (!key || !plain || !out) return kMissing;
    // An empty key text is refused only when its length is to be measured; with an explicit
    // length, a key may begin with a zero byte.
    if (!*key && keyLength == 0) return kMissing;
    uint8_t keyBytes[8];
    KeyBytes(key, keyLength, keyBytes);
    const size_t length = plainLength > 0 ? static_cast<size_t>(plainLength)
                                          : std::strlen(reinterpret_cast<const char*>(plain));
    if (length == 0) return kMissing;
    // Rounds up to whole blocks: 13 bytes become 16, while 16 stay 16 with no extra block.
    const size_t padded = (length + 7) / 8 * 8;
    // When outLength is null or holds 0 nothing is compared, so the caller must provide the padded
    // size itself. On kNoRoom the value in outLength is left as it was.
    if (outLength) {
        if (*outLength != 0 && static_cast<size_t>(*outLength) < padded) return kNoRoom;
        *outLength = static_cast<int32_t>(padded);
    }
    uint8_t keyBits[64];
    Spread(keyBytes, keyBits);
    for (size_t at = 0; at < padded; at += 8) {
        uint8_t block[8] = {};
        // The last block may be partial: with 13 bytes the second round copies 5 and the other 3
        // stay zero from the initialiser.
        std::memcpy(block, plain + at, length - at < 8 ? length - at : 8);
        uint8_t in[64], result[64];
        Spread(block, in);
        DesBlock(in, result, keyBits, 1);
        Pack(result, out + at);
    }
    return kOk;
}

int32_t DesEcbDecrypt(const char* key, int32_t keyLength, const uint8_t* cipher, int32_t cipherLength, uint8_t* out,
                      int32_t capacity) {
    if (keyLength < 0 || cipherLength < 0 || capacity < 0) return kBadLength;
    if (!key || !cipher || !out) return kMissing;
    if (!*key && keyLength == 0) return kMissing;
    uint8_t keyBytes[8];
    KeyBytes(key, keyLength, keyBytes);
    if (cipherLength == 0 || cipherLength % 8 != 0) return kNotBlocks;
    // The output is exactly as long as the input, padding zeros included, so a caller passing
    // capacity 0 must have cipherLength bytes ready.
    if (capacity != 0 && capacity < cipherLength) return kNoRoom;
    uint8_t keyBits[64];
    Spread(keyBytes, keyBits);
    for (int32_t at = 0; at < cipherLength; at += 8) {
        uint8_t in[64], result[64];
        Spread(cipher + at, in);
        DesBlock(in, result, keyBits, 0);
        Pack(result, out + at);
    }
    return kOk;
}

}  // namespace bitdes
