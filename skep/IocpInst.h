#pragma once
// Completion ports over a readiness poller.
//
// A socket registered in the process-wide context map (g_SockCntxsMapper) can be bound to a port
// with a completion key. Operations (accept, connect, send, receive) are queued on it with an
// IOCP_OVERLAPPED header that the caller owns and keeps alive until the header comes back from
// GetQueuedCompletionStatus. Readiness is learnt by one thread at a time: a worker with nothing to
// do waits in the poller itself, so an event reaches the thread that carries out its I/O without
// a hand-over; only while no worker is inside GetQueuedCompletionStatus does the port's
// completion thread poll. Either way readiness only marks the context and queues it once. The I/O
// itself runs in whichever thread waits in GetQueuedCompletionStatus, so any number of workers
// may share one port.
//
// Each socket has two directions. A direction fires once and is armed again only when a send or
// receive meets a would-block result, so a busy socket costs no events while operations succeed.
// End of stream is sticky: a receive after it first drains what is buffered, then reports the end
// (TRUE, 0 bytes). Listening sockets are not polled: an accept thread per listener blocks in
// accept and hands new sockets to the listener's queue.
//
// Locks: the mapper mutex (map, accepted-socket queues) is never held while a port mutex is taken.
// No socket call runs under a lock except the fetch of an accepted socket from its queue.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <unordered_map>

#include "clib/clibTypes.h"

namespace sys {
class Poller;
}

class CIocpInst;
class CSockCntx;
class CSockCntxsMapper;
struct SOCKACCEPTER;

typedef uintptr_t ULONG_PTR;

enum : int {
    IOCP_OP_ACCEPT = 2,
    IOCP_OP_CONNECT = 4,
    IOCP_OP_SEND = 8,
    IOCP_OP_RECV = 16,
    IOCP_OP_POSTED = 64,
};

// Readiness bits of a context.
enum : DWORD {
    IOCP_READY_ACCEPTED = 0x02,
    IOCP_READY_WRITE = 0x08,
    IOCP_READY_READ = 0x10,
    IOCP_READY_EOF = 0x20,
};

// The I/O header of one operation. Zero-initialise before the first use.
struct IOCP_OVERLAPPED {
    CSockCntx* pCntx = nullptr;
    IOCP_OVERLAPPED* pNext = nullptr;
    int nKind = 0;
    void* pBuffer = nullptr;
    DWORD dwLength = 0;
    SOCKACCEPTER* pAccepter = nullptr;
    BYTE bDone = 0;
    ULONG_PTR key = 0;
    BYTE bResult = 0;
    DWORD dwBytes = 0;
    DWORD dwError = 0;
};

// Buffer descriptor of an asynchronous send or receive.
struct SOCKBUF {
    DWORD len;
    void* buf;
};

// One accept request; made and freed by SocketCreateAccepter / SocketFreeAccepter.
struct SOCKACCEPTER {
    CIocpInst* pIocp = nullptr;
    ULONG_PTR key = 0;
    int nUser = 0;
    int hSocket = -1;
};

// Context of one registered socket. Counted: the map holds one reference, every queued operation,
// the ready list, an event being handled and an accept thread hold one each.
class CSockCntx {
public:
    explicit CSockCntx(int socket) : m_hSocket(socket) {}

    const int m_hSocket;
    volatile LONG m_nRef = 1;

    // Set by BindSocket under the mapper mutex, read afterwards without it.
    std::atomic<bool> m_bBound{false};
    std::atomic<CIocpInst*> m_pIocp{nullptr};
    ULONG_PTR m_key = 0;

    // Guarded by the port mutex.
    LONG m_nEvents = 0;
    LONG m_nProcessed = 0;
    IOCP_OVERLAPPED* m_pPending = nullptr;
    IOCP_OVERLAPPED* m_pPendingTail = nullptr;
    DWORD m_dwReady = 0;
    bool m_bQueued = false;
    bool m_bAborted = false;  // closed: late operations finish with SOCKERR_ABORTED at once

    // Keeps socket calls apart from the close of the descriptor, so no send or receive can reach a
    // number the system has already handed to another socket. Socket calls hold it shared (the
    // thread that writes a request and the one that reads the answer never wait for each other),
    // the close exclusively.
    std::shared_mutex m_ioMutex;
    bool m_bClosed = false;  // written under m_ioMutex held exclusively

    // Listening sockets only; the queue is guarded by the mapper mutex.
    std::unique_ptr<std::deque<int>> m_pSockets;
    std::thread m_tAccept;
};

// The process-wide map of socket contexts.
class CSockCntxsMapper {
public:
    CSockCntxsMapper() = default;
    ~CSockCntxsMapper();
    CSockCntxsMapper(const CSockCntxsMapper&) = delete;
    CSockCntxsMapper& operator=(const CSockCntxsMapper&) = delete;

    // FALSE with SOCKERR_BAD_SOCKET when the socket is -1 or in the map already.
    BOOL AddSocket(int socket, DWORD* error);
    // Binds the socket to the port with the key; a non-listening socket is registered with the
    // port's poller with both directions armed.
    BOOL BindSocket(int socket, CIocpInst* port, ULONG_PTR key, DWORD* error);
    // The context with one more reference, or NULL.
    CSockCntx* LookupCntx(int socket);
    static void AddRefCntx(CSockCntx* cntx);
    static void ReleaseCntx(CSockCntx* cntx);  // NULL allowed
    // Starts the accept thread of a listening socket; TRUE without effect when it is not mapped.
    BOOL StartAccept(int socket, DWORD* error);
    // Unbinds, shuts down and closes the socket, ends its accept thread, closes sockets still
    // waiting to be accepted and finishes pending operations with SOCKERR_ABORTED. A socket that
    // is not in the map is left alone (its owner is someone else).
    void CloseSocket(int socket);

    size_t SocketCount();
    // Unbinds every socket still bound to the port, which is going away: closing such a socket
    // later must not reach the freed port.
    void DetachPort(CIocpInst* port);

private:
    friend class CIocpInst;
    void PushAccepted(CSockCntx* listener, int socket);
    void AcceptThread(CSockCntx* listener);

    std::mutex m_mutex;
    std::unordered_map<int, CSockCntx*> m_map;
};

extern CSockCntxsMapper g_SockCntxsMapper;

// A completion port: a poller, one completion thread, posted packets, the ready contexts and the
// queue of finished operations, under one mutex with one condition variable.
class CIocpInst {
public:
    CIocpInst(int threads, BOOL withThreads);
    virtual ~CIocpInst();
    CIocpInst(const CIocpInst&) = delete;
    CIocpInst& operator=(const CIocpInst&) = delete;

    bool IsUsable() const { return m_pPoller != nullptr && m_bThreadStarted; }

    BOOL QueueOperation(CSockCntx* cntx, IOCP_OVERLAPPED* ov, int kind, const SOCKBUF* buf,
                        SOCKACCEPTER* accepter, DWORD* error);
    void PostPacket(DWORD bytes, ULONG_PTR key);
    // wakeOne false: the calling thread is a worker of this port that comes back to GetStatus
    // before it waits anywhere, and takes the completion itself; no other thread is woken for it.
    void PostCompletion(IOCP_OVERLAPPED* ov, bool wakeOne = true);

    BOOL GetStatus(DWORD* bytes, ULONG_PTR* key, IOCP_OVERLAPPED** ov, int ms, DWORD* error);

    // Readiness events the completion thread has handled; lets tests see that an idle socket
    // costs nothing.
    uint64_t EventCount() const { return m_nEventsSeen.load(); }

private:
    friend class CSockCntxsMapper;
    struct Posted {
        DWORD bytes;
        ULONG_PTR key;
    };

    bool Register(int socket, CSockCntx* cntx);
    // Drops the socket's registration; a context `leaving` for another port also leaves this
    // port's ready list and its readiness (the new port's registration reports what is ready).
    void Unregister(int socket, CSockCntx* leaving = nullptr);
    void Rearm(int socket, DWORD readyBitsCleared);
    void CommThread();
    // Waits in the poller (the caller has set m_bPolling and let go of the port mutex, which lock
    // holds), then takes the mutex, marks the readiness the poller reported on the contexts and
    // ends the caller's turn at the poller; returns with the mutex held.
    void PollOnce(int timeoutMs, std::unique_lock<std::mutex>& lock);
    // Who hears of queued work: any thread (a worker waiting on the condition, else the one in the
    // poller), only workers waiting on the condition (the poller queues it and is awake), or
    // nobody (the waking thread serves it itself).
    enum class Wake { kAny, kWaiters, kNone };
    // Marks readiness (bits) on the context and queues it; port mutex held. With held, the caller
    // gives up a hold of its own on the context, which a queued context keeps for the ready list.
    void MarkReadyLocked(CSockCntx* cntx, DWORD bits, Wake wake = Wake::kAny, bool held = false);
    // Tells a thread that work is queued: a worker waiting on the condition, else (kAny) the
    // worker that waits in the poller. Port mutex held.
    void NotifyLocked(Wake wake = Wake::kAny);
    void AbortOperations(CSockCntx* cntx);
    void AbortListLocked(CSockCntx* cntx, IOCP_OVERLAPPED* list);
    IOCP_OVERLAPPED* ProcessReadyLocked(CSockCntx* cntx, std::unique_lock<std::mutex>& lock);
    int ProcessOperations(CSockCntx* cntx, IOCP_OVERLAPPED* list, DWORD* bits);
    void AppendDoneLocked(IOCP_OVERLAPPED* ov);
    IOCP_OVERLAPPED* PopDoneLocked();

    std::mutex m_mutex;
    std::condition_variable m_cond;
    std::unique_ptr<sys::Poller> m_pPoller;
    std::atomic<bool> m_bStop{false};
    bool m_bThreadStarted = false;
    std::thread m_thread;
    std::atomic<uint64_t> m_nEventsSeen{0};
    // Who polls, under m_mutex: at most one thread waits in the poller.
    std::condition_variable m_commCond;  // the completion thread, while workers poll
    bool m_bPolling = false;
    bool m_bCommPolls = false;           // the poller's waiter is the completion thread
    bool m_bKicked = false;              // ... and it has been asked to hand the poller over
    int m_nInside = 0;                   // threads inside GetStatus
    int m_nCondWaiters = 0;              // ... of them waiting on m_cond

    std::deque<Posted> m_posted;
    std::deque<CSockCntx*> m_ready;
    IOCP_OVERLAPPED* m_pDoneHead = nullptr;
    IOCP_OVERLAPPED* m_pDoneTail = nullptr;
};

// NULL with SOCKERR_PORT_CREATE when the poller or the completion thread cannot be made.
// The owner and the capacity are taken for the callers' sake; the port needs neither.
CIocpInst* CreateIocpInst(void* owner, void* unused, int capacity, BOOL withThreads, DWORD* error);
void CloseIocpInst(CIocpInst* port);
BOOL SocketBindToIocp(int socket, CIocpInst* port, ULONG_PTR key, void* unused, DWORD* error);
// Posted packets first, then finished operations, then ready sockets, whose operations this call
// carries out. FALSE with SOCKERR_PORT_TIMEOUT at the deadline (ms; -1 waits without limit).
// A finished operation that failed returns FALSE with its header and error.
BOOL GetQueuedCompletionStatus(CIocpInst* port, DWORD* bytes, ULONG_PTR* key,
                               IOCP_OVERLAPPED** ov, int ms, DWORD* error);
// Without a header the packet arrives as (TRUE, bytes, key, NULL): how thread models tell a worker
// to quit. With one, the header comes back finished (kind IOCP_OP_POSTED).
BOOL PostQueuedCompletionStatus(CIocpInst* port, DWORD bytes, ULONG_PTR key, IOCP_OVERLAPPED* ov,
                                DWORD* error);
// The same post of a header (ov not NULL) by a worker of the port, for itself: it must come back to
// GetQueuedCompletionStatus on this port before it waits anywhere else, and then takes the
// completion (or one posted before it) without another thread's wake-up.
BOOL PostQueuedCompletionStatusToSelf(CIocpInst* port, DWORD bytes, ULONG_PTR key, IOCP_OVERLAPPED* ov,
                                      DWORD* error);
