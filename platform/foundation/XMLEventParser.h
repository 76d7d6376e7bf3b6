#pragma once
// NSXMLParser: events for elements and text. A malformed or truncated document stops the parse
// after the events already delivered; parse() then answers false. Same network-safe settings as
// XMLDocument (no network, no entity substitution, no DTD).
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace ns {

class XMLEventParser {
 public:
  using Attributes = std::map<std::string, std::string>;

  explicit XMLEventParser(std::string_view bytes) : bytes_(bytes) {}

  std::function<void(const std::string& name, const Attributes& attrs)> startElement;
  std::function<void(const std::string& text)> characters;
  std::function<void(const std::string& name)> endElement;

  // True when the whole document was well-formed.
  bool parse();

 private:
  std::string bytes_;
};

}  // namespace ns
