#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests of URL loading: plain or TLS, with a certificate
// that is either self-signed or issued by a test authority whose PEM file the test can trust.
// One connection per request ("Connection: close"); every request is recorded.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qor::peers {

class LoopbackHttpServer {
 public:
  enum class Tls { None, SelfSigned, TrustedAuthority };

  struct Response {
    int status = 200;
    std::map<std::string, std::string> headers;
    std::string body;
    int delayMs = 0;  // wait before answering (cut short when the server stops)
  };
  struct Request {
    std::string method, target;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
  };
  using Handler = std::function<Response(const Request&)>;

  // On `port`, or an ephemeral one for 0; ok() tells whether the port could be opened.
  explicit LoopbackHttpServer(Tls tls = Tls::None, uint16_t port = 0);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  bool ok() const { return listener_ >= 0; }
  uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" or "https://localhost:<port>" (the certificate names localhost).
  std::string base() const;
  // The authority to trust for Tls::TrustedAuthority; "" otherwise.
  const std::string& authorityFile() const { return caFile_; }

  // Answers requests whose path (before "?") equals `path`; unknown paths get 404.
  void route(const std::string& path, Handler handler);
  void route(const std::string& path, Response response);
  std::vector<Request> requests() const;

 private:
  struct TlsContext;
  void acceptLoop();
  void serve(int fd);

  Tls tls_;
  std::unique_ptr<TlsContext> ctx_;
  int listener_ = -1;
  uint16_t port_ = 0;
  std::string caFile_;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  std::map<std::string, Handler> routes_;
  std::vector<Request> requests_;
  std::vector<std::thread> workers_;
  std::thread acceptor_;
};

}  // namespace qor::peers
