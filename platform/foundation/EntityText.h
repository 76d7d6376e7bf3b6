#pragma once
// CFXMLCreateStringByEscapingEntities: text made safe to stand in HTML or XML markup, with "&",
// "<", ">", '"' and "'" written as entities.

#include <string>
#include <string_view>

namespace ns {

std::string escapeEntities(std::string_view text);

}  // namespace ns
