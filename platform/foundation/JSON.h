#pragma once
// NSJSONSerialization over nlohmann::json.
//
// Parsing: objects become Dictionaries in document order, arrays Arrays, integers 64-bit numbers,
// decimals doubles, true/false bool numbers (still told apart from 1 and 0), null Null. Damaged
// text, invalid UTF-8 or nesting deeper than 512 answers nullopt.
// Writing: non-ASCII as raw UTF-8, "/" unescaped; a value JSON cannot hold (nil, Object, Date,
// Data, a non-string key) answers nullopt. Pretty output's indentation is not part of the contract.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace ns {

class JSON {
 public:
  enum class Style { Compact, Pretty };

  static std::optional<Value> parse(std::string_view bytes);
  static std::optional<std::string> write(const Value& v, Style style = Style::Compact);
};

}  // namespace ns
