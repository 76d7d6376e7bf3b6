#pragma once
// Blocking TCP connections to a target, directly or through a chain of at most two proxies, read
// and written with calls bounded by an idle time-out and an absolute deadline. The base of the
// site finder and the site access classes.
//
// The settings are written by one thread before connections are made; after that any number of
// threads may connect and read through one CDirectIo at once (the site finder's probe threads do),
// each on its own socket.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>

#include "clib/TClibStr.h"
#include "clib/clibTypes.h"
#include "skep/ProxyRequests.h"
#include "skep/SslConn.h"

// Codes of the proxy tunnel.
enum : DWORD {
    PROXYERR_START = 21000,         // set when a connection starts and left there on success
    PROXYERR_BAD_TYPE = 21001,      // a proxy type outside 1 to 6
    PROXYERR_TOO_LONG = 21002,      // a request or an answer does not fit in 4096 bytes
    PROXYERR_REFUSED = 21004,       // the proxy refused
    PROXYERR_NO_IPV4 = 21005,       // a SOCKS4 destination without an IPv4 address
    PROXYERR_SOCKS5_METHOD = 21006, // the SOCKS5 server chose a method other than 0 and 2
    PROXYERR_SOCKS5_NOAUTH = 21007, // the SOCKS5 server wants a user, the hop has none
    PROXYERR_SOCKS5_AUTH = 21008,   // the SOCKS5 user and password were rejected
    PROXYERR_BAD_ADDRESS = 17009,   // the target or proxy address is unusable
};

// Message numbers of the language file for a failed connection.
enum : int {
    MSG_DIRECTIO_NO_SOCKET = 20090,
    MSG_DIRECTIO_CONNECT_TARGET = 20091,
    MSG_DIRECTIO_CONNECT_RELAY = 20092,
    MSG_DIRECTIO_CONNECT_PROXY = 20093,
    MSG_DIRECTIO_BAD_TYPE = 20094,
    MSG_DIRECTIO_HTTP = 20095,
    MSG_DIRECTIO_SOCKS4 = 20096,
    MSG_DIRECTIO_SOCKS4A = 20097,
    MSG_DIRECTIO_SOCKS5 = 20098,
    MSG_DIRECTIO_RELAY = 20099,
    MSG_SITE_PROBE_SEND = 20100,
    MSG_SITE_PROBE_RECV = 20101,
};

// The proxy part of the SKEP client model's option block, in its layout.
struct PROXYOPTIONS {
    int32_t naType[2];
    char szServer[2][32];
    uint16_t nPort[2];
    uint8_t bAuth[2];
    char szUser[2][32];
    char szPassword[2][32];
    char szDomain[128];
    uint8_t bProxyDNS;
    char szExclude[260];
};

struct DIRECTIO_CONN {
    int hSocket = -1;
    BYTE bSsl = 0;
    void* pSslSession = nullptr;
};

// SocketSendAll: every byte or -1; a would-block retries every 10 ms until the deadline (wall
// ms since 1970, 0 = none), then SOCKERR_TIMEOUT.
int SocketSendAll(int socket, const void* data, int length, int64_t deadlineMs, DWORD* error);
// Reads into buffer[held..size) until at least minimum bytes are held (a minimum of 0 returns
// after the first read). Each wait lasts the idle time-out (seconds) or up to the deadline;
// SOCKERR_TIMEOUT when it passes or the whole call outlives its total limit, SOCKERR_CLOSED_AWAITING
// when the peer closed or the buffer is full. Returns the bytes held, or -1.
int SocketRecvTimeout(int socket, void* buffer, int size, int held, int minimum, int idleSeconds,
                      int64_t deadlineMs, DWORD* error);
// The total limit of one SocketRecvTimeout call (30 s); tests shorten it.
void SetSocketRecvTotalLimitMs(int ms);

class CDirectIo {
public:
    explicit CDirectIo(void* owner = nullptr);
    virtual ~CDirectIo();

    void SetProxy(int type, const char* server, uint16_t port, BOOL auth, const char* user,
                  const char* password);
    void SetProxyDNS(BOOL flag) { m_proxy.bProxyDNS = flag ? 1 : 0; }
    void SetProxyDomain(const char* text);
    void SetProxyExclude(const char* text);
    void SetSecondProxy(int type, const char* server, uint16_t port);
    // Hop 0 whole, the DNS flag, domain and exclusions, hop 1 without credentials; the block
    // becomes the owner.
    void SetOptions(const PROXYOPTIONS* options);
    void SetSslOptions(const SslConnOption* option, const SslConnString* text, const SslConnFlags* flags);

    // Connects the socket to the target through the configured hops. On failure FALSE, the code
    // in *error and the message text in msg; the socket stays open for the caller to close.
    // Bytes that arrived after the last proxy's answer belong to the target: Recv on this socket
    // returns them first. Safe to call from several threads at once on different sockets.
    BOOL ConnectViaProxy(int* socket, const char* host, uint16_t port, DWORD* error, char* msg,
                         int msgSize);

    int Send(DIRECTIO_CONN* conn, const void* data, int length, int64_t deadlineMs, DWORD* error);
    int Recv(DIRECTIO_CONN* conn, void* buffer, int size, int held, int minimum, int idleSeconds,
             int64_t deadlineMs, DWORD* error);

    // The message number of the connection that ended last (0 after a success); with concurrent
    // connections, whichever finished last.
    int LastMessage() const { return m_nLastMessage.load(); }

    void* m_pOwner;
    TClibStr m_strStatus;
    PROXYOPTIONS m_proxy;
    SslConnOption m_sslOption;
    SslConnString m_sslString;
    SslConnFlags m_sslFlags;
    int m_nConnectTimeout = 7;  // seconds
    int m_nRecvTimeout = 7;     // seconds
    int64_t m_nDeadline = 0;    // wall ms since 1970, 0 = none

protected:
    // Forgets the target bytes still held for a socket; called before the socket is closed, so
    // that a later socket with the same number does not receive them.
    void DropLeftover(int socket);

private:
    struct Tunnel;
    BOOL ConnectFirstHop(int socket, const char* host, uint16_t port, DWORD* error);
    DWORD RunHop(int socket, int hop, const char* host, uint16_t port, Tunnel& t);
    DWORD ReadAnswer(int socket, Tunnel& t, int minimum);
    DWORD ReadHeader(int socket, Tunnel& t, size_t* end);

    // Takes up to size bytes held for the socket into buffer; the count taken.
    size_t TakeLeftover(int socket, char* buffer, size_t size);

    std::atomic<int> m_nLastMessage{0};
    // Target bytes that came with a proxy's answer, per socket, until Recv hands them out.
    std::mutex m_leftoverLock;
    std::unordered_map<int, std::string> m_leftovers;
};

// The language file's text for a message number, or a short built-in text without one; copied
// into buffer (size - 1 characters at most, always terminated).
void LoadTransportMessage(int number, char* buffer, int size);
