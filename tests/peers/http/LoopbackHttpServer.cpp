/*
 * Answers HTTP requests on the loopback address over real sockets, with or without TLS. The
 * constructor prepares the certificates and the listener, then starts acceptLoop, which gives each
 * accepted connection a thread running serve. That thread does the TLS handshake if there is one,
 * reads one request, records it, picks a handler by path and writes one answer. The mutex guards
 * the routes, the recorded requests and the worker list, while handlers run without it. The stop
 * flag ends the accept loop and suppresses answers not yet begun, after which the destructor joins
 * the threads.
 */
#include "tests/peers/http/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace qor::peers {

namespace {

EVP_PKEY* newKey() { return EVP_EC_gen("P-256"); }

// The value is in OpenSSL's configuration syntax, such as "CA:FALSE"; text that does not parse
// leaves the certificate without the extension. X509_add_ext stores a copy, so the parsed one is
// freed here.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value)) {
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
}

// With a null issuer the certificate names itself as issuer and is signed with its own key; the
// self-signed server certificate and the authority are both made this way. With an issuer, that
// one's subject name is copied in and issuerKey signs. The caller owns the result.
X509* newCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, bool authority,
                     long serial) {
  X509* cert = X509_new();
  // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Valid from an hour ago, which tolerates a small clock difference, until 30 days from now.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400L * 30);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer ? issuer : cert;
  if (authority) {
    addExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExtension(cert, signer, NID_basic_constraints, "CA:FALSE");
    addExtension(cert, signer, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
  }
  // Signing comes last because the signature covers the name, dates and extensions set above.
  X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256());
  return cert;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
  }
}

}  // namespace

struct LoopbackHttpServer::TlsContext {
  SSL_CTX* ctx = nullptr;
  ~TlsContext() { SSL_CTX_free(ctx); }
};

// If the port cannot be opened, listener_ stays at -1 and no thread starts, so ok() is false and
// the destructor has nothing to join.
LoopbackHttpServer::LoopbackHttpServer(Tls tls, uint16_t port) : tls_(tls) {
  if (tls_ != Tls::None) {
    ctx_ = std::make_unique<TlsContext>();
    ctx_->ctx = SSL_CTX_new(TLS_server_method());
    EVP_PKEY* key = newKey();
    X509* cert = nullptr;
    if (tls_ == Tls::SelfSigned) {
      cert = newCertificate(key, "localhost", nullptr, nullptr, false, 1);
    } else {
      EVP_PKEY* caKey = newKey();
      X509* ca = newCertificate(caKey, "qor test authority", nullptr, nullptr, true, 1);
      // Serial 2 differs from the authority's own 1, since both certificates carry the same issuer
      // name.
      cert = newCertificate(key, "localhost", ca, caKey, false, 2);
      char path[] = "/tmp/qor-test-ca-XXXXXX";
      int fd = ::mkstemp(path);
      // mkstemp fills in the X's and creates the file, so servers running side by side get
      // separate files. The destructor removes it.
      if (fd >= 0) {
        FILE* f = ::fdopen(fd, "w");
        PEM_write_X509(f, ca);
        std::fclose(f);
        caFile_ = path;
      }
      X509_free(ca);
      EVP_PKEY_free(caKey);
    }
    // The context takes its own references to the certificate and key, so the local ones are
    // released right after.
    SSL_CTX_use_certificate(ctx_->ctx, cert);
    SSL_CTX_use_PrivateKey(ctx_->ctx, key);
    X509_free(cert);
    EVP_PKEY_free(key);
  }

  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  // A fixed port is taken again at once after a restart.
  const int reuse = 1;
  if (fd >= 0 && port != 0) ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
  socklen_t len = sizeof addr;
  // getsockname overwrites addr with the bound address, which is how port 0 becomes the number the
  // kernel chose.
  if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) == 0 && ::listen(fd, 16) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    listener_ = fd;
    port_ = ntohs(addr.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  } else if (fd >= 0) {
    ::close(fd);
  }
}

LoopbackHttpServer::~LoopbackHttpServer() {
  stop_ = true;
  stopped_.notify_all();
  // The acceptor ends first, so no worker is added once the list has been swapped out. The workers
  // are then joined without the lock, because serve takes it.
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  for (auto& t : workers) t.join();
  if (listener_ >= 0) ::close(listener_);
  if (!caFile_.empty()) std::filesystem::remove(caFile_);
}

std::string LoopbackHttpServer::base() const {
  return (tls_ == Tls::None ? "http://127.0.0.1:" : "https://localhost:") + std::to_string(port_);
}

void LoopbackHttpServer::route(const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_[path] = std::move(handler);
}

void LoopbackHttpServer::route(const std::string& path, Response response) {
  route(path, [response](const Request&) { return response; });
}

std::vector<LoopbackHttpServer::Request> LoopbackHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void LoopbackHttpServer::acceptLoop() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    // The 20 ms limit bounds how long the loop takes to notice stop_.
    if (::poll(&p, 1, 20) <= 0) continue;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    workers_.emplace_back([this, fd] { serve(fd); });
  }
}

void LoopbackHttpServer::serve(int fd) {
  SSL* ssl = nullptr;
  // Five seconds without data end a read, so a silent client cannot hold up the destructor's join
  // for good.
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  if (ctx_) {
    ssl = SSL_new(ctx_->ctx);
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) != 1) {  // a client that refuses our certificate ends here
      SSL_free(ssl);
      ::close(fd);
      return;
    }
  }
  auto readSome = [&](char* buf, int n) -> int {
    return ssl ? SSL_read(ssl, buf, n) : static_cast<int>(::recv(fd, buf, static_cast<size_t>(n), 0));
  };
  auto writeAll = [&](const std::string& s) {
    size_t sent = 0;
    while (sent < s.size()) {
      int n = ssl ? SSL_write(ssl, s.data() + sent, static_cast<int>(s.size() - sent))
                  : static_cast<int>(::send(fd, s.data() + sent, s.size() - sent, MSG_NOSIGNAL));
      if (n <= 0) return;
      sent += static_cast<size_t>(n);
    }
  };

  std::string in;
  char buf[4096];
  size_t headEnd;
  // The whole text is searched again after each read because the blank line may be split between
  // reads. End of stream, an error or more than 1 MiB without a blank line leaves headEnd at npos,
  // and the connection closes unanswered.
  while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
    int n = readSome(buf, sizeof buf);
    if (n <= 0 || in.size() > (1 << 20)) break;
    in.append(buf, static_cast<size_t>(n));
  }
  if (headEnd != std::string::npos) {
    Request req;
    std::string head = in.substr(0, headEnd);
    size_t lineEnd = head.find("\r\n");
    std::string first = head.substr(0, lineEnd);
    // In "GET /a HTTP/1.1" the spaces are at 3 and 6, so the target is the 2 characters from 4,
    // "/a".
    auto sp1 = first.find(' '), sp2 = first.rfind(' ');
    req.method = first.substr(0, sp1);
    req.target = sp1 == std::string::npos ? "" : first.substr(sp1 + 1, sp2 - sp1 - 1);
    // pos is the CRLF in front of a header line. With "GET /a HTTP/1.1" it is first 15, so the
    // header starts at 17. A repeated name keeps its last value.
    for (size_t pos = lineEnd; pos != std::string::npos && pos < head.size();) {
      size_t next = head.find("\r\n", pos + 2);
      std::string line = head.substr(pos + 2, next == std::string::npos ? std::string::npos : next - pos - 2);
      if (auto colon = line.find(':'); colon != std::string::npos) {
        std::string value = line.substr(colon + 1);
        while (!value.empty() && value.front() == ' ') value.erase(0, 1);
        req.headers[lower(line.substr(0, colon))] = value;
      }
      pos = next;
    }
    size_t length = req.headers.count("content-length") ? std::strtoul(req.headers["content-length"].c_str(), nullptr, 10) : 0;
    // Body bytes that arrived with the head are kept, and the loop reads what is still missing.
    // Without Content-Length nothing more is read.
    req.body = in.substr(headEnd + 4);
    while (req.body.size() < length) {
      int n = readSome(buf, sizeof buf);
      if (n <= 0) break;
      req.body.append(buf, static_cast<size_t>(n));
    }
    Handler handler;
    {
      // Recording before answering means a client that has its answer finds the request in
      // requests(). The handler is copied so that it runs without the lock and may itself call
      // route or requests.
      std::lock_guard lock(mutex_);
      requests_.push_back(req);
      auto it = routes_.find(req.target.substr(0, req.target.find('?')));
      if (it != routes_.end()) handler = it->second;
    }
    Response resp = handler ? handler(req) : Response{404, {}, "not found", 0};
    if (resp.delayMs > 0) {
      std::unique_lock lock(mutex_);
      stopped_.wait_for(lock, std::chrono::milliseconds(resp.delayMs), [&] { return stop_.load(); });
    }
    if (!stop_) {
      std::string out = "HTTP/1.1 " + std::to_string(resp.status) + " " + reason(resp.status) + "\r\n";
      out += "Content-Length: " + std::to_string(resp.body.size()) + "\r\nConnection: close\r\n";
      for (const auto& [name, value] : resp.headers) out += name + ": " + value + "\r\n";
      out += "\r\n" + resp.body;
      writeAll(out);
    }
  }
  if (ssl) {
    SSL_shutdown(ssl);
    SSL_free(ssl);
  }
  ::close(fd);
}

}  // namespace qor::peers
