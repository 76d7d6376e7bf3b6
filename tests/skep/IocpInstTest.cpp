// Completion ports: operations finish through GetQueuedCompletionStatus in the waiting thread,
// readiness fires once per direction, end of stream delivers buffered bytes first, close aborts.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "skep/IocpInst.h"
#include "skep/SockApi.h"
#include "tests/skep/SkepTestUtil.h"

namespace {

using skeptest::PortGuard;
using skeptest::TcpPair;

constexpr int kWaitMs = 5000;

struct Completion {
    BOOL ok = FALSE;
    DWORD bytes = 0;
    ULONG_PTR key = 0;
    IOCP_OVERLAPPED* ov = nullptr;
    DWORD error = 0;
};

Completion Wait(CIocpInst* port, int ms = kWaitMs) {
    Completion c;
    c.ok = GetQueuedCompletionStatus(port, &c.bytes, &c.key, &c.ov, ms, &c.error);
    return c;
}

TEST(IocpInst, ZeroWaitWithNothingReadyTimesOutAtOnce) {
    PortGuard port;
    auto start = std::chrono::steady_clock::now();
    Completion c = Wait(port.get(), 0);
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.error, SOCKERR_PORT_TIMEOUT);
    EXPECT_EQ(c.ov, nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

TEST(IocpInst, PostedPacketsComeBeforeFinishedOperations) {
    PortGuard port;
    IOCP_OVERLAPPED posted{};
    ASSERT_TRUE(PostQueuedCompletionStatus(port.get(), 7, 70, &posted, nullptr));
    ASSERT_TRUE(PostQueuedCompletionStatus(port.get(), 3, 30, nullptr, nullptr));
    Completion first = Wait(port.get());
    EXPECT_TRUE(first.ok);
    EXPECT_EQ(first.ov, nullptr);
    EXPECT_EQ(first.key, 30u);
    EXPECT_EQ(first.bytes, 3u);
    Completion second = Wait(port.get());
    EXPECT_TRUE(second.ok);
    EXPECT_EQ(second.ov, &posted);
    EXPECT_EQ(posted.nKind, IOCP_OP_POSTED);
    EXPECT_EQ(second.key, 70u);
    EXPECT_EQ(second.bytes, 7u);
}

// A worker that posts a header to itself wakes nobody for it, so it must take it even when a quit
// packet was queued first: leaving on the quit would strand the header with no thread told of it.
TEST(IocpInst, AWorkerTakesWhatItPostedToItselfBeforeAnEarlierQuit) {
    PortGuard port;
    IOCP_OVERLAPPED own{};
    ASSERT_TRUE(PostQueuedCompletionStatus(port.get(), 0, 0, nullptr, nullptr));  // quit
    ASSERT_TRUE(PostQueuedCompletionStatusToSelf(port.get(), 5, 50, &own, nullptr));
    Completion first = Wait(port.get());
    EXPECT_TRUE(first.ok);
    EXPECT_EQ(first.ov, &own);
    EXPECT_EQ(first.key, 50u);
    Completion quit = Wait(port.get());
    EXPECT_TRUE(quit.ok);
    EXPECT_EQ(quit.ov, nullptr);

    // Owed only once: a header another thread posted keeps its place behind posted packets.
    IOCP_OVERLAPPED other{};
    ASSERT_TRUE(PostQueuedCompletionStatus(port.get(), 1, 10, &other, nullptr));
    ASSERT_TRUE(PostQueuedCompletionStatus(port.get(), 2, 20, nullptr, nullptr));
    EXPECT_EQ(Wait(port.get()).key, 20u);
    EXPECT_EQ(Wait(port.get()).ov, &other);
}

// A worker with nothing to do waits in the poller itself; work queued by other threads (a posted
// packet, a finished send, a close) must reach it at once, not at the poller's half-second turn.
TEST(IocpInst, WorkReachesAWorkerThatWaitsInThePoller) {
    PortGuard port;
    TcpPair pair = TcpPair::Make();
    ASSERT_TRUE(pair.ok());
    ASSERT_TRUE(SocketBindToIocp(pair.server, port.get(), 5, nullptr, nullptr));
    IOCP_OVERLAPPED recv{};
    char buf[16];
    SOCKBUF rb{16, buf};
    ASSERT_TRUE(SocketRecvAsync(pair.server, &rb, &recv, nullptr));
    EXPECT_FALSE(Wait(port.get(), 30).ov);  // settles: the worker has polled once

    using Clock = std::chrono::steady_clock;
    struct Step {
        const char* name;
        std::function<void()> act;
    };
    IOCP_OVERLAPPED send{};
    SOCKBUF sb{4, const_cast<char*>("ping")};
    const Step steps[] = {
        {"posted packet", [&] { PostQueuedCompletionStatus(port.get(), 1, 9, nullptr, nullptr); }},
        {"send from another thread", [&] { SocketSendAsync(pair.server, &sb, &send, nullptr); }},
        {"close", [&] {
             SocketClose(pair.server);
             pair.server = -1;
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        std::atomic<bool> waiting{false};
        Completion got;
        Clock::time_point done;
        std::thread worker([&] {
            waiting = true;
            got = Wait(port.get(), -1);
            done = Clock::now();
        });
        while (!waiting) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let it reach the poller
        const auto start = Clock::now();
        step.act();
        worker.join();
        EXPECT_LT(done - start, std::chrono::milliseconds(300));
        EXPECT_TRUE(got.ov != nullptr || got.key == 9u);
    }
    pair.Close();
}

TEST(IocpInst, NullPortAndUnknownSocketAreRefused) {
    DWORD err = 0;
    EXPECT_FALSE(GetQueuedCompletionStatus(nullptr, nullptr, nullptr, nullptr, 0, &err));
    EXPECT_EQ(err, SOCKERR_BAD_SOCKET);
    EXPECT_FALSE(PostQueuedCompletionStatus(nullptr, 0, 0, nullptr, &err));
    EXPECT_EQ(err, SOCKERR_BAD_SOCKET);
    PortGuard port;
    EXPECT_FALSE(SocketBindToIocp(-1, port.get(), 1, nullptr, &err));
    EXPECT_EQ(err, SOCKERR_BAD_SOCKET);
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    EXPECT_FALSE(SocketBindToIocp(fds[0], port.get(), 1, nullptr, &err));  // not registered
    EXPECT_EQ(err, SOCKERR_BAD_SOCKET);
    ::close(fds[0]);
    ::close(fds[1]);
}

// Four threads wait on one port; each echo round trip moves a message one way through the port
// (client -> server socket receive, server socket send -> client).
TEST(IocpInst, EchoWithFourWaitingThreadsMovesDataBothWays) {
    PortGuard port;
    TcpPair pair = TcpPair::Make();
    ASSERT_TRUE(pair.ok());
    DWORD err = 0;
    ASSERT_TRUE(SocketBindToIocp(pair.server, port.get(), 11, nullptr, &err));

    constexpr int kRounds = 200;
    struct Echo {
        IOCP_OVERLAPPED recv{}, send{};
        char buffer[64];
        SOCKBUF rb{sizeof(buffer), buffer};
        SOCKBUF sb{0, buffer};
    } echo;
    std::atomic<int> echoed{0};
    std::atomic<bool> stop{false};
    ASSERT_TRUE(SocketRecvAsync(pair.server, &echo.rb, &echo.recv, &err));

    std::vector<std::thread> workers;
    for (int i = 0; i < 4; i++) {
        workers.emplace_back([&] {
            while (!stop) {
                Completion c = Wait(port.get(), 100);
                if (!c.ov) continue;
                if (c.ov == &echo.recv) {
                    if (!c.ok || c.bytes == 0) continue;
                    echo.sb.len = c.bytes;
                    SocketSendAsync(pair.server, &echo.sb, &echo.send, nullptr);
                } else if (c.ov == &echo.send) {
                    echoed++;
                    SocketRecvAsync(pair.server, &echo.rb, &echo.recv, nullptr);
                }
            }
        });
    }
    for (int round = 0; round < kRounds; round++) {
        char msg[16];
        int len = std::snprintf(msg, sizeof(msg), "m%05d", round);
        ASSERT_EQ(::send(pair.client, msg, static_cast<size_t>(len), 0), len);
        char back[16] = {};
        ASSERT_TRUE(skeptest::RecvExactly(pair.client, back, static_cast<size_t>(len)));
        ASSERT_EQ(std::string(back, static_cast<size_t>(len)), std::string(msg, static_cast<size_t>(len)));
    }
    // The client can read the last echo before the worker that takes its send completion has
    // counted it, so wait for the count itself before stopping the workers.
    const bool allCounted = skeptest::WaitFor([&] { return echoed.load() >= kRounds; });
    stop = true;
    for (auto& t : workers) t.join();
    EXPECT_TRUE(allCounted);
    EXPECT_EQ(echoed.load(), kRounds);
    pair.Close();
}

// A writable socket reports write readiness once; sends that succeed need no further event, and
// only a send that meets a full buffer re-arms the direction.
TEST(IocpInst, WriteReadinessFiresOnceUntilASendWouldBlock) {
    PortGuard port;
    TcpPair pair = TcpPair::Make();
    ASSERT_TRUE(pair.ok());
    ASSERT_TRUE(SocketBindToIocp(pair.server, port.get(), 1, nullptr, nullptr));
    ASSERT_TRUE(skeptest::WaitFor([&] { return port->EventCount() >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const uint64_t afterBind = port->EventCount();

    char data[512];
    std::memset(data, 'x', sizeof(data));
    for (int i = 0; i < 50; i++) {
        IOCP_OVERLAPPED ov{};
        SOCKBUF b{sizeof(data), data};
        ASSERT_TRUE(SocketSendAsync(pair.server, &b, &ov, nullptr));
        Completion c = Wait(port.get());
        ASSERT_TRUE(c.ok);
        ASSERT_EQ(c.ov, &ov);
        ASSERT_EQ(c.bytes, sizeof(data));
    }
    EXPECT_EQ(port->EventCount(), afterBind) << "successful sends must not cost readiness events";

    // Fill the socket until a send would block; the operation stays pending, and draining the
    // peer brings one new write event that finishes it.
    int small = 4096;
    ::setsockopt(pair.server, SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
    std::vector<char> big(1 << 20, 'y');
    IOCP_OVERLAPPED ov{};
    SOCKBUF b{static_cast<DWORD>(big.size()), big.data()};
    bool pending = false;
    for (int i = 0; i < 200 && !pending; i++) {
        ASSERT_TRUE(SocketSendAsync(pair.server, &b, &ov, nullptr));
        // A send that does not complete met EAGAIN: it waits for the write direction.
        pending = Wait(port.get(), 100).ov != &ov;
    }
    ASSERT_TRUE(pending);
    const uint64_t beforeDrain = port->EventCount();
    std::vector<char> sink(1 << 20);
    std::atomic<bool> drained{false};
    std::thread drain([&] {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!drained && std::chrono::steady_clock::now() < until) {
            if (::recv(pair.client, sink.data(), sink.size(), MSG_DONTWAIT) <= 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
    });
    Completion c = Wait(port.get());
    EXPECT_TRUE(c.ok);
    EXPECT_EQ(c.ov, &ov);
    EXPECT_GT(c.bytes, 0u);
    EXPECT_GT(port->EventCount(), beforeDrain);
    drained = true;
    drain.join();
    pair.Close();
}

// A peer that half-closes costs one event, not a busy loop.
TEST(IocpInst, HalfClosedIdlePeerCostsNoEvents) {
    PortGuard port;
    TcpPair pair = TcpPair::Make();
    ASSERT_TRUE(pair.ok());
    ASSERT_TRUE(SocketBindToIocp(pair.server, port.get(), 1, nullptr, nullptr));
    ::shutdown(pair.client, SHUT_WR);
    ASSERT_TRUE(skeptest::WaitFor([&] { return port->EventCount() >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const uint64_t settled = port->EventCount();
    timespec cpu0{}, cpu1{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
    EXPECT_EQ(port->EventCount(), settled);
    double used = (cpu1.tv_sec - cpu0.tv_sec) + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e9;
    EXPECT_LT(used, 0.1);
    pair.Close();
}

TEST(IocpInst, ClosingASocketAbortsEveryPendingReceive) {
    PortGuard port;
    TcpPair pair = TcpPair::Make();
    ASSERT_TRUE(pair.ok());
    ASSERT_TRUE(SocketBindToIocp(pair.server, port.get(), 5, nullptr, nullptr));
    IOCP_OVERLAPPED ov[3]{};
    char buf[3][16];
    SOCKBUF b[3] = {{16, buf[0]}, {16, buf[1]}, {16, buf[2]}};
    for (int i = 0; i < 3; i++) ASSERT_TRUE(SocketRecvAsync(pair.server, &b[i], &ov[i], nullptr));
    EXPECT_FALSE(Wait(port.get(), 50).ov);  // nothing to read yet
    SocketClose(pair.server);
    pair.server = -1;
    std::vector<IOCP_OVERLAPPED*> seen;
    for (int i = 0; i < 3; i++) {
        Completion c = Wait(port.get());
        EXPECT_FALSE(c.ok);
        EXPECT_EQ(c.error, SOCKERR_ABORTED);
        EXPECT_EQ(c.key, 5u);
        EXPECT_EQ(c.bytes, 0u);
        seen.push_back(c.ov);
    }
    EXPECT_EQ(seen, (std::vector<IOCP_OVERLAPPED*>{&ov[0], &ov[1], &ov[2]}));
    pair.Close();
}

// A socket bound to a second port leaves the first, its ready list included (the first port has
// seen it writable and queued it): the second port serves it, and a later socket with its number
// is the first port's like any other.
TEST(IocpInst, ASocketBoundAgainLeavesItsFirstPort) {
    PortGuard first, second;
    TcpPair pair = TcpPair::Make();
    ASSERT_TRUE(pair.ok());
    const int number = pair.server;
    ASSERT_TRUE(SocketBindToIocp(number, first.get(), 1, nullptr, nullptr));
    ASSERT_TRUE(skeptest::WaitFor([&] { return first->EventCount() >= 1; }));
    ASSERT_TRUE(SocketBindToIocp(number, second.get(), 2, nullptr, nullptr));
    char buf[8];
    SOCKBUF b{sizeof(buf), buf};
    IOCP_OVERLAPPED ov{};
    ASSERT_TRUE(SocketRecvAsync(number, &b, &ov, nullptr));
    ASSERT_EQ(::send(pair.client, "ab", 2, 0), 2);
    Completion c = Wait(second.get());
    EXPECT_TRUE(c.ok);
    EXPECT_EQ(c.key, 2u);
    EXPECT_EQ(c.bytes, 2u);
    pair.Close();

    TcpPair next = TcpPair::Make();
    ASSERT_TRUE(next.ok());
    if (next.server != number) {
        ASSERT_EQ(::dup3(next.server, number, O_CLOEXEC), number);
        ASSERT_TRUE(g_SockCntxsMapper.AddSocket(number, nullptr));
    }
    ASSERT_TRUE(SocketBindToIocp(number, first.get(), 3, nullptr, nullptr));
    IOCP_OVERLAPPED ov2{};
    ASSERT_TRUE(SocketRecvAsync(number, &b, &ov2, nullptr));
    ASSERT_EQ(::send(next.client, "cde", 3, 0), 3);
    c = Wait(first.get());
    EXPECT_TRUE(c.ok);
    EXPECT_EQ(c.ov, &ov2);
    EXPECT_EQ(c.key, 3u);
    EXPECT_EQ(c.bytes, 3u);
    SocketClose(number);
    if (next.server == number) next.server = -1;
    next.Close();
}

// The peer writes ten bytes and closes at once: the receive gets them, the next one sees the end.
TEST(IocpInst, BytesBeforeEndOfStreamAreDeliveredThenTheEnd) {
    PortGuard port;
    TcpPair pair = TcpPair::Make();
    ASSERT_TRUE(pair.ok());
    ASSERT_EQ(::send(pair.client, "0123456789", 10, 0), 10);
    ::close(pair.client);
    pair.client = -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // both the data and FIN are in
    ASSERT_TRUE(SocketBindToIocp(pair.server, port.get(), 1, nullptr, nullptr));
    ASSERT_TRUE(skeptest::WaitFor([&] { return port->EventCount() >= 1; }));

    char buf[64];
    SOCKBUF b{sizeof(buf), buf};
    IOCP_OVERLAPPED ov{};
    ASSERT_TRUE(SocketRecvAsync(pair.server, &b, &ov, nullptr));
    Completion c = Wait(port.get());
    ASSERT_TRUE(c.ok);
    ASSERT_EQ(c.bytes, 10u);
    EXPECT_EQ(std::string(buf, 10), "0123456789");
    ASSERT_TRUE(SocketRecvAsync(pair.server, &b, &ov, nullptr));
    c = Wait(port.get());
    EXPECT_TRUE(c.ok);
    EXPECT_EQ(c.bytes, 0u);
    EXPECT_EQ(c.error, 0u);
    pair.Close();
}

TEST(IocpInst, TwoOperationsQueuedTogetherFinishInOnePass) {
    PortGuard port;
    TcpPair pair = TcpPair::Make();
    ASSERT_TRUE(pair.ok());
    ASSERT_TRUE(SocketBindToIocp(pair.server, port.get(), 1, nullptr, nullptr));
    char a[] = "ab", bb[] = "cd";
    SOCKBUF b1{2, a}, b2{2, bb};
    IOCP_OVERLAPPED o1{}, o2{};
    ASSERT_TRUE(SocketSendAsync(pair.server, &b1, &o1, nullptr));
    ASSERT_TRUE(SocketSendAsync(pair.server, &b2, &o2, nullptr));
    EXPECT_EQ(Wait(port.get()).ov, &o1);
    EXPECT_EQ(Wait(port.get(), 0).ov, &o2);  // already finished in the same pass
    char got[4];
    ASSERT_TRUE(skeptest::RecvExactly(pair.client, got, 4));
    EXPECT_EQ(std::string(got, 4), "abcd");
    pair.Close();
}

TEST(IocpInst, AsyncConnectAndAcceptFinishThroughThePort) {
    PortGuard port;
    DWORD err = 0;
    int listener = skeptest::ListenLoopback(&err);
    ASSERT_GE(listener, 0) << err;
    ASSERT_TRUE(SocketBindToIocp(listener, port.get(), 100, nullptr, &err));
    SOCKACCEPTER* acc = SocketCreateAccepter(port.get(), 200, 9, nullptr, &err);
    IOCP_OVERLAPPED accOv{};
    ASSERT_TRUE(SocketAcceptAsync(listener, acc, nullptr, nullptr, &accOv, &err));

    int client = SocketCreate(AF_INET, TRUE, 0, &err);
    ASSERT_GE(client, 0);
    ASSERT_TRUE(SocketBindToIocp(client, port.get(), 300, nullptr, &err));
    sockaddr_in addr = skeptest::LoopbackAddress(skeptest::LocalPort(listener));
    IOCP_OVERLAPPED conOv{};
    ASSERT_TRUE(SocketConnectAsync(client, reinterpret_cast<sockaddr*>(&addr), sizeof(addr), &conOv, &err))
        << err;

    bool connected = false, accepted = false;
    for (int i = 0; i < 2; i++) {
        Completion c = Wait(port.get());
        ASSERT_TRUE(c.ok) << c.error;
        if (c.ov == &conOv) {
            EXPECT_EQ(c.key, 300u);
            connected = true;
        } else if (c.ov == &accOv) {
            EXPECT_EQ(c.key, 200u);
            accepted = true;
        }
    }
    EXPECT_TRUE(connected && accepted);
    ASSERT_GE(acc->hSocket, 0);
    int s = SocketBindAccepted(acc, nullptr, &err);
    EXPECT_EQ(s, acc->hSocket);
    sockaddr_storage local{}, peer{};
    EXPECT_EQ(SocketGetAccepterNames(acc, nullptr, nullptr, reinterpret_cast<sockaddr*>(&local),
                                     reinterpret_cast<sockaddr*>(&peer)),
              0);
    SocketFreeAccepter(acc, FALSE);
    SocketClose(client);
    SocketClose(listener);
}

TEST(IocpInst, RefusedConnectFinishesWithTheSystemError) {
    PortGuard port;
    DWORD err = 0;
    int probe = skeptest::ListenLoopback(&err);
    int freePort = skeptest::LocalPort(probe);
    SocketClose(probe);  // nothing listens there now
    int client = SocketCreate(AF_INET, TRUE, 0, &err);
    ASSERT_TRUE(SocketBindToIocp(client, port.get(), 1, nullptr, &err));
    sockaddr_in addr = skeptest::LoopbackAddress(freePort);
    IOCP_OVERLAPPED ov{};
    ASSERT_TRUE(SocketConnectAsync(client, reinterpret_cast<sockaddr*>(&addr), sizeof(addr), &ov, &err));
    Completion c = Wait(port.get());
    EXPECT_FALSE(c.ok);
    EXPECT_EQ(c.ov, &ov);
    EXPECT_EQ(c.error, static_cast<DWORD>(ECONNREFUSED));
    SocketClose(client);
}

TEST(IocpInst, ClosingAListenerEndsItsAcceptThreadAndQueuedSockets) {
    DWORD err = 0;
    const size_t before = g_SockCntxsMapper.SocketCount();
    int listener = skeptest::ListenLoopback(&err);
    ASSERT_GE(listener, 0);
    int c = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr = skeptest::LoopbackAddress(skeptest::LocalPort(listener));
    ASSERT_EQ(::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ASSERT_TRUE(skeptest::WaitFor([&] { return g_SockCntxsMapper.SocketCount() == before + 2; }));
    SocketClose(listener);  // joins the accept thread, closes the waiting socket
    EXPECT_EQ(g_SockCntxsMapper.SocketCount(), before);
    char x;
    EXPECT_EQ(::recv(c, &x, 1, 0), 0);  // the queued socket was closed
    ::close(c);
}

TEST(IocpInst, SocketsOutliveTheirPort) {
    TcpPair pair = TcpPair::Make();
    ASSERT_TRUE(pair.ok());
    CIocpInst* port = CreateIocpInst(nullptr, nullptr, 16, TRUE, nullptr);
    ASSERT_TRUE(SocketBindToIocp(pair.server, port, 1, nullptr, nullptr));
    CloseIocpInst(port);
    DWORD err = 0;
    char buf[4];
    SOCKBUF b{4, buf};
    IOCP_OVERLAPPED ov{};
    EXPECT_FALSE(SocketRecvAsync(pair.server, &b, &ov, &err));  // no longer bound
    EXPECT_EQ(err, SOCKERR_BAD_SOCKET);
    pair.Close();  // must not reach the freed port
}

}  // namespace
