#pragma once
// Socket helpers shared by the transports: complete sends that never raise SIGPIPE, readiness
// waits without select's descriptor limit, and socket options named by meaning.

#include <cstddef>
#include <cstdint>
#include <span>

namespace sys {

// Sends every byte (retrying short sends and EINTR) with MSG_NOSIGNAL. Returns the bytes sent:
// fewer than asked only on an error (errno tells) or, for a non-blocking socket, EAGAIN.
size_t sendAll(int fd, std::span<const uint8_t> bytes);
inline size_t sendAll(int fd, const void* data, size_t size) {
    return sendAll(fd, {static_cast<const uint8_t*>(data), size});
}

// 1 ready (an error or hang-up counts as ready, so the caller's next call reports it),
// 0 timed out, -1 failed. A negative time waits without limit. EINTR restarts the wait with the
// time that is left.
int pollReadable(int fd, double seconds);
int pollWritable(int fd, double seconds);

enum class SockOpt : int {
    NoDelay,         // bool
    SendBuffer,      // bytes
    ReceiveBuffer,   // bytes
    Linger,          // seconds; negative turns lingering off
    ReuseAddress,    // bool
    SendTimeout,     // milliseconds, 0 = none
    ReceiveTimeout,  // milliseconds, 0 = none
    NoSigPipe,       // nothing to set on Linux: every send of ours passes MSG_NOSIGNAL
};
bool setOption(int fd, SockOpt, int value);

bool setNonBlocking(int fd, bool on);
// The socket's pending error (SO_ERROR), or the errno of getsockopt itself when that fails.
int pendingError(int fd);

}  // namespace sys
