#pragma once
// NSURLConnection and the synchronous request, over the installed URLLoader.
//
// Delegate calls come on the main loop only, never inside start(): (an optional trust challenge)
// -> didReceiveResponse once -> didReceiveData zero or more times -> exactly one of
// didFinishLoading / didFailWithError. Nothing follows cancel(). The delegate is held weakly; a
// connection keeps itself alive while it loads, as the platform's did.
//
// Server trust: the challenge is offered (https only, when the delegate answers
// canAuthenticateAgainstProtectionSpace YES for the server-trust method) after the certificate
// and host name have passed the standard verification. Answering it with a credential lets the
// load continue, but cannot make an untrusted server acceptable: a certificate that fails
// verification fails the load with -1202 and no challenge is offered.
#include <deque>
#include <functional>
#include <memory>

#include "platform/foundation/URLLoader.h"

namespace ns {

class URLConnection;
class AuthChallenge;

// The server's verified identity (SecTrustRef); a credential can only be made from it.
struct ServerTrust {
  std::string host;
};

struct Credential {
  static Credential forTrust(const ServerTrust& trust) { return Credential{trust}; }
  ServerTrust trust;
};

struct URLConnectionDelegate {
  virtual ~URLConnectionDelegate() = default;
  virtual void didReceiveResponse(URLConnection&, const URLResponse&) {}
  virtual void didReceiveData(URLConnection&, const Data&) {}
  virtual void didFinishLoading(URLConnection&) {}
  virtual void didFailWithError(URLConnection&, const URLError&) {}
  virtual bool canAuthenticateAgainstProtectionSpace(URLConnection&, const ProtectionSpace&) { return false; }
  virtual void didReceiveAuthenticationChallenge(URLConnection&, AuthChallenge&) {}
};

// NSURLAuthenticationChallenge with its sender's answers. Until one of them is given the load
// waits; the answer may come inside the delegate call or later on the main loop.
class AuthChallenge {
 public:
  const ProtectionSpace& protectionSpace() const { return space_; }
  int previousFailureCount() const { return 0; }  // verification runs once per connection
  const ServerTrust& serverTrust() const { return trust_; }

  void useCredential(const Credential& credential);
  void cancel();  // the load fails with -1012
  void performDefaultHandling();

 private:
  friend class URLConnection;
  AuthChallenge(std::weak_ptr<URLConnection> c, ProtectionSpace s)
      : connection_(std::move(c)), space_(std::move(s)), trust_{space_.host} {}
  std::weak_ptr<URLConnection> connection_;
  ProtectionSpace space_;
  ServerTrust trust_;
  bool answered_ = false;
};

class URLConnection : public std::enable_shared_from_this<URLConnection> {
 public:
  // initWithRequest:delegate:startImmediately:
  static std::shared_ptr<URLConnection> make(URLRequest request, std::weak_ptr<URLConnectionDelegate> delegate,
                                             bool startImmediately = true);
  ~URLConnection();

  // No effect once started (or cancelled).
  void start();
  void cancel();
  const URLRequest& originalRequest() const { return request_; }

 private:
  friend class AuthChallenge;
  class Sink;
  URLConnection(URLRequest request, std::weak_ptr<URLConnectionDelegate> delegate)
      : request_(std::move(request)), delegate_(std::move(delegate)) {}
  void enqueue(std::function<void(URLConnectionDelegate&)> event, bool terminal);
  void offerChallenge(const ProtectionSpace& space);
  void answerChallenge(bool proceed);
  void pump();
  void finish();

  URLRequest request_;
  std::weak_ptr<URLConnectionDelegate> delegate_;
  std::shared_ptr<URLTask> task_;
  std::shared_ptr<URLConnection> self_;  // kept while loading
  std::deque<std::pair<std::function<void(URLConnectionDelegate&)>, bool>> held_;
  std::shared_ptr<AuthChallenge> challenge_;
  bool started_ = false, cancelled_ = false, done_ = false, waiting_ = false, pumping_ = false;
};

// sendSynchronousRequest:returningResponse:error: — blocks the calling thread up to the request's
// time-out. HTTP error statuses are answers, not errors.
SyncResult sendSynchronousRequest(const URLRequest& request);

// NSURLCache: the loader keeps no HTTP cache; the calls are only recorded.
class URLCache {
 public:
  static URLCache& shared();
  void removeAllCachedResponses() { ++removeAllCalls_; }
  void setDiskCapacity(int64_t bytes) { diskCapacity_ = bytes; }
  void setMemoryCapacity(int64_t bytes) { memoryCapacity_ = bytes; }
  int removeAllCalls() const { return removeAllCalls_; }
  int64_t diskCapacity() const { return diskCapacity_; }
  int64_t memoryCapacity() const { return memoryCapacity_; }

 private:
  int removeAllCalls_ = 0;
  int64_t diskCapacity_ = 0, memoryCapacity_ = 0;
};

// NSHTTPCookieStorage over the loader's in-memory cookies.
class CookieStorage {
 public:
  static CookieStorage& shared();
  std::vector<Cookie> cookies() { return URLLoader::current()->cookies(); }
  void deleteCookie(const Cookie& cookie) { URLLoader::current()->deleteCookie(cookie); }
};

}  // namespace ns
