// Elliptic-curve keys of the key front: NIST prime curves (ECC1), Brainpool curves (ECC2) and
// the SM2 curve, with their records, ECIES / SM2 encryption and fixed-width signatures.
//
// Records: public = SEC 1 uncompressed point (04 || x || y); private = the scalar at field size,
// big-endian, followed by the public point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <openssl/evp.h>

namespace crypto_detail {

struct EcCurve {
    int type;
    int index;
    const char* group;    // OpenSSL group name
    const char* keyType;  // "EC" or "SM2"
    int bits;
    size_t fieldBytes;

    size_t PointBytes() const { return 1 + 2 * fieldBytes; }
};

const EcCurve* FindEcCurve(int type, int index);
bool IsEcType(int type);

struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

struct EcKey {
    const EcCurve* curve = nullptr;
    PkeyPtr pkey;
};

bool EcGenerate(const EcCurve& curve, std::span<uint8_t> pub, std::span<uint8_t> priv);
// Records may carry trailing bytes; the curve comes from the type and the record. A private
// record whose point does not belong to its scalar is refused.
bool EcReadPublic(int type, std::span<const uint8_t> record, EcKey& key);
bool EcReadPrivate(int type, std::span<const uint8_t> record, EcKey& key);

// Encryption: ECIES (ECC1/ECC2) or SM2 (C1 || C3 || C2). Output appended to out (cleared first).
bool EcEncrypt(const EcKey& pub, std::span<const uint8_t> text, std::vector<uint8_t>& out);
bool EcDecrypt(const EcKey& priv, std::span<const uint8_t> sealed, std::vector<uint8_t>& out);
size_t EcSealOverhead(const EcCurve& curve);

// Signature r || s at field width: ECDSA with SHA-256, or SM2 with the default identity.
bool EcSign(const EcKey& priv, std::span<const uint8_t> message, std::vector<uint8_t>& sig);
bool EcVerify(const EcKey& pub, std::span<const uint8_t> message, std::span<const uint8_t> sig);

}  // namespace crypto_detail
