// Interlocked 32-bit counters. They are lock-free atomics; callers observe exactly what one
// process-wide counter mutex would give them (every operation is sequentially consistent).
#pragma once

#include "clib/clibTypes.h"

inline LONG InterlockedIncrement(volatile LONG* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(volatile LONG* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
// Returns the old value.
inline LONG InterlockedExchange(volatile LONG* p, LONG value) {
    return __atomic_exchange_n(p, value, __ATOMIC_SEQ_CST);
}
// Returns the old value; an addend of 0 is the interlocked read.
inline LONG InterlockedExchangeAdd(volatile LONG* p, LONG addend) {
    return __atomic_fetch_add(p, addend, __ATOMIC_SEQ_CST);
}

// Per-thread start and end hooks kept for the threads that call them; they do nothing.
inline long CoInitializeEx(void*, DWORD) { return 0; }
inline void CoUninitialize() {}
