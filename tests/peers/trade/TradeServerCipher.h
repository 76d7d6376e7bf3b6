#pragma once
// The fake trade server's own copy of the trade link's 24-byte unit cipher, written separately
// from the client's over OpenSSL's single-DES ECB, so that a mistake shared by both cannot hide.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace peers {

class TradeServerCipher {
public:
    using Block = std::array<uint8_t, 24>;
    // Key block derived from a key text.
    static Block DeriveKey(std::string_view keyText);
    explicit TradeServerCipher(std::string_view keyText) : key_(DeriveKey(keyText)) {}
    explicit TradeServerCipher(const Block& key) : key_(key) {}
    const Block& Key() const { return key_; }
    // In place over whole units; the length must be a multiple of 24.
    void Encipher(uint8_t* data, size_t length) const;
    void Decipher(uint8_t* data, size_t length) const;
    // Zero-fills to whole units and enciphers.
    std::string Seal(std::string_view plain) const;
    // Deciphers whole units (a short tail is zero-filled) and strips trailing zero bytes.
    std::string Open(std::string_view sealed) const;

private:
    Block key_;
};

}  // namespace peers
