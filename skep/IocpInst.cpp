#include "skep/IocpInst.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

#include "clib/Interlocked.h"
#include "clib/clibReportVerify.h"
#include "platform/sys/Poller.h"
#include "skep/SockErrors.h"

CSockCntxsMapper g_SockCntxsMapper;

using skep_detail::SetError;

namespace {

bool WouldBlock(int err) { return err == EAGAIN || err == EWOULDBLOCK; }

// A send or receive is done with what the call returned (errno still its own on a failure).
void FinishTransfer(IOCP_OVERLAPPED* ov, ssize_t n) {
    ov->bResult = n >= 0;
    ov->dwBytes = n >= 0 ? static_cast<DWORD>(n) : 0;
    ov->dwError = n >= 0 ? 0 : static_cast<DWORD>(errno);
    ov->bDone = 1;
}

// The readiness that lets an operation of the kind make progress.
DWORD ReadyBitsFor(int kind) {
    switch (kind) {
    case IOCP_OP_ACCEPT: return IOCP_READY_ACCEPTED;
    case IOCP_OP_CONNECT: return IOCP_READY_READ | IOCP_READY_WRITE;
    case IOCP_OP_SEND: return IOCP_READY_WRITE;
    case IOCP_OP_RECV: return IOCP_READY_READ | IOCP_READY_EOF;
    default: return ~DWORD{0};
    }
}

IOCP_OVERLAPPED* ListTail(IOCP_OVERLAPPED* list) {
    while (list && list->pNext) list = list->pNext;
    return list;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Context map

CSockCntxsMapper::~CSockCntxsMapper() {
    // Process exit: the descriptors go with the process; free what is left without socket calls.
    std::lock_guard lock(m_mutex);
    for (auto& [socket, cntx] : m_map) {
        if (cntx->m_tAccept.joinable()) cntx->m_tAccept.detach();
    }
    m_map.clear();
}

BOOL CSockCntxsMapper::AddSocket(int socket, DWORD* error) {
    SetError(error, 0);
    if (socket < 0) {
        SetError(error, SOCKERR_BAD_SOCKET);
        return FALSE;
    }
    std::lock_guard lock(m_mutex);
    if (m_map.count(socket)) {
        SetError(error, SOCKERR_BAD_SOCKET);
        return FALSE;
    }
    m_map.emplace(socket, new CSockCntx(socket));
    return TRUE;
}

BOOL CSockCntxsMapper::BindSocket(int socket, CIocpInst* port, ULONG_PTR key, DWORD* error) {
    SetError(error, 0);
    CSockCntx* cntx = nullptr;
    CIocpInst* previous = nullptr;
    bool listening = false;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_map.find(socket);
        if (it == m_map.end()) {
            SetError(error, SOCKERR_BAD_SOCKET);
            return FALSE;
        }
        cntx = it->second;
        if (cntx->m_bBound) previous = cntx->m_pIocp.load();
        cntx->m_key = key;
        cntx->m_pIocp = port;
        cntx->m_bBound = true;
        listening = cntx->m_pSockets != nullptr;
        AddRefCntx(cntx);
    }
    // A registration holds the context without a reference (the pollers' events take theirs from
    // it), so none may outlive the socket's binding: the port it leaves forgets it.
    if (!listening && previous && previous != port) previous->Unregister(socket, cntx);
    if (!listening) {
        CLIB_VERIFY_TEXT(port->Register(socket, cntx), "pIocpInst->BindToKqueue(pCntx->m_hSocket)");
    }
    ReleaseCntx(cntx);
    return TRUE;
}

CSockCntx* CSockCntxsMapper::LookupCntx(int socket) {
    std::lock_guard lock(m_mutex);
    auto it = m_map.find(socket);
    if (it == m_map.end()) return nullptr;
    AddRefCntx(it->second);
    return it->second;
}

void CSockCntxsMapper::AddRefCntx(CSockCntx* cntx) { InterlockedIncrement(&cntx->m_nRef); }

void CSockCntxsMapper::ReleaseCntx(CSockCntx* cntx) {
    if (cntx && InterlockedDecrement(&cntx->m_nRef) == 0) {
        if (cntx->m_tAccept.joinable()) cntx->m_tAccept.detach();
        delete cntx;
    }
}

void CSockCntxsMapper::DetachPort(CIocpInst* port) {
    std::lock_guard lock(m_mutex);
    for (auto& [socket, cntx] : m_map) {
        if (cntx->m_pIocp.load() != port) continue;
        cntx->m_bBound = false;
        cntx->m_pIocp = nullptr;
    }
}

size_t CSockCntxsMapper::SocketCount() {
    std::lock_guard lock(m_mutex);
    return m_map.size();
}

BOOL CSockCntxsMapper::StartAccept(int socket, DWORD* error) {
    SetError(error, 0);
    std::lock_guard lock(m_mutex);
    auto it = m_map.find(socket);
    if (it == m_map.end()) return TRUE;
    CSockCntx* cntx = it->second;
    if (!CLIB_VERIFY_TEXT(cntx->m_pSockets == nullptr, "pCntx->m_pSockets==NULL") ||
        !CLIB_VERIFY_TEXT(!cntx->m_tAccept.joinable(), "pCntx->m_tAccept==0")) {
        return TRUE;
    }
    cntx->m_pSockets = std::make_unique<std::deque<int>>();
    AddRefCntx(cntx);
    try {
        cntx->m_tAccept = std::thread(&CSockCntxsMapper::AcceptThread, this, cntx);
    } catch (const std::system_error& e) {
        SetError(error, static_cast<DWORD>(e.code().value()));
        InterlockedDecrement(&cntx->m_nRef);  // the map still holds its own reference
        return FALSE;
    }
    return TRUE;
}

void CSockCntxsMapper::AcceptThread(CSockCntx* listener) {
    // The thread holds its context, never the descriptor's number: once the listener is closed
    // the number may belong to someone else. Close wakes the blocked accept with shutdown.
    for (;;) {
        int s = ::accept4(listener->m_hSocket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (s < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            bool closing;
            {
                std::lock_guard lock(m_mutex);
                auto it = m_map.find(listener->m_hSocket);
                closing = it == m_map.end() || it->second != listener;
            }
            if (closing || errno == EINVAL || errno == EBADF) break;
            // Out of descriptors or memory: back off instead of spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        DWORD err = 0;
        if (!AddSocket(s, &err)) {
            ::close(s);
            continue;
        }
        PushAccepted(listener, s);
    }
    ReleaseCntx(listener);
}

void CSockCntxsMapper::PushAccepted(CSockCntx* listener, int socket) {
    CIocpInst* port = nullptr;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_map.find(listener->m_hSocket);
        if (it == m_map.end() || it->second != listener || !listener->m_pSockets) {
            // The listener is closing: the new socket has no one to go to.
            port = nullptr;
        } else {
            listener->m_pSockets->push_back(socket);
            port = listener->m_bBound ? listener->m_pIocp.load() : nullptr;
            if (port) AddRefCntx(listener);
            socket = -1;
        }
    }
    if (socket >= 0) {
        CloseSocket(socket);
        return;
    }
    if (port) {
        {
            std::lock_guard lock(port->m_mutex);
            port->MarkReadyLocked(listener, IOCP_READY_ACCEPTED);
        }
        ReleaseCntx(listener);
    }
}

void CSockCntxsMapper::CloseSocket(int socket) {
    CSockCntx* cntx = nullptr;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_map.find(socket);
        if (it == m_map.end()) return;
        cntx = it->second;
        m_map.erase(it);
    }
    CIocpInst* port = cntx->m_bBound ? cntx->m_pIocp.load() : nullptr;
    if (port && !cntx->m_pSockets) port->Unregister(socket);

    // shutdown wakes a blocked accept (EINVAL) and ends the peer's view of the connection. The
    // accept thread is joined before the descriptor is closed, so it never calls accept on a
    // number the system has handed to another socket.
    ::shutdown(socket, SHUT_RDWR);
    if (cntx->m_tAccept.joinable() && cntx->m_tAccept.get_id() != std::this_thread::get_id()) {
        cntx->m_tAccept.join();
    }
    {
        std::lock_guard io(cntx->m_ioMutex);
        cntx->m_bClosed = true;
        ::close(socket);
    }

    std::unique_ptr<std::deque<int>> queued;
    {
        std::lock_guard lock(m_mutex);
        queued = std::move(cntx->m_pSockets);
    }
    if (queued) {
        for (int s : *queued) CloseSocket(s);
    }
    if (port) port->AbortOperations(cntx);
    ReleaseCntx(cntx);
}

// ---------------------------------------------------------------------------------------------
// Port

namespace {

// Wake-ups that a path queueing work decides under a port's lock, carried out once the lock is
// released: the woken thread would otherwise run (on one core: preempt its waker) only to block on
// the mutex its waker still holds.
struct DeferredWakes {
    const CIocpInst* port;
    DeferredWakes* outer;
    int waiters = 0;      // notify_one calls owed to the port's condition
    bool poller = false;  // the polling worker's wake-up is owed
};
thread_local DeferredWakes* t_wakes = nullptr;

// Declared before the port's lock. A thread that stopped waiting meanwhile found the work under
// the lock; a spare notification or poller wake-up only makes a waiter look again.
class WakeAfterUnlock {
public:
    WakeAfterUnlock(const CIocpInst* port, std::condition_variable& cond, sys::Poller* poller)
        : wakes_{port, t_wakes}, cond_(cond), poller_(poller) {
        t_wakes = &wakes_;
    }
    // Whether a wake-up is owed; one declared while the lock is held already is carried out
    // under it unless the holder lets go first.
    bool Owed() const { return wakes_.waiters > 0 || wakes_.poller; }
    ~WakeAfterUnlock() {
        t_wakes = wakes_.outer;
        for (; wakes_.waiters > 0; wakes_.waiters--) cond_.notify_one();
        if (wakes_.poller && poller_) poller_->wake();
    }
    WakeAfterUnlock(const WakeAfterUnlock&) = delete;
    WakeAfterUnlock& operator=(const WakeAfterUnlock&) = delete;

private:
    DeferredWakes wakes_;
    std::condition_variable& cond_;
    sys::Poller* poller_;
};

}  // namespace

CIocpInst::CIocpInst(int threads, BOOL withThreads) {
    if (!withThreads || threads == 0) return;
    m_pPoller = sys::Poller::create();
    if (!m_pPoller) return;
    try {
        m_thread = std::thread(&CIocpInst::CommThread, this);
        m_bThreadStarted = true;
    } catch (const std::system_error&) {
        m_pPoller.reset();
    }
}

CIocpInst::~CIocpInst() {
    {
        std::lock_guard lock(m_mutex);
        m_bStop = true;
        m_commCond.notify_all();
    }
    if (m_pPoller) m_pPoller->wake();
    if (m_thread.joinable()) m_thread.join();
    g_SockCntxsMapper.DetachPort(this);
    // Contexts still queued lose the ready list's reference; finished headers that nobody fetched
    // are the callers' memory and are not touched.
    for (CSockCntx* c : m_ready) {
        c->m_bQueued = false;
        CSockCntxsMapper::ReleaseCntx(c);
    }
    for (IOCP_OVERLAPPED* ov = m_pDoneHead; ov; ov = ov->pNext) {
        if (ov->pCntx) CSockCntxsMapper::ReleaseCntx(ov->pCntx);
    }
}

bool CIocpInst::Register(int socket, CSockCntx* cntx) {
    return m_pPoller && m_pPoller->add(socket, cntx, sys::Poller::Read | sys::Poller::Write);
}

void CIocpInst::Unregister(int socket, CSockCntx* leaving) {
    if (m_pPoller) m_pPoller->remove(socket);
    if (!leaving) return;
    // Still queued here, it would count as queued at its new port too, which would never serve it.
    bool dropped = false;
    {
        std::lock_guard lock(m_mutex);
        auto it = std::find(m_ready.begin(), m_ready.end(), leaving);
        if (it != m_ready.end()) {
            m_ready.erase(it);
            leaving->m_bQueued = false;
            dropped = true;
        }
        leaving->m_dwReady = 0;
    }
    if (dropped) CSockCntxsMapper::ReleaseCntx(leaving);
}

void CIocpInst::Rearm(int socket, DWORD cleared) {
    unsigned dirs = 0;
    if (cleared & IOCP_READY_READ) dirs |= sys::Poller::Read;
    if (cleared & IOCP_READY_WRITE) dirs |= sys::Poller::Write;
    if (dirs && m_pPoller) m_pPoller->arm(socket, dirs);
}

void CIocpInst::CommThread() {
    // While workers come to GetStatus they poll themselves; this thread looks again every half
    // second, so a port whose workers are gone (or that has none) still learns readiness. Events
    // that come while every worker is busy wait for the first that returns, which is the only
    // one that could carry them out anyway.
    std::unique_lock lock(m_mutex);
    while (!m_bStop) {
        if (m_nInside > 0 || m_bPolling) {
            m_commCond.wait_for(lock, std::chrono::milliseconds(500));
            continue;
        }
        m_bPolling = m_bCommPolls = true;
        m_bKicked = false;
        lock.unlock();
        PollOnce(500, lock);
    }
}

void CIocpInst::PollOnce(int timeoutMs, std::unique_lock<std::mutex>& lock) {
    // A list of this turn's own rather than one kept for each thread: a worker still in the
    // poller when the process ends holds it on its stack, where the leak check looks, while a
    // per-thread copy was reported as leaked.
    std::vector<sys::Poller::Event> events;
    events.reserve(16);
    // A registered socket's context is alive (its close unregisters it before letting go of the
    // map's hold), so the hold is taken there rather than through the process-wide map's lock.
    m_pPoller->wait(events, sys::Poller::kMaxEvents, timeoutMs,
                    [](void* ctx) { CSockCntxsMapper::AddRefCntx(static_cast<CSockCntx*>(ctx)); });
    // Sockets bound to another port since are let go of first, outside the port mutex.
    for (auto& ev : events) {
        auto* cntx = static_cast<CSockCntx*>(ev.ctx);
        if (cntx->m_pIocp.load() == this) continue;
        CSockCntxsMapper::ReleaseCntx(cntx);
        ev.ctx = nullptr;
    }
    // Every event is marked, and the turn at the poller ends, under one hold of the port mutex, the
    // one the caller needs next anyway. A worker that polled serves the ready list itself when it
    // returns: the first socket it queues wakes nobody, the others only workers waiting on the
    // condition, never the poller, which is this thread and awake.
    {
        WakeAfterUnlock wakes(this, m_cond, m_pPoller.get());
        lock.lock();
        const bool worker = !m_bCommPolls;
        bool first = true;
        for (const auto& ev : events) {
            auto* cntx = static_cast<CSockCntx*>(ev.ctx);
            if (!cntx) continue;
            DWORD bits = 0;
            if (ev.readable) bits |= IOCP_READY_READ;
            if (ev.writable) bits |= IOCP_READY_WRITE;
            if (ev.eof) bits |= IOCP_READY_EOF;
            if (ev.error) bits |= IOCP_READY_READ | IOCP_READY_WRITE;
            m_nEventsSeen.fetch_add(1);
            // The event's hold becomes the ready list's.
            MarkReadyLocked(cntx, bits, !worker ? Wake::kAny : first ? Wake::kNone : Wake::kWaiters, true);
            first = false;
        }
        m_bPolling = m_bCommPolls = false;
        // While this thread works, another idle worker takes the poller.
        NotifyLocked(Wake::kWaiters);
        if (!wakes.Owed()) return;
        // Woken under the lock, a worker would only block on it.
        lock.unlock();
    }
    lock.lock();
}

void CIocpInst::NotifyLocked(Wake wake) {
    if (wake == Wake::kNone) return;
    DeferredWakes* scope = t_wakes && t_wakes->port == this ? t_wakes : nullptr;
    if (m_nCondWaiters > 0) {
        if (scope) {
            scope->waiters++;
        } else {
            m_cond.notify_one();
        }
    } else if (wake == Wake::kAny && m_bPolling && !m_bCommPolls) {
        if (scope) {
            scope->poller = true;
        } else {
            m_pPoller->wake();
        }
    }
}

void CIocpInst::MarkReadyLocked(CSockCntx* cntx, DWORD bits, Wake wake, bool held) {
    cntx->m_dwReady |= bits;
    cntx->m_nEvents++;
    if (!cntx->m_bQueued) {
        cntx->m_bQueued = true;
        if (!held) CSockCntxsMapper::AddRefCntx(cntx);
        m_ready.push_back(cntx);
        NotifyLocked(wake);
    } else if (held) {
        CSockCntxsMapper::ReleaseCntx(cntx);
    }
}

BOOL CIocpInst::QueueOperation(CSockCntx* cntx, IOCP_OVERLAPPED* ov, int kind, const SOCKBUF* buf,
                               SOCKACCEPTER* accepter, DWORD* error) {
    SetError(error, 0);
    ov->pCntx = cntx;
    ov->pNext = nullptr;
    ov->nKind = kind;
    ov->pBuffer = buf ? buf->buf : nullptr;
    ov->dwLength = buf ? buf->len : 0;
    ov->pAccepter = accepter;
    ov->bDone = 0;
    ov->key = cntx->m_key;
    ov->bResult = TRUE;
    ov->dwBytes = 0;
    ov->dwError = 0;
    WakeAfterUnlock wakes(this, m_cond, m_pPoller.get());
    std::unique_lock lock(m_mutex);
    CSockCntxsMapper::AddRefCntx(cntx);
    if (cntx->m_bAborted) {
        // Raced with the close: the operation comes back aborted, like the ones it missed.
        ov->bDone = 1;
        ov->bResult = FALSE;
        ov->dwError = SOCKERR_ABORTED;
        if (accepter) ov->key = accepter->key;
        AppendDoneLocked(ov);
        NotifyLocked();
        return TRUE;
    }
    if (kind == IOCP_OP_SEND && !cntx->m_bQueued && !cntx->m_pPending && (cntx->m_dwReady & IOCP_READY_WRITE)) {
        // Known writable and nobody works on the socket: the bytes leave now, from this thread,
        // instead of after a worker's wake-up. The completion still comes through the port.
        cntx->m_bQueued = true;
        const LONG events = cntx->m_nEvents;
        lock.unlock();
        DWORD bits = IOCP_READY_WRITE;
        const int finished = ProcessOperations(cntx, ov, &bits);
        lock.lock();
        cntx->m_bQueued = false;
        if (!(bits & IOCP_READY_WRITE) && events == cntx->m_nEvents) cntx->m_dwReady &= ~IOCP_READY_WRITE;
        if (cntx->m_bAborted) {
            if (finished) {
                AppendDoneLocked(ov);
            } else {
                AbortListLocked(cntx, ov);
            }
            NotifyLocked();
            return TRUE;
        }
        if (finished) {
            AppendDoneLocked(ov);
            NotifyLocked();
            // Events that came in meanwhile found the socket taken; it gets its pass now.
            if (events != cntx->m_nEvents) MarkReadyLocked(cntx, 0);
            return TRUE;
        }
        // Would block: the write direction is armed again; wait for it like any operation.
    }
    if (cntx->m_pPendingTail) {
        cntx->m_pPendingTail->pNext = ov;
    } else {
        cntx->m_pPending = ov;
    }
    cntx->m_pPendingTail = ov;
    // A ready bit is cleared only together with the arm of its direction, so an operation that
    // the known readiness cannot serve waits for the poller's event, which queues the socket: it
    // costs no pass over the socket now that would only meet a direction not ready.
    if (cntx->m_dwReady & ReadyBitsFor(kind)) MarkReadyLocked(cntx, 0);
    return TRUE;
}

void CIocpInst::PostPacket(DWORD bytes, ULONG_PTR key) {
    WakeAfterUnlock wakes(this, m_cond, m_pPoller.get());
    std::lock_guard lock(m_mutex);
    m_posted.push_back({bytes, key});
    NotifyLocked();
}

namespace {
// Completions a worker posted to itself on a port without waking anyone: it owes them to itself,
// and takes them before anything else the port holds, a quit packet queued earlier included, so
// none is left unwoken when the worker leaves.
struct OwedToSelf {
    const CIocpInst* port = nullptr;
    int count = 0;
};
thread_local OwedToSelf t_owed;
}  // namespace

void CIocpInst::PostCompletion(IOCP_OVERLAPPED* ov, bool wakeOne) {
    WakeAfterUnlock wakes(this, m_cond, m_pPoller.get());
    std::lock_guard lock(m_mutex);
    AppendDoneLocked(ov);
    if (wakeOne) {
        NotifyLocked();
    } else {
        if (t_owed.port != this) t_owed = {this, 0};
        t_owed.count++;
    }
}

void CIocpInst::AppendDoneLocked(IOCP_OVERLAPPED* ov) {
    ov->pNext = nullptr;
    if (m_pDoneTail) {
        m_pDoneTail->pNext = ov;
    } else {
        m_pDoneHead = ov;
    }
    m_pDoneTail = ov;
}

IOCP_OVERLAPPED* CIocpInst::PopDoneLocked() {
    IOCP_OVERLAPPED* ov = m_pDoneHead;
    if (!ov) return nullptr;
    m_pDoneHead = ov->pNext;
    if (!m_pDoneHead) m_pDoneTail = nullptr;
    ov->pNext = nullptr;
    return ov;
}

void CIocpInst::AbortListLocked(CSockCntx* cntx, IOCP_OVERLAPPED* list) {
    while (list) {
        IOCP_OVERLAPPED* next = list->pNext;
        list->bDone = 1;
        list->key = list->pAccepter ? list->pAccepter->key : cntx->m_key;
        list->bResult = FALSE;
        list->dwBytes = 0;
        list->dwError = SOCKERR_ABORTED;
        AppendDoneLocked(list);
        list = next;
    }
}

void CIocpInst::AbortOperations(CSockCntx* cntx) {
    std::lock_guard lock(m_mutex);
    cntx->m_bAborted = true;
    IOCP_OVERLAPPED* list = cntx->m_pPending;
    cntx->m_pPending = cntx->m_pPendingTail = nullptr;
    if (list) {
        AbortListLocked(cntx, list);
        m_cond.notify_all();
        if (m_bPolling && !m_bCommPolls) m_pPoller->wake();
    }
}

int CIocpInst::ProcessOperations(CSockCntx* cntx, IOCP_OVERLAPPED* list, DWORD* bits) {
    int finished = 0;
    std::shared_lock io(cntx->m_ioMutex);
    if (cntx->m_bClosed) return 0;  // the close aborts the whole list
    const int s = cntx->m_hSocket;
    for (IOCP_OVERLAPPED* ov = list; ov; ov = ov->pNext) {
        if (ov->bDone) continue;
        switch (ov->nKind) {
        case IOCP_OP_ACCEPT: {
            if (!(*bits & IOCP_READY_ACCEPTED)) break;
            int accepted = -1;
            {
                std::lock_guard lock(g_SockCntxsMapper.m_mutex);
                if (cntx->m_pSockets && !cntx->m_pSockets->empty()) {
                    accepted = cntx->m_pSockets->front();
                    cntx->m_pSockets->pop_front();
                }
            }
            if (accepted < 0) {
                *bits &= ~IOCP_READY_ACCEPTED;
                break;
            }
            ov->pAccepter->hSocket = accepted;
            ov->key = ov->pAccepter->key;
            ov->bResult = TRUE;
            ov->dwBytes = 0;
            ov->dwError = 0;
            ov->bDone = 1;
            finished++;
            break;
        }
        case IOCP_OP_CONNECT: {
            if (!(*bits & (IOCP_READY_WRITE | IOCP_READY_READ))) break;
            int pending = 0;
            socklen_t len = sizeof(pending);
            if (::getsockopt(s, SOL_SOCKET, SO_ERROR, &pending, &len) != 0) pending = errno;
            ov->bResult = pending == 0;
            ov->dwBytes = 0;
            ov->dwError = static_cast<DWORD>(pending);
            ov->bDone = 1;
            finished++;
            break;
        }
        case IOCP_OP_SEND: {
            if (!(*bits & IOCP_READY_WRITE)) break;
            ssize_t n;
            do {
                n = ::send(s, ov->pBuffer, ov->dwLength, MSG_NOSIGNAL);
            } while (n < 0 && errno == EINTR);  // the poller's arm wants a socket seen not ready
            if (n < 0 && WouldBlock(errno)) {
                *bits &= ~IOCP_READY_WRITE;
                Rearm(s, IOCP_READY_WRITE);
                break;
            }
            FinishTransfer(ov, n);
            finished++;
            break;
        }
        case IOCP_OP_RECV: {
            // After the end of stream the receive still reads: the bytes the peer sent before it
            // closed come first, then recv reports 0 and the operation finishes with the end.
            if (!(*bits & (IOCP_READY_READ | IOCP_READY_EOF))) break;
            ssize_t n;
            do {
                n = ::recv(s, ov->pBuffer, ov->dwLength, 0);
            } while (n < 0 && errno == EINTR);
            if (n < 0 && WouldBlock(errno)) {
                *bits &= ~(IOCP_READY_READ | IOCP_READY_EOF);
                Rearm(s, IOCP_READY_READ);
                break;
            }
            FinishTransfer(ov, n);
            finished++;
            if (n > 0 && static_cast<DWORD>(n) < ov->dwLength && !(*bits & IOCP_READY_EOF)) {
                // A short read emptied the socket: arm the direction now instead of learning it
                // from the next receive's EAGAIN. The arm looks at the socket again, so bytes
                // that came in since fire at once.
                *bits &= ~IOCP_READY_READ;
                Rearm(s, IOCP_READY_READ);
            }
            break;
        }
        default:
            break;
        }
    }
    return finished;
}

IOCP_OVERLAPPED* CIocpInst::ProcessReadyLocked(CSockCntx* cntx, std::unique_lock<std::mutex>& lock) {
    int moved = 0;
    while (cntx->m_nProcessed != cntx->m_nEvents) {
        cntx->m_nProcessed = cntx->m_nEvents;
        if (!cntx->m_pPending || !cntx->m_dwReady) break;
        IOCP_OVERLAPPED* list = cntx->m_pPending;
        cntx->m_pPending = cntx->m_pPendingTail = nullptr;
        DWORD bits = cntx->m_dwReady;
        lock.unlock();
        int n = ProcessOperations(cntx, list, &bits);
        lock.lock();
        // The detached list goes back in front of whatever was queued meanwhile.
        IOCP_OVERLAPPED* tail = ListTail(list);
        tail->pNext = cntx->m_pPending;
        if (!cntx->m_pPending) cntx->m_pPendingTail = tail;
        cntx->m_pPending = list;
        if (cntx->m_nProcessed == cntx->m_nEvents) cntx->m_dwReady &= bits;
        if (cntx->m_bAborted) {
            // Closed while this thread worked on the list: everything left comes back aborted.
            IOCP_OVERLAPPED* rest = cntx->m_pPending;
            cntx->m_pPending = cntx->m_pPendingTail = nullptr;
            for (IOCP_OVERLAPPED* ov = rest; ov;) {
                IOCP_OVERLAPPED* next = ov->pNext;
                if (ov->bDone) {
                    AppendDoneLocked(ov);
                    moved++;
                } else {
                    ov->pNext = nullptr;
                    AbortListLocked(cntx, ov);
                    moved++;
                }
                ov = next;
            }
            break;
        }
        if (n > 0) {
            IOCP_OVERLAPPED* keep = nullptr;
            IOCP_OVERLAPPED* keepTail = nullptr;
            for (IOCP_OVERLAPPED* ov = cntx->m_pPending; ov;) {
                IOCP_OVERLAPPED* next = ov->pNext;
                if (ov->bDone) {
                    AppendDoneLocked(ov);
                    moved++;
                } else {
                    ov->pNext = nullptr;
                    if (keepTail) {
                        keepTail->pNext = ov;
                    } else {
                        keep = ov;
                    }
                    keepTail = ov;
                }
                ov = next;
            }
            cntx->m_pPending = keep;
            cntx->m_pPendingTail = keepTail;
        }
    }
    cntx->m_bQueued = false;
    IOCP_OVERLAPPED* first = nullptr;
    if (moved > 0) {
        first = PopDoneLocked();
        for (int i = 1; i < moved; i++) NotifyLocked();
    }
    CSockCntxsMapper::ReleaseCntx(cntx);  // the ready list's reference; the map still holds one
    return first;
}

BOOL CIocpInst::GetStatus(DWORD* bytes, ULONG_PTR* key, IOCP_OVERLAPPED** ov, int ms, DWORD* error) {
    using Clock = std::chrono::steady_clock;
    const bool forever = ms < 0;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(forever ? 0 : ms);

    auto finish = [&](IOCP_OVERLAPPED* done) -> BOOL {
        *bytes = done->dwBytes;
        *key = done->key;
        *ov = done;
        SetError(error, done->dwError);
        BOOL result = done->bResult;
        if (done->pCntx) CSockCntxsMapper::ReleaseCntx(done->pCntx);
        return result;
    };

    std::unique_lock lock(m_mutex);
    m_nInside++;
    auto leave = [&]() {
        if (!lock.owns_lock()) lock.lock();
        m_nInside--;
        lock.unlock();
    };
    auto work = [&]() { return !m_posted.empty() || m_pDoneHead || !m_ready.empty(); };
    for (;;) {
        if (t_owed.port == this && t_owed.count > 0) {
            // Another worker may have taken it meanwhile (it was in the shared list); then nothing
            // is owed any more.
            if (IOCP_OVERLAPPED* done = PopDoneLocked()) {
                t_owed.count--;
                leave();
                return finish(done);
            }
            t_owed.count = 0;
        }
        if (!m_posted.empty()) {
            Posted p = m_posted.front();
            m_posted.pop_front();
            *bytes = p.bytes;
            *key = p.key;
            leave();
            return TRUE;
        }
        if (IOCP_OVERLAPPED* done = PopDoneLocked()) {
            leave();
            return finish(done);
        }
        while (!m_ready.empty()) {
            CSockCntx* cntx = m_ready.front();
            m_ready.pop_front();
            if (IOCP_OVERLAPPED* done = ProcessReadyLocked(cntx, lock)) {
                leave();
                return finish(done);
            }
            if (!m_posted.empty() || m_pDoneHead) break;  // arrived while the lock was released
        }
        if (work()) continue;
        int left = 500;
        if (!forever) {
            const auto rest = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            left = static_cast<int>(std::clamp<int64_t>(rest, 0, 500));
        }
        if (m_pPoller && !m_bPolling) {
            // Nobody polls: this thread waits in the poller itself and so gets the event first hand.
            m_bPolling = true;
            m_bCommPolls = false;
            lock.unlock();
            PollOnce(left, lock);
        } else {
            if (m_bCommPolls && !m_bKicked) {
                m_bKicked = true;
                m_pPoller->wake();
            }
            m_nCondWaiters++;
            if (forever) {
                m_cond.wait(lock);
            } else {
                m_cond.wait_until(lock, deadline);
            }
            m_nCondWaiters--;
        }
        if (!forever && !work() && Clock::now() >= deadline) {
            SetError(error, SOCKERR_PORT_TIMEOUT);
            leave();
            return FALSE;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Free functions

CIocpInst* CreateIocpInst(void*, void*, int, BOOL withThreads, DWORD* error) {
    SetError(error, 0);
    auto* port = new CIocpInst(1, withThreads);
    if (withThreads && !port->IsUsable()) {
        delete port;
        SetError(error, SOCKERR_PORT_CREATE);
        return nullptr;
    }
    return port;
}

void CloseIocpInst(CIocpInst* port) { delete port; }

BOOL SocketBindToIocp(int socket, CIocpInst* port, ULONG_PTR key, void*, DWORD* error) {
    SetError(error, 0);
    if (socket < 0 || !port || !port->IsUsable()) {
        SetError(error, SOCKERR_BAD_SOCKET);
        return FALSE;
    }
    return g_SockCntxsMapper.BindSocket(socket, port, key, error);
}

BOOL GetQueuedCompletionStatus(CIocpInst* port, DWORD* bytes, ULONG_PTR* key,
                               IOCP_OVERLAPPED** ov, int ms, DWORD* error) {
    DWORD b = 0;
    ULONG_PTR k = 0;
    IOCP_OVERLAPPED* o = nullptr;
    SetError(error, 0);
    BOOL result = FALSE;
    if (!port) {
        SetError(error, SOCKERR_BAD_SOCKET);
    } else {
        result = port->GetStatus(&b, &k, &o, ms, error);
    }
    if (bytes) *bytes = b;
    if (key) *key = k;
    if (ov) *ov = o;
    return result;
}

namespace {

BOOL PostHeader(CIocpInst* port, DWORD bytes, ULONG_PTR key, IOCP_OVERLAPPED* ov, DWORD* error, bool wakeOne) {
    SetError(error, 0);
    if (!port) {
        SetError(error, SOCKERR_BAD_SOCKET);
        return FALSE;
    }
    if (!ov) {
        port->PostPacket(bytes, key);
        return TRUE;
    }
    *ov = IOCP_OVERLAPPED{};
    ov->nKind = IOCP_OP_POSTED;
    ov->bDone = 1;
    ov->key = key;
    ov->bResult = TRUE;
    ov->dwBytes = bytes;
    port->PostCompletion(ov, wakeOne);
    return TRUE;
}

}  // namespace

BOOL PostQueuedCompletionStatus(CIocpInst* port, DWORD bytes, ULONG_PTR key, IOCP_OVERLAPPED* ov,
                                DWORD* error) {
    return PostHeader(port, bytes, key, ov, error, true);
}

BOOL PostQueuedCompletionStatusToSelf(CIocpInst* port, DWORD bytes, ULONG_PTR key, IOCP_OVERLAPPED* ov,
                                      DWORD* error) {
    return PostHeader(port, bytes, key, ov, error, ov == nullptr);
}
