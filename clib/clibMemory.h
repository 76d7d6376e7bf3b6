// The runtime allocator. Every block handed out here is released by its matching free call; both
// free calls accept NULL.
#pragma once

#include "clib/clibTypes.h"

// Source text and line are accepted for call-site compatibility; callers pass "" and 0.
void* clibMalloc(size_t size, const char* source, int line);
void clibFree(void* block, const char* source, int line);

// NULL for a size of 0 or less.
void* clibAllocMem(long size);
void clibFreeMem(void* p);

// A new copy of the text (NULL for NULL), released with clibFreeMem.
char* clibStrDup(const char* text);
