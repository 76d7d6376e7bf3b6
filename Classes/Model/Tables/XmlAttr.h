#pragma once
// The attribute readers the configuration readers use on the XML document layer's nodes: text,
// integer and flag, with fixed answers for a missing attribute. (The integer and flag readers keep
// their historical spelling.)

#include <cstdint>
#include <string>

#include "platform/foundation/XMLDocument.h"

// The value of the node's own attribute (XPath "./@name"), or "" when missing or when the name is
// not a plain attribute name.
std::string GetAttributeStringValue(const ns::XMLNode& node, const std::string& name);
// The attribute read as a decimal integer (leading blanks, sign, digits; clamped to 32 bits).
int32_t GetAttrbuteIntValue(const ns::XMLNode& node, const std::string& name);
// YES when the attribute, upper-cased, is "YES", or when it is "1".
bool GetAttrbuteBoolValue(const ns::XMLNode& node, const std::string& name);
