#pragma once
// A URL loader for tests: answers come from the test's script, never from the network.
//
//   FakeURLLoader::Scope fake;                  // installed until the scope ends
//   fake->on("/quote").status = 200; ...        // the answer for addresses containing "/quote"
//
// The last matching rule wins; a request no rule matches fails with -1004 (cannot connect).
// Synchronous requests are answered at once. Asynchronous ones are answered on the main loop
// after the answer's virtual delay (0: the next turn), in the order the platform's would be.
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/URLLoader.h"

namespace ns::test {

class FakeURLLoader : public URLLoader, public std::enable_shared_from_this<FakeURLLoader> {
 public:
  struct Answer {
    int status = 200;
    std::map<std::string, std::string> headers;
    std::string body;
    // Pieces of the body as separate didReceiveData calls; empty: the body in one piece.
    std::vector<std::string> chunks;
    double delay = 0;                   // virtual seconds before the answer starts
    std::optional<int> errorCode;       // fail with this URL error instead of answering
    bool trustChallenge = false;        // offer a server-trust challenge first (https only)
  };
  struct Request {
    std::string method, url;
    std::map<std::string, std::string> headers;
    Bytes body;
    CachePolicy cachePolicy;
    double timeout;
    bool synchronous;
  };

  // Installs a fresh fake for the lifetime of the scope and puts the previous loader back.
  class Scope {
   public:
    Scope();
    ~Scope();
    FakeURLLoader* operator->() const { return fake_.get(); }
    FakeURLLoader& operator*() const { return *fake_; }

   private:
    std::shared_ptr<FakeURLLoader> fake_;
    std::shared_ptr<URLLoader> previous_;
  };

  Answer& on(const std::string& pattern);
  std::vector<Request> requests() const;
  void clear();

  std::shared_ptr<URLTask> start(const URLRequest& request, std::shared_ptr<URLTransferSink> sink) override;
  SyncResult sendSynchronous(const URLRequest& request) override;
  std::vector<Cookie> cookies() override;
  void deleteCookie(const Cookie& cookie) override;
  void setCookies(std::vector<Cookie> cookies);

 private:
  std::optional<Answer> match(const URLRequest& request, bool synchronous);

  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::unique_ptr<Answer>>> rules_;
  std::vector<Request> requests_;
  std::vector<Cookie> cookies_;
};

}  // namespace ns::test
