/*
 * Drives one non-blocking TCP connection from run loop events. connect() starts it and watches for
 * writability, finishConnect() settles the outcome, and from then on onEvents() moves bytes
 * between the descriptor and two queues: buffer_ feeds the pending reads, and writes_ drains into
 * send. Failures, time-outs and the peer's close all end in close(), which releases everything and
 * reports once. Posted tasks, timers and the watch hold the socket weakly, so none of them keeps
 * it alive.
 */
#include "platform/foundation/AsyncSocket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/sys/Resolver.h"
#include "platform/sys/Socket.h"

namespace ns {

std::shared_ptr<AsyncSocket> AsyncSocket::make(std::weak_ptr<AsyncSocketDelegate> delegate) {
  // The constructor is private, so std::make_shared cannot reach it.
  return std::shared_ptr<AsyncSocket>(new AsyncSocket(std::move(delegate)));
}

AsyncSocket::~AsyncSocket() {
  // No report is made here. The watch is let go before the descriptor is closed, because the
  // system may give the same number to the next file opened.
  watch_.reset();
  if (connectTimer_) connectTimer_->invalidate();
  for (auto& r : reads_)
    if (r.timer) r.timer->invalidate();
  for (auto& w : writes_)
    if (w.timer) w.timer->invalidate();
  if (fd_ >= 0) ::close(fd_);
}

bool AsyncSocket::connect(const sockaddr_storage& address, double timeout) {
  socklen_t length = sys::addressLength(address);
  if (length == 0) return false;
  return connect(reinterpret_cast<const sockaddr*>(&address), length, timeout);
}

bool AsyncSocket::connect(const sockaddr* address, socklen_t length, double timeout) {
  // Only an idle socket can connect, and close() leaves the state Closed, so each object serves
  // one connection. A false return leaves it Idle and free to try another address.
  if (state_ != State::Idle || !address) return false;
  const int family = address->sa_family;
  if (!((family == AF_INET && length >= sizeof(sockaddr_in)) || (family == AF_INET6 && length >= sizeof(sockaddr_in6))))
    return false;
  int fd = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_storage ss{};
  std::memcpy(&ss, address, std::min<size_t>(length, sizeof ss));
  host_ = sys::numericHost(ss);
  port_ = sys::port(ss);
  int rc = ::connect(fd, address, length);
  if (rc != 0 && errno != EINPROGRESS) {
    // Refused at once (or unreachable): the failure is still reported through the delegate.
    const int error = errno;
    ::close(fd);
    // There is no descriptor on this path, but the state must leave Idle, or close() would return
    // early and the error would never reach the delegate.
    state_ = State::Connecting;
    RunLoop::main().post([w = weak_from_this(), error] {
      if (auto s = w.lock()) s->close(error);
    });
    return true;
  }
  fd_ = fd;
  state_ = State::Connecting;
  std::weak_ptr<AsyncSocket> weak = weak_from_this();
  // A non-blocking connect signals its end, good or bad, by making the socket writable. A connect
  // that succeeds at once takes the same path.
  watch_ = RunLoop::main().watch(fd_, Events::Write, [weak](Events e) {
    if (auto s = weak.lock()) s->onEvents(e);
  });
  if (!watch_) {
    ::close(fd_);
    fd_ = -1;
    state_ = State::Idle;
    return false;
  }
  if (timeout >= 0) connectTimer_ = timeoutTimer(timeout);
  return true;
}

// Used for connects, reads and writes alike: whichever timer fires first closes the whole
// connection, not just the request it belongs to.
TimerRef AsyncSocket::timeoutTimer(double seconds) {
  return RunLoop::main().scheduledTimer(seconds, Action("AsyncSocketTimeout", [w = weak_from_this()](const Value&) {
                                          if (auto s = w.lock()) s->close(ETIMEDOUT);
                                        }),
                                        false);
}

void AsyncSocket::write(Bytes bytes, double timeout, long) {
  if (state_ == State::Closed) return;
  if (bytes.empty()) return;
  // Writes may be queued before the connection is up; finishConnect() turns on write interest for
  // them. The time-out runs from this moment, so it includes the wait behind earlier writes.
  writes_.push_back({std::move(bytes), 0, timeout >= 0 ? timeoutTimer(timeout) : nullptr});
  updateInterest();
}

void AsyncSocket::readData(double timeout, long tag) {
  if (state_ == State::Closed) return;
  reads_.push_back({tag, timeout >= 0 ? timeoutTimer(timeout) : nullptr});
  // Bytes already buffered will not raise another read event by themselves, so delivery is posted
  // to the loop.
  if (!buffer_.empty()) scheduleServiceReads();
}

void AsyncSocket::disconnect() {
  if (state_ == State::Idle || state_ == State::Closed) return;
  // Reported from the loop, like every other delegate call.
  auto weak = weak_from_this();
  if (watch_) watch_->cancel();
  watch_.reset();
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
  RunLoop::main().post([weak] {
    if (auto s = weak.lock()) s->close(0);
  });
  // Closed stops further reads and writes at once, while pendingClose_ lets the posted close()
  // past its own Closed check. Writes still queued are dropped there.
  state_ = State::Closed;
  pendingClose_ = true;
}

void AsyncSocket::onEvents(Events events) {
  if (state_ == State::Connecting) {
    finishConnect();
    return;
  }
  if (state_ != State::Connected) return;
  if (any(events & (Events::Read | Events::Error))) readAvailable();
  // The state is tested again because reading may have closed the socket, or the delegate may have
  // disconnected it in didRead.
  if (state_ == State::Connected && any(events & Events::Write)) writeQueued();
}

void AsyncSocket::finishConnect() {
  // Writability alone does not mean success; the socket's pending error tells the two apart.
  const int error = sys::pendingError(fd_);
  if (error != 0) {
    close(error);
    return;
  }
  state_ = State::Connected;
  if (connectTimer_) connectTimer_->invalidate();
  connectTimer_.reset();
  updateInterest();
  // Keeps the object alive if the delegate drops its last reference inside didConnect.
  auto self = shared_from_this();
  if (auto d = delegate_.lock()) d->didConnect(*this, host_, port_);
  if (!buffer_.empty()) scheduleServiceReads();
}

void AsyncSocket::readAvailable() {
  uint8_t chunk[65536];
  // At most 16 rounds of 64 KiB, so one event takes in no more than 1 MiB and a fast peer cannot
  // hold up the loop. A chunk that is not full ends the loop early.
  for (int round = 0; round < 16; ++round) {
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n > 0) {
      buffer_.insert(buffer_.end(), chunk, chunk + n);
      if (static_cast<size_t>(n) < sizeof chunk) break;
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n < 0 && errno == EINTR) continue;
    // End of stream or an error: hand what came before it to a pending read, then report.
    const int error = n == 0 ? 0 : errno;
    auto self = shared_from_this();
    serviceReads();
    close(error);
    return;
  }
  serviceReads();
}

void AsyncSocket::writeQueued() {
  while (!writes_.empty()) {
    Write& w = writes_.front();
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // would end the process.
    ssize_t n = ::send(fd_, w.bytes.data() + w.sent, w.bytes.size() - w.sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      if (errno == EINTR) continue;
      close(errno);
      return;
    }
    w.sent += static_cast<size_t>(n);
    // After a partial send the entry stays at the front, and the next write event resumes at
    // `sent`. With 100 bytes queued and 60 taken, the next send starts at byte 60.
    if (w.sent < w.bytes.size()) break;
    if (w.timer) w.timer->invalidate();
    writes_.pop_front();
  }
  updateInterest();
}

void AsyncSocket::scheduleServiceReads() {
  // One posted task is enough however many reads are requested before it runs.
  if (servicePosted_) return;
  servicePosted_ = true;
  RunLoop::main().post([w = weak_from_this()] {
    if (auto s = w.lock()) {
      s->servicePosted_ = false;
      s->serviceReads();
    }
  });
}

void AsyncSocket::serviceReads() {
  auto self = shared_from_this();
  while (!reads_.empty() && !buffer_.empty() && state_ != State::Closed) {
    Read r = std::move(reads_.front());
    reads_.pop_front();
    if (r.timer) r.timer->invalidate();
    // One read takes the entire buffer. With 10 bytes held and two reads waiting, the first gets
    // all 10 and the second waits for more. The buffer is emptied before the delegate is called,
    // so a readData() made inside didRead starts clean.
    Data data(std::move(buffer_));
    buffer_.clear();
    if (auto d = delegate_.lock()) d->didRead(*this, data, r.tag);
  }
}

void AsyncSocket::updateInterest() {
  if (!watch_ || state_ != State::Connected) return;
  // A connected socket is writable nearly all the time, so write interest is kept only while
  // something is queued.
  watch_->setEvents(writes_.empty() ? Events::Read : Events::Read | Events::Write);
}

void AsyncSocket::close(int error) {
  if (state_ == State::Idle) return;
  // A second close is ignored unless disconnect() still owes its report; this is what keeps
  // didDisconnect to a single call.
  if (state_ == State::Closed && !pendingClose_) return;
  pendingClose_ = false;
  state_ = State::Closed;
  if (watch_) watch_->cancel();
  watch_.reset();
  if (connectTimer_) connectTimer_->invalidate();
  connectTimer_.reset();
  for (auto& r : reads_)
    if (r.timer) r.timer->invalidate();
  for (auto& w : writes_)
    if (w.timer) w.timer->invalidate();
  reads_.clear();
  writes_.clear();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  // All state is released before the delegate hears of it, and `self` keeps the object alive
  // through the call.
  auto self = shared_from_this();
  if (auto d = delegate_.lock()) d->didDisconnect(*this, error);
}

}  // namespace ns
