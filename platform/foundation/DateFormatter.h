#pragma once
// NSDateFormatter for fixed numeric patterns: "yyyy", "yy", "MM", "M", "dd", "d", "HH", "H",
// "mm", "m", "ss", "s", "SSS"; any other character (or 'quoted text') is a literal. Parsing is
// strict: every field present and numeric with its width, every separator exact, values in range.
// Fields the pattern lacks take 2000-01-01 00:00:00.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/TimeZone.h"

namespace ns {

class DateFormatter {
 public:
  explicit DateFormatter(std::string_view pattern, TimeZone zone = TimeZone::local());

  std::string string(Date d) const;
  std::optional<Date> date(std::string_view text) const;

 private:
  enum class Field { Literal, Year4, Year2, Month, Day, Hour, Minute, Second, Millis };
  struct Token {
    Field field;
    int width;  // digits; 0 for one-letter forms (1 or 2 digits)
    std::string literal;
  };
  std::vector<Token> tokens_;
  TimeZone zone_;
};

}  // namespace ns
