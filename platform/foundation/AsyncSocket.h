#pragma once
// The asynchronous TCP socket of the trade connection, on the main run loop.
//
// Every delegate call comes from the main loop, never from inside the call that caused it. Writes
// are queued and written completely, in order. Each read request is answered by one didRead with
// whatever bytes are available; bytes that arrive while no read is pending are kept. The
// connection ends with exactly one didDisconnect: after disconnect(), a peer close, an error or a
// time-out (a peer close first hands the bytes that came before it to a pending read).
// The delegate is held weakly; a socket that is dropped reports nothing more.
#include <sys/socket.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/RunLoop.h"

namespace ns {

class AsyncSocket;

struct AsyncSocketDelegate {
  virtual ~AsyncSocketDelegate() = default;
  virtual void didConnect(AsyncSocket&, const std::string& /*host*/, uint16_t /*port*/) {}
  virtual void didRead(AsyncSocket&, const Data& /*data*/, long /*tag*/) {}
  // error: 0 for a closed connection, else the errno (ETIMEDOUT for a time-out of ours).
  virtual void didDisconnect(AsyncSocket&, int /*error*/) {}
};

class AsyncSocket : public std::enable_shared_from_this<AsyncSocket> {
 public:
  static std::shared_ptr<AsyncSocket> make(std::weak_ptr<AsyncSocketDelegate> delegate);
  ~AsyncSocket();
  AsyncSocket(const AsyncSocket&) = delete;
  AsyncSocket& operator=(const AsyncSocket&) = delete;

  // False only when the connect cannot start (no socket, an address of another family, a socket
  // already in use); otherwise didConnect follows, or didDisconnect on failure or time-out.
  bool connect(const sockaddr* address, socklen_t length, double timeout = 6);
  bool connect(const sockaddr_storage& address, double timeout = 6);
  // Negative time-outs wait without limit.
  void write(Bytes bytes, double timeout = -1, long tag = 0);
  void readData(double timeout = -1, long tag = 0);
  void disconnect();
  bool isConnected() const { return state_ == State::Connected; }

 private:
  enum class State { Idle, Connecting, Connected, Closed };
  struct Read {
    long tag;
    TimerRef timer;
  };
  struct Write {
    Bytes bytes;
    size_t sent;
    TimerRef timer;
  };

  explicit AsyncSocket(std::weak_ptr<AsyncSocketDelegate> d) : delegate_(std::move(d)) {}
  TimerRef timeoutTimer(double seconds);
  void onEvents(Events events);
  void finishConnect();
  void readAvailable();
  void writeQueued();
  void serviceReads();
  void scheduleServiceReads();
  void updateInterest();
  void close(int error);

  std::weak_ptr<AsyncSocketDelegate> delegate_;
  State state_ = State::Idle;
  int fd_ = -1;
  WatchRef watch_;
  TimerRef connectTimer_;
  std::string host_;
  uint16_t port_ = 0;
  Bytes buffer_;
  std::deque<Read> reads_;
  std::deque<Write> writes_;
  bool servicePosted_ = false;
  bool pendingClose_ = false;  // disconnect() was called; its report is on the way
};

}  // namespace ns
