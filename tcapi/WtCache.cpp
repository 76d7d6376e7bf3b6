/*
 * Keeps entries in an unsorted array searched from the front, one entry per key. Replacing a value
 * keeps its entry's place, and nothing is ever removed, so positions of a walk stay good across
 * SetData.
 */
#include "tcapi/WtCache.h"

#include <algorithm>
#include <cstring>

BOOL CWtCache::SetData(WORD key, const void* data, DWORD length) {
    if (length > kMaxLength || (length && !data)) return FALSE;
    Entry* entry = nullptr;
    for (Entry& e : m_entries)
        if (e.key == key) entry = &e;
    if (!entry) {
        if (m_entries.size() >= 0xFFFF) return FALSE;  // the count is 16-bit
        if (m_entries.size() == m_wCapacity) {
            // The sum is formed in 32 bits and capped: from 65500 the next step is 65535, where
            // 65550 would not fit the 16-bit capacity.
            const DWORD grown = std::min<DWORD>(DWORD{m_wCapacity} + kGrowBy, 0xFFFF);
            m_entries.reserve(grown);
            m_wCapacity = static_cast<WORD>(grown);
        }
        m_entries.push_back({key, {}});
        entry = &m_entries.back();
    }
    const BYTE* bytes = static_cast<const BYTE*>(data);
    entry->value.assign(bytes, bytes + length);
    return TRUE;
}

BOOL CWtCache::GetData(WORD key, DWORD size, void* buffer, DWORD* length) {
    for (const Entry& e : m_entries) {
        if (e.key != key) continue;
        if (e.value.size() > size || (!e.value.empty() && !buffer)) return FALSE;
        if (!e.value.empty()) std::memcpy(buffer, e.value.data(), e.value.size());
        if (length) *length = static_cast<DWORD>(e.value.size());
        return TRUE;
    }
    return FALSE;
}

// Positions are the entry index plus one, so that NULL ends the walk.
POSITION CWtCache::GetHeadPosition() { return m_entries.empty() ? nullptr : reinterpret_cast<POSITION>(uintptr_t{1}); }

// With two entries the positions run 1, 2, NULL. A NULL position wraps the index, but is tested
// before the index is used; a position past the end gives 0 and NULL.
WORD CWtCache::GetNext(POSITION& pos) {
    const uintptr_t index = reinterpret_cast<uintptr_t>(pos) - 1;
    if (!pos || index >= m_entries.size()) {
        pos = nullptr;
        return 0;
    }
    const WORD key = m_entries[index].key;
    pos = index + 1 < m_entries.size() ? reinterpret_cast<POSITION>(index + 2) : nullptr;
    return key;
}
