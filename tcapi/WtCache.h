// CWtCache: owned copies of byte values keyed by a 16-bit number. IX record sets keep the values of
// a dictionary's cached fields in it, each TC dictionary owns one, and the session bridge keeps
// cached fields in one. The entry array grows by 50 entries at a time.
//
// Lengths are 16-bit: a value longer than 65535 bytes is refused (FALSE) rather than stored with a
// cut length. Not locked: owners lock.
#pragma once

#include <cstdint>
#include <vector>

#include "formats/IXFieldCache.h"

class CWtCache : public IIXFieldCache {
public:
    static constexpr DWORD kMaxLength = 0xFFFF;
    static constexpr WORD kGrowBy = 50;

    CWtCache() = default;
    ~CWtCache() override = default;
    CWtCache(const CWtCache&) = delete;
    CWtCache& operator=(const CWtCache&) = delete;

    // Replaces the key's value by a copy (an empty value for length 0), adding the key when absent.
    BOOL SetData(WORD key, const void* data, DWORD length) override;
    // TRUE and a copy when the key exists and its value fits size; length is set only then.
    BOOL GetData(WORD key, DWORD size, void* buffer, DWORD* length) override;
    POSITION GetHeadPosition() override;
    WORD GetNext(POSITION& pos) override;

    WORD GetCount() const { return static_cast<WORD>(m_entries.size()); }
    // Entries the array holds before it grows again.
    WORD GetCapacity() const { return m_wCapacity; }

private:
    struct Entry {
        WORD key;
        std::vector<BYTE> value;
    };
    std::vector<Entry> m_entries;
    WORD m_wCapacity = 0;
};
