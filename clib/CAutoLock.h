// Scoped holder of a CRITICAL_SECTION. A NULL section is allowed and makes every call a no-op,
// so optional locks need no branch at the call site.
#pragma once

#include "clib/CRITICAL_SECTION.h"

class CAutoLock {
public:
    explicit CAutoLock(CRITICAL_SECTION* cs);
    ~CAutoLock();  // leaves the section if still held

    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

    // Leaves the section early; a second call does nothing.
    void Unlock();
    // Enters a section: the given one (leaving the held one first), or with NULL the current one
    // again. Does nothing while the current one is already held.
    void Lock(CRITICAL_SECTION* cs = nullptr);

    BOOL IsLocked() const { return m_bLocked; }

private:
    CRITICAL_SECTION* m_pSection;
    BOOL m_bLocked = FALSE;
};
