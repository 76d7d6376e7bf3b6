// The core's lock. It is a plain struct so that it can be embedded in any object and set up with
// clibInitializeCriticalSection; every engine, service and link lock asks for a recursive one, so a
// thread that holds it may enter it again (and must leave it as often).
#pragma once

#include <pthread.h>

#include "clib/clibTypes.h"

struct CRITICAL_SECTION {
    pthread_mutex_t mutex;
    BOOL initialized;
};
typedef CRITICAL_SECTION* LPCRITICAL_SECTION;

// Recursive when bRecursive is non-zero. A section must be initialised before any other call.
void clibInitializeCriticalSection(BOOL bRecursive, CRITICAL_SECTION* cs);
void EnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);
// Safe to call twice; the section may be initialised again afterwards.
void DeleteCriticalSection(CRITICAL_SECTION* cs);
