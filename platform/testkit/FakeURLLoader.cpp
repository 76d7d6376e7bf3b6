/*
 * Answers URL requests from rules a test registers, and keeps a record of the requests made. Both
 * the asynchronous and the synchronous path go through match, which logs the request and picks the
 * answer; start then queues the sink calls on the main loop, while sendSynchronous builds its
 * result on the spot. One mutex guards the rules, the record and the cookies, and it is not held
 * while a sink is called.
 */
#include "platform/testkit/FakeURLLoader.h"

#include <algorithm>
#include <atomic>

#include "platform/foundation/RunLoop.h"

namespace ns::test {

namespace {

// Cancelling only raises a flag. The queued delivery still fires, reads the flag once before its
// first sink call and returns if it is set.
struct FakeTask final : URLTask {
  std::atomic<bool> cancelled{false};
  void cancel() override { cancelled = true; }
};

URLResponse responseOf(const URLRequest& request, const FakeURLLoader::Answer& a) {
  URLResponse r;
  r.statusCode = a.status;
  r.headers = a.headers;
  r.expectedLength = static_cast<int64_t>(a.body.size());
  r.url = request.url;
  return r;
}

URLError errorOf(int code) { return URLError{code, "fake loader error " + std::to_string(code)}; }

}  // namespace

// The current loader is saved in the initializer list, before install replaces it, so nested
// scopes unwind in order.
FakeURLLoader::Scope::Scope() : fake_(std::make_shared<FakeURLLoader>()), previous_(URLLoader::current()) {
  URLLoader::install(fake_);
}

FakeURLLoader::Scope::~Scope() { URLLoader::install(previous_); }

// The caller fills in the returned reference. Each Answer has its own heap allocation, so the
// reference survives growth of rules_ and ends with clear().
FakeURLLoader::Answer& FakeURLLoader::on(const std::string& pattern) {
  std::lock_guard lock(mutex_);
  rules_.emplace_back(pattern, std::make_unique<Answer>());
  return *rules_.back().second;
}

std::vector<FakeURLLoader::Request> FakeURLLoader::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void FakeURLLoader::clear() {
  std::lock_guard lock(mutex_);
  rules_.clear();
  requests_.clear();
}

std::optional<FakeURLLoader::Answer> FakeURLLoader::match(const URLRequest& request, bool synchronous) {
  std::lock_guard lock(mutex_);
  // Logged before the search, so requests that no rule matches are recorded too.
  requests_.push_back({request.method, request.url.absoluteString(), request.headers, request.body,
                       request.cachePolicy, request.timeout, synchronous});
  // Searched from the newest rule back, so a test can override an earlier, broader pattern. The
  // answer is returned as a copy.
  for (auto it = rules_.rbegin(); it != rules_.rend(); ++it)
    if (request.url.absoluteString().find(it->first) != std::string::npos) return *it->second;
  return std::nullopt;
}

std::shared_ptr<URLTask> FakeURLLoader::start(const URLRequest& request, std::shared_ptr<URLTransferSink> sink) {
  auto task = std::make_shared<FakeTask>();
  // The answer is fixed here, not at delivery: changing or clearing the rules during the delay
  // does not affect a request already started.
  auto answer = match(request, false);
  auto deliver = [task, sink, request, answer] {
    if (task->cancelled) return;
    if (!answer) return sink->failed(errorOf(URLError::kCannotConnectToHost));
    if (answer->errorCode) return sink->failed(errorOf(*answer->errorCode));
    if (answer->trustChallenge && request.url.scheme() == "https")
      sink->challenge(ProtectionSpace{request.url.host(), request.url.port(), kServerTrustMethod});
    sink->response(responseOf(request, *answer));
    if (answer->chunks.empty()) {
      if (!answer->body.empty()) sink->data(Bytes(answer->body.begin(), answer->body.end()));
    } else {
      for (const auto& c : answer->chunks) sink->data(Bytes(c.begin(), c.end()));
    }
    sink->finished();
  };
  RunLoop::main().performAfter(answer ? answer->delay : 0, Action("FakeURLLoaderAnswer", [deliver](const Value&) { deliver(); }));
  return task;
}

SyncResult FakeURLLoader::sendSynchronous(const URLRequest& request) {
  SyncResult result;
  auto answer = match(request, true);
  if (!answer) {
    result.error = errorOf(URLError::kCannotConnectToHost);
  } else if (answer->errorCode) {
    result.error = errorOf(*answer->errorCode);
  } else {
    result.response = responseOf(request, *answer);
    std::string body = answer->body;
    // Chunks take the place of the body here as they do in start: "ab" and "c" give "abc",
    // whatever body holds.
    if (!answer->chunks.empty()) {
      body.clear();
      for (const auto& c : answer->chunks) body += c;
    }
    result.data = Data::withString(body);
  }
  return result;
}

std::vector<Cookie> FakeURLLoader::cookies() {
  std::lock_guard lock(mutex_);
  return cookies_;
}

void FakeURLLoader::deleteCookie(const Cookie& cookie) {
  std::lock_guard lock(mutex_);
  // Removes every stored cookie equal to the given one; without a match nothing changes.
  cookies_.erase(std::remove(cookies_.begin(), cookies_.end(), cookie), cookies_.end());
}

void FakeURLLoader::setCookies(std::vector<Cookie> cookies) {
  std::lock_guard lock(mutex_);
  cookies_ = std::move(cookies);
}

}  // namespace ns::test
