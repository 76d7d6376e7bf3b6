#pragma once
// Error codes of the socket layer and the completion ports. Any other failure carries the system's
// errno; EINTR, EAGAIN and EINPROGRESS are all reported as SOCKERR_WOULD_BLOCK.

#include <cerrno>

#include "clib/clibTypes.h"

enum : DWORD {
    SOCKERR_CLOSED_WAIT = 17000,       // a wait ended because its queue or model was closed
    SOCKERR_PORT_TIMEOUT = 17001,      // GetQueuedCompletionStatus reached its deadline
    SOCKERR_BAD_SOCKET = 17002,        // socket -1, not registered or registered twice, bad port
    SOCKERR_PENDING = 17003,           // operation pending (never produced here)
    SOCKERR_WOULD_BLOCK = 17004,       // EINTR, EAGAIN, EINPROGRESS
    SOCKERR_PEER_CLOSED = 17005,       // recv returned 0
    SOCKERR_SHUTDOWN = 17006,          // a wait ended by a shutdown
    SOCKERR_CLOSED_AWAITING = 17007,   // the peer closed while data was awaited
    SOCKERR_ABORTED = 17008,           // the operation's socket was closed
    SOCKERR_TIMEOUT = 17010,           // a send or receive ran past its time
    SOCKERR_PORT_CREATE = 17013,       // a completion port could not be made
    SOCKERR_MODEL_STOPPED = 17014,     // the plain socket model is not running
    SOCKERR_SSL_UNSUPPORTED = 18004,   // SSL connections are not supported
};

// errno of a failed socket call in the layer's terms.
inline DWORD SocketMapError(int err) {
    return (err == EINTR || err == EAGAIN || err == EWOULDBLOCK || err == EINPROGRESS)
               ? static_cast<DWORD>(SOCKERR_WOULD_BLOCK)
               : static_cast<DWORD>(err);
}

namespace skep_detail {
// Stores a call's error code where the caller asked for one.
inline void SetError(DWORD* error, DWORD value) {
    if (error) *error = value;
}
}  // namespace skep_detail
