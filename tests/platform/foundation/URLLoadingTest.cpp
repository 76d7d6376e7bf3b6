/*
 * Exercises URL parsing and the loading layer over it: blocking requests, delegate-driven
 * connections, certificate checks, cookies, the scripted fake loader and the cache stub. Requests
 * go to a loopback HTTP server or, while a fake scope is open, to its script. Asynchronous tests
 * create a connection with a recorder as delegate, pump the main loop until the recorder is done,
 * then compare the joined call log with one expected string. Certificate authorities, the cookie
 * store and the cache counter are reached through global functions, so the tests reset them,
 * delete from them or measure relative to them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "RealIo.h"
#include "platform/foundation/Activity.h"
#include "platform/foundation/URLConnection.h"
#include "platform/testkit/FakeURLLoader.h"
#include "platform/testkit/PlatformFixture.h"
#include "tests/peers/http/LoopbackHttpServer.h"

namespace {

using qor::peers::LoopbackHttpServer;
using ns::test::pumpUntil;

TEST(URL, ParseAcceptsRfc3986AndRefusesTheRest) {
  // The defaults let a refused row give just its text and false. For accepted rows they stand for
  // an empty host, port 0 and an empty path or query.
  struct Case { const char* text; bool ok; const char* host = ""; int port = 0; const char* path = ""; const char* query = ""; };
  const Case cases[] = {
      {"http://127.0.0.1:8080/a/b?x=1&y=%E4%B8%AD", true, "127.0.0.1", 8080, "/a/b", "x=1&y=%E4%B8%AD"},
      {"https://Example.test/", true, "Example.test", 443, "/", ""},
      {"http://[::1]:81/p", true, "::1", 81, "/p", ""},
      {"HTTP://h/p#frag", true, "h", 80, "/p", ""},
      {"file:///tmp/index.html", true, "", 0, "/tmp/index.html", ""},
      {"", false}, {"no scheme", false}, {"http://h/a b", false}, {"http://h/中文", false},
      {"http://h/{x}", false}, {"http://h/a|b", false}, {"http://h/%zz", false}, {"http://h/%4", false},
      {"http://h:99999/", false}, {"http://h:8x/", false}, {"://h/", false}, {"http://h/\"q\"", false},
  };
  for (const auto& c : cases) {
    auto url = ns::URL::parse(c.text);
    ASSERT_EQ(url.has_value(), c.ok) << c.text;
    if (!c.ok) continue;
    EXPECT_EQ(url->host(), c.host) << c.text;
    EXPECT_EQ(url->port(), c.port) << c.text;
    EXPECT_EQ(url->path(), c.path) << c.text;
    EXPECT_EQ(url->query(), c.query) << c.text;
    // The text comes back exactly as given, including an upper-case scheme; only scheme() lowers
    // the case, as the check after the loop shows.
    EXPECT_EQ(url->absoluteString(), c.text);
  }
  EXPECT_EQ(ns::URL::parse("HTTPS://x/")->scheme(), "https");
  // fileURL takes a raw file path and escapes it, where parse refuses raw spaces and non-ASCII
  // text. The three UTF-8 bytes of the ideograph become %E9%A1%B5 and the space becomes %20.
  auto file = ns::URL::fileURL("/tmp/页 1.html");
  EXPECT_TRUE(file.isFileURL());
  EXPECT_EQ(file.absoluteString(), "file:///tmp/%E9%A1%B5%201.html");
}

// Dereferences the parse result unchecked, so callers must pass text that parses. The policy skips
// the local cache, which matters to tests that count what the server received.
ns::URLRequest request(const std::string& url, double timeout = 5) {
  return ns::URLRequest(*ns::URL::parse(url), ns::CachePolicy::IgnoringLocalCache, timeout);
}

class URLLoadingTest : public ns::test::PlatformFixture {
 protected:
  // The authority setting outlives the test that made it, so it is overwritten after each one;
  // otherwise a later test could verify against the authority of a server that is gone.
  void TearDown() override {
    ns::setCurlCertificateAuthorities("");
    PlatformFixture::TearDown();
  }
};

TEST_F(URLLoadingTest, SynchronousRequestsAgainstALoopbackServer) {
  LoopbackHttpServer server;
  ASSERT_TRUE(server.ok());
  server.route("/ok", {200, {{"X-Kind", "plain"}}, "hello", 0});
  server.route("/missing", {404, {}, "gone", 0});
  server.route("/slow", {200, {}, "late", 3000});
  server.route("/moved", {302, {{"Location", "/ok"}}, "", 0});
  server.route("/loop", {302, {{"Location", "/loop"}}, "", 0});

  // The error is asserted absent first, because response and data are dereferenced right after.
  // The expected length of 5 is the byte count of "hello".
  auto ok = ns::sendSynchronousRequest(request(server.base() + "/ok"));
  ASSERT_FALSE(ok.error) << ok.error->text;
  EXPECT_EQ(ok.response->statusCode, 200);
  EXPECT_EQ(ok.response->headers.at("X-Kind"), "plain");
  EXPECT_EQ(ok.response->expectedLength, 5);
  EXPECT_EQ((*ok.data)->toString(), "hello");

  // An HTTP error status is an answer, not a failure.
  auto missing = ns::sendSynchronousRequest(request(server.base() + "/missing"));
  ASSERT_FALSE(missing.error);
  EXPECT_EQ(missing.response->statusCode, 404);
  EXPECT_EQ((*missing.data)->toString(), "gone");

  // The redirect is followed inside the one call: the caller sees the final 200, and the response
  // URL names the target rather than the address asked for. The server still counts two requests
  // for it.
  auto moved = ns::sendSynchronousRequest(request(server.base() + "/moved"));
  ASSERT_FALSE(moved.error);
  EXPECT_EQ(moved.response->statusCode, 200);
  EXPECT_EQ(moved.response->url.path(), "/ok");

  auto circular = ns::sendSynchronousRequest(request(server.base() + "/loop"));
  ASSERT_TRUE(circular.error);
  EXPECT_EQ(circular.error->code, ns::URLError::kTooManyRedirects);
  // The 4 are /ok, /missing, /moved and the /ok that /moved led to. Any request added above this
  // line changes the total.
  EXPECT_EQ(server.requests().size(), 4u + 11u);  // the first request and ten redirects

  // The route holds its answer back far beyond the 0.3 timeout, so the load ends with an error and
  // no data at all, not with a partial body.
  auto slow = ns::sendSynchronousRequest(request(server.base() + "/slow", 0.3));
  ASSERT_TRUE(slow.error);
  EXPECT_EQ(slow.error->code, ns::URLError::kTimedOut);
  EXPECT_FALSE(slow.data);

  // The inner scope destroys the server once its port is known. That yields a port number which
  // was free to bind a moment ago and now has no listener, so the connection is refused rather
  // than timing out.
  uint16_t closedPort;
  {
    LoopbackHttpServer gone;
    closedPort = gone.port();
  }
  auto refused = ns::sendSynchronousRequest(request("http://127.0.0.1:" + std::to_string(closedPort) + "/"));
  ASSERT_TRUE(refused.error);
  EXPECT_EQ(refused.error->code, ns::URLError::kCannotConnectToHost);

  ns::URLRequest post = request(server.base() + "/ok");
  post.method = "POST";
  post.headers["Content-Type"] = "text/plain";
  post.body = {'a', 'b', 'c'};
  ASSERT_FALSE(ns::sendSynchronousRequest(post).error);
  // Takes a copy of the newest request, which is the POST because the calls block one after
  // another. Its header is looked up in lower case although it was set as "Content-Type".
  auto seen = server.requests().back();
  EXPECT_EQ(seen.method, "POST");
  EXPECT_EQ(seen.body, "abc");
  EXPECT_EQ(seen.headers["content-type"], "text/plain");
}

// The self-signed server is tried before any authority is installed and must fail. The second
// server succeeds only after its authority file is set, so the setting has to come before the
// request.
TEST_F(URLLoadingTest, CertificatesAreVerifiedEvenForTheSynchronousForm) {
  LoopbackHttpServer selfSigned(LoopbackHttpServer::Tls::SelfSigned);
  selfSigned.route("/", {200, {}, "secret", 0});
  auto untrusted = ns::sendSynchronousRequest(request(selfSigned.base() + "/"));
  ASSERT_TRUE(untrusted.error);
  EXPECT_EQ(untrusted.error->code, ns::URLError::kServerCertificateUntrusted);

  LoopbackHttpServer trusted(LoopbackHttpServer::Tls::TrustedAuthority);
  trusted.route("/", {200, {}, "welcome", 0});
  ns::setCurlCertificateAuthorities(trusted.authorityFile());
  auto ok = ns::sendSynchronousRequest(request(trusted.base() + "/"));
  ASSERT_FALSE(ok.error) << ok.error->text;
  EXPECT_EQ((*ok.data)->toString(), "welcome");
}

// Records the delegate calls as text, and checks that none arrives inside start().
struct Recorder : ns::URLConnectionDelegate {
  std::vector<std::string> calls;
  bool canAuthenticate = false;
  enum class Answer { Credential, Cancel, Later } answer = Answer::Credential;
  // Not owned. It points at the challenge passed to the callback, so a test that answers late must
  // keep the connection alive until it has done so.
  ns::AuthChallenge* pending = nullptr;
  bool done = false;

  void didReceiveResponse(ns::URLConnection&, const ns::URLResponse& r) override {
    calls.push_back("response " + std::to_string(r.statusCode));
  }
  void didReceiveData(ns::URLConnection&, const ns::Data& d) override { calls.push_back("data " + d.toString()); }
  void didFinishLoading(ns::URLConnection&) override {
    calls.push_back("finish");
    done = true;
  }
  void didFailWithError(ns::URLConnection&, const ns::URLError& e) override {
    calls.push_back("fail " + std::to_string(e.code));
    done = true;
  }
  // The question is logged before it is decided, so a "can" entry appears even when the answer is
  // no. Agreement needs both the flag and the server trust method.
  bool canAuthenticateAgainstProtectionSpace(ns::URLConnection&, const ns::ProtectionSpace& s) override {
    calls.push_back("can " + s.authenticationMethod);
    return canAuthenticate && s.authenticationMethod == ns::kServerTrustMethod;
  }
  // At most one branch runs. Later only stores the address and leaves the challenge unanswered,
  // which holds the load until the test answers through pending.
  void didReceiveAuthenticationChallenge(ns::URLConnection&, ns::AuthChallenge& c) override {
    calls.push_back("challenge " + c.protectionSpace().host);
    if (answer == Answer::Credential) c.useCredential(ns::Credential::forTrust(c.serverTrust()));
    if (answer == Answer::Cancel) c.cancel();
    if (answer == Answer::Later) pending = &c;
  }
  // Puts the separator before every entry but the first: "response 200" and "finish" give
  // "response 200 | finish", and no calls give an empty string.
  std::string joined() const {
    std::string s;
    for (const auto& c : calls) s += (s.empty() ? "" : " | ") + c;
    return s;
  }
};

TEST_F(URLLoadingTest, AsynchronousCallbacksComeInOrderOnTheMainLoop) {
  LoopbackHttpServer server;
  server.route("/ok", {200, {}, "body", 0});
  server.route("/error", {500, {}, "oops", 0});
  server.route("/slow", {200, {}, "late", 3000});

  // An error status such as 500 still ends in "finish" with its body delivered; only the timeout
  // takes the failure path, and then no response entry comes before it.
  struct Case { std::string path; double timeout; std::string expected; };
  const Case cases[] = {
      {"/ok", 5, "response 200 | data body | finish"},
      {"/error", 5, "response 500 | data oops | finish"},
      {"/slow", 0.3, "fail -1001"},
  };
  for (const auto& c : cases) {
    auto delegate = std::make_shared<Recorder>();
    auto connection = ns::URLConnection::make(request(server.base() + c.path, c.timeout), delegate);
    connection->start();  // already started: no effect
    // Callbacks are delivered by the loop, which has not run since the connection was made, so the
    // log must still be empty even though the load is under way.
    EXPECT_TRUE(delegate->calls.empty()) << "a callback came inside start";
    ASSERT_TRUE(pumpUntil([&] { return delegate->done; })) << c.path;
    EXPECT_EQ(delegate->joined(), c.expected) << c.path;
  }
}

TEST_F(URLLoadingTest, SelfSignedCertificateFailsTheLoadThoughTheDelegateWouldTrustIt) {
  LoopbackHttpServer server(LoopbackHttpServer::Tls::SelfSigned);
  server.route("/", {200, {}, "secret", 0});
  auto delegate = std::make_shared<Recorder>();
  delegate->canAuthenticate = true;  // answers every challenge with the server's own trust
  auto connection = ns::URLConnection::make(request(server.base() + "/"), delegate);
  ASSERT_TRUE(pumpUntil([&] { return delegate->done; }));
  // The log holds the failure alone, without a "can" entry: verification rejects the certificate
  // before the delegate is consulted, so its willingness to trust cannot override the result.
  EXPECT_EQ(delegate->joined(), "fail -1202");
}

TEST_F(URLLoadingTest, TrustChallengeOfAVerifiedServerPrecedesTheResponse) {
  LoopbackHttpServer server(LoopbackHttpServer::Tls::TrustedAuthority);
  server.route("/", {200, {}, "page", 0});
  ns::setCurlCertificateAuthorities(server.authorityFile());

  auto trusting = std::make_shared<Recorder>();
  trusting->canAuthenticate = true;
  auto c1 = ns::URLConnection::make(request(server.base() + "/"), trusting);
  ASSERT_TRUE(pumpUntil([&] { return trusting->done; }));
  EXPECT_EQ(trusting->joined(),
            "can NSURLAuthenticationMethodServerTrust | challenge localhost | response 200 | data page | finish");

  // Cancelling the challenge ends the load with -1012, and neither response nor data reaches the
  // delegate, although the certificate itself had verified.
  auto refusing = std::make_shared<Recorder>();
  refusing->canAuthenticate = true;
  refusing->answer = Recorder::Answer::Cancel;
  auto c2 = ns::URLConnection::make(request(server.base() + "/"), refusing);
  ASSERT_TRUE(pumpUntil([&] { return refusing->done; }));
  EXPECT_EQ(refusing->joined(), "can NSURLAuthenticationMethodServerTrust | challenge localhost | fail -1012");

  // An answer given later, from the loop, releases the held events then.
  auto later = std::make_shared<Recorder>();
  later->canAuthenticate = true;
  later->answer = Recorder::Answer::Later;
  auto c3 = ns::URLConnection::make(request(server.base() + "/"), later);
  ASSERT_TRUE(pumpUntil([&] { return later->pending != nullptr; }));
  // The condition is never true, so this just runs the loop for 0.1 and gives wrongly released
  // events a chance to show. The two entries counted next are "can" and "challenge".
  ns::test::pumpUntil([] { return false; }, 0.1);
  EXPECT_EQ(later->calls.size(), 2u);
  later->pending->performDefaultHandling();
  ASSERT_TRUE(pumpUntil([&] { return later->done; }));
  EXPECT_EQ(later->calls.back(), "finish");
}

TEST_F(URLLoadingTest, NothingFollowsCancelAndADelegateThatWentStopsTheLoad) {
  LoopbackHttpServer server;
  server.route("/slow", {200, {}, "late", 300});
  auto delegate = std::make_shared<Recorder>();
  auto connection = ns::URLConnection::make(request(server.base() + "/slow"), delegate);
  // Cancelled before the loop has run. The 0.5 wait goes past the route's delay, so an answer that
  // slipped through would have been logged.
  connection->cancel();
  ns::test::pumpUntil([] { return false; }, 0.5);
  EXPECT_TRUE(delegate->calls.empty());

  auto gone = std::make_shared<Recorder>();
  auto c2 = ns::URLConnection::make(request(server.base() + "/slow"), gone);
  std::weak_ptr<Recorder> watch = gone;
  // Drops the test's only strong reference while c2 stays in scope. The watch can expire only if
  // the connection does not keep its delegate alive, and activity going quiet shows the load ended
  // too.
  gone.reset();
  ASSERT_TRUE(pumpUntil([&] { return ns::Activity::quiet(); }, 3));
  EXPECT_TRUE(watch.expired());
}

TEST_F(URLLoadingTest, CookiesStayInTheLoaderAndCanBeDeleted) {
  LoopbackHttpServer server;
  server.route("/set", {200, {{"Set-Cookie", "sid=abc; Path=/"}}, "", 0});
  server.route("/echo", {200, {}, "", 0});
  ASSERT_FALSE(ns::sendSynchronousRequest(request(server.base() + "/set")).error);
  // The Cookie header is never set by the test; it is added from what the previous answer stored.
  // Two separate requests are needed to show that.
  ASSERT_FALSE(ns::sendSynchronousRequest(request(server.base() + "/echo")).error);
  EXPECT_EQ(server.requests().back().headers["cookie"], "sid=abc");

  auto& storage = ns::CookieStorage::shared();
  auto cookies = storage.cookies();
  auto it = std::find_if(cookies.begin(), cookies.end(), [](auto& c) { return c.name == "sid"; });
  ASSERT_NE(it, cookies.end());
  EXPECT_EQ(it->value, "abc");
  // The deletion must come before cookies is reassigned, since the iterator points into the old
  // list.
  storage.deleteCookie(*it);
  cookies = storage.cookies();
  EXPECT_TRUE(std::none_of(cookies.begin(), cookies.end(), [](auto& c) { return c.name == "sid"; }));
  ASSERT_FALSE(ns::sendSynchronousRequest(request(server.base() + "/echo")).error);
  EXPECT_EQ(server.requests().back().headers.count("cookie"), 0u);
}

// While the scope lives, requests are answered from the script, matched here by path or by full
// URL. The blocking call ignores the delay of 2, whereas the asynchronous load of the same page
// waits for virtual time to move.
TEST_F(URLLoadingTest, FakeLoaderAnswersFromItsScriptOnVirtualTime) {
  ns::test::FakeURLLoader::Scope fake;
  auto& page = fake->on("/page");
  page.chunks = {"ab", "cd"};
  page.delay = 2;
  fake->on("/down").errorCode = ns::URLError::kNotConnectedToInternet;
  auto& secure = fake->on("https://bank.test/");
  secure.trustChallenge = true;
  secure.body = "ok";

  auto sync = ns::sendSynchronousRequest(request("http://fake.test/page"));  // answered at once
  EXPECT_EQ((*sync.data)->toString(), "abcd");

  auto a = std::make_shared<Recorder>();
  auto ca = ns::URLConnection::make(request("http://fake.test/page"), a);
  auto b = std::make_shared<Recorder>();
  auto cb = ns::URLConnection::make(request("http://fake.test/nothing"), b);
  auto c = std::make_shared<Recorder>();
  auto cc = ns::URLConnection::make(request("http://fake.test/down"), c);
  auto d = std::make_shared<Recorder>();
  d->canAuthenticate = true;
  auto cd = ns::URLConnection::make(request("https://bank.test/"), d);
  // Runs what is due without advancing the clock. The address with no script fails with -1004, the
  // scripted error gives -1009, and the secure page goes through its whole trust exchange.
  loop.runUntilIdle();
  EXPECT_TRUE(a->calls.empty());  // two virtual seconds to go
  EXPECT_EQ(b->joined(), "fail -1004");
  EXPECT_EQ(c->joined(), "fail -1009");
  EXPECT_EQ(d->joined(), "can NSURLAuthenticationMethodServerTrust | challenge bank.test | response 200 | data ok | finish");
  loop.advance(2);
  EXPECT_EQ(a->joined(), "response 200 | data ab | data cd | finish");

  auto seen = fake->requests();
  // One blocking and four asynchronous requests, recorded in the order they were made, so index 1
  // is the delayed page.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_TRUE(seen[0].synchronous);
  EXPECT_EQ(seen[1].url, "http://fake.test/page");
  EXPECT_EQ(seen[1].cachePolicy, ns::CachePolicy::IgnoringLocalCache);
  EXPECT_EQ(seen[1].timeout, 5);
}

TEST_F(URLLoadingTest, UrlCacheOnlyRecords) {
  auto& cache = ns::URLCache::shared();
  // The counter belongs to the shared cache and may already be above zero, so the test checks a
  // difference of one instead of a total.
  int before = cache.removeAllCalls();
  cache.removeAllCachedResponses();
  cache.setDiskCapacity(0);
  EXPECT_EQ(cache.removeAllCalls(), before + 1);
  EXPECT_EQ(cache.diskCapacity(), 0);
}

}  // namespace
