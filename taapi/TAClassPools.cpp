/*
 * Makes and destroys objects in a heap list of their own class. Register sizes and adds the list,
 * Create takes a unit from it, and Destroy finds it again through the object's run-time class. The
 * address of the class record is the key throughout, so the exact class must be registered; a
 * registered base does not serve.
 */
#include "taapi/TAClassPools.h"

#include <cstring>

#include "clib/clibReportVerify.h"

CTAClassPools::~CTAClassPools() {
    for (auto& [cls, heap] : m_pools) m_pRSM->DestroyHeapList(heap);
}

int CTAClassPools::UnitsPerBlock(UINT64 objectSize, int minUnit) {
    // For 1000-byte objects 1048576 / 1000 gives 1048 units, which a minUnit of 64 cuts to 64. A
    // 600000-byte object gets 1.
    UINT64 units = objectSize ? kBlockBytes / objectSize : 1;
    if (units < 2) units = 1;
    if (minUnit > 0 && units > static_cast<UINT64>(minUnit)) units = static_cast<UINT64>(minUnit);
    return static_cast<int>(units);
}

BOOL CTAClassPools::Register(const RTCLASS* cls, int minUnit) {
    if (!CLIB_VERIFY_TEXT(cls != nullptr, "pClass!=NULL")) return FALSE;
    if (m_pools.count(cls)) return FALSE;
    THeapList* heap = m_pRSM->CreateHeapList(cls->name, 1, 1, UnitsPerBlock(cls->objectSize, minUnit),
                                             static_cast<int>(cls->objectSize), -1);
    if (!CLIB_VERIFY_TEXT(heap != nullptr, "pHeapList!=NULL")) return FALSE;
    m_pools.emplace(cls, heap);
    return TRUE;
}

THeapList* CTAClassPools::Find(const RTCLASS* cls) const {
    auto it = m_pools.find(cls);
    return it == m_pools.end() ? nullptr : it->second;
}

CRTObject* CTAClassPools::Create(const RTCLASS* cls) {
    THeapList* heap = cls ? Find(cls) : nullptr;
    if (!heap || !cls->construct) return nullptr;
    void* memory = heap->Alloc();
    if (!memory) return nullptr;
    // Constructors rely on the members they do not set being zero.
    std::memset(memory, 0, static_cast<size_t>(cls->objectSize));
    CRTObject* object = cls->construct(memory);
    if (!object) heap->Free(memory);
    return object;
}

BOOL CTAClassPools::Destroy(CRTObject* object) {
    if (!object) return FALSE;
    // The class must be read while the object still lives; after Destruct only its memory is left.
    THeapList* heap = Find(object->GetRuntimeClass());
    if (!heap) return FALSE;
    void* memory = object->Destruct();
    if (memory) heap->Free(memory);
    return TRUE;
}
