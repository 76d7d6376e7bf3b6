// Blowfish in ECB mode, in place, keyed from bytes (1..72 are used; longer keys are cut to 72,
// as the key schedule consumes no more).
//
// Standard Blowfish reads each 8-byte block as two big-endian words. LittleEndian words serve
// the one stored format that reads them the other way; it is the same cipher with each 4-byte
// word byte-swapped on the way in and out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "crypto/TAlgoBase.h"

class CBlowfish {
public:
    enum class WordOrder { BigEndian, LittleEndian };

    explicit CBlowfish(WordOrder order = WordOrder::BigEndian);
    CBlowfish(const void* key, size_t len, WordOrder order = WordOrder::BigEndian);
    ~CBlowfish();
    CBlowfish(const CBlowfish&) = delete;
    CBlowfish& operator=(const CBlowfish&) = delete;

    // False (and no key) for an empty key.
    bool SetKey(const void* key, size_t len);
    bool HasKey() const { return cipher_ != nullptr; }

    // False without a key or when len is not a multiple of 8; 0 is fine.
    bool Encrypt(uint8_t* buffer, size_t len);
    bool Decrypt(uint8_t* buffer, size_t len);

private:
    bool Crypt(uint8_t* buffer, size_t len, bool encrypt);

    WordOrder order_;
    std::unique_ptr<TBlockTransformation> cipher_;
};
