// TClibPtrSet: a set of addresses, hashed as (address >> shift) over 17 buckets by default.
#pragma once

#include "clib/TClibMap.h"

struct TClibPtrSetKeyTraits {
    typedef const void* Arg;
    static UINT Hash(Arg key, int shift) { return static_cast<UINT>(reinterpret_cast<uintptr_t>(key) >> shift); }
    static bool Equal(const void* const& a, Arg b) { return a == b; }
};

class TClibPtrSet {
public:
    explicit TClibPtrSet(int nBlockSize = 10, int nShift = 4) : m_map(nBlockSize, nShift) {}

    int GetCount() const { return m_map.GetCount(); }
    BOOL IsEmpty() const { return m_map.IsEmpty(); }
    void InitHashTable(UINT nHashSize) { m_map.InitHashTable(nHashSize); }

    // TRUE when the address was added, FALSE when it was there already.
    BOOL Add(const void* p) {
        if (m_map.HasKey(p)) return FALSE;
        return m_map.SetAt(p, 1);
    }
    BOOL Lookup(const void* p) const { return m_map.HasKey(p); }
    BOOL RemoveKey(const void* p) { return m_map.RemoveKey(p); }
    void RemoveAll() { m_map.RemoveAll(); }

    POSITION GetStartPosition() const { return m_map.GetStartPosition(); }
    void GetNextAssoc(POSITION& pos, const void*& p) const {
        BYTE unused;
        m_map.GetNextAssoc(pos, p, unused);
    }

private:
    TClibMap<const void*, BYTE, TClibPtrSetKeyTraits> m_map;
};
