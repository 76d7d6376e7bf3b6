/*
 * Wraps the send, poll and option calls on a descriptor that the caller owns; nothing here opens
 * or closes one. Results come back as counts, flags or codes rather than exceptions. Code on a
 * non-blocking socket can pair the two halves: sendAll stops when the socket is full, pollWritable
 * waits for room, and the caller sends the remainder.
 */
#include "platform/sys/Socket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cmath>

#include "platform/sys/Process.h"

namespace sys {

namespace {
// Linked into every program that sends through this library: SIGPIPE is off before any socket.
const bool sigpipeIgnored = (ignoreSigpipe(), true);

int pollFor(int fd, short events, double seconds) {
    using clock = std::chrono::steady_clock;
    // NaN compares false with everything, so it is tested by name and treated as no limit instead
    // of reaching the duration cast.
    const bool forever = seconds < 0 || std::isnan(seconds);
    const auto deadline =
        clock::now() + std::chrono::duration_cast<clock::duration>(
                           std::chrono::duration<double>(forever ? 0.0 : seconds));
    for (;;) {
        int timeoutMs = -1;
        if (!forever) {
            // poll counts whole milliseconds and the cast truncates, so 999 microseconds are added
            // to round up: 1.2 ms left becomes 2 ms. Without this, the last fraction would be cut
            // to 0 and the wait would end early.
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - clock::now() + std::chrono::microseconds(999));
            timeoutMs = left.count() > 0 ? static_cast<int>(std::min<int64_t>(left.count(), INT32_MAX)) : 0;
        }
        pollfd p{fd, events, 0};
        int rc = ::poll(&p, 1, timeoutMs);
        if (rc > 0) return 1;
        if (rc == 0) return 0;
        // After a signal the loop computes the time left from the fixed deadline, so repeated
        // signals do not stretch the wait.
        if (errno != EINTR) return -1;
    }
}
}  // namespace

size_t sendAll(int fd, std::span<const uint8_t> bytes) {
    (void)sigpipeIgnored;
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        // A short send moves the offset on: if 600 of 1000 bytes go out, the next call starts at
        // byte 600 with 400 to send.
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // The caller resumes from the returned count; for a full non-blocking socket errno is
            // EAGAIN.
            break;
        }
    }
    return sent;
}

int pollReadable(int fd, double seconds) { return pollFor(fd, POLLIN, seconds); }
int pollWritable(int fd, double seconds) { return pollFor(fd, POLLOUT, seconds); }

bool setOption(int fd, SockOpt option, int value) {
    auto set = [fd](int level, int name, const void* v, socklen_t len) {
        return ::setsockopt(fd, level, name, v, len) == 0;
    };
    auto setTimeout = [&](int name) {
        timeval tv{};
        // 1500 becomes 1 second and 500000 microseconds. Zero or a negative value leaves both
        // fields 0, which the system takes as no timeout.
        if (value > 0) {
            tv.tv_sec = value / 1000;
            tv.tv_usec = (value % 1000) * 1000;
        }
        return set(SOL_SOCKET, name, &tv, sizeof tv);
    };
    int flag = value != 0 ? 1 : 0;
    switch (option) {
        case SockOpt::NoDelay: return set(IPPROTO_TCP, TCP_NODELAY, &flag, sizeof flag);
        case SockOpt::SendBuffer: return set(SOL_SOCKET, SO_SNDBUF, &value, sizeof value);
        case SockOpt::ReceiveBuffer: return set(SOL_SOCKET, SO_RCVBUF, &value, sizeof value);
        case SockOpt::Linger: {
            // 5 lingers for up to 5 seconds and -1 turns lingering off. 0 keeps it on with no
            // time, which makes close drop unsent data and reset a TCP connection.
            linger l{value >= 0 ? 1 : 0, value >= 0 ? value : 0};
            return set(SOL_SOCKET, SO_LINGER, &l, sizeof l);
        }
        case SockOpt::ReuseAddress: return set(SOL_SOCKET, SO_REUSEADDR, &flag, sizeof flag);
        case SockOpt::SendTimeout: return setTimeout(SO_SNDTIMEO);
        case SockOpt::ReceiveTimeout: return setTimeout(SO_RCVTIMEO);
        case SockOpt::NoSigPipe: return fd >= 0;
    }
    // Reached when the value matches no enumerator, as after a cast from an integer.
    return false;
}

bool setNonBlocking(int fd, bool on) {
    // F_SETFL replaces the whole set of status flags, so the current ones are read first and just
    // the one bit is changed.
    int flags = ::fcntl(fd, F_GETFL, 0);
    if (flags < 0) return false;
    int wanted = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
    return wanted == flags || ::fcntl(fd, F_SETFL, wanted) == 0;
}

int pendingError(int fd) {
    int err = 0;
    socklen_t len = sizeof err;
    // Reading SO_ERROR also clears it, so a second call normally gives 0 and the caller must keep
    // the first answer. After a non-blocking connect turns writable, 0 here means it succeeded.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0) return errno;
    return err;
}

}  // namespace sys
