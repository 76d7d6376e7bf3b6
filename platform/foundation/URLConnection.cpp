/*
 * Delivers one transfer's events to a weakly held delegate on the main loop. The backend calls the
 * sink from its own thread; the sink posts each event to the main loop, where it joins a queue
 * that pump() empties in order. An offered challenge stops the queue until it is answered. A
 * terminal event, a cancel or a vanished delegate ends the connection, which then lets go of its
 * task and of the reference that kept it alive.
 */
#include "platform/foundation/URLConnection.h"

#include "platform/foundation/RunLoop.h"

namespace ns {

// Carries a backend's events to the main loop, where the connection delivers them in order.
class URLConnection::Sink final : public URLTransferSink {
 public:
  explicit Sink(std::weak_ptr<URLConnection> c) : connection_(std::move(c)) {}

  void challenge(const ProtectionSpace& space) override {
    post([space](URLConnection& c) { c.offerChallenge(space); });
  }
  void response(const URLResponse& response) override {
    post([response](URLConnection& c) {
      c.enqueue([&c, response](URLConnectionDelegate& d) { d.didReceiveResponse(c, response); }, false);
    });
  }
  void data(Bytes bytes) override {
    // Shared, so that copying the closures on their way to the delegate does not copy the bytes.
    auto data = std::make_shared<Data>(std::move(bytes));
    post([data](URLConnection& c) {
      c.enqueue([&c, data](URLConnectionDelegate& d) { d.didReceiveData(c, *data); }, false);
    });
  }
  void finished() override {
    post([](URLConnection& c) {
      c.enqueue([&c](URLConnectionDelegate& d) { d.didFinishLoading(c); }, true);
    });
  }
  void failed(const URLError& error) override {
    post([error](URLConnection& c) {
      c.enqueue([&c, error](URLConnectionDelegate& d) { d.didFailWithError(c, error); }, true);
    });
  }

 private:
  void post(std::function<void(URLConnection&)> fn) {
    RunLoop::main().post([w = connection_, fn = std::move(fn)] {
      // The weak reference lets events still in the loop's queue fall away once the connection is
      // gone.
      if (auto c = w.lock()) fn(*c);
    });
  }
  std::weak_ptr<URLConnection> connection_;
};

std::shared_ptr<URLConnection> URLConnection::make(URLRequest request, std::weak_ptr<URLConnectionDelegate> delegate,
                                                   bool startImmediately) {
  std::shared_ptr<URLConnection> c(new URLConnection(std::move(request), std::move(delegate)));
  if (startImmediately) c->start();
  return c;
}

URLConnection::~URLConnection() {
  if (task_) task_->cancel();
}

void URLConnection::start() {
  if (started_ || cancelled_) return;
  started_ = true;
  // A caller may drop its reference right after start(); this one keeps the connection alive until
  // finish() or cancel() releases it.
  self_ = shared_from_this();
  task_ = URLLoader::current()->start(request_, std::make_shared<Sink>(weak_from_this()));
}

void URLConnection::cancel() {
  if (cancelled_ || done_) return;
  cancelled_ = true;
  held_.clear();
  if (auto task = std::move(task_)) task->cancel();
  auto keep = std::move(self_);  // released when the caller's reference goes
}

void URLConnection::enqueue(std::function<void(URLConnectionDelegate&)> event, bool terminal) {
  if (cancelled_ || done_) return;
  held_.emplace_back(std::move(event), terminal);
  pump();
}

void URLConnection::offerChallenge(const ProtectionSpace& space) {
  enqueue(
      [this, space](URLConnectionDelegate& d) {
        // Returning without setting waiting_ lets pump() go straight on to the response.
        if (!d.canAuthenticateAgainstProtectionSpace(*this, space)) return;  // default handling
        challenge_.reset(new AuthChallenge(weak_from_this(), space));
        // Set before the delegate is called, since the answer may come inside that call and has to
        // find waiting_ true.
        waiting_ = true;
        auto hold = challenge_;
        d.didReceiveAuthenticationChallenge(*this, *hold);
      },
      false);
}

void URLConnection::answerChallenge(bool proceed) {
  if (!waiting_ || cancelled_ || done_) return;
  waiting_ = false;
  if (!proceed) {
    // Refusing discards what queued up behind the challenge, so the delegate gets the failure and
    // no response or data before it.
    held_.clear();
    if (auto task = std::move(task_)) task->cancel();
    held_.emplace_back(
        [this](URLConnectionDelegate& d) {
          d.didFailWithError(*this, URLError{URLError::kUserCancelledAuthentication, "authentication cancelled"});
        },
        true);
  }
  pump();
}

void URLConnection::pump() {
  // An event may call cancel(), which gives up self_; this reference keeps the members valid until
  // pump() returns.
  auto keep = shared_from_this();
  // Events that arrive while a delegate call is running (a nested run of the loop) wait for it.
  if (pumping_) return;
  pumping_ = true;
  while (!waiting_ && !cancelled_ && !done_ && !held_.empty()) {
    auto [event, terminal] = std::move(held_.front());
    held_.pop_front();
    // Set before the call, so a cancel() from inside the final callback does nothing and events
    // arriving meanwhile are refused by enqueue().
    if (terminal) done_ = true;
    auto delegate = delegate_.lock();
    if (!delegate) {  // nobody to tell: stop loading
      held_.clear();
      if (auto task = std::move(task_)) task->cancel();
      done_ = true;
      break;
    }
    event(*delegate);
  }
  pumping_ = false;
  if (done_ || cancelled_) finish();
}

void URLConnection::finish() {
  held_.clear();
  task_.reset();
  // May drop the last reference but the one pump() holds, so nothing after this touches a member.
  self_.reset();
}

void AuthChallenge::useCredential(const Credential&) {
  if (answered_) return;
  answered_ = true;
  if (auto c = connection_.lock()) c->answerChallenge(true);
}

// Has the same effect as giving a credential: the queue moves on. The first answer counts, and
// later ones are ignored.
void AuthChallenge::performDefaultHandling() {
  if (answered_) return;
  answered_ = true;
  if (auto c = connection_.lock()) c->answerChallenge(true);
}

void AuthChallenge::cancel() {
  if (answered_) return;
  answered_ = true;
  if (auto c = connection_.lock()) c->answerChallenge(false);
}

SyncResult sendSynchronousRequest(const URLRequest& request) { return URLLoader::current()->sendSynchronous(request); }

URLCache& URLCache::shared() {
  static URLCache cache;
  return cache;
}

CookieStorage& CookieStorage::shared() {
  static CookieStorage storage;
  return storage;
}

}  // namespace ns
