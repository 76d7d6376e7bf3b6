#include "clib/CSingleEvent.h"

#include <chrono>

void CSingleEvent::SetEvent(BOOL bBroadcast, int count) {
    if (count < 1) count = 1;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (bBroadcast && count < m_nWaiters) count = m_nWaiters;
        m_nCount += count;
    }
    if (count > 1)
        m_cond.notify_all();
    else
        m_cond.notify_one();
}

BOOL CSingleEvent::WaitEvent(int milliseconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    auto ready = [this] { return m_nCount > 0; };
    ++m_nWaiters;
    bool got = true;
    if (milliseconds < 0)
        m_cond.wait(lock, ready);
    else
        got = m_cond.wait_for(lock, std::chrono::milliseconds(milliseconds), ready);
    --m_nWaiters;
    if (!got) return FALSE;
    --m_nCount;
    return TRUE;
}

void CSingleEvent::ResetEvent() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nCount = 0;
}

int CSingleEvent::GetCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nCount;
}
