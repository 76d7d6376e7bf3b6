/*
 * Lets threads wait for a thread's procedure to return: m_bEnded is set and tested under m_mutex,
 * so a wait begun after MarkEnded returns at once.
 */
#include "clib/ISysRSManager.h"

#include <chrono>

void TThreadRecord::MarkEnded() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bEnded = true;
    }
    nState = kEnded;
    m_cond.notify_all();
}

BOOL TThreadRecord::WaitEnded(int milliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (milliseconds < 0) {
        m_cond.wait(lock, [this] { return m_bEnded; });
        return TRUE;
    }
    return m_cond.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_bEnded; });
}
