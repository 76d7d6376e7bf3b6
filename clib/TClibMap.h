// TClibMap<KEY, VALUE>: hash map with a fixed bucket count and nodes taken from blocks with a
// free-node list.
//
// Hashing (which fixes the iteration order, something callers observe):
//   pointer keys     (address >> 4)
//   integer keys     (key as unsigned 32-bit) >> shift
//   text keys        h = 0, h = h * 33 + byte (unsigned 32-bit) over the text, then >> shift
//   bucket           hash % bucket count (17 unless InitHashTable sets another)
// Iteration walks the buckets in order; within a bucket the latest insertion comes first.
// The bucket table is made on the first insertion. Text keys are copied and compared exactly.
#pragma once

#include <cstring>
#include <cstdlib>
#include <ctime>
#include <new>
#include <type_traits>
#include <utility>

#include "clib/TClibByteArray.h"
#include "clib/TClibPlex.h"
#include "clib/TClibStr.h"
#include "clib/clibReportVerify.h"
#include "clib/clibTypes.h"

// How a key type is passed, hashed and compared.
template <class KEY, class = void>
struct TClibMapKeyTraits;

template <class KEY>
struct TClibMapKeyTraits<KEY, std::enable_if_t<std::is_pointer_v<KEY>>> {
    typedef KEY Arg;
    static UINT Hash(Arg key, int) { return static_cast<UINT>(reinterpret_cast<uintptr_t>(key) >> 4); }
    static bool Equal(const KEY& a, Arg b) { return a == b; }
};

template <class KEY>
struct TClibMapKeyTraits<KEY, std::enable_if_t<std::is_integral_v<KEY>>> {
    typedef KEY Arg;
    static UINT Hash(Arg key, int shift) { return static_cast<UINT>(key) >> shift; }
    static bool Equal(const KEY& a, Arg b) { return a == b; }
};

inline UINT clibHashText(const char* text, int shift) {
    UINT h = 0;
    if (text)
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) h = h * 33 + *p;
    return h >> shift;
}

template <>
struct TClibMapKeyTraits<TClibStr> {
    typedef const char* Arg;
    static UINT Hash(Arg key, int shift) { return clibHashText(key, shift); }
    static bool Equal(const TClibStr& a, Arg b) { return a == (b ? b : ""); }
};

template <class KEY, class VALUE, class TRAITS = TClibMapKeyTraits<KEY>>
class TClibMap {
public:
    typedef typename TRAITS::Arg ARG_KEY;
    // Non-zero position given by GetStartPosition for a non-empty map.
    static POSITION BeforeStart() { return reinterpret_cast<POSITION>(static_cast<intptr_t>(-1)); }

    explicit TClibMap(int nBlockSize = 10, int nShift = 0)
        : m_nBlockSize(nBlockSize > 0 ? nBlockSize : 10), m_nShift(nShift >= 0 && nShift < 32 ? nShift : 0) {}
    ~TClibMap() { RemoveAll(); }
    TClibMap(const TClibMap&) = delete;
    TClibMap& operator=(const TClibMap&) = delete;

    int GetCount() const { return m_nCount; }
    int GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }
    UINT GetHashTableSize() const { return m_nHashTableSize; }

    // Sets the bucket count; only while the map is empty (otherwise reported and ignored).
    void InitHashTable(UINT nHashSize, BOOL bAllocNow = TRUE) {
        if (!CLIB_VERIFY(m_nCount == 0) || !CLIB_VERIFY(nHashSize > 0)) return;
        std::free(m_pHashTable);
        m_pHashTable = nullptr;
        m_nHashTableSize = nHashSize;
        if (bAllocNow) makeTable();
    }
    // With auto-free on, the table and node blocks are released when the count drops to 0.
    void SetAutoFree(BOOL bAutoFree) { m_bAutoFree = bAutoFree; }

    BOOL Lookup(ARG_KEY key, VALUE& value) const {
        const CAssoc* a = find(key);
        if (!a) return FALSE;
        value = a->value;
        return TRUE;
    }
    // Pointer to the stored value, NULL when absent.
    VALUE* PLookup(ARG_KEY key) {
        CAssoc* a = find(key);
        return a ? &a->value : nullptr;
    }
    BOOL HasKey(ARG_KEY key) const { return find(key) != nullptr; }

    // The value of the key, added zeroed when absent. NULL only when memory ran out (reported).
    VALUE* LookupOrAdd(ARG_KEY key) {
        if (CAssoc* a = find(key)) return &a->value;
        CAssoc* a = insert(key);
        return a ? &a->value : nullptr;
    }
    VALUE& operator[](ARG_KEY key) {
        VALUE* v = LookupOrAdd(key);
        if (CLIB_VERIFY(v != nullptr)) return *v;
        static thread_local VALUE sink{};
        sink = VALUE();
        return sink;
    }
    BOOL SetAt(ARG_KEY key, const VALUE& value) {
        VALUE* v = LookupOrAdd(key);
        if (!v) return FALSE;
        *v = value;
        return TRUE;
    }

    // TRUE when the key was there.
    BOOL RemoveKey(ARG_KEY key) {
        if (!m_pHashTable) return FALSE;
        UINT h = TRAITS::Hash(key, m_nShift);
        CAssoc** link = &m_pHashTable[h % m_nHashTableSize];
        for (CAssoc* a = *link; a; link = &a->pNext, a = a->pNext) {
            if (a->nHashValue == h && TRAITS::Equal(a->key, key)) {
                *link = a->pNext;
                freeAssoc(a);
                return TRUE;
            }
        }
        return FALSE;
    }

    // Destroys every key and value and frees the table and the node blocks.
    void RemoveAll() {
        if (m_pHashTable) {
            for (UINT b = 0; b < m_nHashTableSize; ++b)
                for (CAssoc* a = m_pHashTable[b]; a; a = a->pNext) destroy(a);
        }
        std::free(m_pHashTable);
        m_pHashTable = nullptr;
        m_nCount = 0;
        m_pFreeList = nullptr;
        if (m_pBlocks) m_pBlocks->FreeDataChain();
        m_pBlocks = nullptr;
    }

    POSITION GetStartPosition() const { return m_nCount ? BeforeStart() : nullptr; }
    // Gives the association at pos and moves pos to the next one (NULL after the last).
    void GetNextAssoc(POSITION& pos, KEY& key, VALUE& value) const {
        const CAssoc* a = next(pos);
        if (!a) return;
        key = a->key;
        value = a->value;
    }
    // The same without copying: pointers into the map, valid until the association is removed.
    void GetNextAssoc(POSITION& pos, const KEY*& key, VALUE*& value) {
        CAssoc* a = const_cast<CAssoc*>(next(pos));
        key = a ? &a->key : nullptr;
        value = a ? &a->value : nullptr;
    }

private:
    struct CAssoc {
        CAssoc* pNext;
        UINT nHashValue;
        KEY key;
        VALUE value;
    };

    const CAssoc* find(ARG_KEY key) const {
        if (!m_pHashTable) return nullptr;
        UINT h = TRAITS::Hash(key, m_nShift);
        for (const CAssoc* a = m_pHashTable[h % m_nHashTableSize]; a; a = a->pNext)
            if (a->nHashValue == h && TRAITS::Equal(a->key, key)) return a;
        return nullptr;
    }
    CAssoc* find(ARG_KEY key) { return const_cast<CAssoc*>(static_cast<const TClibMap*>(this)->find(key)); }

    const CAssoc* next(POSITION& pos) const {
        if (!CLIB_VERIFY(pos != nullptr) || !m_pHashTable) {
            pos = nullptr;
            return nullptr;
        }
        const CAssoc* a = static_cast<const CAssoc*>(pos);
        if (pos == BeforeStart()) {
            a = nullptr;
            for (UINT b = 0; b < m_nHashTableSize && !a; ++b) a = m_pHashTable[b];
            if (!a) {
                pos = nullptr;
                return nullptr;
            }
        }
        const CAssoc* n = a->pNext;
        for (UINT b = a->nHashValue % m_nHashTableSize + 1; !n && b < m_nHashTableSize; ++b) n = m_pHashTable[b];
        pos = const_cast<CAssoc*>(n);
        return a;
    }

    bool makeTable() {
        if (m_pHashTable) return true;
        m_pHashTable = static_cast<CAssoc**>(std::calloc(m_nHashTableSize, sizeof(CAssoc*)));
        return m_pHashTable != nullptr;
    }

    CAssoc* insert(ARG_KEY key) {
        if (!makeTable()) return nullptr;
        if (!m_pFreeList) {
            TClibPlex* block = TClibPlex::Create(m_pBlocks, static_cast<UINT>(m_nBlockSize), sizeof(CAssoc));
            if (!block) return nullptr;
            CAssoc* nodes = static_cast<CAssoc*>(block->data());
            for (int i = m_nBlockSize - 1; i >= 0; --i) {
                nodes[i].pNext = m_pFreeList;
                m_pFreeList = &nodes[i];
            }
        }
        CAssoc* a = m_pFreeList;
        m_pFreeList = a->pNext;
        ::new (static_cast<void*>(&a->key)) KEY(key);
        ::new (static_cast<void*>(&a->value)) VALUE();
        a->nHashValue = TRAITS::Hash(key, m_nShift);
        CAssoc*& head = m_pHashTable[a->nHashValue % m_nHashTableSize];
        a->pNext = head;
        head = a;
        ++m_nCount;
        return a;
    }

    static void destroy(CAssoc* a) {
        a->key.~KEY();
        a->value.~VALUE();
    }
    void freeAssoc(CAssoc* a) {
        destroy(a);
        a->pNext = m_pFreeList;
        m_pFreeList = a;
        if (--m_nCount == 0 && m_bAutoFree) RemoveAll();
    }

    CAssoc** m_pHashTable = nullptr;
    UINT m_nHashTableSize = 17;
    int m_nCount = 0;
    CAssoc* m_pFreeList = nullptr;
    TClibPlex* m_pBlocks = nullptr;
    int m_nBlockSize;
    int m_nShift;
    BOOL m_bAutoFree = FALSE;
};

typedef TClibMap<void*, void*> TClibMapPtrToPtr;
typedef TClibMap<void*, int> TClibMapPtrToInt;
typedef TClibMap<void*, TClibStr> TClibMapPtrToStr;
typedef TClibMap<int, void*> TClibMapIntToPtr;
typedef TClibMap<int, int> TClibMapIntToInt;
typedef TClibMap<TClibStr, void*> TClibMapSzToPtr;
typedef TClibMap<TClibStr, int> TClibMapSzToInt;
typedef TClibMap<TClibStr, TClibStr> TClibMapSzToStr;
typedef TClibMap<TClibStr, time_t> TClibMapSzToTime;
typedef TClibMap<TClibStr, TClibByteArray> TClibMapSzToBuffer;
