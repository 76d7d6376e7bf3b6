/*
 * Keys a Blowfish cipher and runs it in place over whole 8-byte blocks. Both directions go through
 * Crypt, which reverses the bytes of each 4-byte word before and after the cipher when the word
 * order is little-endian.
 */
#include "crypto/CBlowfish.h"

#include <algorithm>
#include <utility>

namespace {
// Bytes 01 02 03 04 become 04 03 02 01, and a second pass restores them.
void SwapWords(uint8_t* buffer, size_t len) {
    for (size_t i = 0; i + 4 <= len; i += 4) {
        std::swap(buffer[i], buffer[i + 3]);
        std::swap(buffer[i + 1], buffer[i + 2]);
    }
}
}  // namespace

CBlowfish::CBlowfish(WordOrder order) : order_(order) {}

CBlowfish::CBlowfish(const void* key, size_t len, WordOrder order) : order_(order) {
    SetKey(key, len);
}

CBlowfish::~CBlowfish() = default;

bool CBlowfish::SetKey(const void* key, size_t len) {
    // The old key goes first, so a refused key leaves the object unkeyed.
    cipher_.reset();
    if (key == nullptr || len == 0) return false;
    cipher_ = block_cipher::Blowfish(
        std::span<const uint8_t>(static_cast<const uint8_t*>(key), std::min<size_t>(len, 72)));
    return cipher_ != nullptr;
}

bool CBlowfish::Encrypt(uint8_t* buffer, size_t len) { return Crypt(buffer, len, true); }

bool CBlowfish::Decrypt(uint8_t* buffer, size_t len) { return Crypt(buffer, len, false); }

bool CBlowfish::Crypt(uint8_t* buffer, size_t len, bool encrypt) {
    if (!cipher_ || len % 8 != 0) return false;
    if (len == 0) return true;
    const bool swap = order_ == WordOrder::LittleEndian;
    if (swap) SwapWords(buffer, len);
    const bool ok = encrypt ? cipher_->EncryptBlocks(buffer, len) : cipher_->DecryptBlocks(buffer, len);
    // Runs even after a failed cipher call, to undo the swap made above.
    if (swap) SwapWords(buffer, len);
    return ok;
}
