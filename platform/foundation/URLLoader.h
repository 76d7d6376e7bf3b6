#pragma once
// The backend behind URL loading. The product uses libcurl; tests install a fake. A backend
// reports one transfer's events, from any thread, to its sink in this order: at most one
// challenge (https, after the server's certificate and host name passed verification), the
// response, data pieces, then exactly one of finished or failed. Nothing follows a cancel.
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/URLRequest.h"

namespace ns {

inline constexpr const char* kServerTrustMethod = "NSURLAuthenticationMethodServerTrust";

struct ProtectionSpace {
  std::string host;
  uint16_t port = 0;
  std::string authenticationMethod;
};

struct Cookie {
  std::string name, value, domain, path;
  bool secure = false;
  bool operator==(const Cookie&) const = default;
};

class URLTransferSink {
 public:
  virtual ~URLTransferSink() = default;
  virtual void challenge(const ProtectionSpace& space) = 0;
  virtual void response(const URLResponse& response) = 0;
  virtual void data(Bytes bytes) = 0;
  virtual void finished() = 0;
  virtual void failed(const URLError& error) = 0;
};

class URLTask {
 public:
  virtual ~URLTask() = default;
  // Stops the transfer; no event is reported after this returns.
  virtual void cancel() = 0;
};

class URLLoader {
 public:
  virtual ~URLLoader() = default;
  virtual std::shared_ptr<URLTask> start(const URLRequest& request, std::shared_ptr<URLTransferSink> sink) = 0;
  // Blocks the calling thread up to the request's time-out.
  virtual SyncResult sendSynchronous(const URLRequest& request) = 0;
  virtual std::vector<Cookie> cookies() = 0;
  virtual void deleteCookie(const Cookie& cookie) = 0;

  // The installed backend: libcurl unless a test installed another; null restores libcurl.
  static std::shared_ptr<URLLoader> current();
  static void install(std::shared_ptr<URLLoader> loader);
};

// The libcurl backend: one loader thread drives every asynchronous transfer; synchronous requests
// run on the calling thread. Certificate and host-name verification are always on; cookies live
// in memory, shared by every transfer.
std::shared_ptr<URLLoader> makeCurlURLLoader();

// For tests of the curl backend: certificate authorities to trust instead of the system's (a PEM
// file), empty for the system's.
void setCurlCertificateAuthorities(std::string pemFile);

// Maps a libcurl result to the URL error code (-1001 time-out, -1202 untrusted, ...).
int urlErrorCodeOfCurl(int curlCode);

}  // namespace ns
