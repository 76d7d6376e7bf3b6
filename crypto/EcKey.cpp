/*
 * Generates elliptic-curve keys, reads them from raw records, and encrypts, decrypts, signs and
 * verifies with them through OpenSSL. A public record is the uncompressed point, a private one the
 * scalar followed by the point. EcReadPublic and EcReadPrivate work out the curve from the type
 * and the record size and fill an EcKey, which the encrypt, decrypt, sign and verify calls then
 * need. SM2 keys go through OpenSSL's own SM2 cipher, with its DER converted to and from raw form.
 * The other curves use ECDH to derive an AES and an HMAC key for each message.
 */
#include "crypto/EcKey.h"

#include <cstring>

#include <openssl/asn1.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/param_build.h>

#include "crypto/OsslLibrary.h"

namespace crypto_detail {
namespace {

// The last column is the width in bytes of a coordinate, the bit size rounded up: 521 bits take 66
// bytes. Candidates of equal rank are tried in table order.
const EcCurve kCurves[] = {
    {2, 0, "prime192v1", "EC", 192, 24},
    {2, 1, "secp224r1", "EC", 224, 28},
    {2, 2, "prime256v1", "EC", 256, 32},
    {2, 3, "secp384r1", "EC", 384, 48},
    {2, 4, "secp521r1", "EC", 521, 66},
    {4, 0, "brainpoolP192r1", "EC", 192, 24},
    {4, 1, "brainpoolP224r1", "EC", 224, 28},
    {4, 2, "brainpoolP256r1", "EC", 256, 32},
    {4, 3, "brainpoolP384r1", "EC", 384, 48},
    {4, 4, "brainpoolP512r1", "EC", 512, 64},
    {3, 2, "SM2", "SM2", 256, 32},
};

// The SM2 signer's distinguishing identity when none is agreed: the standard's default.
constexpr unsigned char kSm2DefaultId[] = "1234567812345678";
constexpr size_t kSm2IdLength = 16;

constexpr size_t kTagBytes = 32;      // HMAC-SHA-256
constexpr size_t kSm2HashBytes = 32;  // SM3, the C3 part

bool IsSm2(const EcCurve& c) { return std::strcmp(c.keyType, "SM2") == 0; }

using PkeyCtxPtr = OsslPtr<EVP_PKEY_CTX, EVP_PKEY_CTX_free>;
using KdfCtxPtr = OsslPtr<EVP_KDF_CTX, EVP_KDF_CTX_free>;
using MacCtxPtr = OsslPtr<EVP_MAC_CTX, EVP_MAC_CTX_free>;
using ParamBldPtr = OsslPtr<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>;
using ParamPtr = OsslPtr<OSSL_PARAM, OSSL_PARAM_free>;
using SigPtr = OsslPtr<ECDSA_SIG, ECDSA_SIG_free>;

// Secret scratch bytes, wiped when they go.
struct SecretBytes {
    explicit SecretBytes(size_t n) : bytes(n) {}
    ~SecretBytes() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    uint8_t* data() { return bytes.data(); }
    size_t size() const { return bytes.size(); }
    std::vector<uint8_t> bytes;
};

// Builds a key from an encoded point and, for a private key, the scalar. OpenSSL refuses a
// point that is not on the curve.
PkeyPtr FromData(const EcCurve& c, const uint8_t* point, const BIGNUM* scalar) {
    // point must hold c.PointBytes() readable bytes. A null scalar gives a key that can only
    // encrypt, verify or act as an ECDH peer.
    ParamBldPtr bld(OSSL_PARAM_BLD_new());
    if (!bld || !OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, c.group, 0) ||
        !OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point, c.PointBytes()) ||
        (scalar != nullptr && !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, scalar)))
        return nullptr;
    // The builder only refers to the pushed values until this call copies them, so point and
    // scalar must stay alive up to here.
    ParamPtr params(OSSL_PARAM_BLD_to_param(bld.get()));
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(Ossl().ctx, c.keyType, nullptr));
    EVP_PKEY* key = nullptr;
    // Failure is normal while a reader tries one curve after another, so the errors queued here
    // are dropped back to the mark and older ones are kept.
    ERR_set_mark();
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &key,
                          scalar != nullptr ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY,
                          params.get()) != 1)
        key = nullptr;
    ERR_pop_to_mark();
    return PkeyPtr(key);
}

// Serves both lasting keys in EcGenerate and the one-message ephemeral keys in EcEncrypt.
PkeyPtr Generate(const EcCurve& c) {
    PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(Ossl().ctx, c.keyType, nullptr));
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1) return nullptr;
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME,
                                                            const_cast<char*>(c.group), 0),
                           OSSL_PARAM_construct_end()};
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_CTX_set_params(ctx.get(), params) != 1 || EVP_PKEY_generate(ctx.get(), &key) != 1)
        return nullptr;
    return PkeyPtr(key);
}

bool ExportPoint(const EcCurve& c, EVP_PKEY* key, uint8_t* out) {
    size_t len = 0;
    // The length and the 0x04 lead byte together insist on the uncompressed form, which the
    // readers also expect. out needs room for c.PointBytes() bytes.
    return EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, out, c.PointBytes(), &len) ==
               1 &&
           len == c.PointBytes() && out[0] == 0x04;
}

// Curves of the type, the one whose record size matches the span exactly first.
std::vector<const EcCurve*> Candidates(int type, size_t recordSize, bool isPublic) {
    std::vector<const EcCurve*> exact, longer;
    for (const EcCurve& c : kCurves) {
        if (c.type != type) continue;
        // Curves too large for the record are left out, so the readers can take scalar and point
        // without running past its end. A 97-byte private record of type 2 puts prime256v1 first
        // (32 + 65 = 97), then prime192v1 (73) and secp224r1 (85), for which the trailing bytes
        // would be ignored.
        const size_t size = isPublic ? c.PointBytes() : c.fieldBytes + c.PointBytes();
        if (size == recordSize) exact.push_back(&c);
        else if (size < recordSize) longer.push_back(&c);
    }
    exact.insert(exact.end(), longer.begin(), longer.end());
    return exact;
}

// Fills 48 bytes for one message: 0-15 are the AES-128 key, 16-47 the HMAC key. Both sides reach
// the same secret, the sender from the ephemeral private key and the receiver's point, the
// receiver from its own private key and the ephemeral point.
bool EciesKeys(EVP_PKEY* own, EVP_PKEY* peer, uint8_t* keys48) {
    const OsslLibrary& o = Ossl();
    PkeyCtxPtr dctx(EVP_PKEY_CTX_new_from_pkey(o.ctx, own, nullptr));
    size_t secretLen = 0;
    if (!dctx || EVP_PKEY_derive_init(dctx.get()) != 1 ||
        EVP_PKEY_derive_set_peer(dctx.get(), peer) != 1 ||
        EVP_PKEY_derive(dctx.get(), nullptr, &secretLen) != 1)
        return false;
    // The derive call with a null output only asked for the size. SecretBytes wipes the shared
    // secret on each way out of the function.
    SecretBytes secret(secretLen);
    if (EVP_PKEY_derive(dctx.get(), secret.data(), &secretLen) != 1 || o.x963Kdf == nullptr)
        return false;
    KdfCtxPtr kctx(EVP_KDF_CTX_new(o.x963Kdf));
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char*>("SHA256"), 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, secret.data(), secretLen),
        OSSL_PARAM_construct_end()};
    return kctx && EVP_KDF_derive(kctx.get(), keys48, 48, params) == 1;
}

bool Aes128Ctr(const uint8_t* key, const uint8_t* in, size_t len, uint8_t* out) {
    // The fixed IV depends on the key being new for each message, as the ephemeral key in
    // EcEncrypt makes it; a reused key would repeat the key stream. CTR only XORs that stream in,
    // so the same function also deciphers.
    static const uint8_t kZeroIv[16] = {};
    CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
    int n = 0;
    if (len == 0) return true;
    return ctx && Ossl().aes128Ctr != nullptr &&
           EVP_EncryptInit_ex2(ctx.get(), Ossl().aes128Ctr, key, kZeroIv, nullptr) == 1 &&
           EVP_EncryptUpdate(ctx.get(), out, &n, in, static_cast<int>(len)) == 1 &&
           static_cast<size_t>(n) == len;
}

// key must be 32 bytes long, and tag needs room for 32.
bool HmacSha256(const uint8_t* key, const uint8_t* data, size_t len, uint8_t* tag) {
    if (Ossl().hmac == nullptr) return false;
    MacCtxPtr ctx(EVP_MAC_CTX_new(Ossl().hmac));
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>("SHA256"), 0),
        OSSL_PARAM_construct_end()};
    size_t n = 0;
    return ctx && EVP_MAC_init(ctx.get(), key, 32, params) == 1 &&
           EVP_MAC_update(ctx.get(), data, len) == 1 &&
           EVP_MAC_final(ctx.get(), tag, &n, kTagBytes) == 1 && n == kTagBytes;
}

// OpenSSL writes SM2 cipher text as DER (SEQUENCE of x, y, C3, C2); the record form is the raw
// C1 || C3 || C2 of the standard.
bool Sm2DerToRaw(const uint8_t* der, size_t len, std::vector<uint8_t>& raw) {
    // d2i moves the pointer it is given past what it parsed, so it gets a copy.
    const unsigned char* p = der;
    STACK_OF(ASN1_TYPE)* seq = d2i_ASN1_SEQUENCE_ANY(nullptr, &p, static_cast<long>(len));
    if (seq == nullptr) return false;
    bool ok = sk_ASN1_TYPE_num(seq) == 4;
    raw.clear();
    if (ok) {
        raw.push_back(0x04);
        for (int i = 0; ok && i < 2; ++i) {
            const ASN1_TYPE* t = sk_ASN1_TYPE_value(seq, i);
            BIGNUM* bn = t->type == V_ASN1_INTEGER ? ASN1_INTEGER_to_BN(t->value.integer, nullptr)
                                                   : nullptr;
            const size_t at = raw.size();
            raw.resize(at + 32);
            // DER drops leading zero bytes of an integer, so x and y are padded back to 32 bytes
            // each. A larger value makes BN_bn2binpad return -1 and the conversion fail.
            ok = bn != nullptr && BN_bn2binpad(bn, raw.data() + at, 32) == 32;
            BN_free(bn);
        }
        // C3 and C2 already stand in record order in the sequence, so they are appended as they
        // come.
        for (int i = 2; ok && i < 4; ++i) {
            const ASN1_TYPE* t = sk_ASN1_TYPE_value(seq, i);
            ok = t->type == V_ASN1_OCTET_STRING;
            if (ok) {
                const ASN1_OCTET_STRING* s = t->value.octet_string;
                raw.insert(raw.end(), s->data, s->data + s->length);
            }
        }
    }
    sk_ASN1_TYPE_pop_free(seq, ASN1_TYPE_free);
    return ok;
}

bool Sm2RawToDer(std::span<const uint8_t> raw, std::vector<uint8_t>& der) {
    // With 65 bytes of point, 32 of C3 and at least one of C2, the shortest input accepted is 98
    // bytes.
    if (raw.size() <= 65 + kSm2HashBytes || raw[0] != 0x04) return false;
    STACK_OF(ASN1_TYPE)* seq = sk_ASN1_TYPE_new_null();
    if (seq == nullptr) return false;
    bool ok = true;
    // Takes over t in either case: the sequence owns it after a push, and a failed push frees it
    // here.
    auto push = [&](ASN1_TYPE* t) {
        if (t == nullptr || !sk_ASN1_TYPE_push(seq, t)) {
            ASN1_TYPE_free(t);
            ok = false;
        }
    };
    for (int i = 0; ok && i < 2; ++i) {
        // x is bytes 1-32 and y bytes 33-64, after the 0x04 lead byte.
        BIGNUM* bn = BN_bin2bn(raw.data() + 1 + 32 * i, 32, nullptr);
        ASN1_INTEGER* v = bn ? BN_to_ASN1_INTEGER(bn, nullptr) : nullptr;
        BN_free(bn);
        ASN1_TYPE* t = v ? ASN1_TYPE_new() : nullptr;
        // ASN1_TYPE_set hands v to t, so v is freed on its own only when there is no t to own it.
        if (t) ASN1_TYPE_set(t, V_ASN1_INTEGER, v);
        else ASN1_INTEGER_free(v);
        push(t);
    }
    const std::span<const uint8_t> parts[2] = {raw.subspan(65, kSm2HashBytes),
                                               raw.subspan(65 + kSm2HashBytes)};
    for (const auto& part : parts) {
        if (!ok) break;
        ASN1_OCTET_STRING* s = ASN1_OCTET_STRING_new();
        // The set call copies the bytes, so the sequence does not point into raw.
        if (s && !ASN1_OCTET_STRING_set(s, part.data(), static_cast<int>(part.size()))) {
            ASN1_OCTET_STRING_free(s);
            s = nullptr;
        }
        ASN1_TYPE* t = s ? ASN1_TYPE_new() : nullptr;
        if (t) ASN1_TYPE_set(t, V_ASN1_OCTET_STRING, s);
        else ASN1_OCTET_STRING_free(s);
        push(t);
    }
    unsigned char* out = nullptr;
    // Given a null out, OpenSSL allocates the buffer itself, which is why it is released with
    // OPENSSL_free once copied.
    const int len = ok ? i2d_ASN1_SEQUENCE_ANY(seq, &out) : -1;
    sk_ASN1_TYPE_pop_free(seq, ASN1_TYPE_free);
    if (len <= 0) return false;
    der.assign(out, out + len);
    OPENSSL_free(out);
    return true;
}

}  // namespace

// Null for a pair that is not in the table. The result points into static storage and must not be
// freed.
const EcCurve* FindEcCurve(int type, int index) {
    for (const EcCurve& c : kCurves)
        if (c.type == type && c.index == index) return &c;
    return nullptr;
}

// Must stay in step with the types listed in kCurves.
bool IsEcType(int type) { return type == 2 || type == 3 || type == 4; }

// Writes the point to pub and the scalar plus the same point to priv, 65 and 97 bytes for
// prime256v1. Larger spans are accepted and keep their remaining bytes.
bool EcGenerate(const EcCurve& c, std::span<uint8_t> pub, std::span<uint8_t> priv) {
    if (pub.size() < c.PointBytes() || priv.size() < c.fieldBytes + c.PointBytes()) return false;
    PkeyPtr key = Generate(c);
    BIGNUM* scalar = nullptr;
    if (!key || EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, &scalar) != 1) return false;
    // The scalar is padded to full width because the point must start at offset fieldBytes, where
    // EcReadPrivate looks for it.
    const bool ok =
        BN_bn2binpad(scalar, priv.data(), static_cast<int>(c.fieldBytes)) == static_cast<int>(c.fieldBytes) &&
        ExportPoint(c, key.get(), pub.data());
    // The exported scalar is a separate copy, so it is wiped here whether or not the export
    // worked.
    BN_clear_free(scalar);
    if (!ok) return false;
    std::memcpy(priv.data() + c.fieldBytes, pub.data(), c.PointBytes());
    return true;
}

bool EcReadPublic(int type, std::span<const uint8_t> record, EcKey& key) {
    if (record.empty() || record[0] != 0x04) return false;
    // The first curve that accepts the point wins. key is left unchanged when none does.
    for (const EcCurve* c : Candidates(type, record.size(), true)) {
        PkeyPtr pkey = FromData(*c, record.data(), nullptr);
        if (pkey) {
            key.curve = c;
            key.pkey = std::move(pkey);
            return true;
        }
    }
    return false;
}

bool EcReadPrivate(int type, std::span<const uint8_t> record, EcKey& key) {
    for (const EcCurve* c : Candidates(type, record.size(), false)) {
        // The point's offset depends on the curve, so a wrong candidate can often be dropped by
        // this byte alone, before the costly key checks.
        const uint8_t* point = record.data() + c->fieldBytes;
        if (point[0] != 0x04) continue;
        BIGNUM* scalar = BN_secure_new();
        if (scalar == nullptr) return false;
        // Asks OpenSSL to use constant-time arithmetic with this number, as it is secret.
        BN_set_flags(scalar, BN_FLG_CONSTTIME);
        PkeyPtr pkey;
        // Zero is not a valid private scalar, so it is refused before a key is built.
        if (BN_bin2bn(record.data(), static_cast<int>(c->fieldBytes), scalar) != nullptr &&
            !BN_is_zero(scalar))
            pkey = FromData(*c, point, scalar);

        // The key now holds its own copy of the scalar, so this one is wiped on success and
        // failure alike.
        BN_clear_free(scalar);
        if (!pkey) continue;
        // The stored point must be the scalar's, or signatures would not verify against it.
        PkeyCtxPtr check(EVP_PKEY_CTX_new_from_pkey(Ossl().ctx, pkey.get(), nullptr));
        ERR_set_mark();
        const bool pairs = check && EVP_PKEY_pairwise_check(check.get()) == 1;
        ERR_pop_to_mark();
        // A mismatched pair moves on to the next candidate, as a shorter curve may still fit the
        // record.
        if (!pairs) continue;
        key.curve = c;
        key.pkey = std::move(pkey);
        return true;
    }
    return false;
}

// For prime256v1 a sealed text is 65 + 32 = 97 bytes longer than the plain one.
size_t EcSealOverhead(const EcCurve& c) {
    return c.PointBytes() + (IsSm2(c) ? kSm2HashBytes : kTagBytes);
}

bool EcEncrypt(const EcKey& pub, std::span<const uint8_t> text, std::vector<uint8_t>& out) {
    const EcCurve& c = *pub.curve;
    out.clear();
    if (IsSm2(c)) {
        PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(Ossl().ctx, pub.pkey.get(), nullptr));
        size_t len = 0;
        if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
            EVP_PKEY_encrypt(ctx.get(), nullptr, &len, text.data(), text.size()) != 1)
            return false;
        // The first call gave an upper bound for the DER size. The second sets len to the real
        // one, which can be smaller as DER integers vary in length.
        std::vector<uint8_t> der(len);
        if (EVP_PKEY_encrypt(ctx.get(), der.data(), &len, text.data(), text.size()) != 1) return false;
        return Sm2DerToRaw(der.data(), len, out) && out.size() == text.size() + EcSealOverhead(c);
    }
    // SEC 1 ECIES: ephemeral point, then AES-128-CTR text, then HMAC-SHA-256 of that text.
    PkeyPtr eph = Generate(c);
    SecretBytes keys(48);
    // With prime256v1 and a 10-byte text this is 65 + 10 + 32 = 107 bytes, with the body at offset
    // 65.
    out.resize(c.PointBytes() + text.size() + kTagBytes);
    uint8_t* body = out.data() + c.PointBytes();
    if (!eph || !ExportPoint(c, eph.get(), out.data()) ||
        !EciesKeys(eph.get(), pub.pkey.get(), keys.data()) ||
        !Aes128Ctr(keys.data(), text.data(), text.size(), body) ||
        !HmacSha256(keys.data() + 16, body, text.size(), body + text.size())) {
        // The buffer may already hold a point or cipher text without a valid tag, so nothing of it
        // is handed out.
        out.clear();
        return false;
    }
    return true;
}

bool EcDecrypt(const EcKey& priv, std::span<const uint8_t> sealed, std::vector<uint8_t>& out) {
    const EcCurve& c = *priv.curve;
    out.clear();
    // Checked before the overhead is subtracted below, as the unsigned result would wrap for a
    // shorter input.
    if (sealed.size() <= EcSealOverhead(c)) return false;
    if (IsSm2(c)) {
        std::vector<uint8_t> der;
        if (!Sm2RawToDer(sealed, der)) return false;
        PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(Ossl().ctx, priv.pkey.get(), nullptr));
        size_t len = 0;
        ERR_set_mark();
        bool ok = ctx && EVP_PKEY_decrypt_init(ctx.get()) == 1 &&
                  EVP_PKEY_decrypt(ctx.get(), nullptr, &len, der.data(), der.size()) == 1;
        if (ok) {
            // len is an upper bound until the second call sets the real text length, so out is cut
            // to fit afterwards, or to nothing on failure.
            out.resize(len);
            ok = EVP_PKEY_decrypt(ctx.get(), out.data(), &len, der.data(), der.size()) == 1;
            out.resize(ok ? len : 0);
        }
        ERR_pop_to_mark();
        return ok;
    }
    const size_t textLen = sealed.size() - EcSealOverhead(c);
    PkeyPtr eph = FromData(c, sealed.data(), nullptr);  // refuses points off the curve
    SecretBytes keys(48);
    uint8_t tag[kTagBytes];
    const uint8_t* body = sealed.data() + c.PointBytes();
    // The tag covers the cipher text and is compared before anything is deciphered, so a wrong key
    // or a changed body yields no output. CRYPTO_memcmp takes the same time wherever the first
    // difference lies.
    if (!eph || !EciesKeys(priv.pkey.get(), eph.get(), keys.data()) ||
        !HmacSha256(keys.data() + 16, body, textLen, tag) ||
        CRYPTO_memcmp(tag, body + textLen, kTagBytes) != 0)
        return false;
    out.resize(textLen);
    if (!Aes128Ctr(keys.data(), body, textLen, out.data())) {
        out.clear();
        return false;
    }
    return true;
}

namespace {
// Signing and verifying share this set-up so that both use the same digest and, for SM2, the same
// identity. If either differed between the two, signatures would not verify.
bool DigestSignInit(EVP_MD_CTX* md, const EcKey& key, bool sign) {
    const bool sm2 = IsSm2(*key.curve);
    const char* digest = sm2 ? "SM3" : "SHA256";
    const int ok = sign ? EVP_DigestSignInit_ex(md, nullptr, digest, Ossl().ctx, nullptr, key.pkey.get(), nullptr)
                        : EVP_DigestVerifyInit_ex(md, nullptr, digest, Ossl().ctx, nullptr, key.pkey.get(), nullptr);
    if (ok != 1) return false;
    if (!sm2) return true;
    // The identity goes in after init (the signer refuses it as an init parameter) and before
    // the first data, which fixes the signer's Z value.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_DIST_ID,
                                          const_cast<unsigned char*>(kSm2DefaultId), kSm2IdLength),
        OSSL_PARAM_construct_end()};
    // Z is a hash over the identity, the curve and the public key that SM2 puts before the
    // message.
    return EVP_PKEY_CTX_set_params(EVP_MD_CTX_get_pkey_ctx(md), params) == 1;
}
}  // namespace

bool EcSign(const EcKey& priv, std::span<const uint8_t> message, std::vector<uint8_t>& sig) {
    const EcCurve& c = *priv.curve;
    MdCtxPtr md(EVP_MD_CTX_new());
    size_t len = 0;
    if (!md || !DigestSignInit(md.get(), priv, true) || (ERR_print_errors_fp(stderr), false) ||
        EVP_DigestSign(md.get(), nullptr, &len, message.data(), message.size()) != 1)
        return false;
    // The size query gives the largest DER form; the next call sets len to the bytes really
    // written.
    std::vector<uint8_t> der(len);
    if (EVP_DigestSign(md.get(), der.data(), &len, message.data(), message.size()) != 1) return false;
    const unsigned char* p = der.data();
    SigPtr s(d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(len)));
    if (!s) return false;
    const int w = static_cast<int>(c.fieldBytes);
    // Raw form is r then s, each padded to fieldBytes, so the size depends on the curve alone: 64
    // bytes for prime256v1, 132 for secp521r1.
    sig.resize(2 * c.fieldBytes);
    return BN_bn2binpad(ECDSA_SIG_get0_r(s.get()), sig.data(), w) == w &&
           BN_bn2binpad(ECDSA_SIG_get0_s(s.get()), sig.data() + w, w) == w;
}

bool EcVerify(const EcKey& pub, std::span<const uint8_t> message, std::span<const uint8_t> sig) {
    const EcCurve& c = *pub.curve;
    // The exact size is required, which also keeps both reads of w bytes inside sig.
    if (sig.size() != 2 * c.fieldBytes) return false;
    const int w = static_cast<int>(c.fieldBytes);
    SigPtr s(ECDSA_SIG_new());
    BIGNUM* r = BN_bin2bn(sig.data(), w, nullptr);
    BIGNUM* sv = BN_bin2bn(sig.data() + w, w, nullptr);
    // ECDSA_SIG_set0 takes over r and sv only when it succeeds, so they are freed by hand on this
    // path and by s after it.
    if (!s || !r || !sv || ECDSA_SIG_set0(s.get(), r, sv) != 1) {
        BN_free(r);
        BN_free(sv);
        return false;
    }
    unsigned char* der = nullptr;
    // OpenSSL's verifier expects DER, so the raw pair is encoded again; EcSign does the reverse.
    const int derLen = i2d_ECDSA_SIG(s.get(), &der);
    if (derLen <= 0) return false;
    MdCtxPtr md(EVP_MD_CTX_new());
    // A signature that does not match is an ordinary result, so its errors do not stay in the
    // queue for later calls to find.
    ERR_set_mark();
    const bool ok = md && DigestSignInit(md.get(), pub, false) &&
                    EVP_DigestVerify(md.get(), der, static_cast<size_t>(derLen), message.data(),
                                     message.size()) == 1;
    ERR_pop_to_mark();
    OPENSSL_free(der);
    return ok;
}

}  // namespace crypto_detail
