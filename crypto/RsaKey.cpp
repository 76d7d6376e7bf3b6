/*
 * Makes, stores, loads and runs RSA keys as plain big-number arithmetic. A key comes either from
 * RsaGenerate or from RsaRead, which checks a record before handing it over, and RsaWrite turns it
 * back into bytes. RsaRecordSize is the gate for the record functions: it yields 0 for an
 * unsupported bit count, and reader and writer both ask it before they move a pointer through the
 * fields. The block operations use a filled key without changing it; the private one computes with
 * the CRT values and looks at d only to tell that the key is private.
 */
#include "crypto/RsaKey.h"

#include <vector>

#include <openssl/err.h>

#include "crypto/OsslLibrary.h"

namespace crypto_detail {
namespace {

struct CtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using BnCtxPtr = std::unique_ptr<BN_CTX, CtxFree>;

// The secure variant takes its temporaries from OpenSSL's secure heap when one is set up, since
// they can hold parts of private keys.
BnCtxPtr NewCtx() { return BnCtxPtr(BN_CTX_secure_new_ex(Ossl().ctx)); }

BnPtr NewBn() { return BnPtr(BN_new()); }

// A multiple of 16 keeps both bits / 8 and half of that whole: 528 bits give 66 bytes for n and 33
// for each prime.
bool ValidBits(int bits) { return bits >= 128 && bits <= 3072 && bits % 16 == 0; }

struct Fields {
    size_t full;  // n, e, d
    size_t half;  // p, q, dP, dQ, qInv
};

Fields FieldsFor(int bits) {
    // A 512-bit key thus puts its 64-byte n behind 64 zero bytes, while a 2048-bit key gets exact
    // fields of 256 and 128.
    if (bits <= 1024) return {128, 64};
    const size_t k = static_cast<size_t>(bits) / 8;
    return {k, k / 2};
}

// The flag stays with the BIGNUM and so survives the moves into an RsaKey. It must be set before
// the number is used, or OpenSSL may take a faster path whose timing depends on the value.
void SetSecret(BIGNUM* b) { BN_set_flags(b, BN_FLG_CONSTTIME); }

}  // namespace

size_t RsaRecordSize(int bits, bool isPublic) {
    if (!ValidBits(bits)) return 0;
    const Fields f = FieldsFor(bits);
    // For 2048 bits this is 4 + 2 * 256 = 516 public and 4 + 3 * 256 + 5 * 128 = 1412 private.
    return isPublic ? 4 + 2 * f.full : 4 + 3 * f.full + 5 * f.half;
}

bool RsaGenerate(int bits, RsaKey& key) {
    if (!ValidBits(bits)) return false;
    BnCtxPtr ctx = NewCtx();
    BnPtr e = NewBn(), p = NewBn(), q = NewBn(), n = NewBn(), d = NewBn();
    BnPtr p1 = NewBn(), q1 = NewBn(), phi = NewBn(), dp = NewBn(), dq = NewBn(), qinv = NewBn();
    if (!ctx || !e || !p || !q || !n || !d || !p1 || !q1 || !phi || !dp || !dq || !qinv) return false;
    for (BIGNUM* s : {p.get(), q.get(), d.get(), p1.get(), q1.get(), phi.get(), dp.get(), dq.get()})
        SetSecret(s);
    if (!BN_set_word(e.get(), 65537)) return false;

    for (int attempt = 0; attempt < 100; ++attempt) {
        // The primes carry their top two bits, so n has exactly `bits` bits; checked anyway.
        if (!BN_generate_prime_ex2(p.get(), bits / 2, 0, nullptr, nullptr, nullptr, ctx.get()) ||
            !BN_generate_prime_ex2(q.get(), bits / 2, 0, nullptr, nullptr, nullptr, ctx.get()))
            return false;
        // Equal primes would make n a square and leave q without an inverse modulo p.
        if (BN_cmp(p.get(), q.get()) == 0) continue;
        if (!BN_mul(n.get(), p.get(), q.get(), ctx.get())) return false;
        if (BN_num_bits(n.get()) != bits) continue;
        if (!BN_sub(p1.get(), p.get(), BN_value_one()) || !BN_sub(q1.get(), q.get(), BN_value_one()) ||
            !BN_mul(phi.get(), p1.get(), q1.get(), ctx.get()))
            return false;
        // A failed inverse is an ordinary outcome here, so the error it queues is dropped back to
        // the mark and cannot be taken for a later failure.
        ERR_set_mark();
        const bool invertible = BN_mod_inverse(d.get(), e.get(), phi.get(), ctx.get()) != nullptr;
        ERR_pop_to_mark();
        if (!invertible) continue;  // e shares a factor with p-1 or q-1
        if (!BN_mod(dp.get(), d.get(), p1.get(), ctx.get()) ||
            !BN_mod(dq.get(), d.get(), q1.get(), ctx.get()) ||
            !BN_mod_inverse(qinv.get(), q.get(), p.get(), ctx.get()))
            return false;
        // Until here key is untouched, so false leaves it as it was. The moves empty the locals,
        // so the loop must not run again after them.
        key.bits = bits;
        key.n = std::move(n);
        key.e = std::move(e);
        key.d = std::move(d);
        key.p = std::move(p);
        key.q = std::move(q);
        key.dp = std::move(dp);
        key.dq = std::move(dq);
        key.qinv = std::move(qinv);
        return true;
    }
    return false;
}

bool RsaWrite(const RsaKey& key, bool isPublic, std::span<uint8_t> out) {
    const size_t size = RsaRecordSize(key.bits, isPublic);
    if (size == 0 || out.size() < size || (!isPublic && !key.IsPrivate())) return false;
    const Fields f = FieldsFor(key.bits);
    const uint32_t bits = static_cast<uint32_t>(key.bits);
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(bits >> (8 * i));
    uint8_t* at = out.data() + 4;
    auto put = [&](const BIGNUM* b, size_t width) {
        // BN_bn2binpad returns -1 when the number does not fit the width, so an oversized value
        // fails instead of being cut. Earlier fields are already in out by then.
        const bool ok = BN_bn2binpad(b, at, static_cast<int>(width)) == static_cast<int>(width);
        at += width;
        return ok;
    };
    if (!put(key.n.get(), f.full) || !put(key.e.get(), f.full)) return false;
    if (isPublic) return true;
    return put(key.d.get(), f.full) && put(key.p.get(), f.half) && put(key.q.get(), f.half) &&
           put(key.dp.get(), f.half) && put(key.dq.get(), f.half) && put(key.qinv.get(), f.half);
}

bool RsaRead(std::span<const uint8_t> record, bool isPublic, RsaKey& key) {
    if (record.size() < 4) return false;
    // A count of 2^31 or more turns negative and is refused by RsaRecordSize before it serves as a
    // length.
    const int bits = static_cast<int>(uint32_t{record[0]} | uint32_t{record[1]} << 8 |
                                      uint32_t{record[2]} << 16 | uint32_t{record[3]} << 24);
    const size_t size = RsaRecordSize(bits, isPublic);
    if (size == 0 || record.size() < size) return false;
    const Fields f = FieldsFor(bits);
    const uint8_t* at = record.data() + 4;
    auto get = [&](size_t width, bool secret) {
        BnPtr b(BN_bin2bn(at, static_cast<int>(width), nullptr));
        if (b && secret) SetSecret(b.get());
        at += width;
        return b;
    };
    // Filled locally and moved out at the end, so a refused record leaves the caller's key
    // unchanged.
    RsaKey k;
    k.bits = bits;
    k.n = get(f.full, false);
    k.e = get(f.full, false);
    if (!k.n || !k.e) return false;
    // The modulus fills its bit count exactly (text blocks rely on its top bit), and e is an odd
    // number between 1 and n.
    if (BN_num_bits(k.n.get()) != bits || !BN_is_odd(k.n.get()) || !BN_is_odd(k.e.get()) ||
        BN_is_one(k.e.get()) || BN_cmp(k.e.get(), k.n.get()) >= 0)
        return false;
    if (!isPublic) {
        k.d = get(f.full, true);
        k.p = get(f.half, true);
        k.q = get(f.half, true);
        k.dp = get(f.half, true);
        k.dq = get(f.half, true);
        k.qinv = get(f.half, true);
        if (!k.d || !k.p || !k.q || !k.dp || !k.dq || !k.qinv) return false;
        // The CRT parts must describe this modulus, or the private operation gives garbage.
        BnCtxPtr ctx = NewCtx();
        BnPtr pq = NewBn();
        if (!ctx || !pq || !BN_mul(pq.get(), k.p.get(), k.q.get(), ctx.get()) ||
            BN_cmp(pq.get(), k.n.get()) != 0 || BN_is_one(k.p.get()) || BN_is_one(k.q.get()) ||
            BN_cmp(k.dp.get(), k.p.get()) >= 0 || BN_cmp(k.dq.get(), k.q.get()) >= 0 ||
            BN_cmp(k.qinv.get(), k.p.get()) >= 0 || BN_cmp(k.d.get(), k.n.get()) >= 0)
            return false;
    }
    key = std::move(k);
    return true;
}

bool RsaPublicOp(const RsaKey& key, const uint8_t* in, uint8_t* out) {
    const int k = static_cast<int>(key.ModulusBytes());
    BnCtxPtr ctx = NewCtx();
    // The whole input is in m before out is written, which is what lets the two overlap.
    BnPtr m(BN_bin2bn(in, k, nullptr)), c = NewBn();
    if (!ctx || !m || !c || BN_cmp(m.get(), key.n.get()) >= 0) return false;
    if (!BN_mod_exp(c.get(), m.get(), key.e.get(), key.n.get(), ctx.get())) return false;
    return BN_bn2binpad(c.get(), out, k) == k;
}

bool RsaPrivateOp(const RsaKey& key, const uint8_t* in, uint8_t* out) {
    if (!key.IsPrivate()) return false;
    const int k = static_cast<int>(key.ModulusBytes());
    BnCtxPtr ctx = NewCtx();
    BnPtr c(BN_bin2bn(in, k, nullptr)), m1 = NewBn(), m2 = NewBn(), h = NewBn(), m = NewBn();
    if (!ctx || !c || !m1 || !m2 || !h || !m || BN_cmp(c.get(), key.n.get()) >= 0) return false;
    for (BIGNUM* s : {c.get(), m1.get(), m2.get(), h.get(), m.get()}) SetSecret(s);
    // Chinese remainder: m = m2 + q * (qInv * (m1 - m2) mod p).
    BnPtr cp = NewBn(), cq = NewBn();
    // Two half-size exponentiations replace one with d. With p = 5, q = 11 and m = 42: m1 = 2, m2
    // = 9, qInv = 1, h = (2 - 9) mod 5 = 3, and 9 + 11 * 3 = 42. As h stays below p, the sum stays
    // below n and fits k bytes. The Montgomery routine needs odd moduli, which RsaRead ensures by
    // refusing an even n.
    if (!cp || !cq || !BN_mod(cp.get(), c.get(), key.p.get(), ctx.get()) ||
        !BN_mod(cq.get(), c.get(), key.q.get(), ctx.get()) ||
        !BN_mod_exp_mont_consttime(m1.get(), cp.get(), key.dp.get(), key.p.get(), ctx.get(), nullptr) ||
        !BN_mod_exp_mont_consttime(m2.get(), cq.get(), key.dq.get(), key.q.get(), ctx.get(), nullptr) ||
        !BN_mod_sub(h.get(), m1.get(), m2.get(), key.p.get(), ctx.get()) ||
        !BN_mod_mul(h.get(), h.get(), key.qinv.get(), key.p.get(), ctx.get()) ||
        !BN_mul(m.get(), h.get(), key.q.get(), ctx.get()) || !BN_add(m.get(), m.get(), m2.get()))
        return false;
    return BN_bn2binpad(m.get(), out, k) == k;
}

}  // namespace crypto_detail
