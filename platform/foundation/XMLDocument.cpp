#include "platform/foundation/XMLDocument.h"

#include <libxml/globals.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <mutex>

#include "platform/foundation/AtomicFile.h"

namespace ns {

namespace {

constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS;

xmlNodePtr asNode(void* p) { return static_cast<xmlNodePtr>(p); }

std::once_flag gInit;

void quietGeneric(void*, const char*, ...) {}
void quietStructured(void*, xmlErrorPtr) {}

std::string takeText(xmlChar* s) {
  std::string out = s ? reinterpret_cast<const char*>(s) : "";
  xmlFree(s);
  return out;
}

}  // namespace

void XMLDocument::initialize() {
  // libxml2 sets up its global tables on first use; done once so parsers on several threads are safe.
  std::call_once(gInit, [] {
    xmlInitParser();
    // Damaged input is reported through results. The parse options silence the parser's own
    // messages, but not those raised outside a parser context (the encoding converters' "encoding
    // error" among them), which go to the generic handlers: those print nothing, for threads made
    // from now on ...
    xmlThrDefSetGenericErrorFunc(nullptr, quietGeneric);
    xmlThrDefSetStructuredErrorFunc(nullptr, quietStructured);
  });
  // ... and for this one, which may have used libxml2 before.
  thread_local bool silenced = false;
  if (!silenced) {
    xmlSetGenericErrorFunc(nullptr, quietGeneric);
    xmlSetStructuredErrorFunc(nullptr, quietStructured);
    silenced = true;
  }
}

std::optional<XMLDocument> XMLDocument::parse(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > kMaxBytes) return std::nullopt;
  initialize();
  xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, kParseOptions);
  if (!doc) return std::nullopt;
  if (!xmlDocGetRootElement(doc)) {
    xmlFreeDoc(doc);
    return std::nullopt;
  }
  return XMLDocument(std::shared_ptr<void>(doc, [](void* d) { xmlFreeDoc(static_cast<xmlDocPtr>(d)); }));
}

std::optional<XMLDocument> XMLDocument::load(const std::string& path) {
  auto bytes = readFile(path);
  if (!bytes) return std::nullopt;
  return parse(*bytes);
}

XMLNode XMLDocument::root() const {
  return XMLNode(doc_, xmlDocGetRootElement(static_cast<xmlDocPtr>(doc_.get())));
}

std::string XMLNode::name() const {
  auto* n = asNode(node_);
  return n && n->name ? reinterpret_cast<const char*>(n->name) : "";
}

std::string XMLNode::stringValue() const { return node_ ? takeText(xmlNodeGetContent(asNode(node_))) : ""; }

std::optional<std::string> XMLNode::attribute(std::string_view name) const {
  if (!node_) return std::nullopt;
  std::string n(name);
  xmlChar* v = xmlGetProp(asNode(node_), reinterpret_cast<const xmlChar*>(n.c_str()));
  if (!v) return std::nullopt;
  return takeText(v);
}

std::vector<XMLNode> XMLNode::children() const {
  std::vector<XMLNode> out;
  if (!node_) return out;
  for (xmlNodePtr c = asNode(node_)->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) out.push_back(XMLNode(doc_, c));
  return out;
}

std::vector<XMLNode> XMLNode::nodesForXPath(std::string_view expr) const {
  std::vector<XMLNode> out;
  if (!node_) return out;
  xmlXPathContextPtr ctx = xmlXPathNewContext(static_cast<xmlDocPtr>(doc_.get()));
  if (!ctx) return out;
  ctx->node = asNode(node_);
  std::string e(expr);
  XMLDocument::initialize();  // a bad expression is an empty result, not a message
  xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(e.c_str()), ctx);
  if (result && result->type == XPATH_NODESET && result->nodesetval) {
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) out.push_back(XMLNode(doc_, result->nodesetval->nodeTab[i]));
  }
  if (result) xmlXPathFreeObject(result);
  xmlXPathFreeContext(ctx);
  return out;
}

}  // namespace ns
