// A proxy on loopback for the targets that connect through one: it answers each connection with
// the bytes an input gives.
#pragma once

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz_inputs {

// A listening socket on 127.0.0.1 that serves one connection per call.
struct LoopbackProxy {
    int listener = -1;
    uint16_t port = 0;
    LoopbackProxy() {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t n = sizeof a;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&a), n) != 0 || ::listen(listener, 4) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &n) != 0)
            __builtin_trap();
        port = ntohs(a.sin_port);
    }
    // Accepts one connection (until `stop`), writes the answer, ends its side and reads until the
    // peer closes, so the peer sees every byte before the end.
    void serve(const std::string& answer, const std::atomic<bool>& stop) const {
        int c = -1;
        while (c < 0 && !stop) {
            pollfd p{listener, POLLIN, 0};
            if (::poll(&p, 1, 5) > 0) c = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        }
        if (c < 0) return;
        size_t sent = 0;
        while (sent < answer.size()) {
            const ssize_t n = ::send(c, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += size_t(n);
        }
        ::shutdown(c, SHUT_WR);
        char sink[4096];
        for (;;) {
            pollfd p{c, POLLIN, 0};
            if (stop && ::poll(&p, 1, 0) <= 0) break;
            if (::poll(&p, 1, 5) > 0 && ::recv(c, sink, sizeof sink, 0) <= 0) break;
        }
        ::close(c);
    }
};

}  // namespace fuzz_inputs
