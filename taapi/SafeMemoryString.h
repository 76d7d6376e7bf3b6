// A short secret kept enciphered in memory (three-key triple DES under 8 key bytes of the owner).
// The store is wiped when the object goes. No lock: the owner serialises access.
#pragma once

#include <cstdint>

#include "crypto/CDes3.h"

class SafeMemoryString {
public:
    static constexpr int kStoreSize = 1024;
    static constexpr int kMaxText = 1008;

    explicit SafeMemoryString(const uint8_t key[8]);
    ~SafeMemoryString();
    SafeMemoryString(const SafeMemoryString&) = delete;
    SafeMemoryString& operator=(const SafeMemoryString&) = delete;

    // Keeps a text of at most kMaxText characters, padded with zeros to whole 24-byte units; a
    // longer text (or a cipher failure) leaves nothing stored.
    void SetData(const char* text);
    // Deciphers into buffer when *length is at least the stored length; *length becomes the
    // text's length. Otherwise nothing is written.
    void GetData(char* buffer, int* length);
    int GetStoredLength() const { return m_nLength; }

private:
    CDes3 m_des;
    int m_nLength = 0;
    uint8_t m_store[kStoreSize] = {};
};
