#pragma once
// Loopback sockets for the socket and poller tests.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

namespace testnet {

struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        reset();
        fd = std::exchange(o.fd, -1);
        return *this;
    }
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    operator int() const { return fd; }
};

inline sockaddr_in loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

// A listener on 127.0.0.1 with an ephemeral port.
inline Fd listener(uint16_t* port) {
    Fd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a = loopback(0);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(s, 8);
    socklen_t len = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    *port = ntohs(a.sin_port);
    return s;
}

// A connected pair over loopback TCP: client and accepted server side, both blocking.
inline std::pair<Fd, Fd> tcpPair() {
    uint16_t port = 0;
    Fd l = listener(&port);
    Fd c(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in a = loopback(port);
    ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
    Fd s(::accept4(l, nullptr, nullptr, SOCK_CLOEXEC));
    return {std::move(c), std::move(s)};
}

// A port on 127.0.0.1 that nobody listens on (bound, then closed).
inline uint16_t closedPort() {
    uint16_t port = 0;
    Fd l = listener(&port);
    return port;
}

}  // namespace testnet
