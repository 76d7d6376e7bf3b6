#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "loopback.h"
#include "platform/sys/Poller.h"
#include "platform/sys/Socket.h"

namespace {

using testnet::Fd;
using Event = sys::Poller::Event;

class PollerTest : public ::testing::Test {
protected:
    void SetUp() override {
        poller = sys::Poller::create();
        ASSERT_TRUE(poller);
    }
    // One wait; short time-outs where nothing is expected, so the suite stays fast.
    std::vector<Event> wait(int ms) {
        std::vector<Event> out;
        poller->wait(out, sys::Poller::kMaxEvents, ms);
        return out;
    }
    static int count(const std::vector<Event>& evs, bool Event::*dir) {
        int n = 0;
        for (const auto& e : evs) n += e.*dir ? 1 : 0;
        return n;
    }
    std::unique_ptr<sys::Poller> poller;
    int ctx = 0;
};

TEST_F(PollerTest, EachDirectionFiresOnceUntilRearmed) {
    auto [client, server] = testnet::tcpPair();
    sys::setNonBlocking(client, true);
    ASSERT_TRUE(poller->add(client, &ctx));
    EXPECT_FALSE(poller->add(client, &ctx));  // one registration per descriptor

    auto evs = wait(1000);
    ASSERT_EQ(evs.size(), 1u);
    EXPECT_TRUE(evs[0].writable);
    EXPECT_EQ(evs[0].ctx, &ctx);
    EXPECT_EQ(evs[0].fd, client.fd);
    EXPECT_TRUE(wait(20).empty());  // still writable, but the direction has fired

    sys::sendAll(server, "abc", 3);
    evs = wait(1000);
    ASSERT_EQ(evs.size(), 1u);
    EXPECT_TRUE(evs[0].readable);
    EXPECT_FALSE(evs[0].eof);
    sys::sendAll(server, "def", 3);
    EXPECT_TRUE(wait(20).empty());  // unread data does not fire again before a re-arm

    char buf[16];
    EXPECT_EQ(::recv(client, buf, sizeof buf, 0), 6);
    EXPECT_EQ(::recv(client, buf, sizeof buf, 0), -1);
    EXPECT_EQ(errno, EAGAIN);
    ASSERT_TRUE(poller->arm(client, sys::Poller::Read));  // what a would-block does
    EXPECT_TRUE(wait(20).empty());
    sys::sendAll(server, "g", 1);
    evs = wait(1000);
    ASSERT_EQ(evs.size(), 1u);
    EXPECT_TRUE(evs[0].readable);

    ASSERT_TRUE(poller->arm(client, sys::Poller::Write));
    evs = wait(1000);
    ASSERT_EQ(evs.size(), 1u);
    EXPECT_TRUE(evs[0].writable);
}

// Arming costs no system call: the next edge fires the direction. Bytes that came after the socket
// was emptied fire at the arm, whether the wait saw them before the arm (latched) or after.
TEST_F(PollerTest, BytesThatCameBeforeTheArmFireAtTheArm) {
    auto [client, server] = testnet::tcpPair();
    sys::setNonBlocking(client, true);
    ASSERT_TRUE(poller->add(client, &ctx, sys::Poller::Read));
    char buf[16];
    for (bool waitFirst : {false, true}) {
        SCOPED_TRACE(waitFirst ? "seen by a wait before the arm" : "arm before the wait");
        sys::sendAll(server, "x", 1);
        auto evs = wait(1000);
        ASSERT_EQ(evs.size(), 1u);
        ASSERT_TRUE(evs[0].readable);
        EXPECT_EQ(::recv(client, buf, sizeof buf, 0), 1);  // short: the socket is empty

        sys::sendAll(server, "yz", 2);
        pollfd p{client, POLLIN, 0};
        ASSERT_EQ(::poll(&p, 1, 2000), 1);
        if (waitFirst) {
            EXPECT_TRUE(wait(20).empty());  // not armed: nothing fires
        }
        ASSERT_TRUE(poller->arm(client, sys::Poller::Read));
        evs = wait(1000);
        ASSERT_EQ(evs.size(), 1u);
        EXPECT_TRUE(evs[0].readable);
        EXPECT_EQ(::recv(client, buf, sizeof buf, 0), 2);
        ASSERT_TRUE(poller->arm(client, sys::Poller::Read));
    }
    EXPECT_TRUE(wait(20).empty());  // armed on an empty socket: quiet until the next bytes
}

TEST_F(PollerTest, RefusedConnectReachesBothDirectionsOnceWithoutSpinning) {
    Fd s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sys::setNonBlocking(s, true);
    sockaddr_in a = testnet::loopback(testnet::closedPort());
    ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ASSERT_TRUE(poller->add(s, &ctx));

    std::vector<Event> evs;
    for (int i = 0; i < 10 && (count(evs, &Event::readable) == 0 || count(evs, &Event::writable) == 0); ++i) {
        auto more = wait(1000);
        evs.insert(evs.end(), more.begin(), more.end());
    }
    EXPECT_EQ(count(evs, &Event::readable), 1);
    EXPECT_EQ(count(evs, &Event::writable), 1);
    EXPECT_EQ(count(evs, &Event::error), 2);
    EXPECT_EQ(sys::pendingError(s), ECONNREFUSED);
    EXPECT_TRUE(wait(20).empty());  // the error stays, but nothing is armed: no spin
}

TEST_F(PollerTest, PeerCloseWithDataSplitsIntoReadAndWriteParts) {
    auto [client, server] = testnet::tcpPair();
    sys::setNonBlocking(client, true);
    sys::sendAll(server, "bye", 3);
    server.reset();
    pollfd p{client, POLLRDHUP, 0};
    ASSERT_EQ(::poll(&p, 1, 2000), 1);  // the FIN has arrived
    ASSERT_TRUE(poller->add(client, &ctx));

    auto evs = wait(1000);
    ASSERT_EQ(evs.size(), 2u);  // one epoll event, its read part then its write part
    EXPECT_TRUE(evs[0].readable && !evs[0].writable && evs[0].eof);
    EXPECT_TRUE(evs[1].writable && !evs[1].readable);
    EXPECT_EQ(evs[0].ctx, evs[1].ctx);
    // End of stream does not hide the data that came before it.
    char buf[8];
    EXPECT_EQ(::recv(client, buf, sizeof buf, 0), 3);
    EXPECT_EQ(::recv(client, buf, sizeof buf, 0), 0);
    EXPECT_TRUE(wait(20).empty());
}

TEST_F(PollerTest, RemovedAndReusedDescriptorsGetNoStaleEvents) {
    auto [client, server] = testnet::tcpPair();
    int first = 1, second = 2;
    ASSERT_TRUE(poller->add(client, &first));
    EXPECT_TRUE(poller->remove(client));
    EXPECT_FALSE(poller->remove(client));
    EXPECT_FALSE(poller->arm(client, sys::Poller::Read));
    EXPECT_TRUE(wait(20).empty());

    client.reset();  // its number is free for the next socket
    auto [c2, s2] = testnet::tcpPair();
    ASSERT_TRUE(poller->add(c2, &second));
    auto evs = wait(1000);
    ASSERT_EQ(evs.size(), 1u);
    EXPECT_EQ(evs[0].ctx, &second);
}

TEST_F(PollerTest, HighDescriptorsAndUnknownOnes) {
    auto [client, server] = testnet::tcpPair();
    // Far above every descriptor registered so far, then a low one after it.
    Fd high(::fcntl(client, F_DUPFD_CLOEXEC, 900));
    ASSERT_GE(high.fd, 900);
    client.reset();
    int highCtx = 1, lowCtx = 2;
    EXPECT_FALSE(poller->arm(high, sys::Poller::Read));
    EXPECT_FALSE(poller->remove(high.fd + 5000));
    EXPECT_FALSE(poller->add(-1, &highCtx));
    ASSERT_TRUE(poller->add(high, &highCtx, sys::Poller::Read));
    EXPECT_FALSE(poller->add(high, &highCtx));
    auto [c2, s2] = testnet::tcpPair();
    ASSERT_TRUE(poller->add(c2, &lowCtx, sys::Poller::Read));

    ASSERT_EQ(::send(server, "x", 1, 0), 1);
    auto evs = wait(1000);
    ASSERT_EQ(evs.size(), 1u);
    EXPECT_EQ(evs[0].ctx, &highCtx);
    EXPECT_EQ(evs[0].fd, high.fd);
    ASSERT_EQ(::send(s2, "y", 1, 0), 1);
    evs = wait(1000);
    ASSERT_EQ(evs.size(), 1u);
    EXPECT_EQ(evs[0].ctx, &lowCtx);
    EXPECT_TRUE(poller->remove(high));
    EXPECT_TRUE(poller->arm(c2, sys::Poller::Read));
}

TEST_F(PollerTest, WakeEndsAWaitSoAThreadCanStop) {
    // The thread waits at least once whenever it starts: only the wake can end that wait, whether
    // it comes before the thread reaches it or while it blocks there.
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    std::thread completion([&] {
        std::vector<Event> out;
        do {
            poller->wait(out, sys::Poller::kMaxEvents, -1);
            ++rounds;
        } while (!stop.load());
    });
    stop = true;
    poller->wake();
    completion.join();  // without the wake this would block forever
    EXPECT_GE(rounds.load(), 1);

    poller->wake();
    poller->wake();  // coalesced: one wait returns, the next one times out
    EXPECT_TRUE(wait(1000).empty());
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(wait(30).empty());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(25));
}

}  // namespace
