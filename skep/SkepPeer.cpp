/*
 * Runs one connection from connect or listen, through up to two proxy hops, to framed requests and
 * answers, driven by the completions passed to its handlers. A request goes from the send queue to
 * the single sending slot, then to the awaiting list, and ends in the done list, from which the
 * model is asked to deliver it. Pump is the centre: it frames received bytes, matches them to
 * requests, restarts the receive and picks the next send. The lists and slots are guarded by
 * m_lock, and a lost connection moves the requests they hold to the done list.
 */
#include "skep/SkepPeer.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "clib/Interlocked.h"
#include "clib/LangMngr.h"
#include "clib/clibReportVerify.h"
#include "clib/clibText.h"
#include "clib/clibTime.h"
#include "skep/IocpInst.h"
#include "skep/NetHost.h"
#include "skep/SkepCliModel.h"
#include "skep/SkepClient.h"
#include "skep/SockApi.h"

namespace {

constexpr int kProxyBuffer = 4096;

bool UnusableAddress(const IPADDR16& a) {
    static const IPADDR16 zero{};
    IPADDR16 ones;
    std::memset(ones.bytes, 0xFF, sizeof(ones.bytes));
    return clibCompareIPAddr(a, zero) == 0 || clibCompareIPAddr(a, ones) == 0;
}

// Keeps the last byte for the terminator and clears the rest of the field, so no tail of a longer
// earlier text stays. A 70-character text in a 64-byte field is cut to 63; NULL gives an empty
// text.
void CopyCut(char* dst, size_t size, const char* src) {
    size_t n = src ? std::min(std::strlen(src), size - 1) : 0;
    if (n) std::memcpy(dst, src, n);
    std::memset(dst + n, 0, size - n);
}

// Proxy steps: event = first + 23 * hop + step.
enum : int {
    STEP_ADDRESS = 0,
    STEP_CONNECT = 1,
    STEP_HTTP = 2,
    STEP_SOCKS4 = 3,
    STEP_SOCKS4A = 4,
    STEP_SOCKS5_GREETING = 5,
    STEP_SOCKS5_USERPASS = 6,
    STEP_SOCKS5_CONNECT = 7,
    STEP_RELAY = 8,
};
// Hop 1 starts 23 events after hop 0, which leaves room for steps 0 to 22; a step is found again
// as the remainder by 23.
int ProxyEvent(int hop, int step) { return SKEP_FIRST_PROXYEVT + 23 * hop + step; }
// Maps a build step to its send step; the receive step is one higher. HTTP (2) gives 9 and 10,
// SOCKS4 (3) gives 11 and 12, the relay (8) gives 21 and 22.
int SendStepOf(int buildStep) { return 9 + 2 * (buildStep - STEP_HTTP); }

}  // namespace

CSkepPeer::CSkepPeer(CSkepCliModel* model) : m_pCliModel(model) {
    CLIB_VERIFY_TEXT(model != nullptr, "m_pCliModel != __null");
    if (model) {
        model->AddRef();
        m_PeerOpt = model->m_PeerOpt;
    }
    m_tHeartbeat = std::time(nullptr);
}

CSkepPeer::~CSkepPeer() {
    CLIB_VERIFY_TEXT(m_pCliModel != nullptr, "m_pCliModel != __null");
    // Freed only here: an aborted accept may still read it until its completion is handled.
    if (m_pAccepter) SocketFreeAccepter(m_pAccepter, TRUE);
    CSockCntxsMapper::ReleaseCntx(m_pSockCntx);
    if (m_pClient) m_pClient->Release();
}

void CSkepPeer::AddRef() { InterlockedIncrement(&m_nRef); }

void CSkepPeer::Release() {
    if (InterlockedDecrement(&m_nRef) != 0) return;
    // Destroy frees this object, so the model pointer is saved first. The model goes last because
    // the destructor still runs with it.
    CSkepCliModel* model = m_pCliModel;
    Destroy();
    if (model) model->Release();
}

void CSkepPeer::SetProxy(int type, const char* host, uint16_t port, BOOL auth, const char* user,
                         const char* password) {
    std::lock_guard lock(m_lock);
    PROXYOPTIONS& p = m_PeerOpt.proxy;
    p.naType[0] = type;
    CopyCut(p.szServer[0], sizeof(p.szServer[0]), host);
    p.nPort[0] = port;
    p.bAuth[0] = auth ? 1 : 0;
    CopyCut(p.szUser[0], sizeof(p.szUser[0]), user);
    CopyCut(p.szPassword[0], sizeof(p.szPassword[0]), password);
}

DWORD CSkepPeer::GetPeerFlags() {
    std::lock_guard lock(m_lock);
    return m_dwPeerFlags;
}

DWORD CSkepPeer::ModifyPeerFlags(DWORD set, DWORD clear) {
    std::lock_guard lock(m_lock);
    // Clearing comes before setting, so a bit in both ends up set: 0x5 with set 0x2 and clear 0x4
    // gives 0x3.
    m_dwPeerFlags = set | (m_dwPeerFlags & ~clear);
    return m_dwPeerFlags;
}

void CSkepPeer::SetRelayAddress(const IPADDR16& addr, uint16_t port) {
    m_relayAddr = addr;
    m_nRelayPort = port;
}

IPADDR16 CSkepPeer::GetPublicAddress(uint16_t* port) const {
    static const IPADDR16 zero{};
    // The first address that is not all zeros wins, so one reported by a relay goes before the two
    // others. With none found, the port is 0 and the address all zeros.
    const std::pair<const IPADDR16*, uint16_t> order[] = {
        {&m_relayAddr, m_nRelayPort}, {&m_addr3, m_nPort3}, {&m_addr2, m_nPort2}};
    for (const auto& [addr, p] : order) {
        if (clibCompareIPAddr(*addr, zero) != 0) {
            if (port) *port = p;
            return *addr;
        }
    }
    if (port) *port = 0;
    return zero;
}

UINT64 CSkepPeer::GetMacAddress() const {
    UINT64 v = 0;
    for (BYTE b : m_mac) v = (v << 8) | b;
    return v;
}

void CSkepPeer::GetEventText(int event, char* buffer, int size) const {
    LoadTransportMessage(event >= 0 && event <= 63 ? 20190 + event : 20254, buffer, size);
}

const char* CSkepPeer::GetStateText(int state) const {
    return CMLangMngr::LoadString(nullptr, state >= 0 && state <= 3 ? 20255 + state : 20259);
}

char* CSkepPeer::GetErrorText(int errType, int code, const char* text, char* buffer, int size) const {
    return m_pCliModel->GetErrorText(errType, code, text, buffer, size);
}

void CSkepPeer::AbortTransaction(SKEPTRANS* t, int errType, int code, const char* text) {
    if (!t) return;
    CSkepCliModel::SetTransError(t, SKEP_ST_ABORTED, errType, code, text);
    m_pCliModel->FreeTransaction(t);
}

// Cuts off the leading run of complete messages and passes it to the caller. With two complete
// messages followed by one still filling, the two are returned and the third becomes the new head;
// an incomplete head gives NULL.
SKEPMSG* CSkepPeer::TakeMessages(SKEPTRANS* t, BOOL requestSide) {
    std::lock_guard lock(m_lock);
    SKEPMSG** chain = requestSide ? &t->pReq : &t->pAns;
    SKEPMSG* head = *chain;
    if (!head || !head->bComplete) return nullptr;
    SKEPMSG* last = head;
    while (last->pNext && last->pNext->bComplete) last = last->pNext;
    *chain = last->pNext;
    last->pNext = nullptr;
    return head;
}

int CSkepPeer::GetState() {
    std::lock_guard lock(m_lock);
    return m_nState;
}

CSkepClient* CSkepPeer::GetClient() {
    std::lock_guard lock(m_lock);
    if (m_pClient) m_pClient->AddRef();
    return m_pClient;
}

// A given client replaces the owner at once. Without one, the owner is removed just when it is
// still the expected one, so a late detach by a former client leaves its successor in place.
void CSkepPeer::SetOwner(CSkepClient* client, CSkepClient* expected) {
    CSkepClient* old = nullptr;
    {
        std::lock_guard lock(m_lock);
        if (client) {
            client->AddRef();
            old = m_pClient;
            m_pClient = client;
            m_dwLinkId = client->m_dwLinkId;
        } else if (m_pClient == expected) {
            old = m_pClient;
            m_pClient = nullptr;
        }
    }
    // Outside the lock: this may be the last reference, and destroying a client releases its peer
    // in turn.
    if (old) old->Release();
}

void CSkepPeer::OnHeartBeatTimer(CThdCtx* ctx) {
    CSkepClient* client = GetClient();
    if (!client) return;
    client->OnHeartbeat(ctx);
    client->Release();
}

// ---------------------------------------------------------------------------------------------
// Done list and delivery

void CSkepPeer::ToDone(SKEPTRANS* t, int status, int errType, int code, const char* text) {
    // A negative status leaves the stored status and error as they are, which is how successes and
    // answers pass.
    if (status >= 0) CSkepCliModel::SetTransError(t, status, errType, code, text);
    // The list takes over the hold that the sender's slot or list had on the transaction, so
    // callers drop their pointer without releasing it.
    m_done.push_back(t);
}

void CSkepPeer::AskDelivery() {
    if (!m_done.empty()) m_pCliModel->RequestDelivery(this);
}

// Oldest first, which keeps a connect's result ahead of the packets that follow it. Takes no lock
// of its own.
SKEPTRANS* CSkepPeer::TakeDone() {
    if (m_done.empty()) return nullptr;
    SKEPTRANS* t = m_done.front();
    m_done.pop_front();
    return t;
}

void CSkepPeer::FailTransaction(SKEPTRANS* t, int errType, int code, const char* text, CSkepCaller* caller) {
    std::lock_guard lock(m_lock);
    m_pCliModel->BindTransaction(t, this, caller);
    ToDone(t, SKEP_ST_FAILED, errType, code, text);
    AskDelivery();
}

// ---------------------------------------------------------------------------------------------
// Connecting

BOOL CSkepPeer::ConnectPlain(const char* name, const char* host, uint16_t port, int user, CSkepCaller* caller) {
    return Connect(name, host, port, 0, nullptr, nullptr, nullptr, user, caller);
}

// Returns TRUE when the connect is under way; its outcome then comes through the done list. FALSE
// has also been reported there, except when no transaction could be allocated.
BOOL CSkepPeer::Connect(const char* name, const char* host, uint16_t port, int mode, const SslConnOption* option,
                        const SslConnString* text, const SslConnFlags* flags, int user, CSkepCaller* caller) {
    std::lock_guard lock(m_lock);
    InterlockedIncrement(&m_nBusy);
    if (m_hSocket >= 0 || m_pConnect) {
        SKEPTRANS* t = m_pCliModel->AllocTransaction(m_dwConnNo, SKEP_KIND_CONNECT, user);
        if (!t) return FALSE;
        t->nEvent = SKEP_EVT_HAD_SOCKET;
        m_pCliModel->BindTransaction(t, this, caller);
        ToDone(t, SKEP_ST_FAILED, SKEP_ERRT_SKEP, SKEPERR_HAS_SOCKET, nullptr);
        AskDelivery();
        return FALSE;
    }
    m_dwConnNo = m_pCliModel->NextConnNo();
    SKEPTRANS* t = m_pCliModel->AllocTransaction(m_dwConnNo, SKEP_KIND_CONNECT, user);
    if (!t) return FALSE;
    m_pCliModel->BindTransaction(t, this, caller);
    m_pConnect = t;
    t->nEvent = SKEP_EVT_CREATED;
    m_name = name ? std::string(name).substr(0, 255) : std::string();
    m_host = host ? std::string(host).substr(0, 255) : std::string();
    m_nPort = port;
    m_nMode = mode;
    m_sslOption.Assign(option);
    m_sslString.Assign(text);
    m_sslFlags.Assign(flags);
    if (mode == 3) {
        BOOL sslError = FALSE;
        char why[256] = {};
        // A trial run of the SSL settings: the session is released again right away, and a refusal
        // ends the connect before a socket is opened.
        void* session = m_pCliModel->CreateSSLSession(m_name.c_str(), m_host.c_str(), port, mode, option, text, flags,
                                                      &sslError, why, sizeof(why));
        if (!session) {
            FailConnect(sslError ? SKEP_ERRT_SYSTEM : SKEP_ERRT_SKEP,
                        sslError ? static_cast<int>(SKEP_SYSERR_SSL_REFUSED) : SKEPERR_SSL, why);
            return FALSE;
        }
        m_pCliModel->ReleaseSSLSession(session);
    }
    m_relayAddr = IPADDR16{};
    m_nRelayPort = 0;
    m_nProxyHop = -1;
    const PROXYOPTIONS& p = m_PeerOpt.proxy;
    // Takes the first configured proxy. With type 0 unset and type 1 set the hop is 1, and -1
    // means a direct connection.
    for (int h = 0; h < 2 && m_nProxyHop < 0; h++) {
        if (p.naType[h] != PROXY_NONE) m_nProxyHop = h;
    }
    // With a proxy the socket goes to the proxy's own address; the real target is named later in
    // the handshake.
    bool ok = m_nProxyHop < 0
                  ? StartConnectTo(m_host.c_str(), m_nPort, SKEP_EVT_CONNECT)
                  : StartConnectTo(p.szServer[m_nProxyHop], p.nPort[m_nProxyHop], ProxyEvent(m_nProxyHop, STEP_CONNECT));
    return ok ? TRUE : FALSE;
}

// Ends a connect or listen that has not succeeded and hands its transaction over with the error.
// The slot is emptied, so a completion that still arrives fails the comparison with m_pConnect and
// is ignored.
void CSkepPeer::FailConnect(int errType, int code, const char* text) {
    CloseSocket();
    m_nState = SKEP_PEER_FAILED;
    if (m_pConnect) {
        m_pConnect->bClosing = 1;
        ToDone(m_pConnect, SKEP_ST_FAILED, errType, code, text);
        m_pConnect = nullptr;
    }
    AskDelivery();
}

bool CSkepPeer::ApplySocketOptions() {
    auto setopt = [&](int level, int name, const void* v, socklen_t len) {
        return ::setsockopt(m_hSocket, level, name, v, len) == 0;
    };
    const int one = 1;
    // Linger with a time of 0 makes the close drop unsent data and reset the connection instead of
    // waiting.
    linger lg{1, 0};
    bool ok = true;
    // The chain stops at the first failure, so errno still belongs to the call that failed when
    // the caller reads it.
    if (m_PeerOpt.bLinger) ok = ok && setopt(SOL_SOCKET, SO_LINGER, &lg, sizeof(lg));
    if (m_PeerOpt.bReuseAddr) ok = ok && setopt(SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    if (m_PeerOpt.bNoDelay) ok = ok && setopt(IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    if (m_PeerOpt.nSendBuffer > 0) ok = ok && setopt(SOL_SOCKET, SO_SNDBUF, &m_PeerOpt.nSendBuffer, sizeof(int));
    if (m_PeerOpt.nRecvBuffer > 0) ok = ok && setopt(SOL_SOCKET, SO_RCVBUF, &m_PeerOpt.nRecvBuffer, sizeof(int));
    return ok;
}

// Accepts a single connection, which then becomes the peer's own. The transaction's event moves on
// with the steps, so a failure tells how far the listen came.
BOOL CSkepPeer::Listen(const char* host, uint16_t port, int family, int user, CSkepCaller* caller) {
    std::lock_guard lock(m_lock);
    InterlockedIncrement(&m_nBusy);
    if (m_hSocket >= 0 || m_pConnect) {
        SKEPTRANS* t = m_pCliModel->AllocTransaction(m_dwConnNo, SKEP_KIND_LISTEN, user);
        if (!t) return FALSE;
        t->nEvent = SKEP_EVT_LISTEN_HAD_SOCKET;
        m_pCliModel->BindTransaction(t, this, caller);
        ToDone(t, SKEP_ST_FAILED, SKEP_ERRT_SKEP, SKEPERR_HAS_SOCKET, nullptr);
        AskDelivery();
        return FALSE;
    }
    m_dwConnNo = m_pCliModel->NextConnNo();
    SKEPTRANS* t = m_pCliModel->AllocTransaction(m_dwConnNo, SKEP_KIND_LISTEN, user);
    if (!t) return FALSE;
    m_pCliModel->BindTransaction(t, this, caller);
    m_pConnect = t;
    t->nEvent = SKEP_EVT_CREATED;
    m_host = host ? std::string(host).substr(0, 255) : std::string();
    m_nPort = port;
    m_nProxyHop = -1;
    IPADDR16 addr = SocketResolve(m_host.c_str(), FALSE, nullptr);
    if (family != AF_INET && family != AF_INET6) family = clibIsIPv4Addr(addr) ? AF_INET : AF_INET6;
    DWORD err = 0;
    auto fail = [&](DWORD code) {
        if (m_pAccepter) {
            SocketFreeAccepter(m_pAccepter, TRUE);
            m_pAccepter = nullptr;
        }
        FailConnect(SKEP_ERRT_SYSTEM, static_cast<int>(code ? code : static_cast<DWORD>(errno)), nullptr);
        return FALSE;
    };
    t->nEvent = SKEP_EVT_SOCKET;
    m_hSocket = SocketCreate(family, TRUE, 0, &err);
    if (m_hSocket < 0) return fail(err);
    if (!ApplySocketOptions()) return fail(0);
    t->nEvent = SKEP_EVT_LISTEN_OPTIONS;
    sockaddr_in6 sa{};
    int len = 0;
    if (!clibMakeSockAddr(addr, port, family, reinterpret_cast<sockaddr*>(&sa), &len) ||
        !SocketBind(m_hSocket, reinterpret_cast<sockaddr*>(&sa), len, &err)) {
        return fail(err ? err : SKEP_SYSERR_BAD_ADDRESS);
    }
    t->nEvent = SKEP_EVT_LISTEN_BOUND;
    if (!SocketListen(m_hSocket, &err)) return fail(err);
    t->nEvent = SKEP_EVT_ACCEPT;
    CIocpInst* iocp = m_pCliModel->PortOf(m_dwLinkId);
    if (!SocketBindToIocp(m_hSocket, iocp, 0, nullptr, &err)) return fail(err);
    m_pAccepter = SocketCreateAccepter(iocp, 0, 0, nullptr, &err);
    // Registered before the call, because the completion can run on another thread before
    // SocketAcceptAsync returns; a failed start has to undo it.
    m_pCliModel->SetInFlight(this, t);
    if (!SocketAcceptAsync(m_hSocket, m_pAccepter, nullptr, nullptr, &t->ov, &err)) {
        m_pCliModel->UnsetInFlight(t);
        return fail(err);
    }
    return TRUE;
}

void CSkepPeer::OnAcceptDone(SKEPTRANS* t, BOOL ok, DWORD error) {
    // A completion after a close finds the slot empty and is ignored; the accepter left behind is
    // freed by the destructor.
    if (t != m_pConnect || !m_pAccepter) return;
    if (!ok) {
        SocketFreeAccepter(m_pAccepter, FALSE);
        m_pAccepter = nullptr;
        FailConnect(SKEP_ERRT_SYSTEM, static_cast<int>(error), nullptr);
        return;
    }
    DWORD err = 0;
    const int accepted = SocketBindAccepted(m_pAccepter, nullptr, &err);
    SocketFreeAccepter(m_pAccepter, TRUE);
    m_pAccepter = nullptr;
    // Exactly one connection: the listener goes, the accepted socket becomes the peer's.
    CloseSocket();
    // Set even when accepted is negative, so FailConnect finds no socket left to close.
    m_hSocket = accepted;
    if (accepted < 0) {
        FailConnect(SKEP_ERRT_SYSTEM, static_cast<int>(err), nullptr);
        return;
    }
    const int one = 1;
    linger lg{1, 0};
    ::setsockopt(accepted, SOL_SOCKET, SO_LINGER, &lg, sizeof(lg));
    ::setsockopt(accepted, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    ::setsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
    NoteConnection();
    Established();
}

// Shared by direct connects and proxy hops; event says which step a completion or failure belongs
// to. On false, the connect has already been failed.
bool CSkepPeer::StartConnectTo(const char* host, uint16_t port, int event) {
    BOOL v6 = FALSE;
    IPADDR16 addr = SocketResolve(host, TRUE, &v6);
    if (UnusableAddress(addr)) {
        FailConnect(SKEP_ERRT_SYSTEM, static_cast<int>(SKEP_SYSERR_BAD_ADDRESS), nullptr);
        return false;
    }
    const bool ipv4 = clibIsIPv4Addr(addr);
    m_pConnect->nEvent = SKEP_EVT_SOCKET;
    DWORD err = 0;
    m_hSocket = SocketCreate(ipv4 ? AF_INET : AF_INET6, TRUE, 0, &err);
    if (m_hSocket < 0) {
        FailConnect(SKEP_ERRT_SYSTEM, static_cast<int>(err), nullptr);
        return false;
    }
    auto setopt = [&](int level, int name, const void* v, socklen_t len) {
        return ::setsockopt(m_hSocket, level, name, v, len) == 0;
    };
    if (!ApplySocketOptions()) {
        FailConnect(SKEP_ERRT_SYSTEM, errno, nullptr);
        return false;
    }
    m_pConnect->nEvent = event - 1;
    sockaddr_in6 sa{};
    int len = 0;
    clibMakeSockAddr(addr, port, ipv4 ? AF_INET : AF_INET6, reinterpret_cast<sockaddr*>(&sa), &len);
    m_pConnect->nEvent = event;
    sockaddr_in6 any{};
    any.sin6_family = static_cast<sa_family_t>(ipv4 ? AF_INET : AF_INET6);
    // Milliseconds split into seconds and microseconds: 1500 becomes 1 and 500000.
    timeval tv{m_PeerOpt.nSocketTimeout / 1000, (m_PeerOpt.nSocketTimeout % 1000) * 1000};
    if (!SocketBind(m_hSocket, reinterpret_cast<sockaddr*>(&any), ipv4 ? sizeof(sockaddr_in) : sizeof(sockaddr_in6),
                    &err) ||
        !SocketBindToIocp(m_hSocket, m_pCliModel->PortOf(m_dwLinkId), 0, nullptr, &err) ||
        !setopt(SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof(tv)) || !setopt(SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv))) {
        FailConnect(SKEP_ERRT_SYSTEM, static_cast<int>(err ? err : static_cast<DWORD>(errno)), nullptr);
        return false;
    }
    m_pCliModel->SetInFlight(this, m_pConnect);
    if (!SocketConnectAsync(m_hSocket, reinterpret_cast<sockaddr*>(&sa), len, &m_pConnect->ov, &err)) {
        m_pCliModel->UnsetInFlight(m_pConnect);
        FailConnect(SKEP_ERRT_SYSTEM, static_cast<int>(err), nullptr);
        return false;
    }
    return true;
}

void CSkepPeer::OnConnectDone(SKEPTRANS* t, BOOL ok, DWORD error) {
    if (t != m_pConnect) return;
    if (!ok) {
        FailConnect(SKEP_ERRT_SYSTEM, static_cast<int>(error), nullptr);
        return;
    }
    NoteConnection();
    // Behind a proxy the TCP connection is just the start; Established waits until the last hop
    // has answered.
    if (m_nProxyHop >= 0) {
        StartProxyHop(m_nProxyHop);
    } else {
        Established();
    }
}

void CSkepPeer::NoteConnection() {
    sockaddr_storage local{}, remote{};
    SocketGetNames(m_hSocket, reinterpret_cast<sockaddr*>(&local), reinterpret_cast<sockaddr*>(&remote));
    char l[64], r[64];
    m_localAddr = clibSockAddrToIPAddr(reinterpret_cast<sockaddr*>(&local));
    clibFormatIPAddr(m_localAddr, l, sizeof(l));
    clibFormatIPAddr(clibSockAddrToIPAddr(reinterpret_cast<sockaddr*>(&remote)), r, sizeof(r));
    char text[160];
    std::snprintf(text, sizeof(text), "%s,%d-%s,%d", l, clibSockAddrGetPort(reinterpret_cast<sockaddr*>(&local)), r,
                  clibSockAddrGetPort(reinterpret_cast<sockaddr*>(&remote)));
    CopyCut(m_szConnText, sizeof(m_szConnText), text);
    GetLocalMacAddress(m_localAddr, m_mac);
}

// Common end of an accept, a direct connect and a proxy handshake. Sets up the receive buffer and
// the session transaction, hands over the connect result and starts the first receive.
void CSkepPeer::Established() {
    m_nState = SKEP_PEER_CONNECTED;
    m_llLastIo = m_llLastRecv = m_llLastSend = clibGetTimeMillis();
    SKEPTRANS* leftover = nullptr;
    // A proxy may have sent the server's first bytes along with its own answer; what
    // ExamineProxyAnswer did not consume is still here.
    if (m_pConnect && m_pConnect->pAns && m_pConnect->pAns->dwReady > 0) leftover = m_pConnect;
    m_pRecvBuf = m_pCliModel->AllocTransaction(m_dwConnNo, SKEP_KIND_RECVBUF, 0);
    if (m_pRecvBuf && leftover) {
        // Bytes that followed the last proxy answer are the server's first bytes.
        SKEPMSG* from = leftover->pAns;
        if (m_pCliModel->GrowMsgBuffer(m_pRecvBuf->pAns, static_cast<int>(from->dwReady), 0)) {
            std::memcpy(m_pRecvBuf->pAns->Data(), from->Data(), from->dwReady);
            m_pRecvBuf->pAns->dwReady = from->dwReady;
        }
        from->dwReady = 0;
    }
    // Stays with the connection until CloseWithReason moves it to the done list, which is how the
    // end of the connection is reported.
    m_pSession = m_pCliModel->AllocTransaction(m_dwConnNo, SKEP_KIND_SESSION, 0);
    if (m_pSession) m_pCliModel->BindTransaction(m_pSession, this, nullptr);
    if (m_pConnect) {
        // Before Pump, so the connect's result stands ahead of any packet framed there.
        ToDone(m_pConnect, -1, 0, 0, nullptr);
        m_pConnect = nullptr;
    }
    AskDelivery();
    if (!m_pRecvBuf) {
        CloseWithReason(SKEP_ERRT_SKEP, SKEPERR_NO_BUFFER, nullptr);
        return;
    }
    // As after a receive: frames what the handshake left over and starts receiving.
    Pump(false, true);
}

// ---------------------------------------------------------------------------------------------
// Requests

SKEPTRANS* CSkepPeer::CreateRequest(int user) {
    return m_pCliModel->AllocTransaction(m_dwConnNo, SKEP_KIND_REQUEST, user);
}

// Packs and queues a request. TRUE means that it was packed and passed on; a missing connection or
// a later failure comes through the done list. When the request can go at once, its bytes are
// written after the lock is released.
BOOL CSkepPeer::SendTransaction(SKEPTRANS* t, CSkepCaller* caller) {
    if (t->pReq) {
        t->pReq->llStart = t->pReq->llDone = 0;
        t->pReq->bComplete = 0;
        // StartSend counts from dwTransferred, so a transaction sent a second time would otherwise
        // skip its first bytes.
        t->pReq->dwTransferred = 0;
    }
    InterlockedIncrement(&m_nBusy);
    LateWrite write;
    {
        std::lock_guard lock(m_lock);
        m_pCliModel->BindTransaction(t, this, caller);
        if (!t->pReq || !PackRequest(t, t->pReq)) {
            ToDone(t, SKEP_ST_FAILED, SKEP_ERRT_SKEP, SKEPERR_PACK, nullptr);
            AskDelivery();
            return FALSE;
        }
        // StartSend fills the record behind m_pLateWrite at most once. The earlier pointer is put
        // back before the lock goes, since write is a local of this call.
        LateWrite* outer = m_pLateWrite;
        m_pLateWrite = outer ? nullptr : &write;  // a nested call writes under the lock as before
        QueueRequest(t, caller, TRUE);
        m_pLateWrite = outer;
    }
    if (write.trans) WriteAfterUnlock(write);
    return TRUE;
}

// Writes the bytes picked by StartSend without holding the peer lock, so other threads can use the
// peer during the call. The request still fills the sending slot, which keeps Pump from starting a
// second send that could mix into this one.
void CSkepPeer::WriteAfterUnlock(LateWrite& write) {
    BeforeWriteAfterUnlock();
    ssize_t n = -1;
    int error = 0;
    {
        // The close of the socket takes this mutex too: the bytes reach this socket or none.
        std::shared_lock io(write.cntx->m_ioMutex);
        if (write.cntx->m_bClosed) {
            error = EBADF;
        } else {
            // MSG_DONTWAIT keeps this thread from blocking; MSG_NOSIGNAL turns a broken connection
            // into an error instead of SIGPIPE.
            n = ::send(write.cntx->m_hSocket, write.data, write.length, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0) error = errno;
        }
    }
    CSockCntxsMapper::ReleaseCntx(write.cntx);
    {
        std::lock_guard lock(m_lock);
        // A close meanwhile failed the slot and emptied it; nothing else touches a sending slot.
        if (write.trans == m_pSending && m_nState == SKEP_PEER_CONNECTED) {
            // Whatever follows takes the port, as after a direct send under the lock.
            m_bDirectSend = true;
            if (n > 0) {
                OnSendDone(m_pSending, TRUE, static_cast<DWORD>(n), 0);
            } else if (n < 0 && error != EAGAIN && error != EWOULDBLOCK && error != EINTR) {
                CloseWithReason(SKEP_ERRT_SYSTEM, error, nullptr);
            } else {
                // Nothing was written, or the send would block: the same bytes go again through
                // the port.
                StartSend();
            }
            m_bDirectSend = false;
        }
    }
    // Pairs with StartSend's reference, which kept the request's buffer valid while the lock was
    // open.
    m_pCliModel->FreeTransaction(write.trans);
}

void CSkepPeer::QueueRequest(SKEPTRANS* t, CSkepCaller* caller, BOOL bound) {
    // SendTransaction already holds this lock, so it has to be one that the same thread can take
    // again.
    std::lock_guard lock(m_lock);
    t->nEvent = SKEP_EVT_SEND;
    if (!bound) m_pCliModel->BindTransaction(t, this, caller);
    if (!m_pCliModel->FitMsgBuffer(t->pReq, t->pReq->nDataLen)) {
        ToDone(t, SKEP_ST_FAILED, SKEP_ERRT_SKEP, SKEPERR_NO_BUFFER, nullptr);
        AskDelivery();
        return;
    }
    if (m_nState != SKEP_PEER_CONNECTED) {
        ToDone(t, SKEP_ST_FAILED, SKEP_ERRT_SKEP, SKEPERR_NOT_CONNECTED, nullptr);
        AskDelivery();
        return;
    }
    const bool urgent = t->wFlags & SKEP_REQ_URGENT;
    if (urgent) {
        // Goes behind the urgent ones already queued and ahead of the ordinary ones: U1 U2 N1 with
        // a new U3 becomes U1 U2 U3 N1.
        auto it = std::find_if(m_sendQueue.begin(), m_sendQueue.end(),
                               [](SKEPTRANS* q) { return !(q->wFlags & SKEP_REQ_URGENT); });
        m_sendQueue.insert(it, t);
    } else {
        m_sendQueue.push_back(t);
    }
    const int depth = m_pCliModel->GetQueueDepth();
    // Starts now when no send is running and the depth allows it; otherwise a later Pump takes it
    // from the queue. With depth 4 and four requests awaiting, an ordinary request stays queued,
    // while depth 0 sets no limit.
    if (!m_pSending && (urgent || depth <= 0 || static_cast<int>(m_awaiting.size()) < depth)) Pump(false, false);
}

// Finds the request an answer belongs to and returns it with a hold the caller must give back or
// pass on. The sending slot is searched too, because an answer can arrive before the send's
// completion is handled. Queued requests are left out, as their bytes have not gone.
SKEPTRANS* CSkepPeer::FindTransaction(DWORD id, BOOL final) {
    // Every holder of a transaction owns one reference and one binding.
    if (m_pSending && m_pSending->dwTransId == id) {
        m_pCliModel->AddRefTransaction(m_pSending);
        InterlockedIncrement(&m_pSending->nBinding);
        // Tells OnSendDone that the answer is complete, so it releases the slot's hold instead of
        // putting the request among the awaiting.
        if (final) m_pSending->bAnsweredEarly = 1;
        return m_pSending;
    }
    for (auto it = m_awaiting.begin(); it != m_awaiting.end(); ++it) {
        SKEPTRANS* t = *it;
        if (t->dwTransId != id) continue;
        if (final) {
            // Answers mostly come in the order of their requests: the oldest goes without the
            // general erase.
            if (it == m_awaiting.begin()) {
                m_awaiting.pop_front();
            } else {
                m_awaiting.erase(it);
            }
            t->bAwaiting = 0;
        } else {
            m_pCliModel->AddRefTransaction(t);
            InterlockedIncrement(&t->nBinding);
        }
        return t;
    }
    return nullptr;
}

// Looks among queued and awaiting requests; one whose bytes are being sent is not found and gives
// FALSE. Entries already cancelled or timed out are passed over, since their result was handed
// over before.
BOOL CSkepPeer::CancelTransaction(DWORD id) {
    std::lock_guard lock(m_lock);
    for (auto it = m_sendQueue.begin(); it != m_sendQueue.end(); ++it) {
        SKEPTRANS* t = *it;
        if (t->dwTransId != id || t->nStatus == SKEP_ST_CANCELLED || t->nStatus == SKEP_ST_TIMEDOUT) continue;
        m_sendQueue.erase(it);
        ToDone(t, SKEP_ST_CANCELLED, SKEP_ERRT_SKEP, SKEPERR_CANCELLED, nullptr);
        AskDelivery();
        return TRUE;
    }
    for (auto it = m_awaiting.begin(); it != m_awaiting.end(); ++it) {
        SKEPTRANS* t = *it;
        if (t->dwTransId != id || t->nStatus == SKEP_ST_CANCELLED || t->nStatus == SKEP_ST_TIMEDOUT) continue;
        EndAwaiting(it, SKEP_ST_CANCELLED, SKEPERR_CANCELLED);
        AskDelivery();
        SendWaitingRequest();
        return TRUE;
    }
    return FALSE;
}

// Reports an awaiting request as cancelled or timed out and returns the iterator to go on with.
// The caller asks for the delivery.
std::deque<SKEPTRANS*>::iterator CSkepPeer::EndAwaiting(std::deque<SKEPTRANS*>::iterator it, int status, int code) {
    SKEPTRANS* t = *it;
    if (t->wFlags & SKEP_REQ_PROGRESS) {
        // Pieces of its answer may still come: the entry stays to drop them.
        m_pCliModel->AddRefTransaction(t);
        // The awaiting list and the done list now both hold the transaction, so each needs its own
        // reference and binding.
        InterlockedIncrement(&t->nBinding);
        ++it;
    } else {
        // A late answer comes as a push whether the entry stays or not; kept, it would wait (with
        // its caller) for the connection's life on a server that never answers it.
        it = m_awaiting.erase(it);
        t->bAwaiting = 0;
    }
    ToDone(t, status, SKEP_ERRT_SKEP, code, nullptr);
    return it;
}

void CSkepPeer::CheckTimeouts(INT64 now) {
    std::lock_guard lock(m_lock);
    // A time-out of 0 for the peer turns the whole check off, also for requests that carry their
    // own.
    if (m_PeerOpt.nTransactionTimeout == 0) return;
    auto expired = [&](SKEPTRANS* t) {
        // An entry kept by EndAwaiting has been reported already and must not expire a second
        // time.
        if (t->nStatus == SKEP_ST_CANCELLED || t->nStatus == SKEP_ST_TIMEDOUT) return false;
        // The request's own limit goes before the peer's. With 30000, a request bound at 1000 is
        // still in time at 31000 and expires at 31001.
        int limit = t->nTimeout ? t->nTimeout : m_PeerOpt.nTransactionTimeout;
        return static_cast<int32_t>(now - t->llBind) > limit;
    };
    bool any = false;
    for (auto it = m_sendQueue.begin(); it != m_sendQueue.end();) {
        if (expired(*it)) {
            ToDone(*it, SKEP_ST_TIMEDOUT, SKEP_ERRT_SKEP, SKEPERR_TIMEOUT, nullptr);
            it = m_sendQueue.erase(it);
            any = true;
        } else {
            ++it;
        }
    }
    for (auto it = m_awaiting.begin(); it != m_awaiting.end();) {
        if (!expired(*it)) {
            ++it;
            continue;
        }
        it = EndAwaiting(it, SKEP_ST_TIMEDOUT, SKEPERR_TIMEOUT);
        any = true;
    }
    if (any) {
        AskDelivery();
        SendWaitingRequest();
    }
}

void CSkepPeer::SendWaitingRequest() {
    // A request the queue depth held back goes once an awaiting one has left the count.
    if (!m_pSending && !m_sendQueue.empty()) Pump(false, false);
}

// ---------------------------------------------------------------------------------------------
// The I/O pump

int CSkepPeer::ReadPacket(SKEPMSG* msg) {
    // Gets the size of the packet at the front and makes room for it. A result of 0 or less, also
    // when the buffer cannot grow, is treated by Pump as a framing error.
    int size = GetPacketSize(msg->Capacity(), msg->Data(), static_cast<int>(msg->dwReady));
    if (size >= msg->Capacity() && size > 0) {
        if (!m_pCliModel->GrowMsgBuffer(msg, size, static_cast<int>(msg->dwReady))) return -1;
    }
    return size;
}

CSockCntx* CSkepPeer::SocketContext() {
    if (!m_pSockCntx && m_hSocket >= 0) m_pSockCntx = g_SockCntxsMapper.LookupCntx(m_hSocket);
    return m_pSockCntx;
}

// Also runs without a socket, so failure paths may call it before one exists or after it is gone.
void CSkepPeer::CloseSocket() {
    if (m_hSocket >= 0) SocketClose(m_hSocket);
    m_hSocket = -1;
    CSockCntxsMapper::ReleaseCntx(m_pSockCntx);
    m_pSockCntx = nullptr;
}

bool CSkepPeer::StartRecv() {
    SKEPMSG* m = m_pRecvBuf->pAns;
    int room = m->Capacity() - static_cast<int>(m->dwReady);
    if (room <= 0) {
        CloseWithReason(SKEP_ERRT_SKEP, SKEPERR_FRAMING, nullptr);
        return false;
    }
    if (m_PeerOpt.nRecvSegment > 0) room = std::min(room, m_PeerOpt.nRecvSegment);
    m_pRecvBuf->nEvent = SKEP_EVT_RECV;
    m_pRecvBuf->io = SOCKBUF{static_cast<DWORD>(room), m->Data() + m->dwReady};
    m_pRecvBuf->dwIoRequested = static_cast<DWORD>(room);
    m_pCliModel->SetInFlight(this, m_pRecvBuf);
    DWORD err = 0;
    if (!SocketRecvAsync(SocketContext(), &m_pRecvBuf->io, &m_pRecvBuf->ov, &err)) {
        m_pCliModel->UnsetInFlight(m_pRecvBuf);
        CloseWithReason(SKEP_ERRT_SYSTEM, static_cast<int>(err), nullptr);
        return false;
    }
    return true;
}

bool CSkepPeer::StartSend() {
    SKEPMSG* m = m_pSending->pReq;
    // After a partial send this is the rest: 1000 bytes with 600 gone leave 400, and a segment
    // limit of 256 makes that 256.
    int left = m->nDataLen - static_cast<int>(m->dwTransferred);
    if (m_PeerOpt.nSendSegment > 0) left = std::min(left, m_PeerOpt.nSendSegment);
    m_pSending->nEvent = SKEP_EVT_SEND;
    // Inside SendTransaction the write is just noted here and done after the lock is released.
    // Clearing m_pLateWrite makes the record hold one write; the slot stays taken until
    // WriteAfterUnlock reports back.
    if (!m_bDirectSend && left > 0 && m_pLateWrite && !m_pLateWrite->trans) {
        if (CSockCntx* cntx = SocketContext()) {
            // Both are used without the lock, when a close could otherwise free the context and
            // the request's buffer.
            CSockCntxsMapper::AddRefCntx(cntx);
            m_pCliModel->AddRefTransaction(m_pSending);
            *m_pLateWrite = {m_pSending, cntx, m->Data() + m->dwTransferred, static_cast<size_t>(left)};
            m_pLateWrite = nullptr;
            return true;
        }
    }
    if (!m_bDirectSend && left > 0) {
        // Most requests fit the socket's buffer: written from this thread at once, under the peer
        // lock (which every close of the socket holds too), they need no trip through the port
        // and no IO thread's wake-up. Only a send that would block goes the asynchronous way.
        // Sends started while this one completes take that way too, so this never recurses.
        const ssize_t n = ::send(m_hSocket, m->Data() + m->dwTransferred, static_cast<size_t>(left),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            // The flag sends whatever OnSendDone starts through the port. A request of 100000
            // bytes of which 65536 were taken leaves 34464 for SocketSendAsync.
            m_bDirectSend = true;
            OnSendDone(m_pSending, TRUE, static_cast<DWORD>(n), 0);
            m_bDirectSend = false;
            return m_nState == SKEP_PEER_CONNECTED;
        }
        // A full socket buffer or an interrupted call is no failure: the code below sends the
        // bytes through the port.
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            CloseWithReason(SKEP_ERRT_SYSTEM, errno, nullptr);
            return false;
        }
    }
    m_pSending->io = SOCKBUF{static_cast<DWORD>(left), m->Data() + m->dwTransferred};
    m_pSending->dwIoRequested = static_cast<DWORD>(left);
    m_pCliModel->SetInFlight(this, m_pSending);
    DWORD err = 0;
    if (!SocketSendAsync(SocketContext(), &m_pSending->io, &m_pSending->ov, &err)) {
        m_pCliModel->UnsetInFlight(m_pSending);
        CloseWithReason(SKEP_ERRT_SYSTEM, static_cast<int>(err), nullptr);
        return false;
    }
    return true;
}

// Frames what was received, restarts the receive and starts the next send, as far as each is due.
// recvDone says that a receive has completed, sendDone that a send has. Returns false when the
// connection is not open or was closed by a step here, after which the receive buffer is gone.
bool CSkepPeer::Pump(bool sendDone, bool recvDone) {
    if (m_nState != SKEP_PEER_CONNECTED) return false;
    if (!m_pRecvBuf || recvDone) {
        if (!m_pRecvBuf) {
            m_pRecvBuf = m_pCliModel->AllocTransaction(m_dwConnNo, SKEP_KIND_RECVBUF, 0);
            if (!m_pRecvBuf) {
                CloseWithReason(SKEP_ERRT_SKEP, SKEPERR_NO_BUFFER, nullptr);
                return false;
            }
        }
        SKEPMSG* buf = m_pRecvBuf->pAns;
        bool took = false;
        // One receive can bring several packets or a part of one, so the loop goes on until the
        // buffer is empty or its last packet is unfinished.
        while (buf->dwReady > 0) {
            int size = ReadPacket(buf);
            if (size <= 0) {
                CloseWithReason(SKEP_ERRT_SKEP, SKEPERR_FRAMING, nullptr);
                return false;
            }
            if (static_cast<int>(buf->dwReady) < size) break;
            SKEPTRANS* match = nullptr;
            WORD cmd = 0;
            DWORD type = 0, frag = SKEP_FINAL_FRAGMENT;
            // On success match is either NULL or a request with a hold that has to be released or
            // passed to the done list.
            if (!MatchAnswer(m_pRecvBuf, &match, &cmd, &type, &frag)) {
                CloseWithReason(SKEP_ERRT_SKEP, SKEPERR_FRAMING, nullptr);
                return false;
            }
            const bool final = frag >= SKEP_FINAL_FRAGMENT;
            if (match && (match->nStatus == SKEP_ST_CANCELLED || match->nStatus == SKEP_ST_TIMEDOUT)) {
                // The caller has been told already. A final fragment is matched again (and now
                // comes as an unsolicited packet); a partial one is dropped with its entry.
                auto it = std::find(m_awaiting.begin(), m_awaiting.end(), match);
                if (it != m_awaiting.end()) {
                    m_awaiting.erase(it);
                    match->bAwaiting = 0;
                    // Releases the list's own hold; the one below is the hold that came with the
                    // match.
                    m_pCliModel->ReleaseBinding(match);
                }
                m_pCliModel->ReleaseBinding(match);
                match = nullptr;
                if (!final) {
                    std::memmove(buf->Data(), buf->Data() + size, buf->dwReady - static_cast<DWORD>(size));
                    buf->dwReady -= static_cast<DWORD>(size);
                    took = true;
                    continue;
                }
                if (!MatchAnswer(m_pRecvBuf, &match, &cmd, &type, &frag)) {
                    CloseWithReason(SKEP_ERRT_SKEP, SKEPERR_FRAMING, nullptr);
                    return false;
                }
            }
            // An answer in pieces is accepted just for requests that asked for progress; for
            // others it breaks the protocol and ends the connection.
            if (match && !final && !(match->wFlags & SKEP_REQ_PROGRESS)) {
                m_pCliModel->ReleaseBinding(match);
                CloseWithReason(SKEP_ERRT_SKEP, SKEPERR_BAD_REQUEST, nullptr);
                return false;
            }
            if (!match) {
                match = m_pCliModel->AllocTransaction(m_dwConnNo, SKEP_KIND_UNSOLICITED, 0);
                if (!match) {
                    CloseWithReason(SKEP_ERRT_SKEP, SKEPERR_NO_BUFFER, nullptr);
                    return false;
                }
                m_pCliModel->BindTransaction(match, this, nullptr);
            }
            SKEPMSG* into = match->pAns;
            // A message that is already complete belongs to an earlier piece, so this packet gets
            // a new one at the end of the chain.
            if (!into || into->bComplete) {
                into = m_pCliModel->AllocMsg(false);
                if (into) CSkepCliModel::AppendMsg(&match->pAns, into);
            }
            if (!into || !m_pCliModel->GrowMsgBuffer(into, size + 1, 0)) {
                m_pCliModel->ReleaseBinding(match);
                CloseWithReason(SKEP_ERRT_SKEP, SKEPERR_NO_BUFFER, nullptr);
                return false;
            }
            std::memcpy(into->Data(), buf->Data(), static_cast<size_t>(size));
            into->nDataLen = size;
            into->dwReady = static_cast<DWORD>(size);
            into->wCmd = cmd;
            into->dwMsgType = type;
            into->dwFragment = frag;
            // The receive that brought the packet has just read the clock.
            const INT64 lastRecv = m_llLastRecv;
            into->llStart = into->llDone = recvDone && lastRecv ? lastRecv : clibGetTimeMillis();
            into->bComplete = 1;
            // Moves the remaining bytes to the front: with 300 held and a packet of 120, 180 stay.
            std::memmove(buf->Data(), buf->Data() + size, buf->dwReady - static_cast<DWORD>(size));
            buf->dwReady -= static_cast<DWORD>(size);
            took = true;
            // The hold from the match or the new binding passes to the done list, so it is not
            // released here.
            ToDone(match, -1, 0, 0, nullptr);
        }
        if (took) {
            AskDelivery();
            if (buf->dwReady > 0 && !m_pCliModel->FitMsgBuffer(buf, static_cast<int>(buf->dwReady))) {
                CloseWithReason(SKEP_ERRT_SKEP, SKEPERR_NO_BUFFER, nullptr);
                return false;
            }
        }
        if (!StartRecv()) return false;
    }
    // One send at a time: its completion comes back with the slot emptied and picks the next.
    if (m_pSending && !sendDone) return true;
    if (!m_pSending) {
        const int depth = m_pCliModel->GetQueueDepth();
        if (m_sendQueue.empty()) return true;
        // At full depth an ordinary request waits for an answer to leave the awaiting list, but an
        // urgent one at the front goes out.
        if (depth > 0 && static_cast<int>(m_awaiting.size()) >= depth &&
            !(m_sendQueue.front()->wFlags & SKEP_REQ_URGENT)) {
            return true;
        }
        m_pSending = m_sendQueue.front();
        m_sendQueue.pop_front();
        // Nothing reads the start; the send's completion takes the precise clock, since the
        // heartbeat counts from the last send.
        m_pSending->pReq->llStart = clibGetTimeMillisCoarse();
    }
    return StartSend();
}

void CSkepPeer::OnSendDone(SKEPTRANS* t, BOOL ok, DWORD bytes, DWORD error) {
    // The slot no longer holds this request, for instance after a close, so the result has no
    // bearing any more.
    if (t != m_pSending) return;
    // A completed transfer of 0 bytes means the connection is closed.
    if (!ok || bytes == 0) {
        CloseWithReason(SKEP_ERRT_SYSTEM, ok ? static_cast<int>(SOCKERR_CLOSED_AWAITING) : static_cast<int>(error),
                        nullptr);
        return;
    }
    SKEPMSG* m = t->pReq;
    m->dwTransferred += bytes;
    m_llLastIo = m_llLastSend = clibGetTimeMillis();
    if (static_cast<int>(m->dwTransferred) < m->nDataLen) {
        StartSend();
        return;
    }
    m->bComplete = 1;
    m->llDone = m_llLastSend;
    m_pSending = nullptr;
    // The slot's hold has to end in one place: released when the answer is already in or none is
    // expected, moved to the done list for progress requests, or moved to the awaiting list.
    if (t->bAnsweredEarly) {
        m_pCliModel->ReleaseBinding(t);
    } else if (t->nKind == SKEP_KIND_RAWSEND) {
        m_pCliModel->ReleaseBinding(t);
    } else if (t->wFlags & SKEP_REQ_PROGRESS) {
        // Two places need the request now, the awaiting list for its answers and the done list for
        // the news that it was sent, so the awaiting entry gets a hold of its own.
        if (!(t->wFlags & SKEP_REQ_NOANSWER) && !t->bAwaiting) {
            m_pCliModel->AddRefTransaction(t);
            InterlockedIncrement(&t->nBinding);
            t->bAwaiting = 1;
            m_awaiting.push_back(t);
        }
        ToDone(t, -1, 0, 0, nullptr);
        AskDelivery();
    } else if (t->wFlags & SKEP_REQ_NOANSWER) {
        m_pCliModel->ReleaseBinding(t);
    } else {
        t->bAwaiting = 1;
        m_awaiting.push_back(t);
    }
    Pump(true, false);
}

void CSkepPeer::OnRecvDone(SKEPTRANS* t, BOOL ok, DWORD bytes, DWORD error) {
    if (t != m_pRecvBuf) return;
    if (!ok || bytes == 0) {
        CloseWithReason(SKEP_ERRT_SYSTEM, ok ? static_cast<int>(SOCKERR_CLOSED_AWAITING) : static_cast<int>(error),
                        nullptr);
        return;
    }
    t->pAns->dwReady += bytes;
    t->pAns->dwTransferred += bytes;
    m_llLastIo = m_llLastRecv = clibGetTimeMillis();
    if (!Pump(false, true)) return;
    const int depth = m_pCliModel->GetQueueDepth();
    if (!m_pSending && depth > 0 && !m_sendQueue.empty() &&
        (static_cast<int>(m_awaiting.size()) < depth || (m_sendQueue.front()->wFlags & SKEP_REQ_URGENT))) {
        Pump(false, false);
    }
}

// ---------------------------------------------------------------------------------------------
// Closing

void CSkepPeer::Close(int errType, int code, const char* text, BOOL discard) {
    std::lock_guard lock(m_lock);
    // With neither a connect under way nor a socket, this changes nothing but the discard marks.
    if (m_pConnect) {
        FailConnect(errType, code, text);
    } else if (m_hSocket >= 0) {
        m_nState = SKEP_PEER_CLOSED;
        CloseWithReason(errType, code, text);
    }
    if (discard) {
        for (SKEPTRANS* t : m_done) t->bDiscard = 1;
    }
}

// Tears the connection down and hands its transactions to the done list in a fixed order:
// awaiting, sending, queued, then a connect and the session. The socket goes first, so no new
// bytes move while the lists are emptied.
void CSkepPeer::CloseWithReason(int errType, int code, const char* text) {
    CloseSocket();
    if (m_nState == SKEP_PEER_CONNECTED) m_nState = SKEP_PEER_CLOSED;
    // Results still waiting for delivery are marked as followed by a close; entries with another
    // status keep it.
    for (SKEPTRANS* t : m_done) {
        if (t->nStatus == SKEP_ST_DELIVERED) CSkepCliModel::SetTransError(t, SKEP_ST_CLOSED_AFTER, errType, code, text);
    }
    bool first = true;
    for (SKEPTRANS* t : m_awaiting) {
        t->bAwaiting = 0;
        // This entry was kept for late pieces and has been reported, so its hold is released
        // without a second report.
        if (t->nStatus == SKEP_ST_CANCELLED || t->nStatus == SKEP_ST_TIMEDOUT) {
            m_pCliModel->ReleaseBinding(t);
            continue;
        }
        // With nothing being sent, the first of three awaiting requests ends as failed and the
        // other two as aborted; with a send under way all three are aborted. This loop therefore
        // has to run before m_pSending is cleared.
        ToDone(t, first && !m_pSending ? SKEP_ST_FAILED : SKEP_ST_ABORTED, errType, code, text);
        first = false;
    }
    m_awaiting.clear();
    if (m_pSending) {
        m_pSending->bClosing = 1;
        ToDone(m_pSending, SKEP_ST_FAILED, errType, code, text);
        m_pSending = nullptr;
    }
    for (SKEPTRANS* t : m_sendQueue) ToDone(t, SKEP_ST_FAILED, errType, code, text);
    m_sendQueue.clear();
    // The receive buffer has no caller to tell, so it is freed instead of going to the done list.
    if (m_pRecvBuf) {
        m_pRecvBuf->bClosing = 1;
        m_pCliModel->FreeTransaction(m_pRecvBuf);
        m_pRecvBuf = nullptr;
    }
    if (m_pConnect) {
        m_pConnect->bClosing = 1;
        ToDone(m_pConnect, SKEP_ST_FAILED, errType, code, text);
        m_pConnect = nullptr;
    }
    if (m_pSession) {
        m_pSession->bClosing = 1;
        ToDone(m_pSession, SKEP_ST_FAILED, errType, code, text);
        m_pSession = nullptr;
    }
    AskDelivery();
}

// ---------------------------------------------------------------------------------------------
// Proxy handshake

void CSkepPeer::TargetOfHop(int hop, const char** host, uint16_t* port) const {
    const PROXYOPTIONS& p = m_PeerOpt.proxy;
    // A first proxy in front of a second is asked for the second proxy; the last hop is asked for
    // the real server.
    if (hop == 0 && p.naType[1] != PROXY_NONE) {
        *host = p.szServer[1];
        *port = p.nPort[1];
    } else {
        *host = m_host.c_str();
        *port = m_nPort;
    }
}

// Builds the opening request for the hop's proxy type and sends it; OnProxyStep then carries the
// handshake on. The connection is the same for both hops, as the second proxy is reached through
// the first.
void CSkepPeer::StartProxyHop(int hop) {
    m_nProxyHop = hop;
    const PROXYOPTIONS& p = m_PeerOpt.proxy;
    const int type = p.naType[hop];
    const bool auth = p.bAuth[hop] != 0;
    const char* host;
    uint16_t port;
    TargetOfHop(hop, &host, &port);
    BYTE req[kProxyBuffer];
    int len = 0;
    switch (type) {
    case PROXY_HTTP: {
        std::string text = "CONNECT " + std::string(host) + ":" + std::to_string(port) + " HTTP/1.1\r\n";
        if (auth) {
            std::string cred = std::string(p.szUser[hop]) + ":" + p.szPassword[hop];
            char b64[256];
            clibBase64Encode(cred.data(), static_cast<int>(cred.size()), b64, sizeof(b64));
            text += "Proxy-Authorization: Basic " + std::string(b64) + "\r\n";
            if (p.szDomain[0]) {
                text += "WWW-Authenticate: Negotiate\r\nWWW-Authenticate: NTLM\r\nWWW-Authenticate: Basic realm=" +
                        std::string(p.szDomain) + "\r\n";
            }
        }
        text += "\r\n";
        // A text of 4096 bytes or more ends up as 4096, which SendProxyRequest refuses, so a
        // shortened request does not go out.
        len = static_cast<int>(std::min<size_t>(text.size(), kProxyBuffer));
        std::memcpy(req, text.data(), static_cast<size_t>(len));
        SendProxyRequest(req, len, STEP_HTTP);
        return;
    }
    case PROXY_SOCKS4:
    case PROXY_SOCKS4A: {
        const char* user = auth ? p.szUser[hop] : "";
        if (type == PROXY_SOCKS4) {
            m_pConnect->nEvent = SKEP_EVT_RESOLVE;
            IPADDR16 addr = SocketResolve(host, TRUE, nullptr);
            // SOCKS4 carries a bare IPv4 address, so a name that does not resolve to one ends the
            // connect; SOCKS4A sends the name itself.
            if (UnusableAddress(addr) || !clibIsIPv4Addr(addr)) {
                FailConnect(SKEP_ERRT_SYSTEM, static_cast<int>(SKEP_SYSERR_BAD_ADDRESS), nullptr);
                return;
            }
            len = Socks4Request(req, kProxyBuffer, 1, port, addr, user);
        } else {
            len = Socks4aRequest(req, kProxyBuffer, 1, port, host, user);
        }
        if (len <= 0) {
            FailConnect(SKEP_ERRT_SKEP, SKEPERR_BAD_REQUEST, nullptr);
            return;
        }
        SendProxyRequest(req, len, type == PROXY_SOCKS4 ? STEP_SOCKS4 : STEP_SOCKS4A);
        return;
    }
    case PROXY_SOCKS5: {
        const BYTE methods[2] = {0, 2};
        // Without credentials just the first method, 0 for none, is offered; with them also 2 for
        // user and password.
        len = Socks5Greeting(req, kProxyBuffer, auth ? 2 : 1, methods);
        SendProxyRequest(req, len, STEP_SOCKS5_GREETING);
        return;
    }
    case PROXY_CONNECT:
    case PROXY_PROXYTO: {
        char text[2048];
        len = std::snprintf(text, sizeof(text), "%s%s:%d HTTP/1.1\r\nUser-Agent: ZedeR/0.1\r\n\r\n",
                            type == PROXY_CONNECT ? "CONNECT " : "PROXYTO ", host, port);
        // snprintf returns the length the full text would have had, so it is limited to the 2047
        // characters that fit.
        len = std::clamp(len, 0, static_cast<int>(sizeof(text)) - 1);
        SendProxyRequest(reinterpret_cast<const BYTE*>(text), len, STEP_RELAY);
        return;
    }
    default:
        FailConnect(SKEP_ERRT_SKEP, SKEPERR_PROXY_TYPE, nullptr);
        return;
    }
}

// Sends one handshake request from the connect transaction's request buffer. buildStep picks the
// event, from which OnProxyStep knows that a send has completed and which answer to read next.
// False means the connect was failed.
bool CSkepPeer::SendProxyRequest(const BYTE* data, int length, int buildStep) {
    SKEPTRANS* c = m_pConnect;
    if (length <= 0 || length >= kProxyBuffer) {
        FailConnect(SKEP_ERRT_SKEP, SKEPERR_BAD_REQUEST, nullptr);
        return false;
    }
    // The answer buffer keeps what is left of an earlier answer: it belongs to this step.
    c->pReq->nDataLen = std::min(length, c->pReq->Capacity());
    std::memcpy(c->pReq->Data(), data, static_cast<size_t>(c->pReq->nDataLen));
    c->pReq->dwTransferred = 0;
    c->nEvent = ProxyEvent(m_nProxyHop, SendStepOf(buildStep));
    // With a segment limit of 256, a request of 600 bytes goes as 256, 256 and 88; OnProxyStep
    // starts the later pieces.
    int piece = c->pReq->nDataLen;
    if (m_PeerOpt.nSendSegment > 0) piece = std::min(piece, m_PeerOpt.nSendSegment);
    c->io = SOCKBUF{static_cast<DWORD>(piece), c->pReq->Data()};
    m_pCliModel->SetInFlight(this, c);
    DWORD err = 0;
    if (!SocketSendAsync(m_hSocket, &c->io, &c->ov, &err)) {
        m_pCliModel->UnsetInFlight(c);
        FailConnect(SKEP_ERRT_SYSTEM, static_cast<int>(err), nullptr);
        return false;
    }
    return true;
}

void CSkepPeer::ProxyRecv() {
    SKEPTRANS* c = m_pConnect;
    SKEPMSG* a = c->pAns;
    int room = a->Capacity() - static_cast<int>(a->dwReady);
    if (room <= 0) {
        FailConnect(SKEP_ERRT_SKEP, SKEPERR_BAD_REQUEST, nullptr);
        return;
    }
    if (m_PeerOpt.nRecvSegment > 0) room = std::min(room, m_PeerOpt.nRecvSegment);
    c->io = SOCKBUF{static_cast<DWORD>(room), a->Data() + a->dwReady};
    m_pCliModel->SetInFlight(this, c);
    DWORD err = 0;
    if (!SocketRecvAsync(m_hSocket, &c->io, &c->ov, &err)) {
        m_pCliModel->UnsetInFlight(c);
        FailConnect(SKEP_ERRT_SYSTEM, static_cast<int>(err), nullptr);
    }
}

void CSkepPeer::OnProxyStep(SKEPTRANS* t, BOOL ok, DWORD bytes, DWORD error) {
    if (t != m_pConnect) return;
    // The hop's offset falls away: 33 above the first proxy event is step 10 of hop 1, an HTTP
    // answer.
    const int step = (t->nEvent - SKEP_FIRST_PROXYEVT) % 23;
    if (step == STEP_CONNECT) {
        OnConnectDone(t, ok, error);
        return;
    }
    if (!ok || bytes == 0) {
        FailConnect(SKEP_ERRT_SYSTEM, ok ? static_cast<int>(SOCKERR_CLOSED_AWAITING) : static_cast<int>(error), nullptr);
        return;
    }
    if (step >= 9 && step % 2 == 1) {  // a send step
        m_pCliModel->m_dwBytesSent += bytes;
        t->pReq->dwTransferred += bytes;
        if (static_cast<int>(t->pReq->dwTransferred) < t->pReq->nDataLen) {
            int piece = t->pReq->nDataLen - static_cast<int>(t->pReq->dwTransferred);
            if (m_PeerOpt.nSendSegment > 0) piece = std::min(piece, m_PeerOpt.nSendSegment);
            t->io = SOCKBUF{static_cast<DWORD>(piece), t->pReq->Data() + t->pReq->dwTransferred};
            m_pCliModel->SetInFlight(this, t);
            DWORD err = 0;
            if (!SocketSendAsync(m_hSocket, &t->io, &t->ov, &err)) {
                m_pCliModel->UnsetInFlight(t);
                FailConnect(SKEP_ERRT_SYSTEM, static_cast<int>(err), nullptr);
            }
            return;
        }
        t->nEvent += 1;  // the receive step
        // Bytes left over from the previous answer may already hold this one, and waiting for more
        // could then last for ever.
        if (t->pAns->dwReady > 0) {
            ExamineProxyAnswer();
        } else {
            ProxyRecv();
        }
        return;
    }
    m_pCliModel->m_dwBytesRecv += bytes;
    t->pAns->dwReady += bytes;
    ExamineProxyAnswer();
}

// Reads the bytes held so far for the current step. An unfinished answer goes back to ProxyRecv
// and is examined again from its start; a complete one is cut from the buffer, so bytes behind it
// stay for the next step or the server's data.
void CSkepPeer::ExamineProxyAnswer() {
    SKEPTRANS* c = m_pConnect;
    SKEPMSG* a = c->pAns;
    const int step = (c->nEvent - SKEP_FIRST_PROXYEVT) % 23;
    const int hop = m_nProxyHop;
    const PROXYOPTIONS& p = m_PeerOpt.proxy;
    const char* data = reinterpret_cast<const char*>(a->Data());
    const std::string_view held(data, a->dwReady);
    auto drop = [&](size_t n) {
        n = std::min<size_t>(n, a->dwReady);
        std::memmove(a->Data(), a->Data() + n, a->dwReady - n);
        a->dwReady -= static_cast<DWORD>(n);
    };
    // Looks for this status text in any case, so an answer with "200 OK" counts as a refusal.
    auto established = [](std::string_view text) {
        std::string lower(text);
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return lower.find("200 connection established") != std::string::npos;
    };
    switch (step) {
    case 10: {  // HTTP
        size_t end = held.find("\r\n\r\n");
        if (end == std::string_view::npos) return ProxyRecv();
        end += 4;
        if (!established(held.substr(0, end))) return FailConnect(SKEP_ERRT_SKEP, SKEPERR_PROXY_REFUSED, nullptr);
        drop(end);
        return NextHopOrEstablish();
    }
    case 12:
    case 14:  // SOCKS4, SOCKS4A
        if (a->dwReady < 8) return ProxyRecv();
        if (static_cast<BYTE>(data[1]) != 90) return FailConnect(SKEP_ERRT_SKEP, SKEPERR_PROXY_REFUSED, nullptr);
        drop(8);
        return NextHopOrEstablish();
    case 16: {  // SOCKS5 method
        if (a->dwReady < 2) return ProxyRecv();
        // Read before drop, which moves the following bytes to the front of the same buffer.
        BYTE method = static_cast<BYTE>(data[1]);
        drop(2);
        if (method == 2) {
            if (!p.bAuth[hop]) return FailConnect(SKEP_ERRT_SKEP, SKEPERR_PROXY_NOAUTH, nullptr);
            BYTE req[kProxyBuffer];
            int len = Socks5UserPass(req, kProxyBuffer, p.szUser[hop], p.szPassword[hop]);
            SendProxyRequest(req, len, STEP_SOCKS5_USERPASS);
            return;
        }
        // 0 needs no login and goes straight to the connect request; other methods are not
        // handled.
        if (method != 0) return FailConnect(SKEP_ERRT_SKEP, SKEPERR_SOCKS5_METHOD, nullptr);
        const char* host;
        uint16_t port;
        TargetOfHop(hop, &host, &port);
        SendSocks5Connect(host, port);
        return;
    }
    case 18: {  // SOCKS5 user and password
        if (a->dwReady < 2) return ProxyRecv();
        BYTE status = static_cast<BYTE>(data[1]);
        drop(2);
        if (status != 0) return FailConnect(SKEP_ERRT_SKEP, SKEPERR_PROXY_REFUSED, nullptr);
        const char* host;
        uint16_t port;
        TargetOfHop(hop, &host, &port);
        SendSocks5Connect(host, port);
        return;
    }
    case 20: {  // SOCKS5 connect reply; the bound address is read whole in its own form
        if (a->dwReady < 10) return ProxyRecv();
        BYTE atyp = static_cast<BYTE>(data[3]);
        // Four header bytes, the address and two port bytes: 22 for IPv6, 10 for IPv4. A domain
        // has a length byte as well, so a name of 11 characters makes 18.
        size_t need = atyp == SOCKS5_ADDR_IPV6 ? 22 : atyp == SOCKS5_ADDR_DOMAIN ? 7u + static_cast<BYTE>(data[4]) : 10;
        if (a->dwReady < need) return ProxyRecv();
        if (static_cast<BYTE>(data[1]) != 0) return FailConnect(SKEP_ERRT_SKEP, SKEPERR_SOCKS5_REPLY, nullptr);
        drop(need);
        return NextHopOrEstablish();
    }
    case 22: {  // relay
        size_t end = held.find("\r\n\r\n");
        if (end == std::string_view::npos) return ProxyRecv();
        end += 4;
        size_t second = held.find("\r\n\r\n", end);
        if (second != std::string_view::npos) {
            // The block between the two blank lines may name an address and a port, one "key:
            // value" per line; spaces are trimmed and the case of the key is ignored.
            std::string_view block = held.substr(end, second - end);
            std::string ip, port;
            size_t pos = 0;
            while (pos < block.size()) {
                size_t eol = block.find("\r\n", pos);
                std::string_view line = block.substr(pos, eol == std::string_view::npos ? std::string_view::npos : eol - pos);
                size_t colon = line.find(':');
                if (colon != std::string_view::npos) {
                    std::string key(line.substr(0, colon)), value(line.substr(colon + 1));
                    auto trim = [](std::string s) {
                        size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
                        return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
                    };
                    key = trim(key);
                    if (strcasecmp(key.c_str(), "IP") == 0) ip = trim(value);
                    if (strcasecmp(key.c_str(), "Port") == 0) port = trim(value);
                }
                if (eol == std::string_view::npos) break;
                pos = eol + 2;
            }
            if (!ip.empty()) SetRelayAddress(clibParseIPAddr(ip.c_str()), static_cast<uint16_t>(std::atoi(port.c_str())));
            end = second + 4;
        }
        if (!established(held.substr(0, end))) return FailConnect(SKEP_ERRT_SKEP, SKEPERR_PROXY_REFUSED, nullptr);
        if (a->dwReady < 5 || strncasecmp(data, "HTTP/", 5) != 0) end += 5;
        drop(end);
        return NextHopOrEstablish();
    }
    default:
        FailConnect(SKEP_ERRT_SKEP, SKEPERR_PROXY_UNEXPECTED, nullptr);
        return;
    }
}

bool CSkepPeer::SendSocks5Connect(const char* host, uint16_t port) {
    m_pConnect->nEvent = SKEP_EVT_RESOLVE;
    IPADDR16 addr = SocketResolve(host, m_PeerOpt.proxy.bProxyDNS ? FALSE : TRUE, nullptr);
    BYTE req[kProxyBuffer];
    int len;
    if (UnusableAddress(addr)) {
        // No usable address here, so the proxy gets the name and resolves it itself.
        len = Socks5Request(req, kProxyBuffer, 1, SOCKS5_ADDR_DOMAIN, host, port);
    } else if (!clibIsIPv4Addr(addr)) {
        len = Socks5Request(req, kProxyBuffer, 1, SOCKS5_ADDR_IPV6, addr.bytes, port);
    } else {
        len = Socks5Request(req, kProxyBuffer, 1, SOCKS5_ADDR_IPV4, addr.bytes + 12, port);
    }
    return SendProxyRequest(req, len, STEP_SOCKS5_CONNECT);
}

// After the first of two proxies the handshake starts over with the second on the same connection;
// otherwise m_nProxyHop goes back to -1 and the connection is ready.
void CSkepPeer::NextHopOrEstablish() {
    if (m_nProxyHop == 0 && m_PeerOpt.proxy.naType[1] != PROXY_NONE) {
        StartProxyHop(1);
        return;
    }
    m_nProxyHop = -1;
    Established();
}
