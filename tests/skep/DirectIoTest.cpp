// Direct and proxied connections against the fake proxies, and the proxy request builders.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <memory>
#include <string>
#include <vector>

#include "clib/clibTime.h"
#include "skep/DirectIo.h"
#include "skep/SockApi.h"
#include "tests/peers/proxy/FakeProxy.h"

namespace {

using Kind = peers::FakeProxy::Kind;

// Copies by length, so zero bytes inside a message take part in the comparison. n must not be
// negative, because the cast would turn it into a huge size; the 0 that a builder gives on failure
// becomes an empty string.
std::string Bytes(const BYTE* p, int n) { return std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n)); }

// ---- builders ------------------------------------------------------------------------------

TEST(ProxyRequests, BuildersWriteTheWireFormats) {
    BYTE buf[300];
    IPADDR16 v4 = clibParseIPAddr("127.0.0.1");
    IPADDR16 v6 = clibParseIPAddr("2001:db8::1");
    // The port goes out high byte first, so 0x1F90 becomes 1f 90. Eight fixed bytes, three for the
    // user and the closing zero make 12.
    EXPECT_EQ(Bytes(buf, Socks4Request(buf, sizeof(buf), 1, 0x1F90, v4, "bob")),
              std::string("\x04\x01\x1f\x90\x7f\x00\x00\x01" "bob\x00", 12));
    EXPECT_EQ(Bytes(buf, Socks4Request(buf, sizeof(buf), 1, 80, v6, "")),
              std::string("\x04\x01\x00\x50\x00\x00\x00\x00\x00", 9));
    EXPECT_EQ(Bytes(buf, Socks4aRequest(buf, sizeof(buf), 1, 80, "host", "u")),
              std::string("\x04\x01\x00\x50\x00\x00\x00\x01u\x00host\x00", 15));
    const BYTE methods[] = {0, 2};
    EXPECT_EQ(Bytes(buf, Socks5Greeting(buf, sizeof(buf), 2, methods)), std::string("\x05\x02\x00\x02", 4));
    // The expected literal is split after \x02 because a hex escape takes every hex digit that
    // follows, and "ab" would be swallowed by it.
    EXPECT_EQ(Bytes(buf, Socks5UserPass(buf, sizeof(buf), "ab", "xyz")), std::string("\x01\x02" "ab\x03xyz", 8));
    // An IPADDR16 holds an IPv4 address in its last four bytes, hence the offset of 12. Port 443
    // is 0x01BB.
    EXPECT_EQ(Bytes(buf, Socks5Request(buf, sizeof(buf), 1, SOCKS5_ADDR_IPV4, v4.bytes + 12, 443)),
              std::string("\x05\x01\x00\x01\x7f\x00\x00\x01\x01\xbb", 10));
    // A name goes out with a length byte and no closing zero: 4 + 1 + 3 + 2 = 10.
    EXPECT_EQ(Bytes(buf, Socks5Request(buf, sizeof(buf), 1, SOCKS5_ADDR_DOMAIN, "a.b", 80)),
              std::string("\x05\x01\x00\x03\x03" "a.b\x00\x50", 10));
    // The 16 address bytes are the last four of the first piece, the eleven zeros and the 01 of
    // the last piece. With the 4-byte head and the port that makes 22.
    EXPECT_EQ(Bytes(buf, Socks5Request(buf, sizeof(buf), 1, SOCKS5_ADDR_IPV6, v6.bytes, 80)),
              std::string("\x05\x01\x00\x04\x20\x01\x0d\xb8", 8) + std::string(11, '\0') + std::string("\x01\x00\x50", 3));
}

TEST(ProxyRequests, RequestsThatDoNotFitGiveZero) {
    BYTE buf[300];
    IPADDR16 v4 = clibParseIPAddr("127.0.0.1");
    // The builders run while the table is filled, in row order and all into the same buf, so just
    // the returned lengths are kept. The SOCKS5 rows are short by two bytes for IPv4 (10 needed)
    // and IPv6 (22), and by one for the name (11).
    struct Case {
        const char* name;
        int length;
    } cases[] = {
        {"socks4 tiny", Socks4Request(buf, 8, 1, 80, v4, "")},
        {"socks4 user", Socks4Request(buf, 12, 1, 80, v4, "abc")},  // 12 bytes need 13
        {"socks4a host", Socks4aRequest(buf, 14, 1, 80, "host", "")},
        {"greeting", Socks5Greeting(buf, 4, 2, buf)},
        {"userpass", Socks5UserPass(buf, 9, "abc", "defg")},  // 10 bytes on the wire
        {"socks5 v4", Socks5Request(buf, 8, 1, SOCKS5_ADDR_IPV4, v4.bytes + 12, 80)},
        {"socks5 v6", Socks5Request(buf, 20, 1, SOCKS5_ADDR_IPV6, v4.bytes, 80)},
        {"socks5 name", Socks5Request(buf, 10, 1, SOCKS5_ADDR_DOMAIN, "abcd", 80)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.length, 0) << c.name;
    // These two pin the smallest size that works. Socks4Request wants one byte more than it
    // writes, 13 for 12, while Socks5UserPass accepts an exact fit of 10.
    EXPECT_EQ(Socks4Request(buf, 13, 1, 80, v4, "abc"), 12);
    EXPECT_EQ(Socks5UserPass(buf, 10, "abc", "defg"), 10);
}

// ---- connections -----------------------------------------------------------------------------

struct Fixture : ::testing::Test {
    peers::EchoServer echo;
    // Held by pointer so that the references given out by Proxy stay valid when the vector grows.
    // Each proxy lives until the fixture is destroyed, even after a loop has moved on to the next
    // one.
    std::vector<std::unique_ptr<peers::FakeProxy>> proxies;
    CDirectIo io;
    // The member hides the system call of the same name inside the tests, which is why they write
    // ::socket for the latter.
    int socket = -1;

    void SetUp() override {
        ASSERT_TRUE(echo.Start());
        io.m_nConnectTimeout = 2;
        io.m_nRecvTimeout = 2;
        socket = SocketCreate(AF_INET, TRUE, 0, nullptr);
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_GE(socket, 0);
    }
    void TearDown() override { SocketClose(socket); }

    // Returns a proxy that is not running yet. Fill in its script first, then pass it to Started;
    // a test that needs no script nests the two calls.
    peers::FakeProxy& Proxy(Kind kind) {
        proxies.push_back(std::make_unique<peers::FakeProxy>(kind));
        return *proxies.back();
    }
    peers::FakeProxy& Started(peers::FakeProxy& p) {
        // ASSERT_TRUE cannot be used in a function that returns a value, so a failed start is
        // recorded and the test goes on.
        EXPECT_TRUE(p.Start());
        return p;
    }

    // Connects to the echo server and checks that bytes come back through the tunnel.
    void ExpectEcho() {
        // Needs a successful Connect first, since it only wraps the current socket. The assertions
        // below leave just this helper, so the calling test continues after a failure here.
        DIRECTIO_CONN conn;
        conn.hSocket = socket;
        DWORD err = 0;
        ASSERT_EQ(io.Send(&conn, "ping", 4, 0, &err), 4) << err;
        char buf[16];
        // Asks for at least 4 bytes, because a stream may deliver "ping" in pieces. Anything left
        // over from a proxy's answer would arrive ahead of it and fail the comparison.
        ASSERT_EQ(io.Recv(&conn, buf, sizeof(buf), 0, 4, 2, 0, &err), 4) << err;
        EXPECT_EQ(std::string(buf, 4), "ping");
    }

    BOOL Connect(DWORD* err, std::string* msg = nullptr) {
        char text[256];
        BOOL ok = io.ConnectViaProxy(&socket, "127.0.0.1", echo.Port(), err, text, sizeof(text));
        // text is copied after success as well as failure, so ConnectViaProxy has to leave a
        // terminated string in both cases.
        if (msg) *msg = text;
        return ok;
    }
};

using DirectIo = Fixture;

TEST_F(DirectIo, WithoutProxyConnectsStraightToTheTargetAndLeavesTheSocketBlocking) {
    DWORD err = 0;
    ASSERT_TRUE(Connect(&err));
    EXPECT_EQ(err, PROXYERR_START);
    // A connect with a time limit usually works on a non-blocking socket. This checks that the
    // flag is off again once the caller has the socket back.
    EXPECT_EQ(::fcntl(socket, F_GETFL) & O_NONBLOCK, 0);
    ExpectEcho();
}

TEST_F(DirectIo, EveryProxyTypeReachesTheTarget) {
    struct Case {
        Kind kind;
        int type;
    } cases[] = {{Kind::Http, PROXY_HTTP},       {Kind::Socks4, PROXY_SOCKS4},   {Kind::Socks4a, PROXY_SOCKS4A},
                 {Kind::Socks5, PROXY_SOCKS5},   {Kind::Relay, PROXY_CONNECT},   {Kind::Relay, PROXY_PROXYTO}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        auto& p = Started(Proxy(c.kind));
        io.SetProxy(c.type, "127.0.0.1", p.Port(), FALSE, nullptr, nullptr);
        // A socket that has been connected cannot be used for another connect, so each round
        // starts with a new one. The last is left for TearDown.
        SocketClose(socket);
        socket = SocketCreate(AF_INET, TRUE, 0, nullptr);
        DWORD err = 0;
        std::string msg;
        ASSERT_TRUE(Connect(&err, &msg)) << err << " " << msg;
        ExpectEcho();
        // Each round has its own proxy, so exactly one target must have been recorded. This also
        // proves that the echo did not come over a direct connection.
        ASSERT_EQ(p.Targets().size(), 1u);
        EXPECT_EQ(p.Targets()[0], "127.0.0.1:" + std::to_string(echo.Port()));
    }
}

TEST_F(DirectIo, RequestsCarryTheDocumentedLines) {
    auto& http = Proxy(Kind::Http);
    http.script().httpCredentials = "user:pw";
    Started(http);
    io.SetProxy(PROXY_HTTP, "127.0.0.1", http.Port(), TRUE, "user", "pw");
    DWORD err = 0;
    ASSERT_TRUE(Connect(&err)) << err;
    const std::string port = std::to_string(echo.Port());
    // The Basic value is the base64 form of user and password joined by a colon. The comparison
    // covers the whole request, so an added header line fails it.
    EXPECT_EQ(http.Requests().at(0),
              "CONNECT 127.0.0.1:" + port + " HTTP/1.1\r\nProxy-Authorization: Basic dXNlcjpwdw==\r\n\r\n");

    auto& relay = Started(Proxy(Kind::Relay));
    // Replaces the HTTP settings on the same io. With the flag FALSE and no user, no trace of the
    // earlier credentials may show up in the relay's request.
    io.SetProxy(PROXY_PROXYTO, "127.0.0.1", relay.Port(), FALSE, nullptr, nullptr);
    SocketClose(socket);
    socket = SocketCreate(AF_INET, TRUE, 0, nullptr);
    ASSERT_TRUE(Connect(&err)) << err;
    EXPECT_EQ(relay.Requests().at(0), "PROXYTO 127.0.0.1:" + port + " HTTP/1.1\r\nUser-Agent: ZedeR/0.1\r\n\r\n");
}

// SOCKS5 with user and password as the first hop, an HTTP proxy as the second, then the echo.
TEST_F(DirectIo, TwoHopChainReachesTheEchoServer) {
    auto& socks = Proxy(Kind::Socks5);
    socks.script().socks5User = "alice";
    socks.script().socks5Password = "secret";
    Started(socks);
    auto& http = Started(Proxy(Kind::Http));
    io.SetProxy(PROXY_SOCKS5, "127.0.0.1", socks.Port(), TRUE, "alice", "secret");
    io.SetSecondProxy(PROXY_HTTP, "127.0.0.1", http.Port());
    DWORD err = 0;
    std::string msg;
    ASSERT_TRUE(Connect(&err, &msg)) << err << " " << msg;
    ExpectEcho();
    // The order of the hops shows in the targets: the SOCKS5 proxy is asked for the HTTP proxy's
    // port, and only the HTTP proxy is asked for the echo server.
    EXPECT_EQ(socks.Targets().at(0), "127.0.0.1:" + std::to_string(http.Port()));
    EXPECT_EQ(http.Targets().at(0), "127.0.0.1:" + std::to_string(echo.Port()));
}

TEST_F(DirectIo, BytesAfterTheProxyAnswerReachTheCaller) {
    auto& http = Proxy(Kind::Http);
    http.script().trailing = "early";
    Started(http);
    io.SetProxy(PROXY_HTTP, "127.0.0.1", http.Port(), FALSE, nullptr, nullptr);
    DWORD err = 0;
    ASSERT_TRUE(Connect(&err));
    // conn is built after the connect and is given nothing but the socket, so it cannot have
    // carried the early bytes over itself. Recv has to find them from the socket.
    DIRECTIO_CONN conn;
    conn.hSocket = socket;
    char buf[16];
    ASSERT_EQ(io.Recv(&conn, buf, sizeof(buf), 0, 5, 2, 0, &err), 5);
    EXPECT_EQ(std::string(buf, 5), "early");
    // Shows that the early bytes are handed out once. Were they delivered again, the echo check
    // would read "earl" instead of "ping".
    ExpectEcho();
}

// Probe threads share one CDirectIo: every connection keeps the bytes its own proxy sent ahead of
// the target's, however the connects interleave.
TEST_F(DirectIo, ConcurrentConnectsKeepTheirOwnEarlyBytes) {
    auto& http = Proxy(Kind::Http);
    http.script().trailing = "early";
    Started(http);
    io.SetProxy(PROXY_HTTP, "127.0.0.1", http.Port(), FALSE, nullptr, nullptr);
    constexpr int kThreads = 12;
    // Both vectors have their full size before a thread starts, and each thread writes only its
    // own slot, so no lock is needed. The main thread reads them after the joins.
    std::vector<int> sockets(kThreads, -1);
    std::vector<std::string> got(kThreads);
    std::atomic<int> connected{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; i++) {
        // i is captured by value, since the loop changes it while the threads run. The rest is
        // shared by reference and outlives them because of the joins below.
        threads.emplace_back([&, i] {
            int s = SocketCreate(AF_INET, TRUE, 0, nullptr);
            sockets[static_cast<size_t>(i)] = s;
            DWORD err = 0;
            char msg[64];
            BOOL ok = io.ConnectViaProxy(&s, "127.0.0.1", echo.Port(), &err, msg, sizeof(msg));
            // Counted before the result is looked at. A thread whose connect failed would
            // otherwise leave the others spinning below forever.
            connected++;
            if (!ok) return;
            // Every connect is done before anyone reads, the worst order for shared state.
            while (connected.load() < kThreads) std::this_thread::yield();
            DIRECTIO_CONN conn;
            conn.hSocket = s;
            char buf[16];
            int n = io.Recv(&conn, buf, sizeof(buf), 0, 5, 1, 0, &err);
            // A failed connect or receive leaves the slot empty, and the main thread's comparison
            // then reports it with the thread's index.
            if (n > 0) got[static_cast<size_t>(i)].assign(buf, static_cast<size_t>(n));
        });
    }
    for (auto& t : threads) t.join();
    for (int i = 0; i < kThreads; i++) {
        EXPECT_EQ(got[static_cast<size_t>(i)], "early") << i;
        SocketClose(sockets[static_cast<size_t>(i)]);
    }
}

TEST_F(DirectIo, RelayAnswerWithAddressBlockIsConsumedWhole) {
    auto& relay = Proxy(Kind::Relay);
    relay.script().relaySecondBlock = true;
    Started(relay);
    io.SetProxy(PROXY_CONNECT, "127.0.0.1", relay.Port(), FALSE, nullptr, nullptr);
    DWORD err = 0;
    ASSERT_TRUE(Connect(&err)) << err;
    // The echo is the real check: if part of the second block stayed unread, Recv would return
    // those bytes in place of "ping".
    ExpectEcho();
}

TEST_F(DirectIo, Socks5BoundAddressesOfEveryTypeAreAccepted) {
    // The SOCKS5 address types for IPv4, name and IPv6. The length of the reply depends on the
    // type, so a wrong length would leave bytes in front of the echo or wait for bytes that never
    // come.
    for (int type : {1, 3, 4}) {
        SCOPED_TRACE(type);
        auto& p = Proxy(Kind::Socks5);
        p.script().socks5BoundType = type;
        Started(p);
        io.SetProxy(PROXY_SOCKS5, "127.0.0.1", p.Port(), FALSE, nullptr, nullptr);
        SocketClose(socket);
        socket = SocketCreate(AF_INET, TRUE, 0, nullptr);
        DWORD err = 0;
        ASSERT_TRUE(Connect(&err)) << err;
        ExpectEcho();
    }
}

TEST_F(DirectIo, Socks5SendsTheNameWhenTheProxyResolves) {
    auto& p = Started(Proxy(Kind::Socks5));
    io.SetProxy(PROXY_SOCKS5, "127.0.0.1", p.Port(), FALSE, nullptr, nullptr);
    io.SetProxyDNS(TRUE);
    DWORD err = 0;
    char msg[64];
    ASSERT_TRUE(io.ConnectViaProxy(&socket, "localhost", echo.Port(), &err, msg, sizeof(msg))) << err;
    std::string req = p.Requests().at(0);
    // Type 3 is a name and \x09 is the length of "localhost", so the searched piece is 5 + 9 = 14
    // bytes.
    EXPECT_NE(req.find(std::string("\x05\x01\x00\x03\x09localhost", 14)), std::string::npos);

    io.SetProxyDNS(FALSE);  // resolved here: the address goes out
    SocketClose(socket);
    socket = SocketCreate(AF_INET, TRUE, 0, nullptr);
    ASSERT_TRUE(io.ConnectViaProxy(&socket, "localhost", echo.Port(), &err, msg, sizeof(msg))) << err;
    // The same proxy serves both connects, so this one's request is the second in its list.
    req = p.Requests().at(1);
    EXPECT_TRUE(req.find(std::string("\x05\x01\x00\x01\x7f\x00\x00\x01", 8)) != std::string::npos ||
                req.find(std::string("\x05\x01\x00\x04", 4)) != std::string::npos);
}

TEST_F(DirectIo, EachFailureGivesItsCodeAndMessage) {
    // Each row changes one thing in the fake proxy's script and names the expected code and
    // message. In the first row a status of 200 alone does not count as acceptance.
    struct Case {
        const char* name;
        Kind kind;
        int type;
        std::function<void(peers::FakeProxy::Script&)> script;
        BOOL auth;
        DWORD code;
        int message;
    } cases[] = {
        {"http refused", Kind::Http, PROXY_HTTP, [](auto& s) { s.httpStatus = "HTTP/1.1 200 OK"; }, FALSE,
         PROXYERR_REFUSED, MSG_DIRECTIO_HTTP},
        {"http 407", Kind::Http, PROXY_HTTP, [](auto& s) { s.httpCredentials = "a:b"; }, FALSE, PROXYERR_REFUSED,
         MSG_DIRECTIO_HTTP},
        {"socks4 91", Kind::Socks4, PROXY_SOCKS4, [](auto& s) { s.socks4Reply = 91; }, FALSE, PROXYERR_REFUSED,
         MSG_DIRECTIO_SOCKS4},
        {"socks4a 91", Kind::Socks4a, PROXY_SOCKS4A, [](auto& s) { s.socks4Reply = 91; }, FALSE,
         PROXYERR_REFUSED, MSG_DIRECTIO_SOCKS4A},
        {"socks5 method", Kind::Socks5, PROXY_SOCKS5, [](auto& s) { s.socks5Method = 0xFF; }, FALSE,
         PROXYERR_SOCKS5_METHOD, MSG_DIRECTIO_SOCKS5},
        {"socks5 wants user", Kind::Socks5, PROXY_SOCKS5, [](auto& s) { s.socks5Method = 2; }, FALSE,
         PROXYERR_SOCKS5_NOAUTH, MSG_DIRECTIO_SOCKS5},
        {"socks5 bad user", Kind::Socks5, PROXY_SOCKS5,
         [](auto& s) {
             s.socks5User = "alice";
             s.socks5Password = "other";
         },
         TRUE, PROXYERR_SOCKS5_AUTH, MSG_DIRECTIO_SOCKS5},
        {"socks5 reply", Kind::Socks5, PROXY_SOCKS5, [](auto& s) { s.socks5Reply = 2; }, FALSE, PROXYERR_REFUSED,
         MSG_DIRECTIO_SOCKS5},
        {"relay refused", Kind::Relay, PROXY_CONNECT, [](auto& s) { s.relayStatus = "HTTP/1.1 403 Forbidden"; },
         FALSE, PROXYERR_REFUSED, MSG_DIRECTIO_RELAY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& p = Proxy(c.kind);
        // Has to come before Started, so that the proxy runs with the row's script from its first
        // connection.
        c.script(p.script());
        Started(p);
        // The user is passed in every row, but c.auth decides whether it is used. That is why
        // "socks5 wants user" ends in PROXYERR_SOCKS5_NOAUTH although "alice" is given.
        io.SetProxy(c.type, "127.0.0.1", p.Port(), c.auth, "alice", "secret");
        SocketClose(socket);
        socket = SocketCreate(AF_INET, TRUE, 0, nullptr);
        DWORD err = 0;
        EXPECT_FALSE(Connect(&err));
        EXPECT_EQ(err, c.code);
        // PROXYERR_REFUSED is shared by HTTP, SOCKS4, SOCKS4a, SOCKS5 and relay rows, so the
        // message is what tells the proxy kinds apart.
        EXPECT_EQ(io.LastMessage(), c.message);
    }
}

TEST_F(DirectIo, ConfigurationFailuresNeedNoProxy) {
    DWORD err = 0;
    // No proxy type has the number 9. The port is the echo server's, which accepts connections, so
    // the failure can't be blamed on an unreachable hop.
    io.SetProxy(9, "127.0.0.1", echo.Port(), FALSE, nullptr, nullptr);
    EXPECT_FALSE(Connect(&err));
    EXPECT_EQ(err, PROXYERR_BAD_TYPE);
    EXPECT_EQ(io.LastMessage(), MSG_DIRECTIO_BAD_TYPE);

    // A SOCKS4 destination that is not an IPv4 address. The echo server answers as the "proxy"
    // so the connect succeeds; the request never goes out.
    io.SetProxy(PROXY_SOCKS4, "127.0.0.1", echo.Port(), FALSE, nullptr, nullptr);
    SocketClose(socket);
    socket = SocketCreate(AF_INET, TRUE, 0, nullptr);
    char msg[64];
    EXPECT_FALSE(io.ConnectViaProxy(&socket, "2001:db8::1", 80, &err, msg, sizeof(msg)));
    EXPECT_EQ(err, PROXYERR_NO_IPV4);

    int none = -1;
    EXPECT_FALSE(io.ConnectViaProxy(&none, "127.0.0.1", 80, &err, msg, sizeof(msg)));
    // err still holds PROXYERR_NO_IPV4 from the call before, so this also checks that a missing
    // socket resets it to 0. The reason is then found in LastMessage alone.
    EXPECT_EQ(err, 0u);
    EXPECT_EQ(io.LastMessage(), MSG_DIRECTIO_NO_SOCKET);
    EXPECT_STRNE(msg, "");
}

TEST_F(DirectIo, UnreachableFirstHopNamesTheHopKind) {
    // Finds a port with no listener: bind with port 0 lets the system choose one, getsockname
    // reads it, and closing the socket frees it again.
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    ::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    const uint16_t closedPort = ntohs(a.sin_port);
    ::close(probe);

    struct Case {
        int type;
        int message;
    } cases[] = {{PROXY_NONE, MSG_DIRECTIO_CONNECT_TARGET},
                 {PROXY_SOCKS5, MSG_DIRECTIO_CONNECT_PROXY},
                 {PROXY_PROXYTO, MSG_DIRECTIO_CONNECT_RELAY}};
    for (const auto& c : cases) {
        io.SetProxy(c.type, "127.0.0.1", closedPort, FALSE, nullptr, nullptr);
        SocketClose(socket);
        socket = SocketCreate(AF_INET, TRUE, 0, nullptr);
        DWORD err = 0;
        char msg[64];
        EXPECT_FALSE(io.ConnectViaProxy(&socket, "127.0.0.1", closedPort, &err, msg, sizeof(msg)));
        // The system's error is passed on unchanged whichever hop failed, so the message is the
        // only thing that names the hop.
        EXPECT_EQ(err, static_cast<DWORD>(ECONNREFUSED));
        EXPECT_EQ(io.LastMessage(), c.message);
    }
}

TEST_F(DirectIo, SslHandlesAreRefused) {
    DIRECTIO_CONN conn;
    conn.hSocket = socket;
    // The socket was never connected, so the expected error has to come from this flag and not
    // from the socket.
    conn.bSsl = 1;
    DWORD err = 0;
    char buf[4];
    EXPECT_EQ(io.Send(&conn, "x", 1, 0, &err), -1);
    EXPECT_EQ(err, SOCKERR_SSL_UNSUPPORTED);
    EXPECT_EQ(io.Recv(&conn, buf, 4, 0, 1, 1, 0, &err), -1);
    EXPECT_EQ(err, SOCKERR_SSL_UNSUPPORTED);
}

TEST(SocketRecvTimeout, DeadlineClosedPeerAndFullBuffer) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // The numbers after the buffer are its capacity, the bytes already held, the minimum wanted,
    // the timeout and an absolute deadline in milliseconds. The result includes the bytes already
    // held.
    char buf[8];
    DWORD err = 0;
    // Nothing arrives before the deadline.
    EXPECT_EQ(SocketRecvTimeout(fds[0], buf, 8, 0, 1, 5, clibGetTimeMillis() + 30, &err), -1);
    EXPECT_EQ(err, SOCKERR_TIMEOUT);
    // Enough is held already.
    EXPECT_EQ(SocketRecvTimeout(fds[0], buf, 8, 4, 2, 5, 0, &err), 4);
    // A full buffer cannot take more.
    ASSERT_EQ(::send(fds[1], "z", 1, 0), 1);
    // With 8 of 8 bytes held there is no room to read into, so the call fails even with a minimum
    // of 0 and an open peer. The "z" stays in the socket for the next call.
    EXPECT_EQ(SocketRecvTimeout(fds[0], buf, 8, 8, 0, 5, 0, &err), -1);
    EXPECT_EQ(err, SOCKERR_CLOSED_AWAITING);
    // Reads until the minimum, then the peer's close ends the next wait.
    ASSERT_EQ(::send(fds[1], "bcd", 3, 0), 3);
    // The 4 bytes are the "z" left from before and the "bcd" just sent.
    EXPECT_EQ(SocketRecvTimeout(fds[0], buf, 8, 0, 4, 5, 0, &err), 4);
    ::close(fds[1]);
    EXPECT_EQ(SocketRecvTimeout(fds[0], buf, 8, 0, 1, 5, 0, &err), -1);
    EXPECT_EQ(err, SOCKERR_CLOSED_AWAITING);
    ::close(fds[0]);
}

TEST(SocketRecvTimeout, TotalLimitEndsATrickle) {
    // The limit is not tied to a socket and stays set for later calls, so the test puts it back to
    // 0 at its end.
    SetSocketRecvTotalLimitMs(150);
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    std::atomic<bool> stop{false};
    // One byte every 20 ms keeps each single wait short. The 64 bytes asked for would take about
    // 1.3 seconds, so the limit of 150 ms has to end the call first.
    std::thread trickle([&] {
        while (!stop) {
            ::send(fds[1], "x", 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    char buf[64];
    DWORD err = 0;
    EXPECT_EQ(SocketRecvTimeout(fds[0], buf, 64, 0, 64, 1, 0, &err), -1);
    EXPECT_EQ(err, SOCKERR_TIMEOUT);
    stop = true;
    // Joined before the descriptors are closed, so the thread cannot send on a closed or reused
    // number.
    trickle.join();
    SetSocketRecvTotalLimitMs(0);
    ::close(fds[0]);
    ::close(fds[1]);
}

}  // namespace
