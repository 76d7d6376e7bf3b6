// CTcCacheStorage: one cache of what a TC server sends once and then only when it changed (server
// lists, notices, the server key, data dictionaries). A keyed container (CPolymer) in memory and,
// for a persistent storage, in one ".TCS" file whose bytes are exactly the container's image: no
// header, no checksum. The client model opens and closes storages (CTcCliModel::OpenCacheStorage)
// and holds both locks while one is open, so one thread at a time reads or changes it.
//
// A missing, empty or damaged file gives an empty container marked changed, so that the next Save
// writes a sound file. The changed mark is never cleared: every Save of a changed storage writes.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "clib/clibTypes.h"
#include "tcapi/Polymer.h"

class CTcCacheStorage {
public:
    static constexpr DWORD kRoom = 2048;      // free bytes a load or growth leaves behind the image
    static constexpr DWORD kGrowMargin = 256;  // growth starts when less than this would be left
    static constexpr int kPathSize = 260;

    CTcCacheStorage(const char* folder, const char* name, BOOL persistent, BOOL dropWhenUnused);
    virtual ~CTcCacheStorage() = default;
    CTcCacheStorage(const CTcCacheStorage&) = delete;
    CTcCacheStorage& operator=(const CTcCacheStorage&) = delete;

    void LockState(BOOL enter);
    void LockData() { m_dataLock.lock(); }
    void UnlockData() { m_dataLock.unlock(); }
    int AddUse() { return ++m_nUsers; }
    int DropUse() { return --m_nUsers; }
    int GetUsers() const { return m_nUsers; }

    // Reads the file once (persistent storages); later calls do nothing.
    void Load();
    // Writes the whole file when loaded, persistent and changed. FALSE when the write failed.
    BOOL Save();

    BOOL Has(BYTE key) const;
    const BYTE* GetData(BYTE key) const;
    DWORD GetLength(BYTE key) const;
    // The 4-byte value, or the default when the item is missing or not exactly 4 bytes long.
    int32_t GetInt(BYTE key, int32_t def) const;
    BOOL SetItem(BYTE key, const void* data, DWORD length);
    BOOL SetInt(BYTE key, int32_t value);
    BOOL Clear();

    const char* GetPath() const { return m_szPath; }
    const char* GetName() const { return m_szName; }
    BOOL IsPersistent() const { return m_bPersistent; }
    BOOL IsDropWhenUnused() const { return m_bDropWhenUnused; }
    BOOL IsLoaded() const { return m_bLoaded; }
    BOOL IsChanged() const { return m_bChanged; }
    // The container's image (what Save writes).
    const BYTE* GetImage() const { return m_buffer.get(); }
    DWORD GetImageLength() const { return m_container.GetUsedLength(); }

private:
    BOOL StartEmpty();

    std::recursive_mutex m_stateLock;
    char m_szPath[kPathSize] = {};
    char m_szName[kPathSize] = {};
    BOOL m_bPersistent;
    BOOL m_bDropWhenUnused;
    int m_nUsers = 0;
    std::recursive_mutex m_dataLock;
    CPolymer m_container;
    BOOL m_bLoaded = FALSE;
    BOOL m_bChanged = FALSE;
    std::unique_ptr<BYTE[]> m_buffer;
    DWORD m_dwCapacity = 0;
};
