// Four text slots kept enciphered in memory (AES-256-GCM), so secrets such as a login's password
// never sit in the clear between uses. Reset draws a new key: whatever was stored is dropped and
// cannot be read back, so callers read what they need first. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

class CSandBox {
public:
    static constexpr int kSlotCount = 4;
    static constexpr size_t kMaxText = 4095;  // texts are shorter than 4096 bytes

    CSandBox();  // ready to use, with a fresh key
    ~CSandBox();
    CSandBox(const CSandBox&) = delete;
    CSandBox& operator=(const CSandBox&) = delete;

    // New random key; every slot becomes empty. False only when the system has no randomness.
    bool Reset();

    // Stores the text (null counts as ""). False for a bad slot, a text of 4096 bytes or more,
    // or a failure of the cipher; the slot then keeps what it had.
    bool SetData(int slot, const char* text);
    bool SetData(int slot, const void* data, size_t len);

    // Copies the slot's text and a NUL into buf. Returns the text length, or -1 for a bad slot or
    // when size cannot hold text and NUL (buf then holds "" when size > 0).
    int GetData(int slot, char* buf, size_t size) const;

private:
    struct Slot {
        std::vector<uint8_t> sealed;  // nonce, cipher text, tag; empty = ""
    };

    void Wipe();

    mutable std::mutex mutex_;
    uint8_t key_[32];
    bool ready_ = false;
    Slot slots_[kSlotCount];
};
