// Digests behind THashModule: OpenSSL's where it has them, and the two it lacks (MD2, which the
// distribution's build disables, and SHA-0, withdrawn long ago) written from their standards.
#include "crypto/HashModules.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include <openssl/crypto.h>

#include "crypto/OsslLibrary.h"

namespace crypto_detail {
namespace {

// Owns its EVP context but only borrows the digest and the name, so both must outlive it.
class EvpHash final : public THashModule {
public:
    EvpHash(const char* name, const EVP_MD* md) : name_(name), md_(md), ctx_(EVP_MD_CTX_new()) {
        size_ = static_cast<size_t>(EVP_MD_get_size(md));
        Reset();
    }
    ~EvpHash() override { EVP_MD_CTX_free(ctx_); }

    const char* Name() const override { return name_; }
    size_t DigestSize() const override { return size_; }
    void Update(const uint8_t* data, size_t len) override {
        // Empty input is skipped, so a null pointer with length 0 does not reach OpenSSL.
        if (len > 0) EVP_DigestUpdate(ctx_, data, len);
    }
    void Final(uint8_t* digest) override {
        unsigned int n = 0;
        EVP_DigestFinal_ex(ctx_, digest, &n);
        // A finished EVP context takes no more data until it is initialised again, so this makes
        // the object ready for the next message.
        Reset();
    }
    void Reset() override { EVP_DigestInit_ex2(ctx_, md_, nullptr); }

private:
    const char* name_;
    const EVP_MD* md_;
    EVP_MD_CTX* ctx_;
    size_t size_ = 0;
};

// RFC 1319. The checksum step follows the RFC's reference code (its prose has a known erratum).
class Md2 final : public THashModule {
public:
    Md2() { Reset(); }
    ~Md2() override {
        // OPENSSL_cleanse is used because a plain memset on an object about to die may be
        // optimised away.
        OPENSSL_cleanse(state_, sizeof state_);
        OPENSSL_cleanse(checksum_, sizeof checksum_);
        OPENSSL_cleanse(buffer_, sizeof buffer_);
    }

    const char* Name() const override { return "MD2"; }
    size_t DigestSize() const override { return 16; }

    void Update(const uint8_t* data, size_t len) override {
        while (len > 0) {
            // Between calls used_ is 0 to 15, since a full buffer is processed at once. With 10
            // bytes waiting and 20 arriving, 6 complete the block and the other 14 wait.
            const size_t take = std::min(len, size_t{16} - used_);
            std::memcpy(buffer_ + used_, data, take);
            used_ += take;
            data += take;
            len -= take;
            if (used_ == 16) {
                Block(buffer_);
                used_ = 0;
            }
        }
    }

    void Final(uint8_t* digest) override {
        // Padding is never empty: 5 waiting bytes get eleven bytes of value 11, and an exact
        // multiple of 16 gets a whole block of value 16. The buffer thus fills, and the Update
        // below processes it.
        const uint8_t pad = static_cast<uint8_t>(16 - used_);
        uint8_t padding[16];
        std::memset(padding, pad, sizeof padding);
        Update(padding, pad);
        uint8_t checksum[16];
        // Block rewrites checksum_ before it has finished reading its input, so the checksum must
        // be passed as a copy.
        std::memcpy(checksum, checksum_, 16);
        // The checksum goes in as one last block, after the padding has been counted into it.
        Block(checksum);
        std::memcpy(digest, state_, 16);
        Reset();
    }

    void Reset() override {
        std::memset(state_, 0, sizeof state_);
        std::memset(checksum_, 0, sizeof checksum_);
        used_ = 0;
    }

private:
    static const uint8_t kPi[256];

    // Updates the running checksum first, then mixes the block into the state.
    void Block(const uint8_t* m) {
        uint8_t l = checksum_[15];
        // Each checksum byte depends on the one just before it, and the first on the last byte
        // left by the previous block, so the order of the loop matters.
        for (int j = 0; j < 16; ++j) l = checksum_[j] ^= kPi[m[j] ^ l];
        // The 864 steps below form one chain of table look-ups, so its latency is the digest's
        // cost. Working in full-width words keeps a byte merge and a zero extension out of each
        // step; the bytes stay below 256 throughout.
        uint32_t x[48];
        // The work area is the old state, the message block, and the XOR of the two.
        for (int j = 0; j < 16; ++j) {
            x[j] = state_[j];
            x[16 + j] = m[j];
            x[32 + j] = static_cast<uint32_t>(m[j] ^ state_[j]);
        }
        // Carried from each step to the next and from round to round; resetting it inside the loop
        // would change the digest.
        uint32_t t = 0;
        for (int round = 0; round < 18; ++round) {
            for (int k = 0; k < 48; ++k) t = x[k] ^= kPi[t];
            // The mask keeps t a valid index into the 256-entry table: 0xFA in round 10 gives
            // 0x104, which becomes 0x04.
            t = (t + static_cast<uint32_t>(round)) & 0xFF;
        }
        // Just the first third of the work area becomes the new state.
        for (int j = 0; j < 16; ++j) state_[j] = static_cast<uint8_t>(x[j]);
        OPENSSL_cleanse(x, sizeof x);
    }

    uint8_t state_[16];
    uint8_t checksum_[16];
    uint8_t buffer_[16];
    size_t used_ = 0;
};

// The substitution table of RFC 1319: a permutation of 0..255 built from the digits of pi.
const uint8_t Md2::kPi[256] = {
    0x29, 0x2E, 0x43, 0xC9, 0xA2, 0xD8, 0x7C, 0x01, 0x3D, 0x36, 0x54, 0xA1, 0xEC, 0xF0, 0x06, 0x13,
    0x62, 0xA7, 0x05, 0xF3, 0xC0, 0xC7, 0x73, 0x8C, 0x98, 0x93, 0x2B, 0xD9, 0xBC, 0x4C, 0x82, 0xCA,
    0x1E, 0x9B, 0x57, 0x3C, 0xFD, 0xD4, 0xE0, 0x16, 0x67, 0x42, 0x6F, 0x18, 0x8A, 0x17, 0xE5, 0x12,
    0xBE, 0x4E, 0xC4, 0xD6, 0xDA, 0x9E, 0xDE, 0x49, 0xA0, 0xFB, 0xF5, 0x8E, 0xBB, 0x2F, 0xEE, 0x7A,
    0xA9, 0x68, 0x79, 0x91, 0x15, 0xB2, 0x07, 0x3F, 0x94, 0xC2, 0x10, 0x89, 0x0B, 0x22, 0x5F, 0x21,
    0x80, 0x7F, 0x5D, 0x9A, 0x5A, 0x90, 0x32, 0x27, 0x35, 0x3E, 0xCC, 0xE7, 0xBF, 0xF7, 0x97, 0x03,
    0xFF, 0x19, 0x30, 0xB3, 0x48, 0xA5, 0xB5, 0xD1, 0xD7, 0x5E, 0x92, 0x2A, 0xAC, 0x56, 0xAA, 0xC6,
    0x4F, 0xB8, 0x38, 0xD2, 0x96, 0xA4, 0x7D, 0xB6, 0x76, 0xFC, 0x6B, 0xE2, 0x9C, 0x74, 0x04, 0xF1,
    0x45, 0x9D, 0x70, 0x59, 0x64, 0x71, 0x87, 0x20, 0x86, 0x5B, 0xCF, 0x65, 0xE6, 0x2D, 0xA8, 0x02,
    0x1B, 0x60, 0x25, 0xAD, 0xAE, 0xB0, 0xB9, 0xF6, 0x1C, 0x46, 0x61, 0x69, 0x34, 0x40, 0x7E, 0x0F,
    0x55, 0x47, 0xA3, 0x23, 0xDD, 0x51, 0xAF, 0x3A, 0xC3, 0x5C, 0xF9, 0xCE, 0xBA, 0xC5, 0xEA, 0x26,
    0x2C, 0x53, 0x0D, 0x6E, 0x85, 0x28, 0x84, 0x09, 0xD3, 0xDF, 0xCD, 0xF4, 0x41, 0x81, 0x4D, 0x52,
    0x6A, 0xDC, 0x37, 0xC8, 0x6C, 0xC1, 0xAB, 0xFA, 0x24, 0xE1, 0x7B, 0x08, 0x0C, 0xBD, 0xB1, 0x4A,
    0x78, 0x88, 0x95, 0x8B, 0xE3, 0x63, 0xE8, 0x6D, 0xE9, 0xCB, 0xD5, 0xFE, 0x3B, 0x00, 0x1D, 0x39,
    0xF2, 0xEF, 0xB7, 0x0E, 0x66, 0x58, 0xD0, 0xE4, 0xA6, 0x77, 0x72, 0xF8, 0xEB, 0x75, 0x4B, 0x0A,
    0x31, 0x44, 0x50, 0xB4, 0x8F, 0xED, 0x1F, 0x1A, 0xDB, 0x99, 0x8D, 0x33, 0x9F, 0x11, 0x83, 0x14,
};

// SHA-0 (FIPS 180, 1993): SHA-1 without the one-bit rotate in the message schedule.
class Sha0 final : public THashModule {
public:
    Sha0() { Reset(); }
    ~Sha0() override { OPENSSL_cleanse(buffer_, sizeof buffer_); }

    const char* Name() const override { return "SHA"; }
    size_t DigestSize() const override { return 20; }

    void Update(const uint8_t* data, size_t len) override {
        // Counts every byte that passes through, including the padding that Final sends.
        total_ += len;
        while (len > 0) {
            const size_t take = std::min(len, size_t{64} - used_);
            std::memcpy(buffer_ + used_, data, take);
            used_ += take;
            data += take;
            len -= take;
            if (used_ == 64) {
                Block(buffer_);
                used_ = 0;
            }
        }
    }

    void Final(uint8_t* digest) override {
        // Taken before the padding, because the Update calls below raise total_ as well.
        const uint64_t bits = total_ * 8;
        uint8_t pad[72] = {0x80};
        // Pads up to byte 56 of a block, leaving 8 for the length. With 3 bytes waiting, 53 are
        // added; with 60 waiting there is no room left, so 60 are added and the length ends the
        // following block. The result is at most 64, which fits pad.
        const size_t padLen = (used_ < 56 ? 56 : 120) - used_;
        Update(pad, padLen);
        uint8_t length[8];
        for (int i = 0; i < 8; ++i) length[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
        // These 8 bytes complete the block, so Block runs here and h_ is final before it is read
        // below.
        Update(length, 8);
        // State words are written out most significant byte first, as Block reads the message.
        for (int i = 0; i < 5; ++i)
            for (int b = 0; b < 4; ++b) digest[4 * i + b] = static_cast<uint8_t>(h_[i] >> (24 - 8 * b));
        Reset();
    }

    void Reset() override {
        h_[0] = 0x67452301u;
        h_[1] = 0xEFCDAB89u;
        h_[2] = 0x98BADCFEu;
        h_[3] = 0x10325476u;
        h_[4] = 0xC3D2E1F0u;
        used_ = 0;
        total_ = 0;
    }

private:
    // Expands 16 message words to 80, runs 80 steps on a copy of the state, and adds the result to
    // h_.
    void Block(const uint8_t* m) {
        uint32_t w[80];
        for (int i = 0; i < 16; ++i)
            w[i] = uint32_t{m[4 * i]} << 24 | uint32_t{m[4 * i + 1]} << 16 |
                   uint32_t{m[4 * i + 2]} << 8 | uint32_t{m[4 * i + 3]};
        for (int i = 16; i < 80; ++i) w[i] = w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16];
        uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4];
        for (int i = 0; i < 80; ++i) {
            uint32_t f, k;
            if (i < 20) {
                // Bitwise choice: where b has a 1 the bit comes from c, elsewhere from d.
                f = (b & c) | (~b & d);
                k = 0x5A827999u;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1u;
            } else if (i < 60) {
                // Bitwise majority of b, c and d.
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDCu;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6u;
            }
            const uint32_t t = std::rotl(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = std::rotl(b, 30);
            b = a;
            a = t;
        }
        // Adding to the old state, instead of replacing it, chains the blocks together; the sums
        // wrap modulo 2^32.
        h_[0] += a;
        h_[1] += b;
        h_[2] += c;
        h_[3] += d;
        h_[4] += e;
    }

    uint32_t h_[5];
    uint8_t buffer_[64];
    size_t used_ = 0;
    // Message length in bytes, turned into bits in Final.
    uint64_t total_ = 0;
};

}  // namespace

std::unique_ptr<THashModule> CreateHashModule(int algorithm) {
    const OsslLibrary& o = Ossl();
    // The result is also null for a known number whose digest OpenSSL cannot supply, so callers
    // must check it. Reading a member of o fetches that algorithm, so only the chosen one is
    // looked up.
    auto evp = [](const char* name, const EVP_MD* md) -> std::unique_ptr<THashModule> {
        if (md == nullptr) return nullptr;
        return std::make_unique<EvpHash>(name, md);
    };
    switch (algorithm) {
        case kHashMd2: return std::make_unique<Md2>();
        case kHashMd5: return evp("MD5", o.md5);
        case kHashSha0: return std::make_unique<Sha0>();
        case kHashSha1: return evp("SHA-1", o.sha1);
        case kHashSha224: return evp("SHA-224", o.sha224);
        case kHashSha256: return evp("SHA-256", o.sha256);
        case kHashSha384: return evp("SHA-384", o.sha384);
        case kHashSha512: return evp("SHA-512", o.sha512);
        case kHashSm3: return evp("SM3", o.sm3);
        default: return nullptr;
    }
}

}  // namespace crypto_detail
