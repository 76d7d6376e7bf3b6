/*
 * Drives the sys socket helpers over real loopback TCP sockets and checks the outcome with plain
 * system calls such as recv and getsockopt. Three tests start from a connected pair; the last
 * opens its own socket and aims it at a closed port. Steps must keep their order, because each
 * test builds kernel state that later lines read: a shutdown ends the reader, and a closed peer
 * makes a later send fail.
 */
#include <gtest/gtest.h>

#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <csignal>
#include <thread>
#include <vector>

#include "loopback.h"
#include "platform/sys/Socket.h"

namespace {

using testnet::Fd;

TEST(Socket, SendAllDeliversEverythingAndSurvivesAClosedPeer) {
    auto [client, server] = testnet::tcpPair();
    // Larger than the socket buffers, so the send must loop while the reader drains.
    std::vector<uint8_t> data(4 << 20);
    // Since 7 is odd, the pattern runs through all 256 byte values before repeating, so a short
    // loss or shift in the stream breaks the comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> got;
    std::thread reader([&, fd = server.fd] {
        uint8_t buf[65536];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0) got.insert(got.end(), buf, buf + n);
    });
    EXPECT_EQ(sys::sendAll(client, data), data.size());
    ::shutdown(client, SHUT_WR);
    // The shutdown makes the reader's recv return 0; without it this join would wait forever. The
    // reader alone touches got until then, so no lock is needed.
    reader.join();
    EXPECT_EQ(got, data);

    // The peer has gone: the send fails with EPIPE instead of killing the process.
    server.reset();
    uint8_t byte = 1;
    sys::sendAll(client, &byte, 1);  // may still go out; the peer answers with a reset
    sys::pollReadable(client, 1.0);
    uint8_t buf[16];
    // MSG_DONTWAIT keeps the drain from blocking if no reset came within the wait above.
    while (::recv(client, buf, sizeof buf, MSG_DONTWAIT) > 0) {}
    // Cleared so that a stale errno cannot satisfy the check below.
    errno = 0;
    EXPECT_EQ(sys::sendAll(client, &byte, 1), 0u);
    EXPECT_TRUE(errno == EPIPE || errno == ECONNRESET) << errno;
}

TEST(Socket, PollWaitsAreBoundedAndSeeReadiness) {
    auto [client, server] = testnet::tcpPair();
    EXPECT_EQ(sys::pollReadable(server, 0), 0);
    EXPECT_EQ(sys::pollReadable(server, 0.02), 0);
    EXPECT_EQ(sys::pollWritable(client, 0), 1);
    ASSERT_EQ(sys::sendAll(client, "x", 1), 1u);
    EXPECT_EQ(sys::pollReadable(server, 1.0), 1);
    client.reset();  // a hang-up also counts as ready: the next recv reports it
    uint8_t buf[4];
    // Takes the one byte sent earlier, so the next poll can be ready on account of the hang-up
    // alone.
    ASSERT_EQ(::recv(server, buf, sizeof buf, 0), 1);
    EXPECT_EQ(sys::pollReadable(server, 1.0), 1);
    EXPECT_EQ(::recv(server, buf, sizeof buf, 0), 0);
}

TEST(Socket, OptionsByMeaning) {
    auto [client, server] = testnet::tcpPair();
    auto get = [fd = client.fd](int level, int name) {
        int v = 0;
        socklen_t len = sizeof v;
        ::getsockopt(fd, level, name, &v, &len);
        return v;
    };
    EXPECT_TRUE(sys::setOption(client, sys::SockOpt::NoDelay, 1));
    EXPECT_EQ(get(IPPROTO_TCP, TCP_NODELAY), 1);
    EXPECT_TRUE(sys::setOption(client, sys::SockOpt::ReuseAddress, 1));
    EXPECT_EQ(get(SOL_SOCKET, SO_REUSEADDR), 1);
    EXPECT_TRUE(sys::setOption(client, sys::SockOpt::SendBuffer, 65536));
    EXPECT_GE(get(SOL_SOCKET, SO_SNDBUF), 65536);  // Linux doubles it

    // The value is in milliseconds: 1500 becomes 1 second plus 500000 microseconds.
    EXPECT_TRUE(sys::setOption(client, sys::SockOpt::ReceiveTimeout, 1500));
    timeval tv{};
    socklen_t len = sizeof tv;
    ::getsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &tv, &len);
    EXPECT_EQ(tv.tv_sec, 1);
    EXPECT_EQ(tv.tv_usec, 500000);

    // A linger time of 0 still switches lingering on, which differs from leaving the option off.
    EXPECT_TRUE(sys::setOption(client, sys::SockOpt::Linger, 0));
    linger l{};
    len = sizeof l;
    ::getsockopt(client, SOL_SOCKET, SO_LINGER, &l, &len);
    EXPECT_EQ(l.l_onoff, 1);
    EXPECT_TRUE(sys::setOption(client, sys::SockOpt::NoSigPipe, 1));
    EXPECT_FALSE(sys::setOption(-1, sys::SockOpt::NoDelay, 1));
    EXPECT_FALSE(sys::setOption(-1, sys::SockOpt::NoSigPipe, 1));
}

TEST(Socket, RefusedNonBlockingConnectShowsInPendingError) {
    Fd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(sys::setNonBlocking(s, true));
    sockaddr_in a = testnet::loopback(testnet::closedPort());
    int rc = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    // The socket turns writable once the connect is decided, failure included, so the error can be
    // read after the poll.
    if (rc != 0) {
        ASSERT_EQ(errno, EINPROGRESS);
        EXPECT_EQ(sys::pollWritable(s, 2.0), 1);
    }
    EXPECT_EQ(sys::pendingError(s), ECONNREFUSED);
    EXPECT_EQ(sys::pendingError(-1), EBADF);
}

}  // namespace
