// DES and the trade link's 24-byte Triple-DES unit transform, keyed from a key text.
//
// Modes: 0 and 1 single DES (8-byte unit), 2 two-key EDE (16-byte unit), 3 the three-key unit
// transform: three DES stages over each 24-byte unit with half-blocks exchanged between the
// stages, so every output byte depends on the whole unit. All modes are ECB and in place.
//
// A key text becomes a 24-byte key block by MakeKey: starting from a fixed block, each group of
// up to 24 text bytes (low 7 bits) is XORed in and the block is put through the unit transform
// keyed by the start block. Modes 0-2 use the first 8 or 16 bytes of that block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "crypto/TAlgoBase.h"

class CDes3 {
public:
    using KeyBlock = std::array<uint8_t, 24>;

    CDes3();
    // Key text (NUL-terminated; null means the built-in key text) and mode.
    CDes3(const char* keyText, int mode);
    // Key bytes: MakeKey runs over exactly these bytes.
    CDes3(const void* keyBytes, size_t len, int mode);
    ~CDes3();
    CDes3(const CDes3&) = delete;
    CDes3& operator=(const CDes3&) = delete;

    // False for a mode outside 0..3, or for a null text while no built-in key text is configured.
    bool SetKey(const char* keyText, int mode);
    bool SetKey(const void* keyBytes, size_t len, int mode);
    // Keys directly from a derived key block (for callers that keep the block, not the text).
    bool SetKeyBlock(const KeyBlock& block, int mode);
    bool HasKey() const { return keyed_; }

    // In place. False without a key or when len is not a multiple of UnitSize(); 0 is fine.
    bool Encrypt(uint8_t* buffer, size_t len);
    bool Decrypt(uint8_t* buffer, size_t len);

    // 8, 8, 16 or 24 by mode; 0 without a key.
    int GetKeyLength() const;
    size_t UnitSize() const;
    int Mode() const { return mode_; }

    // The string-to-key scheme of the class.
    static KeyBlock MakeKey(const void* text, size_t len);

    // The key text that SetKey(nullptr, mode) uses: the one set here, else the application's
    // setting kBuiltInKeySetting. The library holds no key of its own.
    static void SetBuiltInKeyText(std::string_view text);
    static constexpr const char* kBuiltInKeySetting = "Tokens.trade_key_text";

private:
    bool Crypt(uint8_t* buffer, size_t len, bool encrypt);
    void Clear();

    int mode_ = -1;
    bool keyed_ = false;
    KeyBlock key_{};
    std::unique_ptr<TBlockTransformation> des_[3];
};
