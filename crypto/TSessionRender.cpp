/*
 * Enciphers and deciphers whole messages with a block cipher picked by number. SetAlgorithm and
 * SetKey may come in either order: on success each ends in Rebuild, which makes block_ once a
 * cipher number and a key digest are both there. Encrypt and Decrypt work through block_ and
 * return -1 while it is null. The digest is kept, so a change of cipher needs no second SetKey.
 */
#include "crypto/TSessionRender.h"

#include <climits>
#include <cstring>
#include <vector>

#include <openssl/crypto.h>

#include "crypto/OsslLibrary.h"
#include "crypto/THashRender.h"

namespace {

struct SessionCipher {
    size_t keyBytes;
    std::unique_ptr<TBlockTransformation> (*make)(std::span<const uint8_t> key);
};

const SessionCipher kCiphers[TSessionRender::kCipherCount] = {
    {8, [](std::span<const uint8_t> k) { return block_cipher::Des(k); }},
    {24, [](std::span<const uint8_t> k) { return block_cipher::TripleDes(k); }},
    {16, [](std::span<const uint8_t> k) { return block_cipher::Blowfish(k); }},
    {16, [](std::span<const uint8_t> k) { return block_cipher::Rc2(k, 128); }},
    {16, [](std::span<const uint8_t> k) { return block_cipher::Rc5(k, 12); }},
    {16, [](std::span<const uint8_t> k) { return block_cipher::Rc6(k, 20); }},
    {16, [](std::span<const uint8_t> k) { return block_cipher::Sm4(k); }},
};

}  // namespace

TSessionRender::TSessionRender() = default;

TSessionRender::~TSessionRender() {
    OPENSSL_cleanse(keyDigest_, sizeof keyDigest_);
    OPENSSL_cleanse(ivPool_, sizeof ivPool_);
}

bool TSessionRender::NextIv(uint8_t* iv, size_t n) {
    // ivUsed_ starts at the pool size, so the first call draws a batch. A tail too short for n is
    // dropped: with 1016 bytes used and n = 16, 1032 exceeds 1024 and a new batch starts.
    if (ivUsed_ + n > sizeof ivPool_) {
        if (!crypto_detail::RandomBytes(ivPool_, sizeof ivPool_)) return false;
        ivUsed_ = 0;
    }
    std::memcpy(iv, ivPool_ + ivUsed_, n);
    OPENSSL_cleanse(ivPool_ + ivUsed_, n);  // each IV is handed out once
    ivUsed_ += n;
    return true;
}

bool TSessionRender::SetAlgorithm(int cipher) {
    if (cipher < 0 || cipher >= kCipherCount) {
        cipher_ = -1;
        block_.reset();
        return false;
    }
    cipher_ = cipher;
    Rebuild();
    return true;
}

bool TSessionRender::SetKey(const void* keyText, size_t len) {
    hasKey_ = false;
    block_.reset();
    if (keyText == nullptr || len == 0 || len > kMaxKeyText) return false;
    THashRender::Digest(kHashSha256, keyText, len, keyDigest_);
    hasKey_ = true;
    Rebuild();
    return true;
}

void TSessionRender::Rebuild() {
    block_.reset();
    if (cipher_ < 0 || !hasKey_) return;
    const SessionCipher& c = kCiphers[cipher_];
    block_ = c.make(std::span<const uint8_t>(keyDigest_, c.keyBytes));
}

const char* TSessionRender::AlgorithmName() const { return block_ ? block_->Name() : ""; }

size_t TSessionRender::SealedSize(size_t len) const {
    if (!block_) return 0;
    const size_t bs = block_->BlockSize();
    // One IV block plus the padded text. Text that fills its last block gains a whole block of
    // padding: with 16-byte blocks, 16 bytes give 16 + 2 * 16 = 48.
    return bs + (len / bs + 1) * bs;
}

int TSessionRender::Encrypt(const uint8_t* data, size_t len, uint8_t* out, size_t room) {
    if (!block_ || (data == nullptr && len > 0) || out == nullptr) return -1;
    const size_t bs = block_->BlockSize();
    const size_t total = SealedSize(len);
    if (total > room || total > INT_MAX) return -1;
    // The text moves before the IV is written, since out may be data itself and the IV would
    // overwrite its first block.
    if (len > 0) std::memmove(out + bs, data, len);
    const size_t padded = total - bs;
    std::memset(out + bs + len, static_cast<int>(padded - len), padded - len);
    uint8_t iv[16];
    if (!NextIv(iv, bs)) return -1;
    std::memcpy(out, iv, bs);
    if (!block_->CbcEncrypt(iv, out + bs, padded)) return -1;
    return static_cast<int>(total);
}

int TSessionRender::Decrypt(const uint8_t* data, size_t len, uint8_t* out, size_t room) {
    if (!block_ || data == nullptr || (out == nullptr && room > 0)) return -1;
    const size_t bs = block_->BlockSize();
    if (len < 2 * bs || len % bs != 0 || len - bs > INT_MAX) return -1;
    const size_t body = len - bs;
    uint8_t iv[16];
    std::memcpy(iv, data, bs);

    // Work in the caller's buffer when the whole body fits, else in a scratch copy.
    std::vector<uint8_t> scratch;
    uint8_t* work = out;
    // The plain text may fit where the body does not: a 32-byte body with pad 12 yields 20 bytes,
    // which a room of 20 can take.
    if (room < body) {
        scratch.assign(data + bs, data + len);
        work = scratch.data();
    } else {
        std::memmove(out, data + bs, body);
    }
    bool ok = block_->CbcDecrypt(iv, work, body);

    // Check the pad without branching on its bytes.
    const uint8_t pad = work[body - 1];
    // Even after a bad pad value the loop covers the whole last block. With 8-byte blocks and pad
    // 3, bytes 1 to 3 from the end are compared and 4 to 8 masked out.
    unsigned bad = static_cast<unsigned>(pad == 0) | static_cast<unsigned>(pad > bs);
    for (size_t i = 1; i <= bs; ++i) {
        const unsigned inPad = static_cast<unsigned>(i <= pad);
        bad |= inPad & static_cast<unsigned>(work[body - i] != pad);
    }
    // A bad pad counts as 0, because a value such as 200 would wrap the subtraction for a 16-byte
    // body.
    const size_t plain = body - (bad ? 0 : pad);
    ok = ok && bad == 0 && plain <= room;
    if (ok && work != out && plain > 0) std::memcpy(out, work, plain);
    if (!scratch.empty()) OPENSSL_cleanse(scratch.data(), scratch.size());
    if (!ok) {
        if (work == out) OPENSSL_cleanse(out, body);
        return -1;
    }
    return static_cast<int>(plain);
}
