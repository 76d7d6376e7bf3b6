#pragma once
// The request, response and error records of URL loading (NSURLRequest, NSHTTPURLResponse,
// NSError in the URL domain).
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "platform/foundation/Data.h"
#include "platform/foundation/URL.h"

namespace ns {

enum class CachePolicy : int { UseProtocol = 0, IgnoringLocalCache = 1 };

struct URLRequest {
  URL url;
  // The loader keeps no HTTP cache, so every policy (1 "ignore local cache" included) is met.
  CachePolicy cachePolicy = CachePolicy::UseProtocol;
  double timeout = 60;  // seconds for the whole request
  std::string method = "GET";
  std::map<std::string, std::string> headers;
  Bytes body;

  explicit URLRequest(URL u, CachePolicy policy = CachePolicy::UseProtocol, double timeoutSeconds = 60)
      : url(std::move(u)), cachePolicy(policy), timeout(timeoutSeconds) {}
};

struct URLResponse {
  int statusCode = 0;
  std::map<std::string, std::string> headers;  // the last value of each name, as sent
  int64_t expectedLength = -1;                 // Content-Length, or -1
  URL url;                                     // after redirects
};

struct URLError {
  int code = 0;
  std::string text;

  static constexpr int kUnknown = -1;
  static constexpr int kCancelled = -999;
  static constexpr int kBadURL = -1000;
  static constexpr int kTimedOut = -1001;
  static constexpr int kUnsupportedURL = -1002;
  static constexpr int kCannotFindHost = -1003;
  static constexpr int kCannotConnectToHost = -1004;
  static constexpr int kNetworkConnectionLost = -1005;
  static constexpr int kTooManyRedirects = -1007;
  static constexpr int kNotConnectedToInternet = -1009;
  static constexpr int kUserCancelledAuthentication = -1012;
  static constexpr int kSecureConnectionFailed = -1200;
  static constexpr int kServerCertificateUntrusted = -1202;
  static constexpr int kFileDoesNotExist = -1100;
};

// sendSynchronousRequest:returningResponse:error:
struct SyncResult {
  std::optional<DataRef> data;
  std::optional<URLResponse> response;
  std::optional<URLError> error;
};

}  // namespace ns
