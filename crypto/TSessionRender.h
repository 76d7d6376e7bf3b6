// The session cipher that a peer negotiates by number:
//   0 DES, 1 three-key Triple-DES (EDE), 2 Blowfish, 3 RC2 (128 effective bits),
//   4 RC5-32/12/16, 5 RC6-32/20/16, 6 SM4.
// Every message is CBC with a fresh random IV in front and PKCS#7 padding; the cipher key is the
// first key-size bytes of SHA-256 over the key text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "crypto/TAlgoBase.h"

class TSessionRender {
public:
    static constexpr int kCipherCount = 7;
    static constexpr size_t kMaxKeyText = 255;

    TSessionRender();
    ~TSessionRender();

    // False for a number outside 0..6; the render then refuses to work until a good one is set.
    bool SetAlgorithm(int cipher);
    int Algorithm() const { return cipher_; }
    // Key text of 1..255 bytes. False (and no key) for any other length.
    bool SetKey(const void* keyText, size_t len);
    bool IsReady() const { return block_ != nullptr; }
    // Name of the selected cipher ("RC6-32"), or "" without one.
    const char* AlgorithmName() const;

    // Enciphers len bytes (0 allowed) into out, which may be the data itself. Returns the new
    // length (IV, text and padding), or -1 when room is too small or the render is not ready.
    int Encrypt(const uint8_t* data, size_t len, uint8_t* out, size_t room);
    // Deciphers into out (may be the data). Returns the plain length, or -1 for any failure:
    // wrong length, bad padding, too little room or not ready. The failures are indistinguishable
    // on purpose.
    int Decrypt(const uint8_t* data, size_t len, uint8_t* out, size_t room);

    // Bytes Encrypt needs for len plain bytes under the selected cipher (0 without one).
    size_t SealedSize(size_t len) const;

private:
    void Rebuild();
    bool NextIv(uint8_t* iv, size_t n);

    int cipher_ = -1;
    uint8_t keyDigest_[32];
    bool hasKey_ = false;
    std::unique_ptr<TBlockTransformation> block_;
    // IVs are drawn from the system generator a batch at a time: one draw costs about as much as
    // enciphering a short message.
    uint8_t ivPool_[1024];
    size_t ivUsed_ = sizeof ivPool_;
};
