/*
 * Wraps the C allocator behind the runtime's own allocation and free calls.
 */
#include "clib/clibMemory.h"

#include <cstdlib>
#include <cstring>

// Asks for 1 byte when size is 0, so NULL can only mean that memory ran out.
void* clibMalloc(size_t size, const char*, int) { return std::malloc(size ? size : 1); }

void clibFree(void* block, const char*, int) { std::free(block); }

void* clibAllocMem(long size) { return size > 0 ? std::malloc(static_cast<size_t>(size)) : nullptr; }

void clibFreeMem(void* p) { std::free(p); }

char* clibStrDup(const char* text) {
    if (!text) return nullptr;
    size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(std::malloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}
