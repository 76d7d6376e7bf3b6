// THeapList: a named heap of fixed-size objects. Objects are carved from blocks of a fixed count;
// with pooling, freed objects return to a free list and a block is added only when none is free.
// Each heap locks itself, so one heap serves several threads.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "clib/FutexLock.h"
#include "clib/clibTypes.h"

// A byte budget shared by several heaps. Every block a heap takes is charged; a charge that would
// pass the limit is refused, and the heap's allocation fails.
class THeapBudget {
public:
    explicit THeapBudget(INT64 limitBytes = 0) : m_limit(limitBytes) {}
    void SetLimit(INT64 limitBytes) { m_limit = limitBytes; }  // 0: no limit
    INT64 GetLimit() const { return m_limit; }
    INT64 GetUsed() const { return m_used; }
    int GetRefusals() const { return m_refusals; }

    bool Charge(INT64 bytes);
    void Refund(INT64 bytes) { m_used -= bytes; }
    // Called (on the allocating thread) for every refused charge with the bytes asked. Set it
    // before the budget is shared.
    void SetRefusalHook(std::function<void(INT64 bytes)> hook) { m_onRefusal = std::move(hook); }

private:
    std::function<void(INT64)> m_onRefusal;
    std::atomic<INT64> m_limit;
    std::atomic<INT64> m_used{0};
    std::atomic<int> m_refusals{0};
};

class THeapList {
public:
    // flags1 and flags2 are kept for the callers' sake and change nothing. blockLimit 0 means no
    // limit; budget may be NULL. NULL for a non-positive object size or count per block.
    static THeapList* CreateInstance(const char* name, DWORD flags1, DWORD flags2, int objectsPerBlock,
                                     int objectSize, int blockLimit, BOOL pooling, THeapBudget* budget);
    // NULL is ignored. Every block goes, whether or not its objects were freed.
    static void DestroyInstance(THeapList* heap);

    // An object of GetUnitSize() bytes, or NULL when memory, the block limit or the budget runs out.
    void* Alloc();
    // The same, also giving the heap's size class (-1 for a heap that serves none).
    void* Alloc(int* sizeClass) {
        if (sizeClass) *sizeClass = m_nSizeClass;
        return Alloc();
    }
    // NULL is ignored; an object that is not from this heap is reported and left alone.
    void Free(void* object);

    const char* GetName() const { return m_name.c_str(); }
    int GetUnitSize() const { return m_nUnitSize; }
    int GetObjectsPerBlock() const { return m_nPerBlock; }
    int GetBlockCount() const;
    int GetUsedCount() const;
    // The size class this heap serves for a resource manager (-1: none).
    int GetSizeClass() const { return m_nSizeClass; }
    void SetSizeClass(int sizeClass) { m_nSizeClass = sizeClass; }

private:
    THeapList(const char* name, int perBlock, int unitSize, int blockLimit, BOOL pooling, THeapBudget* budget);
    ~THeapList();
    bool ownsLocked(const void* object) const;

    std::string m_name;
    int m_nPerBlock;
    int m_nUnitSize;  // rounded up to keep objects aligned
    int m_nBlockLimit;
    BOOL m_bPooling;
    THeapBudget* m_pBudget;
    int m_nSizeClass = -1;

    // Taken on every allocation and free of the transport's records, several times a call.
    mutable FutexLock m_lock;
    std::vector<BYTE*> m_blocks;  // pooled blocks, or single objects without pooling
    void* m_pFree = nullptr;      // free list threaded through the free objects
    int m_nUsed = 0;
};
