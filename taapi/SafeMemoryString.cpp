/*
 * Keeps a text enciphered in a fixed store and deciphers it only into the caller's buffer. A
 * stored length of 0 means there is nothing to read, as after an empty or refused text.
 */
#include "taapi/SafeMemoryString.h"

#include <openssl/crypto.h>

#include <cstring>

#include "taapi/TAPrintLog.h"

SafeMemoryString::SafeMemoryString(const uint8_t key[8]) : m_des(key, 8, 3) {}

SafeMemoryString::~SafeMemoryString() { OPENSSL_cleanse(m_store, sizeof(m_store)); }

void SafeMemoryString::SetData(const char* text) {
    // This wipe also provides the zero padding after the new text, so it must come before the
    // copy.
    OPENSSL_cleanse(m_store, sizeof(m_store));
    m_nLength = 0;
    size_t n = text ? std::strlen(text) : 0;
    if (n > static_cast<size_t>(kMaxText)) {
        TAPrintLog(5, "SafeMemoryString::SetData, CDes3.Encrypt failed");
        return;
    }
    // Rounds up to whole 24-byte units: 5 becomes 24, 24 stays 24, 25 becomes 48.
    size_t padded = (n + 23) / 24 * 24;
    std::memcpy(m_store, text ? text : "", n);
    if (!m_des.Encrypt(m_store, padded)) {
        OPENSSL_cleanse(m_store, sizeof(m_store));
        TAPrintLog(5, "SafeMemoryString::SetData, CDes3.Encrypt failed");
        return;
    }
    m_nLength = static_cast<int>(padded);
}

void SafeMemoryString::GetData(char* buffer, int* length) {
    // The buffer must hold the padded length, not just the text. A refused call leaves *length
    // unchanged.
    if (!buffer || !length || m_nLength == 0 || *length < m_nLength) return;
    // A text of exactly 24 characters has no padding and thus no terminator in the buffer, so
    // callers must rely on the returned length.
    std::memcpy(buffer, m_store, static_cast<size_t>(m_nLength));
    if (!m_des.Decrypt(reinterpret_cast<uint8_t*>(buffer), static_cast<size_t>(m_nLength))) {
        OPENSSL_cleanse(buffer, static_cast<size_t>(m_nLength));
        TAPrintLog(5, "SafeMemoryString::GetData, CDes3.Decrypt failed");
        return;
    }
    *length = static_cast<int>(strnlen(buffer, static_cast<size_t>(m_nLength)));
}
