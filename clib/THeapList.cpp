/*
 * Hands out fixed-size objects under a per-heap lock and charges their memory to an optional
 * shared budget. With pooling, Alloc pops a free list and adds a block when the list is empty,
 * while Free pushes objects back; blocks and their charge stay until the heap is destroyed.
 * Without pooling, each object is its own allocation, charged and refunded singly.
 */
#include "clib/THeapList.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <new>

#include "clib/clibReportVerify.h"

bool THeapBudget::Charge(INT64 bytes) {
    INT64 used = m_used.load();
    for (;;) {
        INT64 limit = m_limit.load();
        if (limit > 0 && used + bytes > limit) {
            ++m_refusals;
            // Alloc calls Charge with its heap lock held, so the hook runs under that lock.
            if (m_onRefusal) m_onRefusal(bytes);
            return false;
        }
        // A failed exchange loads the current total into used, and the loop then tests the limit
        // again. With limit 100 and 90 used, 10 passes and 20 is refused.
        if (m_used.compare_exchange_weak(used, used + bytes)) return true;
    }
}

THeapList* THeapList::CreateInstance(const char* name, DWORD, DWORD, int objectsPerBlock, int objectSize,
                                     int blockLimit, BOOL pooling, THeapBudget* budget) {
    if (objectsPerBlock <= 0 || objectSize <= 0) return nullptr;
    return new (std::nothrow) THeapList(name, objectsPerBlock, objectSize, blockLimit, pooling, budget);
}

void THeapList::DestroyInstance(THeapList* heap) { delete heap; }

// A unit must hold the free-list link and is rounded up to a multiple of 16: size 4 becomes 16,
// size 20 becomes 32.
THeapList::THeapList(const char* name, int perBlock, int unitSize, int blockLimit, BOOL pooling,
                     THeapBudget* budget)
    : m_name(name ? name : ""),
      m_nPerBlock(perBlock),
      m_nUnitSize((std::max(unitSize, static_cast<int>(sizeof(void*))) + 15) & ~15),
      m_nBlockLimit(std::max(blockLimit, 0)),
      m_bPooling(pooling),
      m_pBudget(budget) {}

THeapList::~THeapList() {
    // Must match what Alloc charged per entry: a full block with pooling, one unit without.
    INT64 blockBytes = static_cast<INT64>(m_bPooling ? m_nPerBlock : 1) * m_nUnitSize;
    for (BYTE* block : m_blocks) {
        std::free(block);
        if (m_pBudget) m_pBudget->Refund(blockBytes);
    }
}

void* THeapList::Alloc() {
    std::lock_guard<FutexLock> lock(m_lock);
    if (!m_bPooling) {
        // The block limit is counted in objects here: 2 blocks of 50 allow 100.
        if (m_nBlockLimit && static_cast<int>(m_blocks.size()) >= m_nBlockLimit * m_nPerBlock) return nullptr;
        if (m_pBudget && !m_pBudget->Charge(m_nUnitSize)) return nullptr;
        auto* object = static_cast<BYTE*>(std::malloc(static_cast<size_t>(m_nUnitSize)));
        if (!object) {
            // The charge came before malloc, so it is taken back.
            if (m_pBudget) m_pBudget->Refund(m_nUnitSize);
            return nullptr;
        }
        m_blocks.push_back(object);
        ++m_nUsed;
        return object;
    }
    if (!m_pFree) {
        if (m_nBlockLimit && static_cast<int>(m_blocks.size()) >= m_nBlockLimit) return nullptr;
        INT64 bytes = static_cast<INT64>(m_nPerBlock) * m_nUnitSize;
        if (m_pBudget && !m_pBudget->Charge(bytes)) return nullptr;
        auto* block = static_cast<BYTE*>(std::malloc(static_cast<size_t>(bytes)));
        if (!block) {
            if (m_pBudget) m_pBudget->Refund(bytes);
            return nullptr;
        }
        // Pooled blocks stay sorted by address, so Free finds an object's block by binary search.
        m_blocks.insert(std::upper_bound(m_blocks.begin(), m_blocks.end(), block, std::less<BYTE*>()), block);
        // Threading from the last object down makes the block hand out its objects in ascending
        // address order.
        for (int i = m_nPerBlock - 1; i >= 0; --i) {
            void* object = block + static_cast<size_t>(i) * m_nUnitSize;
            *static_cast<void**>(object) = m_pFree;
            m_pFree = object;
        }
    }
    void* object = m_pFree;
    // The link occupies the object's first bytes, which are not cleared for the caller.
    m_pFree = *static_cast<void**>(object);
    ++m_nUsed;
    return object;
}

// Needs m_lock held and sorted blocks. The last block starting at or below the object is the only
// candidate; with units of 32, offset 64 passes and 70 fails.
bool THeapList::ownsLocked(const void* object) const {
    auto* p = static_cast<const BYTE*>(object);
    size_t blockBytes = static_cast<size_t>(m_nPerBlock) * m_nUnitSize;
    auto it = std::upper_bound(m_blocks.begin(), m_blocks.end(), p, std::less<const BYTE*>());
    if (it == m_blocks.begin()) return false;
    const BYTE* block = *--it;
    return std::less<const BYTE*>()(p, block + blockBytes) && (p - block) % m_nUnitSize == 0;
}

void THeapList::Free(void* object) {
    if (!object) return;
    std::lock_guard<FutexLock> lock(m_lock);
    if (!m_bPooling) {
        // Single objects are stored in allocation order, so this search is linear.
        auto it = std::find(m_blocks.begin(), m_blocks.end(), static_cast<BYTE*>(object));
        if (!CLIB_VERIFY_TEXT(it != m_blocks.end(), "object freed into a heap it is not from")) return;
        m_blocks.erase(it);
        std::free(object);
        if (m_pBudget) m_pBudget->Refund(m_nUnitSize);
        --m_nUsed;
        return;
    }
    if (!CLIB_VERIFY_TEXT(ownsLocked(object), "object freed into a heap it is not from")) return;
    *static_cast<void**>(object) = m_pFree;
    // The object freed last is handed out next.
    m_pFree = object;
    --m_nUsed;
}

int THeapList::GetBlockCount() const {
    std::lock_guard<FutexLock> lock(m_lock);
    return m_bPooling ? static_cast<int>(m_blocks.size()) : 0;
}

int THeapList::GetUsedCount() const {
    std::lock_guard<FutexLock> lock(m_lock);
    return m_nUsed;
}
