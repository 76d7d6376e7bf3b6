/*
 * Reads one attribute of an XML node as text, integer or flag. The integer and flag readers both
 * start from the text reader, so the name check and the empty answer for a missing attribute are
 * decided there alone.
 */
#include "Classes/Model/Tables/XmlAttr.h"

#include <cctype>

#include "Classes/Model/ModelBase.h"

namespace {
// Only plain attribute names go into the XPath expression, so a name cannot select other nodes.
bool isPlainName(const std::string& name) {
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '_' || c == '-' || c == '.')) return false;
    return true;
}
}  // namespace

std::string GetAttributeStringValue(const ns::XMLNode& node, const std::string& name) {
    if (!isPlainName(name)) return "";
    auto nodes = node.nodesForXPath("./@" + name);
    return nodes.empty() ? "" : nodes.front().stringValue();
}

int32_t GetAttrbuteIntValue(const ns::XMLNode& node, const std::string& name) {
    return model::intValue(GetAttributeStringValue(node, name));
}

bool GetAttrbuteBoolValue(const ns::XMLNode& node, const std::string& name) {
    std::string text = GetAttributeStringValue(node, name);
    if (text == "1") return true;
    // The cast to unsigned char keeps toupper defined for bytes above 127. "yes" and "Yes" both
    // answer true; "true" answers false.
    for (auto& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text == "YES";
}
