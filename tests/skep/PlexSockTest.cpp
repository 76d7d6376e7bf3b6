// The plain socket model: blocking calls finished by the model's IO thread.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iterator>
#include <mutex>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "clib/CSysRSManager.h"
#include "skep/PlexSock.h"
#include "skep/SockErrors.h"
#include "tests/peers/proxy/FakeProxy.h"

namespace {

// Runs a script against each connection: write pieces, pause, close.
class ScriptServer : public peers::LoopbackServer {
public:
    explicit ScriptServer(std::function<void(int)> script) : script_(std::move(script)) {}
    ~ScriptServer() override { Stop(); }

protected:
    void Serve(int s) override { script_(s); }

private:
    std::function<void(int)> script_;
};

void Write(int s, const std::string& text) { ::send(s, text.data(), text.size(), MSG_NOSIGNAL); }

struct Plex : ::testing::Test {
    CSysRSManager rsm;
    CPlexSockModel model{&rsm, 1};
    void SetUp() override { ASSERT_TRUE(model.Startup()); }
};

TEST_F(Plex, ReceiveReturnsOnceTheMinimumArrived) {
    ScriptServer server([](int s) {
        for (const char* piece : {"abc", "def", "ghi", "jkl"}) {
            Write(s, piece);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        char x;
        ::recv(s, &x, 1, 0);
    });
    ASSERT_TRUE(server.Start());
    CPlexSock sock(&model);
    ASSERT_EQ(sock.Connect("127.0.0.1", server.Port()), 0);
    char buf[4096];
    int n = sock.Recv(buf, 10, sizeof(buf));
    ASSERT_GE(n, 10);
    EXPECT_EQ(std::string(buf, 10), "abcdefghij");
    sock.Close();
}

TEST_F(Plex, PeerThatClosesEarlyGivesWhatArrived) {
    ScriptServer server([](int s) {
        Write(s, "0123456789");
        ::shutdown(s, SHUT_WR);
    });
    ASSERT_TRUE(server.Start());
    CPlexSock sock(&model);
    ASSERT_EQ(sock.Connect("127.0.0.1", server.Port()), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // data and end both buffered
    char buf[100];
    EXPECT_EQ(sock.Recv(buf, 100, sizeof(buf)), 10);
    EXPECT_EQ(std::string(buf, 10), "0123456789");
}

TEST_F(Plex, LargeSendIsContinuedAndEchoed) {
    peers::EchoServer echo;
    ASSERT_TRUE(echo.Start());
    CPlexSock sock(&model);
    ASSERT_EQ(sock.Connect("127.0.0.1", echo.Port()), 0);
    std::string big(100000, 'x');
    for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<char>('a' + i % 26);
    std::string back(big.size(), '\0');
    std::thread reader([&] { EXPECT_EQ(sock.Recv(back.data(), static_cast<int>(back.size()), static_cast<int>(back.size())), 100000); });
    EXPECT_EQ(sock.Send(big.data(), static_cast<int>(big.size())), 100000);
    reader.join();
    EXPECT_EQ(back, big);
}

TEST_F(Plex, ShutdownEndsAWaitingReceiveAndTimeOutsAreReported) {
    ScriptServer silent([](int s) {
        char x;
        ::recv(s, &x, 1, 0);  // waits for the client's close
    });
    ASSERT_TRUE(silent.Start());
    CPlexSock sock(&model);
    ASSERT_EQ(sock.Connect("127.0.0.1", silent.Port()), 0);
    sock.SetRecvTimeout(1);
    char buf[16];
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(sock.Recv(buf, 1, sizeof(buf)), -static_cast<int>(SOCKERR_TIMEOUT));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // A timed-out connection is ended: the next call sees the end, not a stale operation.
    EXPECT_EQ(sock.Recv(buf, 1, sizeof(buf)), 0);

    ASSERT_EQ(sock.Connect("127.0.0.1", silent.Port()), 0);
    sock.SetRecvTimeout(-1);
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        sock.Shutdown();
    });
    EXPECT_EQ(sock.Recv(buf, 1, sizeof(buf)), -static_cast<int>(SOCKERR_SHUTDOWN));
    stopper.join();
    sock.Close();
}

TEST_F(Plex, StoppedModelRefusesEveryCall) {
    CPlexSock sock(&model);
    model.Shutdown();
    char buf[4];
    EXPECT_EQ(sock.Connect("127.0.0.1", 1), -static_cast<int>(SOCKERR_MODEL_STOPPED));
    EXPECT_EQ(sock.Send("x", 1), -static_cast<int>(SOCKERR_MODEL_STOPPED));
    EXPECT_EQ(sock.Recv(buf, 1, 4), -static_cast<int>(SOCKERR_MODEL_STOPPED));
    ASSERT_TRUE(model.Startup());  // a later start-up works again
    EXPECT_TRUE(model.IsRunning());
}

TEST_F(Plex, RefusedConnectGivesTheSystemError) {
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(a);
    ::bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(probe);
    CPlexSock sock(&model);
    EXPECT_EQ(sock.Connect("127.0.0.1", ntohs(a.sin_port)), -ECONNREFUSED);
}

}  // namespace

static sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

// The sandbox's servers listen on fixed ports; a server that closed its connections first leaves
// them waiting on that port, and a new run must still be able to listen there at once.
TEST(LoopbackServerPort, AFixedPortListensAgainWhileTheLastRunsConnectionsWait) {
    uint16_t port = 0;
    {
        ScriptServer first([](int s) { ::shutdown(s, SHUT_RDWR); });  // ends each connection before its client
        ASSERT_TRUE(first.Start());
        port = first.Port();
        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in a = Loopback(port);
        ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
        char byte = 0;
        EXPECT_EQ(::read(client, &byte, 1), 0);  // the server's close arrived
        ::close(client);
        first.Stop();
    }
    ScriptServer again([](int) {});
    EXPECT_TRUE(again.Start(port));
}

// A server that runs long (a fuzz campaign's gateway) meets thousands of clients: each connection's
// socket and thread go when the client has gone, not when the server stops.
TEST(LoopbackServerPort, AConnectionsSocketGoesWhenItsClientHasGone) {
    const auto openFiles = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{});
    };
    peers::EchoServer echo;
    ASSERT_TRUE(echo.Start());
    const auto before = openFiles();
    const sockaddr_in a = Loopback(echo.Port());
    for (int i = 0; i < 100; ++i) {
        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
        ::close(client);
    }
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (echo.Connections() < 100 || openFiles() > before + 2) {
        if (std::chrono::steady_clock::now() > end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(echo.Connections(), 100);
    EXPECT_LE(openFiles(), before + 2);
}

// A fuzz input waits until its connection is no longer open and its thread has ended, so nothing
// that thread holds outlives the input.
TEST(LoopbackServerPort, AConnectionNoLongerOpenHasNoThreadLeft) {
    const auto threads = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator{});
    };
    peers::EchoServer echo;
    ASSERT_TRUE(echo.Start());
    const auto before = threads();
    const sockaddr_in a = Loopback(echo.Port());
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&a), sizeof a), 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (echo.Connections() < 1 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::close(client);
    while (echo.OpenConnections() > 0 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    echo.JoinEndedConnections();
    EXPECT_EQ(threads(), before);
}

namespace {

// Echoes what comes, resting the connection whenever nothing is left to read; "bye" is echoed and
// the connection left as it is, not rested. Records the system id of each thread that served.
class RestingEcho : public peers::LoopbackServer {
public:
    ~RestingEcho() override { Stop(); }
    std::vector<long> ServedOn() {
        std::lock_guard lock(mutex_);
        return servedOn_;
    }

protected:
    void Serve(int s) override {
        {
            std::lock_guard lock(mutex_);
            servedOn_.push_back(static_cast<long>(::gettid()));
        }
        char buf[256];
        for (;;) {
            if (::recv(s, buf, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && errno == EAGAIN) {
                Rest(s);
                return;
            }
            const ssize_t n = ::recv(s, buf, sizeof buf, 0);
            if (n <= 0) return;
            Write(s, std::string(buf, static_cast<size_t>(n)));
            if (std::string(buf, static_cast<size_t>(n)) == "bye") return;
        }
    }

private:
    std::mutex mutex_;
    std::vector<long> servedOn_;
};

long ThreadsOfProcess() {
    return std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator{});
}

int ConnectTo(uint16_t port) {
    const sockaddr_in a = Loopback(port);
    const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(client, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        ::close(client);
        return -1;
    }
    return client;
}

// The text echoed back, or what came before the connection ended.
std::string EchoOf(int client, const std::string& text) {
    Write(client, text);
    std::string echoed(text.size(), '\0');
    size_t got = 0;
    while (got < echoed.size()) {
        const ssize_t n = ::recv(client, echoed.data() + got, echoed.size() - got, 0);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    echoed.resize(got);
    return echoed;
}

bool WaitFor(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

}  // namespace

// A server that ends its threads when idle (a fuzz campaign's gateway, so that no thread made late
// is alive when libFuzzer checks for leaks) keeps an idle connection open and serves it on its
// watch thread whenever bytes come: no thread is made for a request, and the client's end closes
// it.
TEST(LoopbackServerPort, AnIdleConnectionRestsAndIsServedOnTheWatchThread) {
    RestingEcho echo;
    echo.EndThreadsWhenIdle(true);
    ASSERT_TRUE(echo.Start());
    const auto before = ThreadsOfProcess();
    const int client = ConnectTo(echo.Port());
    ASSERT_GE(client, 0);
    for (const std::string text : {"one", "two", "three"}) {
        EXPECT_EQ(EchoOf(client, text), text);
        EXPECT_TRUE(WaitFor([&] { return echo.ServingThreads() == 0; }));
        echo.JoinEndedConnections();
        EXPECT_EQ(echo.OpenConnections(), 1);
        EXPECT_EQ(ThreadsOfProcess(), before);
    }
    const std::vector<long> servedOn = echo.ServedOn();
    ASSERT_EQ(servedOn.size(), 3u);
    EXPECT_EQ(servedOn[1], servedOn[0]);
    EXPECT_EQ(servedOn[2], servedOn[0]);
    ::close(client);
    EXPECT_TRUE(WaitFor([&] { return echo.OpenConnections() == 0; }));
    EXPECT_EQ(echo.Connections(), 1);
}

// A connection whose serving ended while its client keeps it open waits for the client on a thread
// of its own: the watch thread goes on serving the others, and the connection closes when its
// client goes. A drop ends a resting connection too.
TEST(LoopbackServerPort, ALeftConnectionWaitsForItsClientWithoutHoldingTheOthers) {
    RestingEcho echo;
    echo.EndThreadsWhenIdle(true);
    ASSERT_TRUE(echo.Start());
    const int left = ConnectTo(echo.Port());
    const int other = ConnectTo(echo.Port());
    ASSERT_GE(left, 0);
    ASSERT_GE(other, 0);
    EXPECT_EQ(EchoOf(left, "bye"), "bye");
    EXPECT_EQ(EchoOf(other, "still"), "still");
    EXPECT_EQ(echo.OpenConnections(), 2);
    ::close(left);
    EXPECT_TRUE(WaitFor([&] { return echo.OpenConnections() == 1 && echo.ServingThreads() == 0; }));
    echo.JoinEndedConnections();
    EXPECT_EQ(EchoOf(other, "again"), "again");
    echo.DropConnections();
    char c;
    EXPECT_EQ(::recv(other, &c, 1, 0), 0);
    EXPECT_TRUE(WaitFor([&] { return echo.OpenConnections() == 0; }));
    ::close(other);
}
