#pragma once
// The XML document layer over libxml2: a parsed tree with XPath queries.
//
// Documents from the network are untrusted: parsing never touches the network, substitutes no
// entities, loads no DTD, and refuses inputs over 4 MiB. Encodings are taken from the document's
// declaration (UTF-8, GB2312, GBK, GB18030 through iconv).
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ns {

class XMLNode {
 public:
  std::string name() const;
  // The text content (for an attribute node: its value).
  std::string stringValue() const;
  std::optional<std::string> attribute(std::string_view name) const;
  // Element children in document order.
  std::vector<XMLNode> children() const;
  // Evaluated with this node as the context node; an invalid expression gives no nodes.
  std::vector<XMLNode> nodesForXPath(std::string_view expr) const;

 private:
  friend class XMLDocument;
  XMLNode(std::shared_ptr<void> doc, void* node) : doc_(std::move(doc)), node_(node) {}
  std::shared_ptr<void> doc_;  // keeps the document alive
  void* node_;
};

class XMLDocument {
 public:
  static constexpr size_t kMaxBytes = 4 * 1024 * 1024;

  static std::optional<XMLDocument> parse(std::string_view bytes);
  static std::optional<XMLDocument> load(const std::string& path);

  // Prepares libxml2 for use on any thread (called by the parsers).
  static void initialize();

  XMLNode root() const;
  std::vector<XMLNode> nodesForXPath(std::string_view expr) const { return root().nodesForXPath(expr); }

 private:
  explicit XMLDocument(std::shared_ptr<void> doc) : doc_(std::move(doc)) {}
  std::shared_ptr<void> doc_;
};

}  // namespace ns
