/*
 * Keeps a CPolymer container inside a buffer that this class owns and replaces when it gets tight.
 * Load must come first: until then reads find nothing and SetItem refuses. Changes stay in memory
 * until Save writes the used part of the buffer.
 */
#include "tcapi/TcCacheStorage.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "clib/Files.h"

CTcCacheStorage::CTcCacheStorage(const char* folder, const char* name, BOOL persistent, BOOL dropWhenUnused)
    : m_bPersistent(persistent), m_bDropWhenUnused(dropWhenUnused) {
    std::snprintf(m_szName, sizeof(m_szName), "%s", name ? name : "");
    std::snprintf(m_szPath, sizeof(m_szPath), "%s", folder ? folder : "");
    // The name joins the folder only when the whole path fits.
    if (std::strlen(m_szPath) + std::strlen(m_szName) < sizeof(m_szPath)) std::strcat(m_szPath, m_szName);
}

void CTcCacheStorage::LockState(BOOL enter) {
    if (enter)
        m_stateLock.lock();
    else
        m_stateLock.unlock();
}

BOOL CTcCacheStorage::StartEmpty() {
    m_bChanged = TRUE;
    return m_container.Create(m_buffer.get(), m_dwCapacity, 0);
}

void CTcCacheStorage::Load() {
    if (m_bLoaded) return;
    // Set before the outcome is known, so a failed allocation is not tried again; the container
    // then stays without a buffer.
    m_bLoaded = TRUE;
    BYTE* file = nullptr;
    DWORD length = 0;
    if (m_bPersistent) file = ReadWholeFile(m_szPath, &length);
    if (!file) length = 0;
    m_dwCapacity = length + kRoom;
    m_buffer.reset(new (std::nothrow) BYTE[m_dwCapacity]());
    if (!m_buffer) {
        m_dwCapacity = 0;
        if (file) ReleaseMem(file);
        return;
    }
    if (length) std::memcpy(m_buffer.get(), file, length);
    if (file) ReleaseMem(file);
    if (length == 0 || !m_container.Create(m_buffer.get(), m_dwCapacity, length)) StartEmpty();
}

BOOL CTcCacheStorage::Save() {
    // TRUE also covers having nothing to write. An invalid container is not written, which leaves
    // the old file as it was.
    if (!m_bLoaded || !m_bPersistent || !m_bChanged || !m_container.IsValid()) return TRUE;
    return WriteWholeFile(m_szPath, m_buffer.get(), m_container.GetUsedLength());
}

BOOL CTcCacheStorage::Has(BYTE key) const { return m_bLoaded && m_container.Has(key); }

const BYTE* CTcCacheStorage::GetData(BYTE key) const { return m_bLoaded ? m_container.GetItemData(key) : nullptr; }

DWORD CTcCacheStorage::GetLength(BYTE key) const {
    if (!m_bLoaded) return 0;
    const DWORD length = m_container.GetItemLength(key);
    return length == CPolymer::kMissing ? 0 : length;
}

int32_t CTcCacheStorage::GetInt(BYTE key, int32_t def) const {
    if (!m_bLoaded || m_container.GetItemLength(key) != 4) return def;
    int32_t value;
    std::memcpy(&value, m_container.GetItemData(key), 4);
    return value;
}

BOOL CTcCacheStorage::SetItem(BYTE key, const void* data, DWORD length) {
    if (!m_bLoaded || !m_container.IsValid()) return FALSE;
    m_bChanged = TRUE;
    const DWORD used = m_container.GetUsedLength();
    // With 1000 bytes used, 800 to add and a capacity of 2048, the sum with the margin is 2056, so
    // the buffer grows to 3848.
    if (uint64_t{used} + length + kGrowMargin >= m_dwCapacity) {
        const uint64_t size = uint64_t{used} + length + kRoom;
        if (size > 0xFFFFFFFFu) return FALSE;
        std::unique_ptr<BYTE[]> grown(new (std::nothrow) BYTE[size]());
        if (!grown) return FALSE;
        std::memcpy(grown.get(), m_buffer.get(), used);
        // The old buffer is freed here. Pointers from GetData die with it, and data must not be
        // one of them.
        m_buffer = std::move(grown);
        m_dwCapacity = static_cast<DWORD>(size);
        // The container has to be bound again to the new address, with the used length so that its
        // items are kept.
        m_container.Create(m_buffer.get(), m_dwCapacity, used);
    }
    return m_container.SetItem(key, data, length);
}

BOOL CTcCacheStorage::SetInt(BYTE key, int32_t value) { return SetItem(key, &value, 4); }

BOOL CTcCacheStorage::Clear() {
    if (!m_buffer) return FALSE;
    return StartEmpty();
}
