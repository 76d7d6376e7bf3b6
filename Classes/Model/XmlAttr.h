#pragma once
// The XML reading the configuration readers need: a parsed document, XPath node selection, and
// the three attribute readers (text, integer, flag) with fixed answers for a missing attribute.
//
// This is a narrow stand-in over libxml2 until the platform's XML document layer is available;
// the readers keep the same names and answers.

#include <memory>
#include <string>
#include <vector>

class XmlNode;

class XmlDocument : public std::enable_shared_from_this<XmlDocument> {
public:
    // The parsed document, or nothing when it cannot be read or is not well-formed.
    static std::shared_ptr<XmlDocument> load(const std::string& path);
    static std::shared_ptr<XmlDocument> parse(const std::string& bytes);
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;
    // Nodes selected by an XPath expression evaluated from the document.
    std::vector<XmlNode> nodesForXPath(const std::string& expr) const;

private:
    explicit XmlDocument(void* doc) : m_doc(doc) {}
    void* m_doc;
    friend class XmlNode;
};

// One node of a document; valid while its document lives (it holds a reference to it).
class XmlNode {
public:
    XmlNode(std::shared_ptr<const XmlDocument> doc, void* node) : m_doc(std::move(doc)), m_node(node) {}
    std::string name() const;
    // The text content of the node (an attribute node's value).
    std::string stringValue() const;
    // Nodes selected by an XPath expression with this node as context; empty when it fails.
    std::vector<XmlNode> nodesForXPath(const std::string& expr) const;

    // The value of the node's own attribute (XPath "./@name"), or "" when missing.
    std::string GetAttributeStringValue(const std::string& name) const;
    // The attribute read as a decimal integer (leading blanks, sign, digits; clamped to 32 bits).
    int32_t GetAttrbuteIntValue(const std::string& name) const;
    // YES when the attribute, upper-cased, is "YES", or when it is "1".
    bool GetAttrbuteBoolValue(const std::string& name) const;

private:
    std::shared_ptr<const XmlDocument> m_doc;
    void* m_node;
};
