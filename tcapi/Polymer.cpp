/*
 * Keeps keyed values packed inside the owner's buffer and edits them in place. Create must succeed
 * first, as lookups and changes depend on m_bValid. Writes go from SetText through SetItem to
 * Reserve, which shifts bytes to make room, and reads find the slot and add up the lengths before
 * it. Since no offsets are stored, values must stay in directory order and m_dwUsed must equal the
 * head plus all lengths.
 */
#include "tcapi/Polymer.h"

#include <cstring>
#include <vector>

// Slots come in fours: 0 to 4 items need 4 slots and 21 bytes, while 5 items give (5 + 3) / 4 * 4
// = 8 slots and 41 bytes.
DWORD CPolymer::HeadSize(DWORD n) {
    const DWORD slots = n <= 4 ? 4 : (n + 3) / 4 * 4;
    return 1 + 5 * slots;
}

BOOL CPolymer::Create(BYTE* buffer, DWORD capacity, DWORD used) {
    m_bValid = false;
    m_pBuffer = buffer;
    m_dwCapacity = capacity;
    m_dwUsed = used;
    if (!buffer || used > capacity) return FALSE;
    if (used == 0) {
        std::memset(buffer, 0, capacity);
        if (capacity < kEmptyImage) return FALSE;
        m_dwUsed = kEmptyImage;
        m_bValid = true;
        return TRUE;
    }
    const DWORD n = buffer[0];
    // Summed in 64 bits, because up to 255 lengths of 32 bits could wrap a DWORD and seem to fit.
    uint64_t total = HeadSize(n);
    // Must precede the loop: it proves that the whole directory lies within the used bytes before
    // any slot is read.
    if (total > used) return FALSE;
    for (DWORD i = 0; i < n; ++i) {
        DWORD length;
        std::memcpy(&length, buffer + 1 + 5 * i + 1, 4);
        total += length;
        if (total > used) return FALSE;
    }
    if (total != used) return FALSE;
    m_bValid = true;
    return TRUE;
}

int CPolymer::Find(BYTE key) const {
    if (!m_bValid) return -1;
    for (int i = 0; i < m_pBuffer[0]; ++i)
        if (m_pBuffer[1 + 5 * i] == key) return i;
    return -1;
}

DWORD CPolymer::SlotLength(int slot) const {
    DWORD length;
    // Lengths follow a one-byte key and are not aligned, hence memcpy instead of a DWORD access.
    std::memcpy(&length, m_pBuffer + 1 + 5 * slot + 1, 4);
    return length;
}

void CPolymer::SetSlot(int slot, BYTE key, DWORD length) {
    m_pBuffer[1 + 5 * slot] = key;
    std::memcpy(m_pBuffer + 1 + 5 * slot + 1, &length, 4);
}

DWORD CPolymer::ValueOffset(int slot) const {
    DWORD offset = HeadSize(m_pBuffer[0]);
    for (int i = 0; i < slot; ++i) offset += SlotLength(i);
    return offset;
}

BYTE* CPolymer::Reserve(BYTE key, DWORD length, Placement* placement) {
    if (!m_bValid) return nullptr;
    BYTE* value;
    const int slot = Find(key);
    if (slot >= 0) {
        const DWORD old = SlotLength(slot);
        // With 30 bytes used, replacing 5 bytes by 8 needs 30 - 5 + 8 = 33 bytes of capacity.
        // Tested before anything moves, so a refusal leaves the image as it was.
        if (uint64_t{m_dwUsed} - old + length > m_dwCapacity) return nullptr;
        const DWORD at = ValueOffset(slot);
        // Moves the values behind this one while their old position is still known; source and
        // target may overlap, so memcpy would not do.
        std::memmove(m_pBuffer + at + length, m_pBuffer + at + old, m_dwUsed - at - old);
        SetSlot(slot, key, length);
        m_dwUsed = m_dwUsed - old + length;
        value = m_pBuffer + at;
    } else {
        const DWORD n = m_pBuffer[0];
        if (n == kMaxItems) return nullptr;
        const DWORD head = HeadSize(n);
        // True when n is 4, 8, 12 and so on. For n = 4 the head grows from 21 to 41 bytes.
        if (HeadSize(n + 1) != head) {
            // The directory is full: four more slots move the whole value area up by 20 bytes.
            if (uint64_t{m_dwUsed} + 20 + length > m_dwCapacity) return nullptr;
            std::memmove(m_pBuffer + head + 20, m_pBuffer + head, m_dwUsed - head);
            std::memset(m_pBuffer + head, 0, 20);
            m_dwUsed += 20;
        } else if (uint64_t{m_dwUsed} + length > m_dwCapacity) {
            return nullptr;
        }
        // The new key takes the next free slot and its value goes to the end, which keeps both in
        // the same order.
        SetSlot(static_cast<int>(n), key, length);
        m_pBuffer[0] = static_cast<BYTE>(n + 1);
        value = m_pBuffer + m_dwUsed;
        m_dwUsed += length;
    }
    if (placement) *placement = {value, length, m_dwCapacity - m_dwUsed};
    return value;
}

BOOL CPolymer::SetItem(BYTE key, const void* data, DWORD length, Placement* placement) {
    if (!m_bValid || (length && !data)) return FALSE;
    // A value taken from this very buffer would move under the copy.
    std::vector<BYTE> copy;
    const BYTE* src = static_cast<const BYTE*>(data);
    if (src && src < m_pBuffer + m_dwCapacity && src + length > m_pBuffer) {
        copy.assign(src, src + length);
        src = copy.data();
    }
    BYTE* value = Reserve(key, length, placement);
    if (!value) return FALSE;
    if (length) std::memcpy(value, src, length);
    return TRUE;
}

BOOL CPolymer::SetText(BYTE key, int limit, const char* text, int length) {
    if (!text) text = "";
    size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    // With limit 8 a text of 10 bytes is cut to 7, and the zero byte makes the stored value 8
    // bytes long.
    if (limit > 0 && n >= static_cast<size_t>(limit)) n = static_cast<size_t>(limit) - 1;
    std::vector<BYTE> value(n + 1, 0);
    std::memcpy(value.data(), text, n);
    return SetItem(key, value.data(), static_cast<DWORD>(value.size()));
}

BOOL CPolymer::Has(BYTE key) const { return Find(key) >= 0; }

BYTE* CPolymer::GetItemData(BYTE key) const {
    const int slot = Find(key);
    return slot < 0 ? nullptr : m_pBuffer + ValueOffset(slot);
}

DWORD CPolymer::GetItemLength(BYTE key) const {
    const int slot = Find(key);
    // An item of length 0 exists and returns 0, so callers must compare with kMissing to detect
    // absence.
    return slot < 0 ? kMissing : SlotLength(slot);
}

int CPolymer::CopyItem(BYTE key, void* buffer, DWORD size) const {
    if (!buffer) return -1;
    // Cleared before the lookup, so after a -1 for a missing or too long item the caller's buffer
    // holds zeros and no old data.
    std::memset(buffer, 0, size);
    const int slot = Find(key);
    if (slot < 0) return -1;
    const DWORD length = SlotLength(slot);
    if (length > size) return -1;
    if (length) std::memcpy(buffer, m_pBuffer + ValueOffset(slot), length);
    return static_cast<int>(length);
}
