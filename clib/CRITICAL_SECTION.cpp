/*
 * Implements the section on a pthread mutex, with the initialized flag guarding each call: Enter
 * and Leave skip the mutex when it is unset, and Delete clears it.
 */
#include "clib/CRITICAL_SECTION.h"

#include "clib/clibReportVerify.h"

void clibInitializeCriticalSection(BOOL bRecursive, CRITICAL_SECTION* cs) {
    if (!CLIB_VERIFY(cs != nullptr)) return;
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, bRecursive ? PTHREAD_MUTEX_RECURSIVE : PTHREAD_MUTEX_NORMAL);
    pthread_mutex_init(&cs->mutex, &attr);
    // The attributes are needed only while the mutex is being set up, so they can go now.
    pthread_mutexattr_destroy(&attr);
    cs->initialized = TRUE;
}

void EnterCriticalSection(CRITICAL_SECTION* cs) {
    if (CLIB_VERIFY(cs != nullptr && cs->initialized)) pthread_mutex_lock(&cs->mutex);
}

void LeaveCriticalSection(CRITICAL_SECTION* cs) {
    if (CLIB_VERIFY(cs != nullptr && cs->initialized)) pthread_mutex_unlock(&cs->mutex);
}

void DeleteCriticalSection(CRITICAL_SECTION* cs) {
    if (!cs || !cs->initialized) return;
    pthread_mutex_destroy(&cs->mutex);
    cs->initialized = FALSE;
}
