/*
 * Turns completion-port operations into calls that block. The calling thread fills an operation
 * header held in the socket, raises the model's and the socket's counts of outstanding work,
 * starts the operation and sleeps in Wait. An IO thread of the model takes the completion, finds
 * the socket by the completion key and runs Dispatch, which stores the result or queues the
 * remainder, then signals. Connect and Send share one header and one result, so they must not
 * overlap; Recv has its own set. The model must be started first, because calls are refused while
 * it has no live thread.
 */
#include "skep/PlexSock.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <chrono>
#include <thread>

#include "clib/Interlocked.h"
#include "clib/clibReportVerify.h"
#include "skep/NetHost.h"
#include "skep/SockApi.h"

namespace {

// The values equal the event counters that Dispatch signals for each kind; counter 0 is left for
// shutdown.
constexpr int kOpConnect = 1, kOpSend = 2, kOpRecv = 3;
constexpr int kShutdownCounter = 0;

// Errors come back negated so that one int can carry either a count or an error: error 111 is
// returned as -111.
int Negative(DWORD error) { return -static_cast<int>(error); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// Model

CPlexSockModel::CPlexSockModel(ISysRSManager* rsm, int threads)
    : m_pRSM(rsm), m_nThreads(std::clamp(threads, 1, PLEX_MAX_THREADS)) {}

// Sockets keep a plain pointer to the model and call RemoveSocket from their destructor, so the
// model has to outlive them.
CPlexSockModel::~CPlexSockModel() { Shutdown(); }

// TRUE means that the port exists, not that each thread started; IsRunning tells whether at least
// one is live.
BOOL CPlexSockModel::Startup() {
    CLIB_VERIFY_TEXT(m_hSockIOCP == nullptr, "m_hSockIOCP == NULL");
    if (m_hSockIOCP) return TRUE;
    DWORD err = 0;
    m_hSockIOCP = CreateIocpInst(this, nullptr, 2048, TRUE, &err);
    if (!m_hSockIOCP) return FALSE;
    // Set to the full number before the first start, because a thread lowers it when it ends.
    // Counting up after each start could let an early exit take it below zero.
    m_nLive = m_nThreads;
    for (int i = 0; i < m_nThreads; i++) {
        auto record = m_pRSM->RegisterThread(6, "通讯线程(PLEX)", this);
        // The pair gives the new thread its own reference to the record. IoThreadProc deletes it;
        // if the start fails, no thread will, so it is deleted here.
        auto* param = new std::pair<CPlexSockModel*, std::shared_ptr<TThreadRecord>>(this, record);
        bool started = record && m_pRSM->StartThread(record, &CPlexSockModel::IoThreadProc, param);
        CLIB_VERIFY_TEXT(started, "bThreadCreateOK");
        if (!started) {
            delete param;
            m_nLive--;
            continue;
        }
        m_threads.push_back(record);
    }
    return TRUE;
}

DWORD CPlexSockModel::IoThreadProc(void* param) {
    auto* p = static_cast<std::pair<CPlexSockModel*, std::shared_ptr<TThreadRecord>>*>(param);
    CPlexSockModel* model = p->first;
    std::shared_ptr<TThreadRecord> record = std::move(p->second);
    delete p;
    model->IoThread(std::move(record));
    return 0;
}

void CPlexSockModel::IoThread(std::shared_ptr<TThreadRecord> record) {
    CThdCtx ctx(m_pRSM, record.get(), this);
    m_pRSM->ThreadBegin(ctx);
    for (;;) {
        m_pRSM->ThreadTick(ctx);
        DWORD bytes = 0, error = 0;
        ULONG_PTR key = 0;
        IOCP_OVERLAPPED* ov = nullptr;
        // A header means a finished operation, successful or not; success without a header is the
        // stop packet of StopThreads; anything else is a time-out or a port error. The 10 second
        // limit keeps ThreadTick running on an idle thread.
        BOOL ok = GetQueuedCompletionStatus(m_hSockIOCP, &bytes, &key, &ov, 10000, &error);
        if (ok && !ov) break;
        if (ov) {
            m_pRSM->ThreadBusy(ctx, 0, "<PlexSvc.IO>");
            reinterpret_cast<CPlexSock*>(key)->Dispatch(ok, bytes, error, ov);
            m_pRSM->ThreadIdle(ctx);
            // A thread that leaves here does not take its stop packet. The packet stays queued,
            // and the drain in StopThreads skips packets without a header.
            if (record->bQuit) break;
        } else if (error == SOCKERR_PORT_TIMEOUT) {
            m_pRSM->ThreadIdleOnTimeout(ctx);
        } else {
            m_pRSM->ThreadReportError(ctx, static_cast<int>(error));
        }
    }
    m_nLive--;
    m_pRSM->ThreadEnd(ctx);
}

void CPlexSockModel::AddSocket(IPlexSock* sock) {
    std::lock_guard lock(m_lock);
    m_sockets.insert(sock);
}

void CPlexSockModel::RemoveSocket(IPlexSock* sock) {
    std::lock_guard lock(m_lock);
    m_sockets.erase(sock);
}

// The order matters: the IO threads end first, then the sockets are shut down, then this thread
// handles the completions that are left. From the moment the live count is zero, new calls are
// refused.
void CPlexSockModel::StopThreads() {
    if (m_nLive > 0 && m_hSockIOCP) {
        // The flag ends a busy thread after its current operation and the packet wakes a sleeping
        // one. One packet per thread is enough, since a thread leaves on the first it takes.
        for (auto& t : m_threads) t->bQuit = true;
        for (size_t i = 0; i < m_threads.size(); i++) {
            PostQueuedCompletionStatus(m_hSockIOCP, 0, 0, nullptr, nullptr);
        }
        while (m_nLive > 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    m_nLive = 0;
    for (auto& t : m_threads) m_pRSM->CloseThread(t, -1);
    m_threads.clear();
    {
        std::lock_guard lock(m_lock);
        for (IPlexSock* s : m_sockets) s->Shutdown();
    }
    // What is still under way finishes here, so no waiter is left behind.
    while (m_hSockIOCP && m_nBusy > 0) {
        DWORD bytes = 0, error = 0;
        ULONG_PTR key = 0;
        IOCP_OVERLAPPED* ov = nullptr;
        BOOL ok = GetQueuedCompletionStatus(m_hSockIOCP, &bytes, &key, &ov, 100, &error);
        // This thread stands in for the IO threads. A caller in WaitIdle gets free only when
        // Dispatch lowers m_nPending, and no other thread is left to call it.
        if (ov) reinterpret_cast<CPlexSock*>(key)->Dispatch(ok, bytes, error, ov);
    }
}

void CPlexSockModel::Shutdown() {
    StopThreads();
    CloseIocpInst(m_hSockIOCP);
    m_hSockIOCP = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Socket

// The value and flag of the interface carry nothing this socket uses.
CPlexSock::CPlexSock(IPlexSockModel* model, int, BOOL) : m_pModel(model), m_pEvent(std::make_unique<CMultiEvent>(4)) {
    m_pModel->AddSocket(this);
}

CPlexSock::~CPlexSock() {
    // Leaves the model's set first, so that StopThreads cannot call Shutdown on a socket that is
    // being destroyed.
    m_pModel->RemoveSocket(this);
    Close();
}

// Wakes the waiters and ends the connection but keeps the descriptor, so IsConnected stays TRUE
// until Close. The exchange limits ::shutdown to once per connection; Connect clears the flag.
void CPlexSock::Shutdown() {
    m_pEvent->SetEvent(kShutdownCounter, TRUE, 4);
    int s = m_hSocket.load();
    if (!m_bShutdown.exchange(true) && s != -1) ::shutdown(s, SHUT_RDWR);
}

// Must not run on an IO thread inside Dispatch: that operation's own count falls only when
// Dispatch finishes, so the loop would never end.
void CPlexSock::WaitIdle() {
    while (m_nPending.load() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void CPlexSock::Close() {
    int s = m_hSocket.load();
    if (s == -1) return;
    SocketClose(s);  // pending operations come back aborted
    WaitIdle();
    m_hSocket = -1;
}

// The result is a reference because Dispatch writes it during the wait; a copy would keep the 0
// stored before the start. Five seconds become 5000 ms, and a negative value waits without limit.
// A time-out costs the connection, so the caller has to connect again.
int CPlexSock::Wait(int counter, int seconds, const int& result) {
    const int indexes[2] = {kShutdownCounter, counter};
    int got = m_pEvent->WaitAnyOf(indexes, 2, seconds < 0 ? -1 : seconds * 1000);
    if (got == counter) return result;
    // The operation is still under way and its header still queued: the connection is ended so
    // that it comes back now, and the header is free before the caller can issue the next call.
    int s = m_hSocket.load();
    if (s != -1) {
        m_bShutdown = true;
        ::shutdown(s, SHUT_RDWR);
    }
    WaitIdle();
    // Left in place, this signal would end the next call on the same counter before its own
    // operation finished.
    m_pEvent->WaitAnyOf(&counter, 1, 0);  // the late completion's signal
    if (got == kShutdownCounter) return -static_cast<int>(SOCKERR_SHUTDOWN);
    if (got < 0) return -static_cast<int>(SOCKERR_TIMEOUT);
    return -static_cast<int>(SOCKERR_CLOSED_WAIT);
}

int CPlexSock::Connect(const char* host, uint16_t port) {
    if (!m_pModel->IsRunning()) return -static_cast<int>(SOCKERR_MODEL_STOPPED);
    // Also waits for operations of the previous connection, since the header and the event are
    // reused below.
    Close();
    BOOL v6 = FALSE;
    IPADDR16 addr = SocketResolve(host, TRUE, &v6);
    const bool ipv4 = clibIsIPv4Addr(addr);
    DWORD err = 0;
    int s = SocketCreate(ipv4 ? AF_INET : AF_INET6, TRUE, 0, &err);
    if (s < 0) return Negative(err);
    m_hSocket = s;
    m_bShutdown = false;
    // A new event holds no old signals. The shutdown signal of the previous connection would
    // otherwise end the first wait on this one.
    m_pEvent = std::make_unique<CMultiEvent>(4);
    // Linger switched on with zero seconds makes a close reset the connection and discard unsent
    // data instead of finishing in the background.
    linger lg{1, 0};
    int one = 1;
    CLIB_VERIFY_TEXT(SocketSetOpt(s, SOL_SOCKET, SO_LINGER, &lg, sizeof(lg), &err),
                     "SocketSetOpt(m_hSocket,SOL_SOCKET,SO_LINGER,(const char*)&sLinger,size_of(sLinger),&dwLastError)");
    CLIB_VERIFY_TEXT(SocketSetOpt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one), &err),
                     "SocketSetOpt(m_hSocket,SOL_SOCKET,SO_REUSEADDR,(const char*)&iActivate,size_of(iActivate),&dwLastError)");
    CLIB_VERIFY_TEXT(SocketSetOpt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one), &err),
                     "SocketSetOpt(m_hSocket,IPPROTO_TCP,TCP_NODELAY,(const char *)&bNoDelay,size_of(bNoDelay),&dwLastError)");
    // All zero apart from the family: the wildcard address and port 0, so the system picks the
    // port. The larger IPv6 structure serves both families, and the length passed tells them
    // apart.
    sockaddr_in6 any{};
    any.sin6_family = static_cast<sa_family_t>(ipv4 ? AF_INET : AF_INET6);
    // The key is this object's address, which IoThread casts back to reach Dispatch. The binding
    // has to precede the connect, or its completion would not arrive at the port.
    if (!SocketBind(s, reinterpret_cast<sockaddr*>(&any), ipv4 ? sizeof(sockaddr_in) : sizeof(sockaddr_in6), &err) ||
        !SocketBindToIocp(s, m_pModel->GetIocp(), reinterpret_cast<ULONG_PTR>(this), nullptr, &err)) {
        return Negative(err);
    }
    sockaddr_in6 sa{};
    int len = 0;
    if (!clibMakeSockAddr(addr, port, ipv4 ? AF_INET : AF_INET6, reinterpret_cast<sockaddr*>(&sa), &len)) {
        return Negative(SOCKERR_BAD_SOCKET);
    }
    m_sendOp = Op{};
    m_sendOp.kind = kOpConnect;
    m_nSendResult = 0;
    // Both counts rise before the start, because an IO thread may dispatch the completion before
    // the call returns. SOCKERR_PENDING counts as started; on other errors no completion is
    // expected, so the counts are taken back here.
    m_pModel->BeginIo();
    m_nPending++;
    if (!SocketConnectAsync(s, reinterpret_cast<sockaddr*>(&sa), len, &m_sendOp.ov, &err) && err != SOCKERR_PENDING) {
        m_pModel->EndIo();
        m_nPending--;
        return Negative(err);
    }
    return Wait(1, m_nConnectTimeout, m_nSendResult);
}

// Returns the full length or a negative code, never a partial count. The data is not copied here,
// so it must stay valid until the call returns.
int CPlexSock::Send(const void* data, int length) {
    if (!m_pModel->IsRunning()) return -static_cast<int>(SOCKERR_MODEL_STOPPED);
    m_sendOp = Op{};
    m_sendOp.kind = kOpSend;
    m_sendBuf = SOCKBUF{static_cast<DWORD>(std::max(length, 0)), const_cast<void*>(data)};
    m_nSendTotal = length;
    m_nSendResult = 0;
    m_pModel->BeginIo();
    m_nPending++;
    DWORD err = 0;
    if (!SocketSendAsync(m_hSocket.load(), &m_sendBuf, &m_sendOp.ov, &err) && err != SOCKERR_PENDING) {
        m_pModel->EndIo();
        m_nPending--;
        return Negative(err);
    }
    return Wait(2, m_nSendTimeout, m_nSendResult);
}

int CPlexSock::Recv(void* buffer, int minimum, int size) {
    if (!m_pModel->IsRunning()) return -static_cast<int>(SOCKERR_MODEL_STOPPED);
    m_recvOp = Op{};
    m_recvOp.kind = kOpRecv;
    m_recvBuf = SOCKBUF{static_cast<DWORD>(std::max(size, 0)), buffer};
    // With a minimum of 0 the first bytes to arrive end the call; a minimum above size is lowered
    // to size, which the buffer can hold.
    m_nRecvTarget = std::min(minimum, size);
    m_nRecvGot = 0;
    m_nRecvResult = 0;
    m_pModel->BeginIo();
    m_nPending++;
    DWORD err = 0;
    if (!SocketRecvAsync(m_hSocket.load(), &m_recvBuf, &m_recvOp.ov, &err) && err != SOCKERR_PENDING) {
        m_pModel->EndIo();
        m_nPending--;
        return Negative(err);
    }
    return Wait(3, m_nRecvTimeout, m_nRecvResult);
}

void CPlexSock::Dispatch(BOOL ok, DWORD bytes, DWORD error, IOCP_OVERLAPPED* ov) {
    // The cast works because ov is the first member of Op, so both share one address.
    const int kind = reinterpret_cast<Op*>(ov)->kind;
    const int s = m_hSocket.load();
    if (kind == kOpConnect) {
        m_nSendResult = ok ? 0 : Negative(error);
        if (ok) SocketUpdateConnectContext(s);
        m_pEvent->SetEvent(1);
    } else if (kind == kOpSend) {
        bool requeued = false;
        // Of 1000 bytes with 600 sent, the buffer moves on by 600 and 400 are queued. When those
        // complete, bytes equals the remaining length and the result is the saved total, 1000.
        if (ok && bytes > 0 && bytes < m_sendBuf.len) {
            m_sendBuf.buf = static_cast<char*>(m_sendBuf.buf) + bytes;
            m_sendBuf.len -= bytes;
            m_pModel->BeginIo();
            m_nPending++;
            DWORD err = 0;
            if (SocketSendAsync(s, &m_sendBuf, &m_sendOp.ov, &err)) {
                requeued = true;
            } else {
                m_pModel->EndIo();
                m_nPending--;
                m_nSendResult = Negative(err);
            }
        } else if (ok) {
            m_nSendResult = bytes > 0 ? m_nSendTotal : 0;
        } else {
            m_nSendResult = Negative(error);
        }
        if (!requeued) m_pEvent->SetEvent(2);
    } else if (kind == kOpRecv) {
        bool requeued = false;
        if (!ok) {
            m_nRecvResult = Negative(error);
        } else if (bytes == 0) {
            m_nRecvResult = m_nRecvGot;  // the peer closed: what arrived so far
        } else {
            m_nRecvGot += static_cast<int>(bytes);
            // With minimum 100 and size 4096, a first part of 60 bytes queues a receive for the
            // other 4036; a second part of 50 brings 110, which is returned.
            if (m_nRecvGot < m_nRecvTarget) {
                m_recvBuf.buf = static_cast<char*>(m_recvBuf.buf) + bytes;
                m_recvBuf.len -= bytes;
                m_pModel->BeginIo();
                m_nPending++;
                DWORD err = 0;
                if (SocketRecvAsync(s, &m_recvBuf, &m_recvOp.ov, &err)) {
                    requeued = true;
                } else {
                    m_pModel->EndIo();
                    m_nPending--;
                    m_nRecvResult = Negative(err);
                }
            } else {
                m_nRecvResult = m_nRecvGot;
            }
        }
        if (!requeued) m_pEvent->SetEvent(3);
    }
    // The socket's count falls last, as the final use of this object: once it is zero, WaitIdle
    // lets Close return and the socket may be freed. A requeued operation has already raised the
    // count, so it does not touch zero in between.
    m_pModel->EndIo();
    m_nPending--;
}
