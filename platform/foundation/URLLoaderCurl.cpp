// The libcurl backend of URL loading.
// Calls go through the table of functions below, so curl's type-checking macros would not apply.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

#include "platform/foundation/Activity.h"
#include "platform/foundation/URLLoader.h"

namespace ns {

namespace {

// Guards caFile(), which one thread may set while another is configuring a transfer.
std::mutex caMutex;
std::string& caFile() {
  static std::string file;
  return file;
}

// libcurl, and what it brings with it (two TLS libraries, Kerberos, LDAP, SSH: a third of the
// program's shared objects and some 4 MB resident), is loaded with the first URL request instead of
// at every start: the start to the main screen makes none.
struct CurlLibrary {
  // Each pointer takes its type from curl's own declaration, so calls through the table are
  // checked like direct ones. The declarations are used for their types alone, which leaves no
  // link-time need for the library. A new entry needs a matching bind() in loadCurl().
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_share_init) share_init;
  decltype(&::curl_share_setopt) share_setopt;
  decltype(&::curl_share_cleanup) share_cleanup;
  decltype(&::curl_multi_init) multi_init;
  decltype(&::curl_multi_add_handle) multi_add_handle;
  decltype(&::curl_multi_remove_handle) multi_remove_handle;
  decltype(&::curl_multi_perform) multi_perform;
  decltype(&::curl_multi_info_read) multi_info_read;
  decltype(&::curl_multi_poll) multi_poll;
  decltype(&::curl_multi_wakeup) multi_wakeup;
  decltype(&::curl_multi_cleanup) multi_cleanup;
};

// Null, said once on standard error, when libcurl cannot be loaded: URL requests then fail.
const CurlLibrary* loadCurl() {
  // The static initializer runs once, even when several threads make the first request together. A
  // failure is kept as well: later calls get the same null without another attempt or message.
  static const CurlLibrary* loaded = []() -> const CurlLibrary* {
    // RTLD_NOW makes unresolved symbols fail here, where it can be reported, and not at some later
    // call. RTLD_LOCAL keeps the library's symbols from serving other objects. The handle is not
    // closed, as the function pointers depend on it.
    void* handle = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      std::fprintf(stderr, "ns: cannot load libcurl (%s); URL requests fail\n", why ? why : "unknown reason");
      return nullptr;
    }
    static CurlLibrary c;
    bool complete = true;
    auto bind = [&](auto& fn, const char* name) {
      // The cast takes its target type from the table entry, so the name string has to match that
      // entry; the compiler cannot notice a mismatch.
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
      // One missing function makes the whole library unusable, so no caller has to test single
      // entries for null.
      complete = complete && fn != nullptr;
    };
    bind(c.global_init, "curl_global_init");
    bind(c.easy_init, "curl_easy_init");
    bind(c.easy_setopt, "curl_easy_setopt");
    bind(c.easy_getinfo, "curl_easy_getinfo");
    bind(c.easy_cleanup, "curl_easy_cleanup");
    bind(c.easy_perform, "curl_easy_perform");
    bind(c.easy_strerror, "curl_easy_strerror");
    bind(c.slist_append, "curl_slist_append");
    bind(c.slist_free_all, "curl_slist_free_all");
    bind(c.share_init, "curl_share_init");
    bind(c.share_setopt, "curl_share_setopt");
    bind(c.share_cleanup, "curl_share_cleanup");
    bind(c.multi_init, "curl_multi_init");
    bind(c.multi_add_handle, "curl_multi_add_handle");
    bind(c.multi_remove_handle, "curl_multi_remove_handle");
    bind(c.multi_perform, "curl_multi_perform");
    bind(c.multi_info_read, "curl_multi_info_read");
    bind(c.multi_poll, "curl_multi_poll");
    bind(c.multi_wakeup, "curl_multi_wakeup");
    bind(c.multi_cleanup, "curl_multi_cleanup");
    if (!complete) {
      std::fprintf(stderr, "ns: the libcurl found lacks functions this program calls; URL requests fail\n");
      return nullptr;
    }
    // Global setup has to come before any other curl call. Being inside the static initializer, it
    // is finished before another thread can get the table.
    c.global_init(CURL_GLOBAL_DEFAULT);
    return &c;
  }();
  return loaded;
}

// Only past a successful loadCurl().
const CurlLibrary& api() { return *loadCurl(); }

constexpr const char* kNoCurl = "libcurl cannot be loaded";

// Cookies live in one share handle, used by the loader thread and by synchronous requests on
// other threads, hence the locks.
class CookieShare {
 public:
  CookieShare() {
    // Leaves share_ null; the loader then has no multi handle either and answers requests with an
    // error.
    if (!loadCurl()) return;
    share_ = api().share_init();
    api().share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
    api().share_setopt(share_, CURLSHOPT_LOCKFUNC, &CookieShare::lock);
    api().share_setopt(share_, CURLSHOPT_UNLOCKFUNC, &CookieShare::unlock);
    // The callbacks get this address back, so the object must stay where it is; its mutexes
    // already make it impossible to copy or move.
    api().share_setopt(share_, CURLSHOPT_USERDATA, this);
  }
  ~CookieShare() {
    // Runs before the mutexes are destroyed, since curl may call the lock functions during
    // cleanup.
    if (share_) api().share_cleanup(share_);
  }
  CURLSH* handle() const { return share_; }

 private:
  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* self) {
    // One mutex for each kind of shared data, picked by curl's own index. Shared and exclusive
    // access are treated alike: both lock exclusively.
    static_cast<CookieShare*>(self)->mutexes_[data % kLocks].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* self) {
    static_cast<CookieShare*>(self)->mutexes_[data % kLocks].unlock();
  }
  static constexpr int kLocks = CURL_LOCK_DATA_LAST;
  CURLSH* share_ = nullptr;
  std::mutex mutexes_[kLocks];
};

// A proxy from the environment may serve the world, never this machine's own servers: the
// environment's exceptions plus the loopback names.
const std::string& noProxyList() {
  static const std::string list = [] {
    std::string l = "localhost,127.0.0.1,::1";
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
      if (const char* v = std::getenv(name); v && *v) {
        l += ',';
        l += v;
        break;
      }
    }
    return l;
  }();
  return list;
}

std::string trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return std::string(s);
}

// The state of one transfer, filled by libcurl's callbacks.
struct Exchange {
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  std::string body;  // request body, kept alive for libcurl
  int status = 0;
  std::map<std::string, std::string> headers;
  bool responseSent = false;
  char errorText[CURL_ERROR_SIZE] = {};
  // Where received bytes go: the sink of an asynchronous transfer or the buffer of a synchronous one.
  std::function<void(const char*, size_t)> onData;
  std::function<void()> onResponse;

  ~Exchange() {
    // The easy handle goes first: it still refers to the header list and the body, which curl does
    // not copy.
    if (easy) api().easy_cleanup(easy);
    if (headerList) api().slist_free_all(headerList);
  }

  static size_t headerLine(char* p, size_t size, size_t n, void* self) {
    auto* x = static_cast<Exchange*>(self);
    std::string_view line(p, size * n);
    if (line.substr(0, 5) == "HTTP/") {  // a new response (after a redirect or a 100 Continue)
      // Headers of an earlier answer must not mix with the final one. After a redirect from 302 to
      // 200, the map holds the headers of the 200 alone.
      x->headers.clear();
      auto sp = line.find(' ');
      // Takes the three characters after the first blank: "HTTP/1.1 404 Not Found" gives 404.
      x->status = sp == std::string_view::npos ? 0 : std::atoi(std::string(line.substr(sp + 1, 3)).c_str());
    } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
      // Splits at the first colon, so a value may contain more of them. A name that comes twice
      // keeps its last value. The blank line that ends the headers has no colon and is passed
      // over.
      x->headers[trim(line.substr(0, colon))] = trim(line.substr(colon + 1));
    }
    // Any other count would make curl abort the transfer with a write error.
    return size * n;
  }
  static size_t bodyBytes(char* p, size_t size, size_t n, void* self) {
    auto* x = static_cast<Exchange*>(self);
    // The response has to reach the receiver before the first data; later pieces find it already
    // sent.
    x->sendResponse();
    if (x->onData) x->onData(p, size * n);
    return size * n;
  }

  void sendResponse() {
    // Reached from the first body bytes and again when the transfer completes, which covers
    // answers without a body. The flag keeps it to one report.
    if (responseSent) return;
    responseSent = true;
    if (onResponse) onResponse();
  }

  URLResponse response() const {
    URLResponse r;
    long code = 0;
    api().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    // Falls back to the status parsed from the header line when curl reports 0, meaning that it
    // has no code.
    r.statusCode = static_cast<int>(code ? code : status);
    r.headers = headers;
    // curl answers -1 when the length is not known, and that value is passed on.
    curl_off_t length = -1;
    api().easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    r.expectedLength = length;
    char* effective = nullptr;
    api().easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    // The address after redirects, which may differ from the requested one. If it does not parse,
    // r.url keeps its default.
    auto url = URL::parse(effective ? effective : "");
    if (url) r.url = *url;
    return r;
  }

  URLError error(CURLcode code) const {
    // curl's own detail for this transfer is preferred; the general text for the code serves when
    // the buffer is still empty.
    return URLError{urlErrorCodeOfCurl(code), errorText[0] ? errorText : api().easy_strerror(code)};
  }

  // Turns a request into a ready easy handle, for asynchronous and synchronous transfers alike.
  // Returns false when libcurl or a handle is not available. Call it once per Exchange, and keep
  // the Exchange in place afterwards: curl holds pointers to it, to its error buffer and to its
  // body.
  bool configure(const URLRequest& request, CURLSH* share) {
    if (!loadCurl()) return false;
    easy = api().easy_init();
    if (!easy) return false;
    api().easy_setopt(easy, CURLOPT_URL, request.url.absoluteString().c_str());
    api().easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https,file");
    // Narrower than the list above: a file address may be requested directly, but a server cannot
    // redirect to one.
    api().easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    api().easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    api().easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    // Keeps curl from using signals for time-outs, which does not work in a program with several
    // threads.
    api().easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    api().easy_setopt(easy, CURLOPT_NOPROXY, noProxyList().c_str());
    api().easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate carry the requested host name.
    api().easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    {
      // curl copies string options, so the lock need not outlast the call.
      std::lock_guard lock(caMutex);
      if (!caFile().empty()) api().easy_setopt(easy, CURLOPT_CAINFO, caFile().c_str());
    }
    api().easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    api().easy_setopt(easy, CURLOPT_SHARE, share);
    api().easy_setopt(easy, CURLOPT_COOKIEFILE, "");  // cookie engine on, nothing read from disk
    // A zero or negative time-out means 60 seconds. The limit covers the whole transfer, not a
    // pause in it: 1.5 becomes 1500 ms.
    const double seconds = request.timeout > 0 ? request.timeout : 60;
    api().easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(seconds * 1000));
    api().easy_setopt(easy, CURLOPT_ERRORBUFFER, errorText);
    api().easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Exchange::headerLine);
    api().easy_setopt(easy, CURLOPT_HEADERDATA, this);
    api().easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Exchange::bodyBytes);
    api().easy_setopt(easy, CURLOPT_WRITEDATA, this);
    api().easy_setopt(easy, CURLOPT_PRIVATE, this);

    if (request.method == "HEAD") {
      // Without this curl would wait for a body that an answer to HEAD does not have.
      api().easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (request.method != "GET" || !request.body.empty()) {
      body.assign(request.body.begin(), request.body.end());
      if (request.method == "POST" || request.method == "GET") {
        api().easy_setopt(easy, CURLOPT_POST, 1L);
      } else {
        api().easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
      }
      // A POST without a body still sets an empty one of size 0; otherwise curl would try to get
      // the data from its read callback. A method such as DELETE without a body sends none.
      if (!body.empty() || request.method == "POST") {
        // curl keeps this pointer instead of copying, hence the body member, which lives as long
        // as the handle.
        api().easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
        api().easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
      }
    }
    for (const auto& [name, value] : request.headers) {
      std::string line = name + ": " + value;
      if (value.empty()) line = name + ";";  // curl's form for a header with an empty value
      headerList = api().slist_append(headerList, line.c_str());
    }
    if (headerList) api().easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
    return true;
  }
};

// Runs asynchronous transfers on one thread that owns the multi handle. Other threads put commands
// in a queue and wake it; mutex_ guards the queue, the table of active transfers and the stop
// flag. Synchronous requests and cookie calls use easy handles of their own on the calling thread
// and meet the rest only in the cookie share.
class CurlURLLoader final : public URLLoader, public std::enable_shared_from_this<CurlURLLoader> {
 public:
  CurlURLLoader() {
    if (!loadCurl()) return;
    multi_ = api().multi_init();
    // Started last, when the members that run() uses are in place.
    thread_ = std::thread([this] { run(); });
  }

  ~CurlURLLoader() override {
    if (!multi_) return;
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    api().multi_wakeup(multi_);
    // After the join no other thread works on the multi handle, so the rest needs no lock. Handles
    // are taken out of it before they and then the multi handle itself are destroyed.
    thread_.join();
    for (auto& [easy, t] : active_) api().multi_remove_handle(multi_, easy);
    active_.clear();
    api().multi_cleanup(multi_);
  }

  std::shared_ptr<URLTask> start(const URLRequest& request, std::shared_ptr<URLTransferSink> sink) override {
    auto t = std::make_shared<Transfer>();
    t->sink = std::move(sink);
    t->https = request.url.scheme() == "https";
    t->space = ProtectionSpace{request.url.host(), request.url.port(), kServerTrustMethod};
    // Paired with one Activity::end(), made by deliverTerminal() or cancel(), whichever clears the
    // active flag first.
    Activity::begin();
    t->active = true;
    if (!multi_ || !t->exchange.configure(request, share_.handle())) {
      // Reported through the sink before start() returns, so a sink has to accept an event that
      // early.
      t->deliverTerminal(false, URLError{URLError::kUnknown, multi_ ? "cannot start the transfer" : kNoCurl});
      return t;
    }
    Transfer* raw = t.get();
    // A raw pointer, because a shared one stored inside the transfer would keep it alive forever.
    // It stays valid because the loader holds the transfer in active_ while curl can call back.
    t->exchange.onResponse = [raw] { raw->deliverResponse(); };
    t->exchange.onData = [raw](const char* p, size_t n) {
      raw->deliver([&](URLTransferSink& s) { s.data(Bytes(p, p + n)); });
    };
    t->loader = weak_from_this();
    {
      std::lock_guard lock(mutex_);
      // Queued after the callbacks are set, as the loader thread may begin the transfer at once.
      commands_.push_back({t, true});
    }
    api().multi_wakeup(multi_);
    return t;
  }

  SyncResult sendSynchronous(const URLRequest& request) override {
    SyncResult result;
    Exchange x;
    auto data = std::make_shared<Data>();
    x.onData = [&](const char* p, size_t n) { data->append(p, n); };
    if (!x.configure(request, share_.handle())) {
      result.error = URLError{URLError::kUnknown, loadCurl() ? "cannot start the transfer" : kNoCurl};
      return result;
    }
    CURLcode rc = api().easy_perform(x.easy);
    // An HTTP error status such as 404 still gives CURLE_OK and so a response with data. On a
    // transfer failure, bytes already received are not handed out.
    if (rc != CURLE_OK) {
      result.error = x.error(rc);
      return result;
    }
    result.response = x.response();
    result.data = data;
    return result;
  }

  std::vector<Cookie> cookies() override {
    std::vector<Cookie> out;
    if (!multi_) return out;
    // A short-lived handle attached to the share is enough to read its cookies; no request is
    // made.
    CURL* easy = api().easy_init();
    if (!easy) return out;
    api().easy_setopt(easy, CURLOPT_SHARE, share_.handle());
    curl_slist* list = nullptr;
    if (api().easy_getinfo(easy, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
      for (curl_slist* it = list; it; it = it->next) {
        // Netscape format: domain, subdomains, path, secure, expiry, name, value.
        std::vector<std::string> f;
        std::string_view line(it->data);
        for (size_t start = 0;;) {
          auto tab = line.find('\t', start);
          // For the last field tab is npos, and the huge count makes substr take the rest of the
          // line.
          f.emplace_back(line.substr(start, tab - start));
          if (tab == std::string_view::npos) break;
          start = tab + 1;
        }
        if (f.size() < 7) continue;
        std::string domain = f[0];
        // curl marks HttpOnly cookies with this prefix of 10 characters: "#HttpOnly_example.com"
        // becomes "example.com".
        if (domain.rfind("#HttpOnly_", 0) == 0) domain.erase(0, 10);
        out.push_back(Cookie{f[5], f[6], domain, f[2], f[3] == "TRUE"});
      }
      api().slist_free_all(list);
    }
    api().easy_cleanup(easy);
    return out;
  }

  void deleteCookie(const Cookie& cookie) override {
    if (!multi_) return;
    CURL* easy = api().easy_init();
    if (!easy) return;
    api().easy_setopt(easy, CURLOPT_SHARE, share_.handle());
    curl_slist* list = nullptr;
    std::vector<std::string> keep;
    if (api().easy_getinfo(easy, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
      // Copies the lines, because the list is freed before they are put back.
      for (curl_slist* it = list; it; it = it->next) keep.emplace_back(it->data);
      api().slist_free_all(list);
    }
    // Empties the store, then puts back every line but the matching ones. curl's option takes a
    // whole cookie line, so the remaining cookies return exactly as they were listed.
    api().easy_setopt(easy, CURLOPT_COOKIELIST, "ALL");
    for (const auto& line : keep) {
      std::vector<std::string> f;
      std::string_view v(line);
      for (size_t start = 0;;) {
        auto tab = v.find('\t', start);
        f.emplace_back(v.substr(start, tab - start));
        if (tab == std::string_view::npos) break;
        start = tab + 1;
      }
      std::string domain = f.size() > 0 ? f[0] : "";
      if (domain.rfind("#HttpOnly_", 0) == 0) domain.erase(0, 10);
      // Name, domain and path identify a cookie; value and secure flag are not compared. A line
      // with fewer than seven fields is put back.
      if (f.size() >= 7 && f[5] == cookie.name && domain == cookie.domain && f[2] == cookie.path) continue;
      api().easy_setopt(easy, CURLOPT_COOKIELIST, line.c_str());
    }
    api().easy_cleanup(easy);
  }

 private:
  struct Transfer final : URLTask {
    Exchange exchange;
    std::shared_ptr<URLTransferSink> sink;
    std::weak_ptr<CurlURLLoader> loader;
    std::mutex mutex;  // held while the sink is called, so cancel() is final when it returns
    bool cancelled = false, active = false, https = false;
    ProtectionSpace space;

    template <class F>
    void deliver(F&& f) {
      // The mutex is not recursive, so a sink must not cancel its own transfer from inside an
      // event; it has to hand that to another place, as a post to the main loop does.
      std::lock_guard lock(mutex);
      if (!cancelled && sink) f(*sink);
    }
    void deliverResponse() {
      URLResponse r = exchange.response();
      deliver([&](URLTransferSink& s) {
        // Both the requested and the final address must be https. After a redirect the challenge
        // names the final host and port. It comes before the response, so the receiver can hold
        // the response back until it has an answer.
        if (https && r.url.scheme() == "https") {
          space.host = r.url.host();
          space.port = r.url.port();
          s.challenge(space);
        }
        s.response(r);
      });
    }
    // The last event, then the transfer no longer counts as work in progress.
    void deliverTerminal(bool ok, const URLError& error) {
      bool wasActive;
      {
        std::lock_guard lock(mutex);
        if (!cancelled && sink) {
          if (ok)
            sink->finished();
          else
            sink->failed(error);
        }
        // Read and cleared under the lock, so when completion and cancel() meet, one of them sees
        // true and ends the activity.
        wasActive = std::exchange(active, false);
        sink.reset();
      }
      if (wasActive) Activity::end();
    }
    bool isCancelled() {
      std::lock_guard lock(mutex);
      return cancelled;
    }
    void cancel() override {
      bool wasActive;
      {
        std::lock_guard lock(mutex);
        cancelled = true;
        sink.reset();
        wasActive = std::exchange(active, false);
      }
      if (wasActive) Activity::end();
      // Called with the transfer's mutex released, so it is not held while mutex_ is taken.
      if (auto l = loader.lock()) l->remove(this);
    }
  };

  struct Command {
    std::shared_ptr<Transfer> transfer;
    bool add;
  };

  void remove(Transfer* t) {
    {
      std::lock_guard lock(mutex_);
      // Works only on active transfers. One still waiting in the queue is left to the
      // isCancelled() check in run().
      for (auto& [easy, held] : active_) {
        if (held.get() == t) {
          // The loader thread does the removal, since a multi handle must not be used by two
          // threads at once.
          commands_.push_back({held, false});
          break;
        }
      }
    }
    api().multi_wakeup(multi_);
  }

  void run() {
    for (;;) {
      std::deque<Command> commands;
      {
        std::lock_guard lock(mutex_);
        if (stop_) return;
        // Takes the whole queue in one step, so callers are not blocked while the commands are
        // carried out.
        commands.swap(commands_);
      }
      for (auto& c : commands) {
        CURL* easy = c.transfer->exchange.easy;
        if (c.add) {
          if (c.transfer->isCancelled()) continue;  // cancelled before it was ever started
          std::lock_guard lock(mutex_);
          active_[easy] = c.transfer;
          api().multi_add_handle(multi_, easy);
        } else {
          std::lock_guard lock(mutex_);
          // The command still holds the transfer, so the easy handle outlives its removal from the
          // table and from curl.
          if (active_.erase(easy)) api().multi_remove_handle(multi_, easy);
        }
      }
      int running = 0;
      api().multi_perform(multi_, &running);
      int left = 0;
      while (CURLMsg* msg = api().multi_info_read(multi_, &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        std::shared_ptr<Transfer> t;
        {
          std::lock_guard lock(mutex_);
          auto it = active_.find(msg->easy_handle);
          if (it == active_.end()) continue;
          t = it->second;
          active_.erase(it);
        }
        // Copied first, because the message is no longer valid once its handle is removed from the
        // multi handle.
        CURLcode rc = msg->data.result;
        api().multi_remove_handle(multi_, msg->easy_handle);
        if (rc == CURLE_OK) {
          // An answer without a body has not triggered bodyBytes(), so its response goes out here,
          // ahead of the finish.
          t->exchange.sendResponse();
          t->deliverTerminal(true, {});
        } else {
          t->deliverTerminal(false, t->exchange.error(rc));
        }
      }
      // Waits for network activity, a wake-up or one second. A wake-up sent before the wait begins
      // ends it at once, so a command queued since the swap is not delayed.
      api().multi_poll(multi_, nullptr, 0, 1000, nullptr);
    }
  }

  // Declared first and so destroyed last, after the queued transfers whose easy handles are
  // attached to it.
  CookieShare share_;
  CURLM* multi_ = nullptr;   // null when libcurl could not be loaded
  std::mutex mutex_;
  std::deque<Command> commands_;
  std::map<CURL*, std::shared_ptr<Transfer>> active_;
  bool stop_ = false;
  std::thread thread_;
};

std::mutex loaderMutex;
// A static inside a function exists from its first use, so the order in which global objects are
// set up does not matter.
std::shared_ptr<URLLoader>& installed() {
  static std::shared_ptr<URLLoader> loader;
  return loader;
}

}  // namespace

std::shared_ptr<URLLoader> makeCurlURLLoader() {
  loadCurl();
  return std::make_shared<CurlURLLoader>();
}

void setCurlCertificateAuthorities(std::string pemFile) {
  std::lock_guard lock(caMutex);
  caFile() = std::move(pemFile);
}

std::shared_ptr<URLLoader> URLLoader::current() {
  // libcurl and OpenSSL first: their exit handlers must run after the loader below has stopped
  // its thread (handlers run in reverse order of registration).
  loadCurl();
  std::lock_guard lock(loaderMutex);
  // Built under the lock, so threads that ask at the same time get the same loader.
  if (!installed()) installed() = makeCurlURLLoader();
  return installed();
}

void URLLoader::install(std::shared_ptr<URLLoader> loader) {
  std::lock_guard lock(loaderMutex);
  // A null pointer makes the next current() build a new libcurl loader, which starts without
  // cookies.
  installed() = std::move(loader);
}

// Groups curl's results under the coarser platform codes: a send error, a receive error, an empty
// reply and a partial file all become a lost connection. Results not listed become kUnknown.
int urlErrorCodeOfCurl(int code) {
  switch (static_cast<CURLcode>(code)) {
    case CURLE_OK: return 0;
    case CURLE_UNSUPPORTED_PROTOCOL: return URLError::kUnsupportedURL;
    case CURLE_URL_MALFORMAT: return URLError::kBadURL;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return URLError::kCannotFindHost;
    case CURLE_COULDNT_CONNECT: return URLError::kCannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT: return URLError::kTimedOut;
    case CURLE_TOO_MANY_REDIRECTS: return URLError::kTooManyRedirects;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH: return URLError::kServerCertificateUntrusted;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER: return URLError::kSecureConnectionFailed;
    case CURLE_FILE_COULDNT_READ_FILE: return URLError::kFileDoesNotExist;
    case CURLE_ABORTED_BY_CALLBACK: return URLError::kCancelled;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return URLError::kNetworkConnectionLost;
    default: return URLError::kUnknown;
  }
}

}  // namespace ns
