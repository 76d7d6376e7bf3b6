// RC5 and RC6 with 32-bit words, written here because the distribution's OpenSSL leaves them out.
// Both share Rivest's key expansion; blocks are read as little-endian words, as both papers do.
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include <openssl/crypto.h>

#include "crypto/TAlgoBase.h"

namespace {

// Start value and step of the sequence that fills the round words before the key is mixed in.
constexpr uint32_t kP32 = 0xB7E15163u;
constexpr uint32_t kQ32 = 0x9E3779B9u;

// Builds the word by shifts, so host byte order and alignment do not matter: bytes 01 02 03 04
// give 0x04030201.
uint32_t Load32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

void Store32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// The ciphers pass whole data words as counts; only the low five bits matter, so 35 rotates by 3.
uint32_t Rotl(uint32_t x, uint32_t n) { return std::rotl(x, static_cast<int>(n & 31)); }
uint32_t Rotr(uint32_t x, uint32_t n) { return std::rotr(x, static_cast<int>(n & 31)); }

// Expands the key into `t` round words.
void ExpandKey(std::span<const uint8_t> key, std::vector<uint32_t>& s, size_t t) {
    // Key length in words, rounded up: 5 bytes need 2. An empty key still gets one zero word,
    // which keeps the modulo below valid.
    const size_t c = std::max<size_t>(1, (key.size() + 3) / 4);
    std::vector<uint32_t> l(c, 0);
    // Running from the last byte down leaves each word little-endian: key bytes 01 02 03 04 05
    // give l[0] = 0x04030201 and l[1] = 5.
    for (size_t i = key.size(); i-- > 0;) l[i / 4] = (l[i / 4] << 8) + key[i];
    s.assign(t, 0);
    s[0] = kP32;
    for (size_t i = 1; i < t; ++i) s[i] = s[i - 1] + kQ32;
    uint32_t a = 0, b = 0;
    size_t i = 0, j = 0;
    // Three passes over the longer array. Twelve RC5 rounds need 26 words and a 16-byte key has 4,
    // so there are 78 steps, and the shorter array is simply gone round more often.
    for (size_t k = 0; k < 3 * std::max(t, c); ++k) {
        a = s[i] = Rotl(s[i] + a + b, 3);
        // This count depends on the key, unlike the fixed 3 above, and uses the a just computed.
        b = l[j] = Rotl(l[j] + a + b, a + b);
        i = (i + 1) % t;
        j = (j + 1) % c;
    }
    // The words in l derive directly from the key, so they are wiped before the vector is freed.
    OPENSSL_cleanse(l.data(), l.size() * sizeof(uint32_t));
}

// Holds the round words and does the key and length checks; a derived cipher supplies the number
// of words and the work on one block.
class RcCipherBase : public TBlockTransformation {
public:
    RcCipherBase(int rounds, size_t blockSize) : rounds_(rounds), blockSize_(blockSize) {}
    ~RcCipherBase() override {
        if (!s_.empty()) OPENSSL_cleanse(s_.data(), s_.size() * sizeof(uint32_t));
    }
    size_t BlockSize() const override { return blockSize_; }
    size_t KeyLength() const override { return keyLength_; }
    bool HasKey() const override { return keyed_; }

    bool SetKey(std::span<const uint8_t> key) override {
        keyed_ = false;
        if (key.size() > 255) return false;
        // RoundWords is virtual, so SetKey has to run on a finished object. That is why Make calls
        // it after construction.
        ExpandKey(key, s_, RoundWords());
        keyLength_ = key.size();
        keyed_ = true;
        return true;
    }

    bool EncryptBlocks(uint8_t* data, size_t len) override {
        // Partial blocks are refused before any data is touched; a length of 0 succeeds.
        if (!keyed_ || len % blockSize_ != 0) return false;
        for (size_t off = 0; off < len; off += blockSize_) EncryptOne(data + off);
        return true;
    }
    bool DecryptBlocks(uint8_t* data, size_t len) override {
        if (!keyed_ || len % blockSize_ != 0) return false;
        for (size_t off = 0; off < len; off += blockSize_) DecryptOne(data + off);
        return true;
    }

protected:
    virtual size_t RoundWords() const = 0;
    virtual void EncryptOne(uint8_t* block) const = 0;
    virtual void DecryptOne(uint8_t* block) const = 0;

    int rounds_;
    std::vector<uint32_t> s_;

private:
    size_t blockSize_;
    size_t keyLength_ = 0;
    bool keyed_ = false;
};

class Rc5 final : public RcCipherBase {
public:
    explicit Rc5(int rounds) : RcCipherBase(rounds, 8) {}
    const char* Name() const override { return "RC5-32"; }

private:
    // Two words for the initial additions and two per round: 12 rounds need 26.
    size_t RoundWords() const override { return 2 * (static_cast<size_t>(rounds_) + 1); }

    void EncryptOne(uint8_t* p) const override {
        uint32_t a = Load32(p) + s_[0];
        uint32_t b = Load32(p + 4) + s_[1];
        for (int i = 1; i <= rounds_; ++i) {
            // The second line uses the a made by the first, so the two cannot be swapped.
            a = Rotl(a ^ b, b) + s_[2 * i];
            b = Rotl(b ^ a, a) + s_[2 * i + 1];
        }
        Store32(p, a);
        Store32(p + 4, b);
    }

    void DecryptOne(uint8_t* p) const override {
        uint32_t a = Load32(p);
        uint32_t b = Load32(p + 4);
        for (int i = rounds_; i >= 1; --i) {
            // Undoes the round backwards: b first, while a still has the value that set its
            // rotation.
            b = Rotr(b - s_[2 * i + 1], a) ^ a;
            a = Rotr(a - s_[2 * i], b) ^ b;
        }
        Store32(p, a - s_[0]);
        Store32(p + 4, b - s_[1]);
    }
};

class Rc6 final : public RcCipherBase {
public:
    explicit Rc6(int rounds) : RcCipherBase(rounds, 16) {}
    const char* Name() const override { return "RC6-32"; }

private:
    // Two words before the rounds, two per round and two after: 20 rounds need 44.
    size_t RoundWords() const override { return 2 * static_cast<size_t>(rounds_) + 4; }

    void EncryptOne(uint8_t* p) const override {
        uint32_t a = Load32(p), b = Load32(p + 4), c = Load32(p + 8), d = Load32(p + 12);
        b += s_[0];
        d += s_[1];
        for (int i = 1; i <= rounds_; ++i) {
            // t and u come from b and d, which the round leaves unchanged, so decryption can
            // compute them again. Each is XORed into one word and sets the rotation of the other.
            const uint32_t t = Rotl(b * (2 * b + 1), 5);
            const uint32_t u = Rotl(d * (2 * d + 1), 5);
            a = Rotl(a ^ t, u) + s_[2 * i];
            c = Rotl(c ^ u, t) + s_[2 * i + 1];
            // Moves the four words one place left, so the next round changes the pair that was
            // just used as input.
            const uint32_t oldA = a;
            a = b;
            b = c;
            c = d;
            d = oldA;
        }
        a += s_[2 * rounds_ + 2];
        c += s_[2 * rounds_ + 3];
        Store32(p, a);
        Store32(p + 4, b);
        Store32(p + 8, c);
        Store32(p + 12, d);
    }

    void DecryptOne(uint8_t* p) const override {
        uint32_t a = Load32(p), b = Load32(p + 4), c = Load32(p + 8), d = Load32(p + 12);
        c -= s_[2 * rounds_ + 3];
        a -= s_[2 * rounds_ + 2];
        for (int i = rounds_; i >= 1; --i) {
            // The word shift came last in encryption, so it is undone first; only then do b and d
            // hold what t and u were computed from.
            const uint32_t oldD = d;
            d = c;
            c = b;
            b = a;
            a = oldD;
            const uint32_t u = Rotl(d * (2 * d + 1), 5);
            const uint32_t t = Rotl(b * (2 * b + 1), 5);
            c = Rotr(c - s_[2 * i + 1], t) ^ u;
            a = Rotr(a - s_[2 * i], u) ^ t;
        }
        d -= s_[1];
        b -= s_[0];
        Store32(p, a);
        Store32(p + 4, b);
        Store32(p + 8, c);
        Store32(p + 12, d);
    }
};

template <typename Cipher>
std::unique_ptr<TBlockTransformation> Make(std::span<const uint8_t> key, int rounds) {
    auto cipher = std::make_unique<Cipher>(rounds);
    if (!cipher->SetKey(key)) return nullptr;
    return cipher;
}

}  // namespace

namespace block_cipher {

std::unique_ptr<TBlockTransformation> Rc5(std::span<const uint8_t> key, int rounds) {
    // A negative count must not reach RoundWords: -1 would give 0 words, and ExpandKey would still
    // write s[0]. Zero rounds are accepted and leave just the two additions.
    if (rounds < 0 || rounds > 255) return nullptr;
    // The leading colons pick the cipher class; the plain name here means this function.
    return Make<::Rc5>(key, rounds);
}

std::unique_ptr<TBlockTransformation> Rc6(std::span<const uint8_t> key, int rounds) {
    if (rounds < 1 || rounds > 255) return nullptr;
    return Make<::Rc6>(key, rounds);
}

}  // namespace block_cipher
