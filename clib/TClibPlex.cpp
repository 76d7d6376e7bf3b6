/*
 * Builds and frees chains of raw blocks: Create puts each new block at the caller's head pointer,
 * and FreeDataChain walks from there.
 */
#include "clib/TClibPlex.h"

#include <cstdlib>

TClibPlex* TClibPlex::Create(TClibPlex*& pHead, UINT nMax, UINT cbElement) {
    if (nMax == 0 || cbElement == 0) return nullptr;
    size_t bytes = sizeof(TClibPlex) + static_cast<size_t>(nMax) * cbElement;
    auto* p = static_cast<TClibPlex*>(std::malloc(bytes));
    if (!p) return nullptr;
    p->pNext = pHead;
    pHead = p;
    return p;
}

void TClibPlex::FreeDataChain() {
    TClibPlex* p = this;
    while (p) {
        // The link lies inside the block, so read it before free.
        TClibPlex* next = p->pNext;
        std::free(p);
        p = next;
    }
}
