/*
 * Tests AsyncSocket against real loopback TCP connections. Peer supplies the listening end, and
 * Recorder logs the delegate callbacks that the tests compare. Callbacks arrive while the loop is
 * pumped, so a test starts an operation, pumps until the recorder shows the result, then checks
 * it. Timeout tests advance the fixture's clock instead of waiting.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "RealIo.h"
#include "platform/foundation/AsyncSocket.h"
#include "platform/sys/Resolver.h"
#include "platform/testkit/PlatformFixture.h"

namespace {

using ns::test::pumpUntil;

// A listener on the loopback address. It binds to port 0, so the kernel picks a free port, and
// getsockname then reads back which one, letting tests run side by side without agreeing on a
// number.
struct Peer {
  int listener = -1;
  uint16_t port = 0;
  explicit Peer(int backlog = 8) {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(listener, reinterpret_cast<sockaddr*>(&a), len);
    ::listen(listener, backlog);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Peer() { ::close(listener); }
  // Blocks until a connection is there. Tests may call it before pumping the loop, because the
  // kernel completes a loopback handshake by itself.
  int accept() { return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); }
  sockaddr_storage address() const { return sys::numericAddress("127.0.0.1", port); }
};

// Logs callbacks in order as text, with the read's tag, so that one comparison covers both
// sequence and count. An error of -1 means no disconnect has been reported, which keeps it apart
// from 0, an orderly end.
struct Recorder : ns::AsyncSocketDelegate {
  std::vector<std::string> events;
  std::string received;
  // Atomic because the server thread of the first test polls it while the loop's thread counts up.
  std::atomic<int> reads{0};
  int disconnects = 0, error = -1;
  bool connected = false;
  std::shared_ptr<ns::AsyncSocket> socket;
  bool rearm = true;  // ask for the next piece after each read, as the trade connection does

  void didConnect(ns::AsyncSocket&, const std::string& host, uint16_t) override {
    connected = true;
    events.push_back("connect " + host);
  }
  void didRead(ns::AsyncSocket& s, const ns::Data& d, long tag) override {
    received += d.toString();
    events.push_back("read " + std::to_string(tag));
    ++reads;
    // Raises the tag by one for each read, so reads that start at tag 0 are logged as "read 0",
    // "read 1", "read 2".
    if (rearm) s.readData(-1, tag + 1);
  }
  void didDisconnect(ns::AsyncSocket&, int e) override {
    ++disconnects;
    error = e;
    events.push_back("disconnect");
  }
};

class AsyncSocketTest : public ns::test::PlatformFixture {};

// Sends a large request that is queued before the connection is up, then has the peer answer in
// three pieces. It covers both directions at once: the whole write must arrive unchanged, and the
// pieces must be reported one by one in order.
TEST_F(AsyncSocketTest, DeliversAnAnswerSplitAcrossReadsInOrderAndWritesEverything) {
  Peer peer;
  auto rec = std::make_shared<Recorder>();
  auto socket = ns::AsyncSocket::make(rec);
  ASSERT_TRUE(socket->connect(peer.address()));
  EXPECT_TRUE(rec->events.empty());  // never inside the call
  // 3 MiB is meant to exceed what the socket buffers take at once, so the write has to go out in
  // several steps.
  std::string big(3 << 20, 'x');
  // The repeating alphabet shows misplaced chunks: 65536 leaves 16 when divided by 26, so a 64 KiB
  // block in the wrong place would not line up.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  socket->write(ns::Bytes(big.begin(), big.end()));  // queued before the connect completes
  socket->readData();

  std::string got;
  // The peer needs its own thread because its accept and recv block, while this thread has to pump
  // the loop.
  std::thread server([&] {
    int fd = peer.accept();
    char buf[65536];
    while (got.size() < big.size()) {
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    // Each piece goes out once the previous one has been read, so the answer arrives split.
    const char* parts[] = {"HTTP/1.1 200 OK\r\nContent-", "Length: 4\r\n\r\n", "abcd"};
    for (int i = 0; i < 3; ++i) {
      ::send(fd, parts[i], std::strlen(parts[i]), MSG_NOSIGNAL);
      // Waits until read i has been counted, at most 400 times 5 ms, or two seconds. Without this,
      // TCP could merge the pieces and the list of reads would differ from run to run.
      for (int wait = 0; wait < 400 && rec->reads.load() <= i; ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::close(fd);
  });
  ASSERT_TRUE(pumpUntil([&] { return rec->disconnects > 0; }));
  server.join();
  // The join above makes it correct to read got here without a lock.
  EXPECT_EQ(got, big);
  EXPECT_EQ(rec->received, "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nabcd");
  EXPECT_EQ(rec->events, (std::vector<std::string>{"connect 127.0.0.1", "read 0", "read 1", "read 2", "disconnect"}));
  // The peer closed in the ordinary way while a fourth read was outstanding, and that counts as an
  // end without error.
  EXPECT_EQ(rec->error, 0);
  EXPECT_FALSE(socket->isConnected());
}

// Checks that bytes arriving with no read outstanding are kept for a later one, and that a
// repeated disconnect is reported once.
TEST_F(AsyncSocketTest, BytesWithoutAPendingReadWaitForTheNextRequest) {
  Peer peer;
  auto rec = std::make_shared<Recorder>();
  rec->rearm = false;
  auto socket = ns::AsyncSocket::make(rec);
  ASSERT_TRUE(socket->connect(peer.address()));
  int fd = peer.accept();
  ASSERT_TRUE(pumpUntil([&] { return rec->connected; }));
  ::send(fd, "one", 3, 0);
  // The condition never holds, so this just runs the loop for a while, giving the bytes time to
  // arrive and a wrong early delivery time to show.
  ns::test::pumpUntil([] { return false; }, 0.1);
  EXPECT_EQ(rec->received, "");
  socket->readData(-1, 7);
  EXPECT_EQ(rec->received, "");  // not inline
  ASSERT_TRUE(pumpUntil([&] { return !rec->received.empty(); }));
  EXPECT_EQ(rec->received, "one");
  EXPECT_EQ(rec->events.back(), "read 7");

  socket->disconnect();
  socket->disconnect();
  EXPECT_EQ(rec->disconnects, 0);  // reported from the loop
  ASSERT_TRUE(pumpUntil([&] { return rec->disconnects > 0; }));
  // Pumps on after the first report, so that a second one from the repeated call would be caught.
  ns::test::pumpUntil([] { return false; }, 0.05);
  EXPECT_EQ(rec->disconnects, 1);
  EXPECT_EQ(rec->error, 0);
  ::close(fd);
}

TEST_F(AsyncSocketTest, ReadThatTimesOutEndsTheConnection) {
  Peer peer;
  auto rec = std::make_shared<Recorder>();
  auto socket = ns::AsyncSocket::make(rec);
  ASSERT_TRUE(socket->connect(peer.address()));
  int fd = peer.accept();
  ASSERT_TRUE(pumpUntil([&] { return rec->connected; }));
  socket->readData(2, 0);  // a silent peer: the read gives up after two seconds of the clock
  // Stops just short of the limit, then steps past it: 1.9 seconds must report nothing, 2.1 in
  // total must report the timeout.
  loop.advance(1.9);
  EXPECT_EQ(rec->disconnects, 0);
  loop.advance(0.2);
  EXPECT_EQ(rec->disconnects, 1);
  EXPECT_EQ(rec->error, ETIMEDOUT);
  ::close(fd);
}

TEST_F(AsyncSocketTest, RefusedConnectReportsOneDisconnect) {
  // Borrows a port from a Peer that is destroyed at once, so nothing listens there and the kernel
  // refuses the connection.
  uint16_t port;
  { Peer gone; port = gone.port; }
  auto rec = std::make_shared<Recorder>();
  auto socket = ns::AsyncSocket::make(rec);
  // Starting succeeds even though the connection will fail; the refusal comes later through
  // didDisconnect, without a didConnect before it.
  ASSERT_TRUE(socket->connect(sys::numericAddress("127.0.0.1", port)));
  ASSERT_TRUE(pumpUntil([&] { return rec->disconnects > 0; }));
  EXPECT_FALSE(rec->connected);
  EXPECT_EQ(rec->error, ECONNREFUSED);
  EXPECT_FALSE(socket->connect(sys::numericAddress("127.0.0.1", port)));  // one connection per socket
}

// An address family the socket does not take, or no address, is refused by the return value of the
// call itself.
TEST_F(AsyncSocketTest, ConnectThatCannotStartAnswersFalse) {
  auto rec = std::make_shared<Recorder>();
  auto socket = ns::AsyncSocket::make(rec);
  sockaddr_storage bad{};
  bad.ss_family = AF_UNIX;
  EXPECT_FALSE(socket->connect(bad));
  EXPECT_FALSE(socket->connect(nullptr, 0));
}

TEST_F(AsyncSocketTest, ConnectTimesOutOnTheClock) {
  // A listener whose queue is full drops further connection attempts, so this one hangs.
  Peer peer(0);
  std::vector<int> fillers;
  // Non-blocking, so that attempts beyond the queue's room return at once instead of hanging the
  // test. The descriptors stay open until the end, because closing them early could make room in
  // the queue.
  for (int i = 0; i < 4; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_storage a = peer.address();
    ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(sockaddr_in));
    fillers.push_back(fd);
  }
  ns::test::pumpUntil([] { return false; }, 0.05);
  auto rec = std::make_shared<Recorder>();
  auto socket = ns::AsyncSocket::make(rec);
  ASSERT_TRUE(socket->connect(peer.address(), 6));
  // The limit is 6 seconds: 5.9 must pass quietly, and 6.1 in total must end the attempt with
  // ETIMEDOUT.
  loop.advance(5.9);
  EXPECT_EQ(rec->disconnects, 0);
  loop.advance(0.2);
  EXPECT_EQ(rec->disconnects, 1);
  EXPECT_EQ(rec->error, ETIMEDOUT);
  EXPECT_FALSE(rec->connected);
  for (int fd : fillers) ::close(fd);
}

}  // namespace
