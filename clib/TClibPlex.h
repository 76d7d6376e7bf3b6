// TClibPlex: raw blocks of fixed-size elements chained through their headers. The lists and maps
// take their nodes from such chains, so a container allocates once per block, not per element.
#pragma once

#include <cstddef>

#include "clib/clibTypes.h"

struct alignas(std::max_align_t) TClibPlex {
    TClibPlex* pNext;

    void* data() { return this + 1; }

    // Allocates one block of nMax elements of cbElement bytes and links it at the head of the
    // chain. NULL when the memory is not there (the chain is unchanged).
    static TClibPlex* Create(TClibPlex*& pHead, UINT nMax, UINT cbElement);
    // Frees this block and every block after it in the chain.
    void FreeDataChain();
};
