/*
 * Opens a TCP connection to a target, straight or through one or two proxies, and moves plain
 * bytes over it within time limits. ConnectViaProxy makes the TCP connection to the first
 * configured hop, then has RunHop speak each proxy's protocol over that same socket. One Tunnel
 * buffer passes from hop to hop, since a read may bring more than the answer it waited for. What
 * is left after the last hop is stored under the socket number, and Recv hands it out before it
 * reads the socket. The settings are read without a lock, so they must be in place before threads
 * connect; the stored bytes have their own mutex.
 */
#include "skep/DirectIo.h"

#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "clib/IPAddr.h"
#include "clib/LangMngr.h"
#include "clib/clibText.h"
#include "clib/clibTime.h"
#include "skep/NetHost.h"
#include "skep/SockApi.h"

using skep_detail::SetError;

namespace {

// Bounds both directions of a proxy exchange: a request may have at most 4095 bytes, while an
// answer may fill all 4096.
constexpr int kTunnelBuffer = 4096;
std::atomic<int> g_recvTotalLimitMs{30000};

// Copies at most size - 1 bytes and zeroes the whole rest, so nothing of a longer earlier value
// stays behind in a fixed field. With size 32, "abc" gives 3 bytes and 29 zeros; a null source
// gives all zeros. The size must be at least 1, because size - 1 is unsigned.
void CopyField(char* dst, size_t size, const char* src) {
    size_t n = src ? std::min(std::strlen(src), size - 1) : 0;
    if (n) std::memcpy(dst, src, n);
    std::memset(dst + n, 0, size - n);
}

// Built-in texts for when the language file has none.
struct MessageText {
    int number;
    const char* text;
};
constexpr MessageText kMessages[] = {
    {MSG_DIRECTIO_NO_SOCKET, "no socket"},
    {MSG_DIRECTIO_CONNECT_TARGET, "cannot connect to the server"},
    {MSG_DIRECTIO_CONNECT_RELAY, "cannot connect to the relay"},
    {MSG_DIRECTIO_CONNECT_PROXY, "cannot connect to the proxy"},
    {MSG_DIRECTIO_BAD_TYPE, "unknown proxy type"},
    {MSG_DIRECTIO_HTTP, "HTTP proxy failed"},
    {MSG_DIRECTIO_SOCKS4, "SOCKS4 proxy failed"},
    {MSG_DIRECTIO_SOCKS4A, "SOCKS4A proxy failed"},
    {MSG_DIRECTIO_SOCKS5, "SOCKS5 proxy failed"},
    {MSG_DIRECTIO_RELAY, "relay failed"},
    {MSG_SITE_PROBE_SEND, "sending the probe failed"},
    {MSG_SITE_PROBE_RECV, "receiving the probe answer failed"},
};

int HopMessage(int type) {
    switch (type) {
    case PROXY_HTTP: return MSG_DIRECTIO_HTTP;
    case PROXY_SOCKS4: return MSG_DIRECTIO_SOCKS4;
    case PROXY_SOCKS4A: return MSG_DIRECTIO_SOCKS4A;
    case PROXY_SOCKS5: return MSG_DIRECTIO_SOCKS5;
    case PROXY_CONNECT:
    case PROXY_PROXYTO: return MSG_DIRECTIO_RELAY;
    default: return MSG_DIRECTIO_BAD_TYPE;
    }
}

// All zeros and all ones both count as no address, so callers can test the result of SocketResolve
// in one step.
bool Unusable(const IPADDR16& a) {
    static const IPADDR16 zero{};
    IPADDR16 ones;
    std::memset(ones.bytes, 0xFF, sizeof(ones.bytes));
    return clibCompareIPAddr(a, zero) == 0 || clibCompareIPAddr(a, ones) == 0;
}

// The address handed to connect has to be in the socket's own family, so the socket itself is
// asked; IPv4 is assumed when it cannot tell.
int SocketFamily(int socket) {
    int family = AF_INET;
    socklen_t len = sizeof(family);
    if (::getsockopt(socket, SOL_SOCKET, SO_DOMAIN, &family, &len) != 0) family = AF_INET;
    return family;
}

// Milliseconds left to a wall-clock deadline (ms since 1970); a large number without one.
int64_t LeftToDeadline(int64_t deadlineMs) {
    // The huge value lets callers take the minimum with another limit and have that other limit
    // win when there is no deadline.
    if (deadlineMs <= 0) return INT64_MAX;
    return deadlineMs - clibGetTimeMillis();
}

size_t FindTerminator(const std::string_view held, size_t from = 0) {
    size_t pos = held.find("\r\n\r\n", from);
    return pos == std::string_view::npos ? pos : pos + 4;
}

// Looks for the whole phrase anywhere in the text, in any letter case; the number 200 with other
// words after it does not match.
bool HasEstablished(std::string_view answer) {
    std::string lower(answer);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // a plain char can hold.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower.find("200 connection established") != std::string::npos;
}

}  // namespace

// Zero or a negative value restores the 30 seconds. A running read took its limit when it started,
// so a change applies to later calls.
void SetSocketRecvTotalLimitMs(int ms) { g_recvTotalLimitMs = ms > 0 ? ms : 30000; }

void LoadTransportMessage(int number, char* buffer, int size) {
    if (!buffer || size <= 0) return;
    const char* text = CMLangMngr::LoadString(nullptr, number);
    // A missing or empty language text falls back to the table; a number that is not there either
    // gives an empty message.
    if (!text || !*text) {
        text = "";
        for (const auto& m : kMessages) {
            if (m.number == number) text = m.text;
        }
    }
    CopyField(buffer, static_cast<size_t>(size), text);
}

// Keeps its place in the data across partial sends. After -1 some bytes may already have gone out,
// and the caller is not told how many, so repeating the whole block could send them twice.
int SocketSendAll(int socket, const void* data, int length, int64_t deadlineMs, DWORD* error) {
    SetError(error, 0);
    const char* p = static_cast<const char*>(data);
    int sent = 0;
    while (sent < length) {
        DWORD err = 0;
        int n = SocketSend(socket, p + sent, length - sent, &err);
        if (n < 0) {
            if (err != SOCKERR_WOULD_BLOCK) {
                SetError(error, err);
                return -1;
            }
            // The deadline is looked at only when the socket takes nothing; data it accepts at
            // once goes out even when the deadline has passed.
            if (deadlineMs > 0 && clibGetTimeMillis() >= deadlineMs) {
                SetError(error, SOCKERR_TIMEOUT);
                return -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        sent += n;
    }
    return length;
}

int SocketRecvTimeout(int socket, void* buffer, int size, int held, int minimum, int idleSeconds,
                      int64_t deadlineMs, DWORD* error) {
    SetError(error, 0);
    // The size is corrected first because the two clamps below need an upper bound that is not
    // under zero.
    size = std::max(size, 0);
    minimum = std::clamp(minimum, 0, size);
    held = std::clamp(held, 0, size);
    // A minimum of 0 does not return here, however much is held: it asks for at least one fresh
    // read.
    if (minimum > 0 && held >= minimum) return held;
    using Clock = std::chrono::steady_clock;
    // The total limit runs on the steady clock, so setting the system time does not move it; the
    // deadline is wall time.
    const auto start = Clock::now();
    const auto total = std::chrono::milliseconds(g_recvTotalLimitMs.load());
    for (;;) {
        // Checked on each round, so a peer that sends a byte now and then cannot keep the call
        // going by renewing the idle wait.
        if (Clock::now() - start >= total || LeftToDeadline(deadlineMs) <= 0) {
            SetError(error, SOCKERR_TIMEOUT);
            return -1;
        }
        int64_t wait = std::max<int64_t>(static_cast<int64_t>(idleSeconds) * 1000, 1);
        // The shorter limit wins: an idle time-out of 7 s with 2500 ms left to the deadline waits
        // 2500 ms.
        wait = std::min(wait, LeftToDeadline(deadlineMs));
        pollfd pfd{socket, POLLIN, 0};
        // The clamp keeps the value in poll's int range and above zero: the deadline may have
        // passed since the check above, and a negative time-out would make poll wait without end.
        int r = ::poll(&pfd, 1, static_cast<int>(std::clamp<int64_t>(wait, 1, INT32_MAX)));
        // A signal is no time-out; the round starts again and both limits are checked anew.
        if (r < 0 && errno == EINTR) continue;
        if (r != 1) {
            SetError(error, SOCKERR_TIMEOUT);
            return -1;
        }
        DWORD err = 0;
        int n = SocketRecv(socket, static_cast<char*>(buffer) + held, size - held, &err);
        if (n < 0) {
            // A socket reported readable may still have nothing to give, so this is a retry and
            // not a failure.
            if (err == SOCKERR_WOULD_BLOCK) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                continue;
            }
            SetError(error, err);
            return -1;
        }
        if (n == 0) {
            SetError(error, SOCKERR_CLOSED_AWAITING);
            return -1;
        }
        held += n;
        // With a minimum of 0 the first bytes to arrive end the call; otherwise the loop goes on
        // until enough are held.
        if (held >= minimum) return held;
    }
}

// ---------------------------------------------------------------------------------------------

struct CDirectIo::Tunnel {
    // Only the first `held` bytes mean anything; the rest is never initialised.
    char buf[kTunnelBuffer];
    int held = 0;
    // Takes n bytes off the front and moves the rest down, so the next answer starts at buf[0]:
    // with 50 held, dropping 39 leaves 11. A count above what is held empties the buffer. The
    // ranges can overlap, hence memmove.
    void Drop(size_t n) {
        n = std::min(n, static_cast<size_t>(held));
        std::memmove(buf, buf + n, static_cast<size_t>(held) - n);
        held -= static_cast<int>(n);
    }
    // Points into buf without copying, so a view is out of date after the next Drop or read.
    std::string_view View() const { return {buf, static_cast<size_t>(held)}; }
};

// PROXYOPTIONS has no initialisers of its own; zeroing it makes its strings empty and turns
// authentication off for both hops.
CDirectIo::CDirectIo(void* owner) : m_pOwner(owner) { std::memset(&m_proxy, 0, sizeof(m_proxy)); }

CDirectIo::~CDirectIo() = default;

// Fills hop 0 only. Server, user and password are cut to 31 characters, and null makes them empty.
void CDirectIo::SetProxy(int type, const char* server, uint16_t port, BOOL auth, const char* user,
                         const char* password) {
    m_proxy.naType[0] = type;
    CopyField(m_proxy.szServer[0], sizeof(m_proxy.szServer[0]), server);
    m_proxy.nPort[0] = port;
    m_proxy.bAuth[0] = auth ? 1 : 0;
    CopyField(m_proxy.szUser[0], sizeof(m_proxy.szUser[0]), user);
    CopyField(m_proxy.szPassword[0], sizeof(m_proxy.szPassword[0]), password);
}

void CDirectIo::SetProxyDomain(const char* text) {
    CopyField(m_proxy.szDomain, sizeof(m_proxy.szDomain), text);
}

void CDirectIo::SetProxyExclude(const char* text) {
    CopyField(m_proxy.szExclude, sizeof(m_proxy.szExclude), text);
}

// Clears the credentials of hop 1, so an HTTP proxy set here is asked without a
// Proxy-Authorization line.
void CDirectIo::SetSecondProxy(int type, const char* server, uint16_t port) {
    m_proxy.naType[1] = type;
    CopyField(m_proxy.szServer[1], sizeof(m_proxy.szServer[1]), server);
    m_proxy.nPort[1] = port;
    m_proxy.bAuth[1] = 0;
    CopyField(m_proxy.szUser[1], sizeof(m_proxy.szUser[1]), nullptr);
    CopyField(m_proxy.szPassword[1], sizeof(m_proxy.szPassword[1]), nullptr);
}

void CDirectIo::SetOptions(const PROXYOPTIONS* options) {
    if (!options) return;
    SetProxy(options->naType[0], options->szServer[0], options->nPort[0], options->bAuth[0],
             options->szUser[0], options->szPassword[0]);
    m_proxy.bProxyDNS = options->bProxyDNS;
    SetProxyDomain(options->szDomain);
    SetProxyExclude(options->szExclude);
    SetSecondProxy(options->naType[1], options->szServer[1], options->nPort[1]);
    // The settings above were copied, but the owner is the caller's block itself, so that block
    // must live as long as m_pOwner is used.
    m_pOwner = const_cast<PROXYOPTIONS*>(options);
}

void CDirectIo::SetSslOptions(const SslConnOption* option, const SslConnString* text,
                              const SslConnFlags* flags) {
    m_sslOption.Assign(option);
    m_sslString.Assign(text);
    m_sslFlags.Assign(flags);
}

int CDirectIo::Send(DIRECTIO_CONN* conn, const void* data, int length, int64_t deadlineMs, DWORD* error) {
    // Only plain connections are served; a null connection gets the same error code as an SSL one.
    if (!conn || conn->bSsl) {
        SetError(error, SOCKERR_SSL_UNSUPPORTED);
        return -1;
    }
    return SocketSendAll(conn->hSocket, data, length, deadlineMs, error);
}

int CDirectIo::Recv(DIRECTIO_CONN* conn, void* buffer, int size, int held, int minimum, int idleSeconds,
                    int64_t deadlineMs, DWORD* error) {
    if (!conn || conn->bSsl) {
        SetError(error, SOCKERR_SSL_UNSUPPORTED);
        return -1;
    }
    SetError(error, 0);
    // Keeps size - held from going below zero, which would turn into a huge count when cast to
    // size_t.
    held = std::clamp(held, 0, std::max(size, 0));
    // What the last proxy sent after its answer is the target's first bytes.
    const size_t n = TakeLeftover(conn->hSocket, static_cast<char*>(buffer) + held, static_cast<size_t>(size - held));
    held += static_cast<int>(n);
    // Stored bytes that meet the minimum are returned without touching the socket, which might
    // have nothing more to send for now. If they fall short, the read below continues behind them.
    if (n > 0 && held >= minimum) return held;
    return SocketRecvTimeout(conn->hSocket, buffer, size, held, minimum, idleSeconds, deadlineMs, error);
}

// Hands the bytes out in order and keeps what does not fit: 10 stored bytes read with a size of 4
// come out as 4, 4 and 2. The entry goes away with its last byte.
size_t CDirectIo::TakeLeftover(int socket, char* buffer, size_t size) {
    std::lock_guard<std::mutex> lock(m_leftoverLock);
    auto it = m_leftovers.find(socket);
    if (it == m_leftovers.end()) return 0;
    const size_t n = std::min(it->second.size(), size);
    std::memcpy(buffer, it->second.data(), n);
    it->second.erase(0, n);
    if (it->second.empty()) m_leftovers.erase(it);
    return n;
}

void CDirectIo::DropLeftover(int socket) {
    std::lock_guard<std::mutex> lock(m_leftoverLock);
    m_leftovers.erase(socket);
}

// Connects in non-blocking mode so that the wait can be bounded, and switches the socket back to
// blocking only on success.
BOOL CDirectIo::ConnectFirstHop(int socket, const char* host, uint16_t port, DWORD* error) {
    IPADDR16 addr = SocketResolve(host, TRUE, nullptr);
    if (Unusable(addr)) {
        SetError(error, PROXYERR_BAD_ADDRESS);
        return FALSE;
    }
    // The IPv6 structure is large enough for an IPv4 address too, so one variable serves both
    // families.
    sockaddr_in6 sa{};
    int len = 0;
    if (!clibMakeSockAddr(addr, port, SocketFamily(socket), reinterpret_cast<sockaddr*>(&sa), &len)) {
        SetError(error, EAFNOSUPPORT);
        return FALSE;
    }
    DWORD err = 0;
    if (!SocketSetNonBlocking(socket, TRUE, &err)) {
        SetError(error, err);
        return FALSE;
    }
    bool connected = SocketConnect(socket, reinterpret_cast<sockaddr*>(&sa), len, &err);
    // Would-block only means that the connection is under way; any other error is final.
    if (!connected && err != SOCKERR_WOULD_BLOCK) {
        SetError(error, err);
        return FALSE;
    }
    if (!connected) {
        pollfd pfd{socket, POLLOUT, 0};
        // The connect time-out and the deadline both apply: 7 s with 3000 ms left waits 3000 ms,
        // and a passed deadline gives 0, a single look without waiting.
        int64_t wait = std::min<int64_t>(static_cast<int64_t>(m_nConnectTimeout) * 1000,
                                         std::max<int64_t>(LeftToDeadline(m_nDeadline), 0));
        int r;
        do {
            r = ::poll(&pfd, 1, static_cast<int>(std::clamp<int64_t>(wait, 0, INT32_MAX)));
        } while (r < 0 && errno == EINTR);
        if (r < 0) {
            SetError(error, static_cast<DWORD>(errno));
            return FALSE;
        }
        int pending = 0;
        socklen_t plen = sizeof(pending);
        // A connect that runs out of time reports SOCKERR_WOULD_BLOCK, whereas the send and
        // receive calls report SOCKERR_TIMEOUT.
        if (r == 0) {
            SetError(error, SOCKERR_WOULD_BLOCK);
            return FALSE;
        }
        // A socket also turns writable when its connection has failed, so SO_ERROR decides whether
        // it really stands.
        if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &pending, &plen) != 0) pending = errno;
        if (pending != 0) {
            SetError(error, static_cast<DWORD>(pending));
            return FALSE;
        }
    }
    if (!SocketSetNonBlocking(socket, FALSE, &err)) {
        SetError(error, err);
        return FALSE;
    }
    return TRUE;
}

// Makes sure at least `minimum` bytes are held, counting those already there: with 5 held and 2
// wanted nothing is read. More than asked may arrive, so callers drop only what belongs to their
// answer.
DWORD CDirectIo::ReadAnswer(int socket, Tunnel& t, int minimum) {
    if (minimum > kTunnelBuffer) return PROXYERR_TOO_LONG;
    if (t.held >= minimum) return 0;
    DWORD err = 0;
    int n = SocketRecvTimeout(socket, t.buf, kTunnelBuffer, t.held, minimum, m_nRecvTimeout, m_nDeadline, &err);
    if (n < 0) return err;
    // Stored only after the error check, so that `held` never becomes -1.
    t.held = n;
    return 0;
}

DWORD CDirectIo::ReadHeader(int socket, Tunnel& t, size_t* end) {
    for (;;) {
        // Searches before reading, because the answer may already have come with the previous
        // hop's. Each search starts at the front, so a blank line split between two reads is still
        // found.
        size_t pos = FindTerminator(t.View());
        if (pos != std::string_view::npos) {
            *end = pos;
            return 0;
        }
        // A full buffer has no room for another read, so a header that has not ended by then is
        // given up.
        if (t.held >= kTunnelBuffer) return PROXYERR_TOO_LONG;
        DWORD err = 0;
        int n = SocketRecvTimeout(socket, t.buf, kTunnelBuffer, t.held, 0, m_nRecvTimeout, m_nDeadline, &err);
        if (n < 0) return err;
        t.held = n;
    }
}

// Asks one proxy to connect on to host:port and takes its answer out of the tunnel. Returns 0 or
// an error code; on success, t holds only bytes that came after the answer.
DWORD CDirectIo::RunHop(int socket, int hop, const char* host, uint16_t port, Tunnel& t) {
    const int type = m_proxy.naType[hop];
    // The SOCKS cases use the user and password of hop 0 in either position; the HTTP case reads
    // those of its own hop.
    const bool firstAuth = m_proxy.bAuth[0] != 0;
    BYTE req[kTunnelBuffer];
    int len = 0;
    auto send = [&]() -> DWORD {
        // The one check for all requests: a length outside 1 to 4095 is not sent.
        if (len <= 0 || len >= kTunnelBuffer) return PROXYERR_TOO_LONG;
        DWORD err = 0;
        return SocketSendAll(socket, req, len, m_nDeadline, &err) < 0 ? err : 0;
    };
    DWORD err = 0;
    switch (type) {
    case PROXY_HTTP: {
        std::string text = "CONNECT " + std::string(host) + ":" + std::to_string(port) + " HTTP/1.1\r\n";
        if (m_proxy.bAuth[hop]) {
            std::string cred = std::string(m_proxy.szUser[hop]) + ":" + m_proxy.szPassword[hop];
            // User and password have at most 31 characters each, so with the colon 63 bytes become
            // 84 in Base64, well within the array.
            char b64[256];
            clibBase64Encode(cred.data(), static_cast<int>(cred.size()), b64, sizeof(b64));
            text += "Proxy-Authorization: Basic " + std::string(b64) + "\r\n";
        }
        text += "\r\n";
        if (text.size() >= kTunnelBuffer) return PROXYERR_TOO_LONG;
        len = static_cast<int>(text.size());
        std::memcpy(req, text.data(), text.size());
        if ((err = send()) != 0) return err;
        size_t end = 0;
        if ((err = ReadHeader(socket, t, &end)) != 0) return err;
        if (!HasEstablished(t.View().substr(0, end))) return PROXYERR_REFUSED;
        // Bytes after the header come from whatever lies behind this proxy and must stay for the
        // next hop or the target.
        t.Drop(end);
        return 0;
    }
    case PROXY_SOCKS4:
    case PROXY_SOCKS4A: {
        const char* user = firstAuth ? m_proxy.szUser[0] : "";
        if (type == PROXY_SOCKS4) {
            BOOL v6 = FALSE;
            IPADDR16 addr = SocketResolve(host, TRUE, &v6);
            // A SOCKS4 request can carry only an IPv4 address, so the name is resolved here; the
            // 4A form passes the name on to the proxy.
            if (Unusable(addr) || !clibIsIPv4Addr(addr)) return PROXYERR_NO_IPV4;
            len = Socks4Request(req, kTunnelBuffer, 1, port, addr, user);
        } else {
            len = Socks4aRequest(req, kTunnelBuffer, 1, port, host, user);
        }
        if ((err = send()) != 0) return err;
        if ((err = ReadAnswer(socket, t, 8)) != 0) return err;
        // The second byte of the 8-byte answer is the result, and 90 means granted.
        if (static_cast<BYTE>(t.buf[1]) != 90) return PROXYERR_REFUSED;
        t.Drop(8);
        return 0;
    }
    case PROXY_SOCKS5: {
        const BYTE methods[2] = {0, 2};
        // Method 0 is no authentication and 2 is user and password; the count of 1 or 2 offers the
        // second only when there are credentials.
        len = Socks5Greeting(req, kTunnelBuffer, firstAuth ? 2 : 1, methods);
        if ((err = send()) != 0) return err;
        if ((err = ReadAnswer(socket, t, 2)) != 0) return err;
        BYTE method = static_cast<BYTE>(t.buf[1]);
        // Must go before the next read: ReadAnswer would otherwise take these two old bytes for
        // the next answer.
        t.Drop(2);
        if (method == 2) {
            // The server picked a method it was not offered.
            if (!firstAuth) return PROXYERR_SOCKS5_NOAUTH;
            len = Socks5UserPass(req, kTunnelBuffer, m_proxy.szUser[0], m_proxy.szPassword[0]);
            if ((err = send()) != 0) return err;
            if ((err = ReadAnswer(socket, t, 2)) != 0) return err;
            BYTE status = static_cast<BYTE>(t.buf[1]);
            t.Drop(2);
            if (status != 0) return PROXYERR_SOCKS5_AUTH;
        } else if (method != 0) {
            return PROXYERR_SOCKS5_METHOD;
        }
        BOOL v6 = FALSE;
        IPADDR16 addr = SocketResolve(host, m_proxy.bProxyDNS ? FALSE : TRUE, &v6);
        // Without a usable address the host name itself goes to the proxy, which then has to
        // resolve it.
        if (Unusable(addr)) {
            len = Socks5Request(req, kTunnelBuffer, 1, SOCKS5_ADDR_DOMAIN, host, port);
        } else if (!clibIsIPv4Addr(addr)) {
            len = Socks5Request(req, kTunnelBuffer, 1, SOCKS5_ADDR_IPV6, addr.bytes, port);
        } else {
            // An IPv4 address sits in the last four of the 16 bytes, hence the offset of 12.
            len = Socks5Request(req, kTunnelBuffer, 1, SOCKS5_ADDR_IPV4, addr.bytes + 12, port);
        }
        if ((err = send()) != 0) return err;
        // Ten bytes are a whole reply with an IPv4 address (4 + 4 + 2) and enough to read the
        // address type and the length of a name.
        if ((err = ReadAnswer(socket, t, 10)) != 0) return err;
        BYTE reply = static_cast<BYTE>(t.buf[1]);
        BYTE atyp = static_cast<BYTE>(t.buf[3]);
        // The reply carries the bound address in its own form; all of it belongs to the reply.
        int replyLen = 10;
        if (atyp == SOCKS5_ADDR_IPV6) replyLen = 22;
        // Four fixed bytes, one for the length, the name and two for the port: a name of 9
        // characters makes 16. Dropping too few would pass the remainder on as the target's data.
        if (atyp == SOCKS5_ADDR_DOMAIN) replyLen = 4 + 1 + static_cast<BYTE>(t.buf[4]) + 2;
        if ((err = ReadAnswer(socket, t, replyLen)) != 0) return err;
        if (reply != 0) return PROXYERR_REFUSED;
        t.Drop(static_cast<size_t>(replyLen));
        return 0;
    }
    case PROXY_CONNECT:
    case PROXY_PROXYTO: {
        char text[2048];
        int n = std::snprintf(text, sizeof(text), "%s%s:%d HTTP/1.1\r\nUser-Agent: ZedeR/0.1\r\n\r\n",
                              type == PROXY_CONNECT ? "CONNECT " : "PROXYTO ", host, port);
        // snprintf returns the length the full text needs, so a value of 2048 or more means it was
        // cut.
        if (n <= 0 || n >= static_cast<int>(sizeof(text))) return PROXYERR_TOO_LONG;
        len = n;
        std::memcpy(req, text, static_cast<size_t>(n));
        if ((err = send()) != 0) return err;
        size_t end = 0;
        if ((err = ReadHeader(socket, t, &end)) != 0) return err;
        // A relay may follow its status block with a second block (its address lines).
        size_t second = FindTerminator(t.View(), end);
        // The second block counts only if it has already arrived; nothing waits for it. The status
        // phrase may then stand in either block.
        if (second != std::string_view::npos) end = second;
        size_t counted = end;
        // An answer that does not begin with "HTTP/" has five more bytes taken off, so an end of
        // 40 drops 45; Drop stops at what is held.
        if (t.held < 5 || strncasecmp(t.buf, "HTTP/", 5) != 0) counted += 5;
        if (!HasEstablished(t.View().substr(0, end))) return PROXYERR_REFUSED;
        t.Drop(counted);
        return 0;
    }
    default:
        return PROXYERR_BAD_TYPE;
    }
}

// With proxy A at hop 0, proxy B at hop 1 and target T, the socket connects to A, A is asked for
// B, and B is then asked for T through A.
BOOL CDirectIo::ConnectViaProxy(int* socketInOut, const char* host, uint16_t port, DWORD* error, char* msg,
                                int msgSize) {
    SetError(error, PROXYERR_START);
    if (msg && msgSize > 0) msg[0] = '\0';
    m_nLastMessage = 0;
    auto fail = [&](DWORD code, int message) {
        SetError(error, code);
        m_nLastMessage = message;
        LoadTransportMessage(message, msg, msgSize);
        return FALSE;
    };
    // The error code is 0 here although the call fails, so callers must go by the return value.
    if (!socketInOut || *socketInOut < 0) return fail(0, MSG_DIRECTIO_NO_SOCKET);
    const int socket = *socketInOut;
    if (!host) host = "";
    DropLeftover(socket);  // a reused socket number starts clean

    int first = -1;
    // Either hop may be the only one: with hop 0 unset, hop 1 is connected to directly.
    for (int h = 0; h < 2 && first < 0; h++) {
        if (m_proxy.naType[h] != PROXY_NONE) first = h;
    }
    DWORD err = 0;
    if (first < 0) {
        if (!ConnectFirstHop(socket, host, port, &err)) return fail(err, MSG_DIRECTIO_CONNECT_TARGET);
        return TRUE;
    }
    if (!ConnectFirstHop(socket, m_proxy.szServer[first], m_proxy.nPort[first], &err)) {
        int type = m_proxy.naType[first];
        return fail(err, type == PROXY_CONNECT || type == PROXY_PROXYTO ? MSG_DIRECTIO_CONNECT_RELAY
                                                                        : MSG_DIRECTIO_CONNECT_PROXY);
    }
    // Shared by both hops, because bytes read after the first proxy's answer are the start of what
    // the second one sends.
    Tunnel t;
    for (int hop = first; hop < 2; hop++) {
        if (m_proxy.naType[hop] == PROXY_NONE) continue;
        const char* destHost = host;
        uint16_t destPort = port;
        // Hop 0 leads to the second proxy when there is one; the last configured hop leads to the
        // target.
        if (hop == 0 && m_proxy.naType[1] != PROXY_NONE) {
            destHost = m_proxy.szServer[1];
            destPort = m_proxy.nPort[1];
        }
        err = RunHop(socket, hop, destHost, destPort, t);
        if (err != 0) return fail(err, HopMessage(m_proxy.naType[hop]));
    }
    // With both hops done, whatever is still held was sent by the target; without this step Recv
    // would miss the start of its data.
    if (t.held > 0) {
        std::lock_guard<std::mutex> lock(m_leftoverLock);
        m_leftovers[socket].assign(t.buf, static_cast<size_t>(t.held));
    }
    return TRUE;
}
