#pragma once
// NSRange: positions and lengths in the units of the text or data they index (UTF-16 units for
// texts). A failed search answers {kNotFound, 0}.
#include <cstdint>

namespace ns {

inline constexpr int64_t kNotFound = INT64_MAX;

struct Range {
  int64_t location = 0;
  int64_t length = 0;

  constexpr int64_t end() const { return location + length; }
  constexpr bool found() const { return location != kNotFound; }
  // True when the range lies inside [0, size).
  constexpr bool within(int64_t size) const {
    return location >= 0 && length >= 0 && location <= size && length <= size - location;
  }
  friend constexpr bool operator==(const Range&, const Range&) = default;
};

inline constexpr Range kNotFoundRange{kNotFound, 0};

}  // namespace ns
