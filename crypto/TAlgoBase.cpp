/*
 * Default CBC for ciphers that supply only block calls: it works in place and advances iv after
 * each block, so a long message can be split across calls.
 */
#include "crypto/TAlgoBase.h"

#include <cstring>

bool TBlockTransformation::CbcEncrypt(uint8_t* iv, uint8_t* data, size_t len) {
    const size_t bs = BlockSize();
    for (size_t off = 0; off < len; off += bs) {
        for (size_t i = 0; i < bs; ++i) data[off + i] ^= iv[i];
        if (!EncryptBlocks(data + off, bs)) return false;
        std::memcpy(iv, data + off, bs);
    }
    return true;
}

bool TBlockTransformation::CbcDecrypt(uint8_t* iv, uint8_t* data, size_t len) {
    const size_t bs = BlockSize();
    uint8_t next[32];  // no block cipher here has blocks above 16 bytes
    for (size_t off = 0; off < len; off += bs) {
        // Saved first because decryption overwrites the ciphertext that the next block is chained
        // with.
        std::memcpy(next, data + off, bs);
        if (!DecryptBlocks(data + off, bs)) return false;
        for (size_t i = 0; i < bs; ++i) data[off + i] ^= iv[i];
        std::memcpy(iv, next, bs);
    }
    return true;
}
