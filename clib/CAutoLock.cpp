/*
 * Keeps enters and leaves paired through m_bLocked, which Lock and the constructor set once the
 * section is entered and Unlock clears before leaving it.
 */
#include "clib/CAutoLock.h"

CAutoLock::CAutoLock(CRITICAL_SECTION* cs) : m_pSection(cs) {
    if (m_pSection) {
        EnterCriticalSection(m_pSection);
        m_bLocked = TRUE;
    }
}

CAutoLock::~CAutoLock() { Unlock(); }

void CAutoLock::Unlock() {
    if (m_bLocked) {
        m_bLocked = FALSE;
        LeaveCriticalSection(m_pSection);
    }
}

void CAutoLock::Lock(CRITICAL_SECTION* cs) {
    if (cs && cs != m_pSection) {
        Unlock();
        m_pSection = cs;
    }
    if (m_bLocked || !m_pSection) return;
    EnterCriticalSection(m_pSection);
    m_bLocked = TRUE;
}
