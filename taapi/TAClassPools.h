// One object pool per run-time class. The engine keeps four of these maps (identities, clients,
// jobs, RPC user records); each registered class gets a heap list of the resource manager, and its
// objects are made there zero-filled and go back there when destroyed.
//
// Registration happens while the engine is built; afterwards the map is only read, so look-ups
// take no lock. Each heap list serialises its own allocations.
#pragma once

#include <unordered_map>

#include "clib/ISysRSManager.h"
#include "clib/THeapList.h"
#include "taapi/RTObject.h"

class CTAClassPools {
public:
    static constexpr int kBlockBytes = 1 << 20;

    explicit CTAClassPools(ISysRSManager* rsm) : m_pRSM(rsm) { m_pools.reserve(1024); }
    ~CTAClassPools();
    CTAClassPools(const CTAClassPools&) = delete;
    CTAClassPools& operator=(const CTAClassPools&) = delete;

    // Units per block for a class of objectSize bytes: as many as fit 1 MiB, at least 1, at most
    // minUnit.
    static int UnitsPerBlock(UINT64 objectSize, int minUnit);

    // FALSE for a class already registered, a null record (reported) or a heap list that could not
    // be had (reported).
    BOOL Register(const RTCLASS* cls, int minUnit);
    THeapList* Find(const RTCLASS* cls) const;
    // Takes a unit of the class's pool, zero-fills it and constructs the class there. Null when the
    // class has no pool, the pool is exhausted or construction fails (the unit goes back).
    CRTObject* Create(const RTCLASS* cls);
    // Destructs the object in place and returns its memory to its class's pool. FALSE (object left
    // alone) when its class has no pool here.
    BOOL Destroy(CRTObject* object);

private:
    ISysRSManager* m_pRSM;
    std::unordered_map<const RTCLASS*, THeapList*> m_pools;
};
