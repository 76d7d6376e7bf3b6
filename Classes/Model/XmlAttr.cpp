/*
 * Parses XML with libxml2 and answers XPath queries with node handles. A document is created
 * through load or parse and owns the libxml2 tree. Each handle from a query shares ownership of
 * that document, so the tree stays until the last handle and the last outside reference are gone.
 * The attribute readers build on the node query.
 */
#include "Classes/Model/XmlAttr.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <cctype>

#include "Classes/Model/ModelArchive.h"
#include "Classes/Model/ModelBase.h"

namespace {

std::vector<XmlNode> evaluate(const std::shared_ptr<const XmlDocument>& owner, xmlDocPtr doc, xmlNodePtr context,
                              const std::string& expr) {
    std::vector<XmlNode> nodes;
    xmlXPathContextPtr ctx = xmlXPathNewContext(doc);
    if (!ctx) return nodes;
    // Without a context node the expression is evaluated from the document; with one, a relative
    // path such as "./@name" starts at that node.
    if (context) ctx->node = context;
    xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expr.c_str()), ctx);
    // An expression that yields a number, text or boolean is not a node set and gives an empty
    // list, as a failed evaluation does.
    if (result && result->type == XPATH_NODESET && result->nodesetval) {
        for (int i = 0; i < result->nodesetval->nodeNr; ++i)
            nodes.emplace_back(owner, result->nodesetval->nodeTab[i]);
    }
    // This frees the result set, not the elements and attributes it points to: those belong to the
    // document's tree.
    if (result) xmlXPathFreeObject(result);
    xmlXPathFreeContext(ctx);
    return nodes;
}

// Valid XML attribute names only: anything else would change what the XPath expression selects.
bool isPlainName(const std::string& name) {
    // Must come first, because the last line reads name[0].
    if (name.empty()) return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.')) return false;
    return std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_';
}

// No network access while parsing, and no messages from libxml2 itself; load logs its own line for
// a bad file.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

}  // namespace

std::shared_ptr<XmlDocument> XmlDocument::load(const std::string& path) {
    auto bytes = model::readFile(path, 16u << 20);
    if (!bytes) return nullptr;
    auto doc = parse(*bytes);
    if (!doc) model::logError("%s: not well-formed XML, ignored", path.c_str());
    return doc;
}

std::shared_ptr<XmlDocument> XmlDocument::parse(const std::string& bytes) {
    xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, kParseOptions);
    if (!doc) return nullptr;
    // The constructor is private, so make_shared cannot reach it. The shared_ptr is required, as
    // nodesForXPath calls shared_from_this.
    return std::shared_ptr<XmlDocument>(new XmlDocument(doc));
}

XmlDocument::~XmlDocument() { xmlFreeDoc(static_cast<xmlDocPtr>(m_doc)); }

std::vector<XmlNode> XmlDocument::nodesForXPath(const std::string& expr) const {
    return evaluate(shared_from_this(), static_cast<xmlDocPtr>(m_doc), nullptr, expr);
}

std::string XmlNode::name() const {
    auto* node = static_cast<xmlNodePtr>(m_node);
    return node && node->name ? reinterpret_cast<const char*>(node->name) : "";
}

std::string XmlNode::stringValue() const {
    // libxml2 returns an allocated copy of the content, so it must be released with xmlFree once
    // the text is taken.
    xmlChar* content = xmlNodeGetContent(static_cast<xmlNodePtr>(m_node));
    std::string text = content ? reinterpret_cast<const char*>(content) : "";
    xmlFree(content);
    return text;
}

std::vector<XmlNode> XmlNode::nodesForXPath(const std::string& expr) const {
    auto* node = static_cast<xmlNodePtr>(m_node);
    // Reads the document through the node, so m_node must not be null here, while name() accepts a
    // null node.
    return evaluate(m_doc, node->doc, node, expr);
}

std::string XmlNode::GetAttributeStringValue(const std::string& name) const {
    if (!isPlainName(name)) return "";
    auto nodes = nodesForXPath("./@" + name);
    return nodes.empty() ? "" : nodes.front().stringValue();
}

int32_t XmlNode::GetAttrbuteIntValue(const std::string& name) const {
    return model::intValue(GetAttributeStringValue(name));
}

bool XmlNode::GetAttrbuteBoolValue(const std::string& name) const {
    std::string text = GetAttributeStringValue(name);
    if (text == "1") return true;
    for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text == "YES";
}
