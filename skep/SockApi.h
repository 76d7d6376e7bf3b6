#pragma once
// The socket functions of the transport. Every socket is made, read, written and closed through
// them: they register it in the context map (so it can be bound to a completion port), translate
// system errors into the layer's codes (SockErrors.h) and offer blocking calls beside operations
// that finish through a completion port. Every error out is set to 0 first.

#include <sys/socket.h>

#include "clib/clibTypes.h"
#include "skep/IocpInst.h"
#include "skep/SockErrors.h"

// Socket-address buffers as SocketGetNames fills them: large enough for IPv6.
constexpr int SOCKADDR_BUFFER_SIZE = 28;

// family 0 means IPv4. A stream socket is TCP, anything else UDP. -1 on failure; a number that is
// still in the map (its owner closed it behind the layer's back) gives SOCKERR_BAD_SOCKET.
int SocketCreate(int family, BOOL stream, int unused, DWORD* error);
// TCP no-delay and the send and receive buffer sizes are accepted without touching the socket;
// every other option is set.
BOOL SocketSetOpt(int socket, int level, int option, const void* value, int size, DWORD* error);
BOOL SocketBind(int socket, const sockaddr* address, int length, DWORD* error);
// A non-blocking connect under way fails with SOCKERR_WOULD_BLOCK.
BOOL SocketConnect(int socket, const sockaddr* address, int length, DWORD* error);
// listen (backlog 128) and the socket's accept thread.
BOOL SocketListen(int socket, DWORD* error);
BOOL SocketSetNonBlocking(int socket, BOOL on, DWORD* error);
// One send (never raises SIGPIPE); the count or -1.
int SocketSend(int socket, const void* data, int length, DWORD* error);
// One recv; 0 with SOCKERR_PEER_CLOSED when the peer closed, -1 on failure.
int SocketRecv(int socket, void* buffer, int size, DWORD* error);
// Unbinds, shuts down, closes and aborts pending operations; an unregistered socket is left alone.
void SocketClose(int socket);
// getsockname and getpeername into 28-byte buffers (either may be NULL); getpeername's result.
int SocketGetNames(int socket, sockaddr* local, sockaddr* peer);

// Asynchronous operations; the socket must be bound to a port first.
BOOL SocketConnectAsync(int socket, const sockaddr* address, int length, IOCP_OVERLAPPED* ov,
                        DWORD* error);
BOOL SocketSendAsync(int socket, const SOCKBUF* buf, IOCP_OVERLAPPED* ov, DWORD* error);
BOOL SocketRecvAsync(int socket, const SOCKBUF* buf, IOCP_OVERLAPPED* ov, DWORD* error);
// The same on a context its owner holds a reference to (CSockCntxsMapper::LookupCntx): no look-up
// of the socket's number, and a socket closed meanwhile fails the operation as aborted instead of
// reaching a descriptor that took its number.
BOOL SocketSendAsync(CSockCntx* cntx, const SOCKBUF* buf, IOCP_OVERLAPPED* ov, DWORD* error);
BOOL SocketRecvAsync(CSockCntx* cntx, const SOCKBUF* buf, IOCP_OVERLAPPED* ov, DWORD* error);
SOCKACCEPTER* SocketCreateAccepter(CIocpInst* port, ULONG_PTR key, int user, void* unused,
                                   DWORD* error);
BOOL SocketAcceptAsync(int listener, SOCKACCEPTER* accepter, void* unused1, void* unused2,
                       IOCP_OVERLAPPED* ov, DWORD* error);
// Binds the accepted socket to the accepter's port and key; -1 (socket closed) on failure.
int SocketBindAccepted(SOCKACCEPTER* accepter, void* unused, DWORD* error);
int SocketGetAccepterNames(SOCKACCEPTER* accepter, void* unused1, void* unused2, sockaddr* local,
                           sockaddr* peer);
void SocketFreeAccepter(SOCKACCEPTER* accepter, BOOL keepSocket);
inline int SocketUpdateConnectContext(int socket) { return socket; }
