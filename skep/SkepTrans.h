#pragma once
// The shared pieces of the SKEP layer: the counted base of every party (peers, clients, jobs), the
// transaction record that travels between a job, a peer and the IO threads, and its message
// buffers. Records and messages come from the client model's heaps (CSkepCliModel).

#include <cstdint>

#include "clib/ISysRSManager.h"
#include "clib/clibTypes.h"
#include "skep/IocpInst.h"

class CSkepPeer;
class CSkepJob;

// Record kinds.
enum : int {
    SKEP_KIND_PACKET = 1,     // completion packet
    SKEP_KIND_JOBMSG = 2,     // job message (signal)
    SKEP_KIND_CONNECT = 3,
    SKEP_KIND_LISTEN = 4,
    SKEP_KIND_RECVBUF = 5,
    SKEP_KIND_REQUEST = 6,
    SKEP_KIND_RAWSEND = 7,
    SKEP_KIND_UNSOLICITED = 8,  // a pushed message
    SKEP_KIND_SESSION = 9,      // handed to the peer as a closing notice when the connection ends
};

// Statuses.
enum : int {
    SKEP_ST_PENDING = 0,
    SKEP_ST_DELIVERED = 1,
    SKEP_ST_CLOSED_AFTER = 2,
    SKEP_ST_ABORTED = 3,
    SKEP_ST_FAILED = 4,
    SKEP_ST_CANCELLED = 5,
    SKEP_ST_TIMEDOUT = 6,
};

// Error types.
enum : int {
    SKEP_ERRT_NONE = 0,
    SKEP_ERRT_SYSTEM = 1,
    SKEP_ERRT_SKEP = 2,
};

// Request flags.
enum : WORD {
    SKEP_REQ_PROGRESS = 0x1,
    SKEP_REQ_NOANSWER = 0x2,
    SKEP_REQ_COMPRESS = 0x4,
    SKEP_REQ_PLAIN = 0x8,
    SKEP_REQ_URGENT = 0x10,
};

// Event codes the IO thread dispatches on.
enum : int {
    SKEP_EVT_HAD_SOCKET = 1,
    SKEP_EVT_LISTEN_HAD_SOCKET = 2,
    SKEP_EVT_CREATED = 3,
    SKEP_EVT_SOCKET = 4,
    SKEP_EVT_LISTEN_OPTIONS = 5,
    SKEP_EVT_LISTEN_BOUND = 6,
    SKEP_EVT_ACCEPT = 7,
    SKEP_EVT_RESOLVE = 8,
    SKEP_EVT_CONNECT = 9,
    SKEP_FIRST_PROXYEVT = 10,
    SKEP_LAST_PROXYEVT = 55,
    SKEP_EVT_SEND = 56,
    SKEP_EVT_RECV = 57,
    SKEP_EVT_DELIVER = 58,
    SKEP_EVT_JOBFINISH = 59,
    SKEP_EVT_SIGNAL = 60,
};

// SKEP error codes (error type 2).
enum : int {
    SKEPERR_BAD_REQUEST = 1,
    SKEPERR_HAS_SOCKET = 2,
    SKEPERR_PROXY_TYPE = 3,
    SKEPERR_PROXY_NOAUTH = 4,
    SKEPERR_CLEANUP = 5,
    SKEPERR_PROXY_UNEXPECTED = 8,
    SKEPERR_PROXY_REFUSED = 9,
    SKEPERR_SOCKS5_REPLY = 10,
    SKEPERR_SOCKS5_METHOD = 11,
    SKEPERR_FRAMING = 12,
    SKEPERR_NOT_CONNECTED = 13,
    SKEPERR_PACK = 14,
    SKEPERR_CANCELLED = 19,
    SKEPERR_TIMEOUT = 20,
    SKEPERR_NO_BUFFER = 22,
    SKEPERR_SSL = 24,
};

constexpr DWORD SKEP_SYSERR_BAD_ADDRESS = 17009;
constexpr DWORD SKEP_SYSERR_SSL_REFUSED = 18005;

// The reference-counted base of every party of the layer. The link id chooses the completion port
// (and so the IO worker) that serves the object: link id modulo the number of ports.
class CSkepCaller {
public:
    CSkepCaller() = default;
    virtual ~CSkepCaller() = default;
    CSkepCaller(const CSkepCaller&) = delete;
    CSkepCaller& operator=(const CSkepCaller&) = delete;

    // On an IO thread (or the cleaning thread, with ctx NULL) when a transaction of this caller is
    // delivered. Neither the peer's nor the model's lock is held.
    virtual void OnTransaction(CThdCtx* ctx, CSkepPeer* peer, struct SKEPTRANS* trans);
    // On an IO thread for a signal posted to this caller; cancelled during the model's clean-up.
    virtual void OnSignal(BOOL cancelled, int code, uintptr_t param1, uintptr_t param2);
    virtual void AddRef() = 0;
    virtual void Release() = 0;
    virtual void Destroy() { delete this; }

    DWORD m_dwLinkId = 0;
};

// One message of a request or answer chain.
struct SKEPMSG {
    TRSBuffer buf;
    int nDataLen;
    WORD wCmd;           // from the peer's answer matching
    DWORD dwMsgType;
    DWORD dwFragment;    // 100 or more: the final fragment
    INT64 llStart;       // a request's from the coarse clock (clibGetTimeMillisCoarse)
    DWORD dwTransferred; // bytes sent, or received into the buffer
    DWORD dwReady;       // bytes plain and ready for framing or sending
    BYTE bComplete;
    INT64 llDone;
    SKEPMSG* pNext;

    BYTE* Data() const { return buf.pBuffer; }
    int Capacity() const { return buf.nCapacity; }
};

constexpr DWORD SKEP_FINAL_FRAGMENT = 100;

// The transaction record. The IOCP header comes first: the record is itself the unit a port hands
// back. Zero-filled when taken from its heap.
struct SKEPTRANS {
    IOCP_OVERLAPPED ov;
    int nKind;
    int nUser;
    INT64 llCreate;  // coarse clock, like llDeliver: may read a few ms before an earlier precise stamp
    volatile LONG nRef;
    int nEvent;
    BYTE bClosing;
    BYTE bDiscard;
    BYTE bInFlight;
    CSkepPeer* pInFlightPeer;
    SKEPTRANS* pInFlightPrev;  // the model's in-flight list, under its lock
    SKEPTRANS* pInFlightNext;
    volatile LONG nBinding;
    CSkepCaller* pCaller;
    CSkepPeer* pPeer;
    INT64 llBind;  // precise clock: the transaction time-out counts from here
    int nTimeout;
    INT64 llDeliver;
    BYTE bAwaiting;
    BYTE bAnsweredEarly;
    SKEPMSG* pReq;
    SKEPMSG* pAns;
    DWORD dwConnNo;
    DWORD dwTransId;
    SOCKBUF io;
    DWORD dwIoRequested;
    WORD wFlags;
    WORD wReqNo;
    int nStatus;
    int nErrType;
    int nErrCode;
    char* pszErrText;
    // Job messages only.
    int nSignal;
    uintptr_t param1;
    uintptr_t param2;
    CSkepJob* pJob;
};
