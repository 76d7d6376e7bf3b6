/*
 * Wraps the system's socket calls so that a failure comes back as a return value plus a code in
 * the error out. Sockets made here are entered in g_SockCntxsMapper, whose contexts tie a
 * descriptor to a completion port. Blocking calls act on the descriptor at once, while
 * asynchronous ones take the port from the socket's context and queue an operation on it under the
 * caller's IOCP_OVERLAPPED. For incoming connections the order is SocketListen,
 * SocketCreateAccepter, SocketAcceptAsync, then SocketBindAccepted once the accepter holds a
 * socket, and SocketFreeAccepter last.
 */
#include "skep/SockApi.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

using skep_detail::SetError;

namespace {

// Reads errno, so it must run straight after the failed call, before anything else can overwrite
// it. The FALSE lets BOOL functions return it directly; those with an int result drop it and
// return -1.
BOOL Fail(DWORD* error) {
    SetError(error, SocketMapError(errno));
    return FALSE;
}

// Options the layer leaves at the system's values: the transport's buffer sizes and no-delay
// settings are tuned for the original platform and would only hurt here.
bool SkippedOption(int level, int option) {
    // An option number of -1 means nothing to set at any level, and SocketSetOpt then reports
    // success.
    if (option == -1) return true;
    if (level == IPPROTO_TCP && option == TCP_NODELAY) return true;
    if (level == SOL_SOCKET && (option == SO_SNDBUF || option == SO_RCVBUF)) return true;
    return false;
}

}  // namespace

int SocketCreate(int family, BOOL stream, int, DWORD* error) {
    SetError(error, 0);
    if (family == 0) family = AF_INET;
    // SOCK_CLOEXEC takes effect with the creation itself, so a program started by another thread
    // at that moment cannot inherit the descriptor.
    int s = ::socket(family, (stream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC,
                     stream ? IPPROTO_TCP : IPPROTO_UDP);
    if (s < 0) {
        Fail(error);
        return -1;
    }
    // On failure the descriptor is closed directly, because SocketClose works through the map,
    // which has not accepted it.
    if (!g_SockCntxsMapper.AddSocket(s, error)) {
        ::close(s);
        return -1;
    }
    return s;
}

BOOL SocketSetOpt(int socket, int level, int option, const void* value, int size, DWORD* error) {
    SetError(error, 0);
    if (SkippedOption(level, option)) return TRUE;
    if (::setsockopt(socket, level, option, value, static_cast<socklen_t>(size)) != 0) return Fail(error);
    return TRUE;
}

BOOL SocketBind(int socket, const sockaddr* address, int length, DWORD* error) {
    SetError(error, 0);
    if (::bind(socket, address, static_cast<socklen_t>(length)) != 0) return Fail(error);
    return TRUE;
}

BOOL SocketConnect(int socket, const sockaddr* address, int length, DWORD* error) {
    SetError(error, 0);
    if (::connect(socket, address, static_cast<socklen_t>(length)) != 0) return Fail(error);
    return TRUE;
}

BOOL SocketListen(int socket, DWORD* error) {
    SetError(error, 0);
    if (::listen(socket, 128) != 0) return Fail(error);
    // Accepting starts only once the socket listens. If this step fails, nothing here undoes the
    // listen, and the socket is still the caller's to close.
    return g_SockCntxsMapper.StartAccept(socket, error);
}

BOOL SocketSetNonBlocking(int socket, BOOL on, DWORD* error) {
    SetError(error, 0);
    int flag = on ? 1 : 0;
    if (::ioctl(socket, FIONBIO, &flag) != 0) return Fail(error);
    return TRUE;
}

int SocketSend(int socket, const void* data, int length, DWORD* error) {
    SetError(error, 0);
    // A negative length is sent as 0; cast directly, -1 would become the largest size_t. The count
    // may be below length, and the caller must then send the rest.
    ssize_t n = ::send(socket, data, length > 0 ? static_cast<size_t>(length) : 0, MSG_NOSIGNAL);
    if (n < 0) {
        Fail(error);
        return -1;
    }
    return static_cast<int>(n);
}

int SocketRecv(int socket, void* buffer, int size, DWORD* error) {
    SetError(error, 0);
    ssize_t n = ::recv(socket, buffer, size > 0 ? static_cast<size_t>(size) : 0, 0);
    if (n < 0) {
        Fail(error);
        return -1;
    }
    if (n == 0) SetError(error, SOCKERR_PEER_CLOSED);
    return static_cast<int>(n);
}

// Negative numbers are ignored, so the -1 of a failed SocketCreate may be passed in.
void SocketClose(int socket) {
    if (socket >= 0) g_SockCntxsMapper.CloseSocket(socket);
}

int SocketGetNames(int socket, sockaddr* local, sockaddr* peer) {
    sockaddr_storage ss{};
    if (local) {
        socklen_t len = sizeof(ss);
        std::memset(&ss, 0, sizeof(ss));
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&ss), &len);
        // Always copies 28 bytes, so the buffer needs that room even for a 16-byte IPv4 address.
        // The rest is zero, and if getsockname failed the whole address is.
        std::memcpy(local, &ss, SOCKADDR_BUFFER_SIZE);
    }
    socklen_t len = sizeof(ss);
    // Cleared again because it may still hold the local address, which a failed getpeername would
    // otherwise pass off as the peer's.
    std::memset(&ss, 0, sizeof(ss));
    // Called even when peer is NULL, since its result tells the caller whether the socket is
    // connected.
    int result = ::getpeername(socket, reinterpret_cast<sockaddr*>(&ss), &len);
    if (peer) std::memcpy(peer, &ss, SOCKADDR_BUFFER_SIZE);
    return result;
}

namespace {

// Runs fn with the socket's context and port. The look-up takes a reference that keeps the context
// alive during fn, so every path after it must reach ReleaseCntx.
template <typename Fn>
BOOL WithPort(int socket, DWORD* error, Fn fn) {
    CSockCntx* cntx = g_SockCntxsMapper.LookupCntx(socket);
    if (!cntx) {
        SetError(error, SOCKERR_BAD_SOCKET);
        return FALSE;
    }
    // Loaded once, so the null test and the call in fn use the same pointer even if the binding
    // changes in between.
    CIocpInst* port = cntx->m_bBound ? cntx->m_pIocp.load() : nullptr;
    BOOL result = FALSE;
    if (!port) {
        SetError(error, SOCKERR_BAD_SOCKET);
    } else {
        result = fn(cntx, port);
    }
    CSockCntxsMapper::ReleaseCntx(cntx);
    return result;
}

}  // namespace

BOOL SocketConnectAsync(int socket, const sockaddr* address, int length, IOCP_OVERLAPPED* ov,
                        DWORD* error) {
    SetError(error, 0);
    if (!SocketSetNonBlocking(socket, TRUE, error)) return FALSE;
    // EINPROGRESS is the normal answer of a non-blocking connect and means the port will report
    // the outcome; any other error ends the attempt here.
    if (::connect(socket, address, static_cast<socklen_t>(length)) != 0 && errno != EINPROGRESS) {
        return Fail(error);
    }
    // An immediate success queues the operation too; it finishes when the socket is writable.
    return WithPort(socket, error, [&](CSockCntx* cntx, CIocpInst* port) {
        return port->QueueOperation(cntx, ov, IOCP_OP_CONNECT, nullptr, nullptr, error);
    });
}

BOOL SocketSendAsync(int socket, const SOCKBUF* buf, IOCP_OVERLAPPED* ov, DWORD* error) {
    SetError(error, 0);
    return WithPort(socket, error, [&](CSockCntx* cntx, CIocpInst* port) {
        return port->QueueOperation(cntx, ov, IOCP_OP_SEND, buf, nullptr, error);
    });
}

BOOL SocketRecvAsync(int socket, const SOCKBUF* buf, IOCP_OVERLAPPED* ov, DWORD* error) {
    SetError(error, 0);
    return WithPort(socket, error, [&](CSockCntx* cntx, CIocpInst* port) {
        return port->QueueOperation(cntx, ov, IOCP_OP_RECV, buf, nullptr, error);
    });
}

namespace {

// Unlike WithPort, takes and releases no reference: the caller's own must last for the whole call.
// A null or unbound context gives SOCKERR_BAD_SOCKET.
BOOL QueueOn(CSockCntx* cntx, int kind, const SOCKBUF* buf, IOCP_OVERLAPPED* ov, DWORD* error) {
    SetError(error, 0);
    CIocpInst* port = cntx && cntx->m_bBound ? cntx->m_pIocp.load() : nullptr;
    if (!port) {
        SetError(error, SOCKERR_BAD_SOCKET);
        return FALSE;
    }
    return port->QueueOperation(cntx, ov, kind, buf, nullptr, error);
}

}  // namespace

BOOL SocketSendAsync(CSockCntx* cntx, const SOCKBUF* buf, IOCP_OVERLAPPED* ov, DWORD* error) {
    return QueueOn(cntx, IOCP_OP_SEND, buf, ov, error);
}

BOOL SocketRecvAsync(CSockCntx* cntx, const SOCKBUF* buf, IOCP_OVERLAPPED* ov, DWORD* error) {
    return QueueOn(cntx, IOCP_OP_RECV, buf, ov, error);
}

SOCKACCEPTER* SocketCreateAccepter(CIocpInst* port, ULONG_PTR key, int user, void*, DWORD* error) {
    SetError(error, 0);
    auto* a = new SOCKACCEPTER;
    a->pIocp = port;
    a->key = key;
    a->nUser = user;
    // -1 marks an accepter without a connection; the functions below test for it before using the
    // socket.
    a->hSocket = -1;
    return a;
}

BOOL SocketAcceptAsync(int listener, SOCKACCEPTER* accepter, void*, void*, IOCP_OVERLAPPED* ov,
                       DWORD* error) {
    SetError(error, 0);
    if (!accepter) {
        SetError(error, SOCKERR_BAD_SOCKET);
        return FALSE;
    }
    // The operation is queued on the listener's port. The accepter's own port and key serve later,
    // when SocketBindAccepted binds the new socket.
    return WithPort(listener, error, [&](CSockCntx* cntx, CIocpInst* port) {
        return port->QueueOperation(cntx, ov, IOCP_OP_ACCEPT, nullptr, accepter, error);
    });
}

int SocketBindAccepted(SOCKACCEPTER* accepter, void*, DWORD* error) {
    SetError(error, 0);
    if (!accepter || !accepter->pIocp || accepter->hSocket < 0) {
        SetError(error, SOCKERR_BAD_SOCKET);
        return -1;
    }
    int s = accepter->hSocket;
    if (!SocketBindToIocp(s, accepter->pIocp, accepter->key, nullptr, error)) {
        SocketClose(s);
        // Forgetting the number keeps SocketFreeAccepter from closing it a second time, when it
        // may already belong to another socket.
        accepter->hSocket = -1;
        return -1;
    }
    // The accepter still holds the number after success, so a caller that goes on using the socket
    // must free the accepter with keepSocket set.
    return s;
}

int SocketGetAccepterNames(SOCKACCEPTER* accepter, void*, void*, sockaddr* local, sockaddr* peer) {
    // Without an accepter the result is 0 and both buffers stay untouched, so 0 alone does not
    // prove that addresses were written.
    if (!accepter) return 0;
    if (accepter->hSocket < 0) return -1;
    return SocketGetNames(accepter->hSocket, local, peer);
}

void SocketFreeAccepter(SOCKACCEPTER* accepter, BOOL keepSocket) {
    if (!accepter) return;
    if (!keepSocket && accepter->hSocket >= 0) SocketClose(accepter->hSocket);
    delete accepter;
}
