// CPolymer: the keyed extension-data container of the TC library. Up to 255 items keyed by one byte
// live in one self-describing byte image, written in place inside a buffer the owner supplies and
// keeps alive (the container never allocates). The same image is the extension area of TC requests
// and answers, the whole content of a ".TCS" cache file and the payload of message pushes.
//
// Image (little-endian, no padding):
//   0          N, the item count (0..255)
//   1          directory of S slots of {key: u8, length: u32}; S = 4 while N <= 4, else N rounded up
//              to a multiple of 4; unused slots are zero
//   1 + 5*S    the values in directory order, without gaps
// An image is valid only when its head and lengths add up to exactly its used length.
//
// A container whose Create failed is invalid, and then every operation fails. Not locked: owners
// lock (the cache storages do).
#pragma once

#include <cstdint>

#include "clib/clibTypes.h"

class CPolymer {
public:
    static constexpr DWORD kMissing = 0xFFFFFFFF;
    static constexpr int kMaxItems = 255;
    static constexpr DWORD kEmptyImage = 21;  // the count byte and four empty slots

    // Where SetItem put a value and how much room the buffer has left behind the image.
    struct Placement {
        BYTE* data;
        DWORD length;
        DWORD room;
    };

    CPolymer() = default;
    virtual ~CPolymer() = default;
    CPolymer(const CPolymer&) = delete;
    CPolymer& operator=(const CPolymer&) = delete;

    // used > 0 opens the image already in the buffer (and checks it); used 0 starts an empty one.
    BOOL Create(BYTE* buffer, DWORD capacity, DWORD used);
    BOOL IsValid() const { return m_bValid; }
    DWORD GetUsedLength() const { return m_bValid ? m_dwUsed : 0; }
    BYTE* GetBuffer() const { return m_pBuffer; }
    DWORD GetCapacity() const { return m_dwCapacity; }
    int GetCount() const { return m_bValid ? m_pBuffer[0] : 0; }

    // Replaces the value of an existing key or appends a new key. FALSE when the buffer is too
    // small (nothing changes) or a 256th key is asked for.
    BOOL SetItem(BYTE key, const void* data, DWORD length, Placement* placement = nullptr);
    // The text (strlen when length is -1), cut to limit - 1 bytes when limit > 0, and a zero byte.
    BOOL SetText(BYTE key, int limit, const char* text, int length = -1);

    BOOL Has(BYTE key) const;
    // A pointer into the buffer, valid until the next change; NULL when missing.
    BYTE* GetItemData(BYTE key) const;
    // kMissing when missing.
    DWORD GetItemLength(BYTE key) const;
    // Zeroes the buffer, then copies: -1 when missing or longer than size, else the length.
    int CopyItem(BYTE key, void* buffer, DWORD size) const;

    // Head size for n items.
    static DWORD HeadSize(DWORD n);

private:
    // Slot index of the key, or -1.
    int Find(BYTE key) const;
    DWORD SlotLength(int slot) const;
    void SetSlot(int slot, BYTE key, DWORD length);
    DWORD ValueOffset(int slot) const;
    // Makes room for length bytes under the key (replacing an old value) and returns where the
    // value goes, or NULL when it does not fit.
    BYTE* Reserve(BYTE key, DWORD length, Placement* placement);

    bool m_bValid = false;
    BYTE* m_pBuffer = nullptr;
    DWORD m_dwCapacity = 0;
    DWORD m_dwUsed = 0;
};
