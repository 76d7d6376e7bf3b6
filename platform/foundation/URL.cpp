/*
 * Splits an absolute address into scheme, host, port, path and query, after one pass that refuses
 * characters an address cannot hold. The scheme comes off the front, then the fragment and the
 * query off the back, and what remains is authority and path. Percent escapes stay undecoded in
 * the parts, and the scheme alone is turned to lower case. Addresses of local files are built as
 * text and go through the same parser.
 */
#include "platform/foundation/URL.h"

#include <cctype>

namespace ns {

namespace {

bool isUnreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
bool isReserved(unsigned char c) {
  static constexpr std::string_view reserved = ":/?#[]@!$&'()*+,;=";
  return reserved.find(static_cast<char>(c)) != std::string_view::npos;
}
bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Every byte is an RFC 3986 character, and every "%" starts an escape of two hex digits.
bool validCharacters(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (c == '%') {
      // An escape needs two more characters: in "%4" i + 2 equals the size, 2, so the text is
      // refused before anything past its end is read.
      if (i + 2 >= s.size() || !isHex(s[i + 1]) || !isHex(s[i + 2])) return false;
      i += 2;
    } else if (!isUnreserved(c) && !isReserved(c)) {
      return false;
    }
  }
  return true;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::optional<URL> URL::parse(std::string_view text) {
  if (text.empty() || !validCharacters(text)) return std::nullopt;
  URL url;
  url.text_ = std::string(text);

  auto colon = text.find(':');
  if (colon == std::string_view::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(text[0])))
    return std::nullopt;
  for (char c : text.substr(0, colon))
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
  url.scheme_ = lower(text.substr(0, colon));
  std::string_view rest = text.substr(colon + 1);

  // The fragment goes first, because a question mark inside it starts no query: "p#a?b" gives path
  // "p" and an empty query.
  if (auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    url.query_ = std::string(rest.substr(q + 1));
    rest = rest.substr(0, q);
  }
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    auto slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
    // A user name and password before the host are dropped from it; they remain in
    // absoluteString().
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority, port;
    if (!authority.empty() && authority.front() == '[') {
      auto close = authority.find(']');
      if (close == std::string_view::npos) return std::nullopt;
      host = authority.substr(1, close - 1);
      std::string_view after = authority.substr(close + 1);
      if (!after.empty()) {
        if (after.front() != ':') return std::nullopt;
        port = after.substr(1);
      }
    } else if (auto c = authority.rfind(':'); c != std::string_view::npos) {
      host = authority.substr(0, c);
      port = authority.substr(c + 1);
    }
    if (!port.empty()) {
      uint32_t value = 0;
      for (char c : port) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
        value = value * 10 + static_cast<uint32_t>(c - '0');
        // Checked after each digit, so value is at most 65535 before the next multiplication and
        // cannot overflow however many digits follow.
        if (value > 65535) return std::nullopt;
      }
      url.port_ = static_cast<uint16_t>(value);
    }
    url.host_ = std::string(host);
  }
  url.path_ = std::string(rest);
  return url;
}

URL URL::fileURL(std::string_view path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string encoded;
  for (char ch : path) {
    auto c = static_cast<unsigned char>(ch);
    // "?", "#" and "%" are not in this set and get encoded; left bare, the first two would make
    // parse() cut the path short.
    if (isUnreserved(c) || c == '/' || c == ':' || c == '@' || c == '!' || c == '$' || c == '&' ||
        c == '\'' || c == '(' || c == ')' || c == '*' || c == '+' || c == ',' || c == ';' || c == '=') {
      encoded += ch;
    } else {
      encoded += '%';
      encoded += hex[c >> 4];
      encoded += hex[c & 15];
    }
  }
  if (encoded.empty() || encoded.front() != '/') encoded.insert(encoded.begin(), '/');
  // parse() cannot answer nullopt here: the text holds characters it accepts and complete escapes.
  return *parse("file://" + encoded);
}

uint16_t URL::port() const {
  if (port_) return *port_;
  if (scheme_ == "http") return 80;
  if (scheme_ == "https") return 443;
  return 0;
}

}  // namespace ns
