#pragma once
// Small loopback helpers of the transport tests.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "skep/IocpInst.h"
#include "skep/SockApi.h"

namespace skeptest {

class PortGuard {
public:
    PortGuard() : port_(CreateIocpInst(nullptr, nullptr, 512, TRUE, nullptr)) {}
    ~PortGuard() { CloseIocpInst(port_); }
    CIocpInst* get() const { return port_; }
    CIocpInst* operator->() const { return port_; }

private:
    CIocpInst* port_;
};

inline sockaddr_in LoopbackAddress(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// The zeroed address makes a failed call return port 0.
inline int LocalPort(int socket) {
    sockaddr_in a{};
    socklen_t len = sizeof(a);
    ::getsockname(socket, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// A registered listening socket on 127.0.0.1, ephemeral port, with its accept thread.
inline int ListenLoopback(DWORD* error) {
    int s = SocketCreate(AF_INET, TRUE, 0, error);
    if (s < 0) return -1;
    sockaddr_in a = LoopbackAddress(0);
    if (!SocketBind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a), error) || !SocketListen(s, error)) {
        SocketClose(s);
        return -1;
    }
    return s;
}

// The condition is tested before the clock, so it runs at least once even with ms at 0. It runs on
// the calling thread.
inline bool WaitFor(const std::function<bool()>& cond, int ms = 5000) {
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// TCP may deliver in pieces: if 4 of 10 bytes come first, the next call asks for 6 at offset 4. A
// close or error before n bytes gives false.
inline bool RecvExactly(int s, void* buf, size_t n) {
    size_t got = 0;
    while (got < n) {
        ssize_t r = ::recv(s, static_cast<char*>(buf) + got, n - got, 0);
        if (r <= 0) return false;
        got += static_cast<size_t>(r);
    }
    return true;
}

// A connected loopback pair: `server` is registered with the layer and non-blocking, `client` is a
// plain blocking socket that the test drives directly.
struct TcpPair {
    int server = -1;
    int client = -1;

    static TcpPair Make() {
        TcpPair p;
        int l = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a = LoopbackAddress(0);
        if (::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 || ::listen(l, 1) != 0) {
            ::close(l);
            return p;
        }
        a = LoopbackAddress(LocalPort(l));
        p.client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The kernel completes the handshake from the listen backlog, so this blocking connect
        // returns before accept4 and one thread can do both.
        if (::connect(p.client, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
            ::close(l);
            return p;
        }
        int s = ::accept4(l, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        ::close(l);
        if (s >= 0 && g_SockCntxsMapper.AddSocket(s, nullptr)) p.server = s;
        return p;
    }
    bool ok() const { return server >= 0 && client >= 0; }
    // The reset to -1 makes a second call do nothing.
    void Close() {
        if (server >= 0) SocketClose(server);
        if (client >= 0) ::close(client);
        server = client = -1;
    }
};

}  // namespace skeptest
