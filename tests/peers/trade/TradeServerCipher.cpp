/*
 * Implements a 24-byte block cipher out of single-DES ECB calls, and the key derivation that goes
 * with it. Encipher and Decipher expand the 24 key bytes into three DES schedules and pass each
 * unit through Unit, which alternates DES layers with half-block swaps. DeriveKey runs the same
 * Unit under a fixed start key. Seal and Open wrap the in-place calls for strings and do the zero
 * padding. The define has to stand before the OpenSSL header, since OpenSSL 3 marks these DES
 * calls deprecated.
 */
#define OPENSSL_SUPPRESS_DEPRECATED
#include "tests/peers/trade/TradeServerCipher.h"

#include <openssl/des.h>

#include <cstring>

namespace peers {

namespace {

const uint8_t kStart[24] = {0x30, 0x67, 0x06, 0x15, 0x92, 0xCA, 0xBC, 0xFC, 0xCB, 0xAA, 0xFD, 0x63,
                            0x13, 0x60, 0x99, 0x74, 0x58, 0xCC, 0xFB, 0xAD, 0x58, 0x78, 0x69, 0x25};

struct Schedules {
    DES_key_schedule k[3];
    explicit Schedules(const uint8_t* key) {
        for (int i = 0; i < 3; ++i) {
            DES_cblock c;
            std::memcpy(c, key + 8 * i, 8);
            // The unchecked call takes the bytes as they come. Derived key bytes carry no DES
            // parity, so a checking call could refuse them.
            DES_set_key_unchecked(&c, &k[i]);
        }
    }
};

void Des(const DES_key_schedule& ks, uint8_t* block, int enc) {
    // Works on local copies because the caller's bytes are a plain pointer into a larger buffer,
    // while OpenSSL wants DES_cblock.
    DES_cblock in, out;
    std::memcpy(in, block, 8);
    DES_ecb_encrypt(&in, &out, const_cast<DES_key_schedule*>(&ks), enc);
    std::memcpy(block, out, 8);
}

// Right half of each of the first two blocks swaps with the left half of the block after it.
void Swap(uint8_t* u) {
    for (int i = 0; i < 4; ++i) {
        std::swap(u[4 + i], u[8 + i]);
        std::swap(u[12 + i], u[16 + i]);
    }
}

// One loop serves both directions: the layers run in reverse key order with each DES direction
// flipped, and Swap undoes itself, so it sits in the same two places.
void Unit(const Schedules& s, uint8_t* u, bool encipher) {
    // Encipher: K1 enc, K2 dec, K3 enc. Decipher: K3 dec, K2 enc, K1 dec.
    const int first = encipher ? 0 : 2, last = encipher ? 2 : 0;
    const int outer = encipher ? DES_ENCRYPT : DES_DECRYPT;
    const int inner = encipher ? DES_DECRYPT : DES_ENCRYPT;
    for (int b = 0; b < 3; ++b) Des(s.k[first], u + 8 * b, outer);
    Swap(u);
    for (int b = 0; b < 3; ++b) Des(s.k[1], u + 8 * b, inner);
    Swap(u);
    for (int b = 0; b < 3; ++b) Des(s.k[last], u + 8 * b, outer);
}

}  // namespace

TradeServerCipher::Block TradeServerCipher::DeriveKey(std::string_view text) {
    Schedules start(kStart);
    Block k;
    std::memcpy(k.data(), kStart, 24);
    size_t at = 0;
    // Chains the text into the key 24 bytes at a time, enciphering after each piece. 30 characters
    // take two rounds, the second changing 6 bytes before its Unit call; empty text still gets one
    // round, so the result is not kStart itself.
    do {
        for (size_t i = 0; i < 24 && at + i < text.size(); ++i)
            k[i] ^= static_cast<uint8_t>(text[at + i]) & 0x7F;
        at += 24;
        Unit(start, k.data(), true);
    } while (at < text.size());
    return k;
}

void TradeServerCipher::Encipher(uint8_t* data, size_t length) const {
    Schedules s(key_.data());
    for (size_t at = 0; at + 24 <= length; at += 24) Unit(s, data + at, true);
}

void TradeServerCipher::Decipher(uint8_t* data, size_t length) const {
    Schedules s(key_.data());
    for (size_t at = 0; at + 24 <= length; at += 24) Unit(s, data + at, false);
}

std::string TradeServerCipher::Seal(std::string_view plain) const {
    std::string out(plain);
    // Rounds up to whole units: 25 bytes become 48, 24 stay 24, and empty stays empty.
    out.resize((out.size() + 23) / 24 * 24, '\0');
    Encipher(reinterpret_cast<uint8_t*>(out.data()), out.size());
    return out;
}

std::string TradeServerCipher::Open(std::string_view sealed) const {
    std::string out(sealed);
    out.resize((out.size() + 23) / 24 * 24, '\0');
    Decipher(reinterpret_cast<uint8_t*>(out.data()), out.size());
    while (!out.empty() && out.back() == '\0') out.pop_back();
    return out;
}

}  // namespace peers
