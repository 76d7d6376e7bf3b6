#pragma once
// Property lists (XML or binary) over libplist. Integers read as 64-bit numbers, booleans as
// bool numbers, reals as doubles, dates as Date and data as Data. A file that cannot be read or
// parsed answers nullopt, which callers treat as "no dictionary". Writes are atomic.
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace ns {

class PropertyList {
 public:
  enum class Format { Xml, Binary };

  static std::optional<Value> read(const std::string& path);
  static std::optional<Value> parse(std::string_view bytes);
  // nullopt when the value holds something a property list cannot (nil, Null, objects).
  static std::optional<std::string> serialize(const Value& v, Format format = Format::Xml);
  static bool write(const std::string& path, const Value& v, Format format = Format::Xml);
};

}  // namespace ns
