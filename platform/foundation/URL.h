#pragma once
// NSURL for loading: an absolute address checked against RFC 3986's characters, split into its
// parts. Texts with a blank, a non-ASCII byte or one of " < > \ ^ ` { | } that is not
// percent-encoded are no address (nullopt), as the platform's parser answers nil for them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ns {

class URL {
 public:
  // nullopt for an empty text, a character outside RFC 3986, a malformed escape, a missing
  // scheme, or a port that is not a number up to 65535.
  static std::optional<URL> parse(std::string_view text);
  // file:// address of an absolute path (characters outside the path set are percent-encoded).
  static URL fileURL(std::string_view path);

  const std::string& absoluteString() const { return text_; }
  const std::string& scheme() const { return scheme_; }  // lower case
  const std::string& host() const { return host_; }      // without IPv6 brackets
  // The explicit port, or the scheme's default (80 http, 443 https, 0 otherwise).
  uint16_t port() const;
  bool hasExplicitPort() const { return port_.has_value(); }
  const std::string& path() const { return path_; }
  const std::string& query() const { return query_; }  // without "?"
  bool isFileURL() const { return scheme_ == "file"; }

  bool operator==(const URL& other) const { return text_ == other.text_; }

  URL() = default;  // the empty address; parse() never answers it

 private:
  std::string text_, scheme_, host_, path_, query_;
  std::optional<uint16_t> port_;
};

}  // namespace ns
