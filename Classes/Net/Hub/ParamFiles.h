#pragma once
// The product code-to-name file ("code2name.ini", GB18030, one product per line) and the
// indicator-parameter file ("zbparam.xml") behind the session's reference lists.

#include <memory>
#include <string_view>

#include "Classes/Model/FuturesInfo.h"

namespace quote {

// One line of the code-to-name file, already decoded: code, name, market short name, an unused
// field, listing date (kept in 16 bits) and delivery date. Null for a blank line or one without
// code, name and market.
std::shared_ptr<Scxxmx> scxxRowFromLine(std::string_view line);

}  // namespace quote
