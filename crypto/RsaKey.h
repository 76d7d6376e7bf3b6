// RSA key records and the raw RSA operations of the key front, on OpenSSL's big numbers (its
// key generation refuses the small keys that the trade link still asks for).
//
// Record layout: a little-endian u32 bit count, then big-endian numbers right-aligned in fixed
// fields. Keys of up to 1024 bits use 128-byte fields for n, e, d and 64-byte fields for p, q,
// dP, dQ, qInv (public 260 bytes, private 708); larger keys use k = bits/8 and k/2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include <openssl/bn.h>

namespace crypto_detail {

struct BnFree {
    void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
using BnPtr = std::unique_ptr<BIGNUM, BnFree>;

struct RsaKey {
    int bits = 0;
    BnPtr n, e, d, p, q, dp, dq, qinv;  // d.. empty for a public key

    size_t ModulusBytes() const { return static_cast<size_t>(bits) / 8; }
    bool IsPrivate() const { return d != nullptr; }
};

// Record sizes for a bit count; 0 when the bit count is not one a record can hold.
size_t RsaRecordSize(int bits, bool isPublic);

// Fresh key of the given size (a multiple of 16, 128..3072) with e = 65537.
bool RsaGenerate(int bits, RsaKey& key);

// Writes the record into out; false when out is too small.
bool RsaWrite(const RsaKey& key, bool isPublic, std::span<uint8_t> out);
// Reads and checks a record; out may hold trailing bytes. False for a short, inconsistent or
// unsupported record.
bool RsaRead(std::span<const uint8_t> record, bool isPublic, RsaKey& key);

// One block of ModulusBytes() bytes, big-endian, in to out (may alias). False when the block's
// value is not below the modulus, or for the private operation without a private key.
bool RsaPublicOp(const RsaKey& key, const uint8_t* in, uint8_t* out);
bool RsaPrivateOp(const RsaKey& key, const uint8_t* in, uint8_t* out);

}  // namespace crypto_detail
