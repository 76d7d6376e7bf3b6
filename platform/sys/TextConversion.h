#pragma once
// Character-set conversion over glibc iconv.
//
// Strict mode fails on any invalid, incomplete or unmappable input, so callers can see a half
// character or a wrong code page and fall back as they choose; skipping mode drops what cannot be
// converted and keeps going. Names are iconv's ("UTF-8", "GB18030", "GBK", "CP936", "CP950",
// "UCS-2LE", "UTF-16LE", ...).
#include <optional>
#include <string>
#include <string_view>

namespace sys {

class Iconv {
 public:
  enum class Mode { Strict, Skip };

  Iconv(std::string_view from, std::string_view to, Mode mode = Mode::Strict);
  ~Iconv();
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;

  // False when iconv does not know one of the names.
  bool isValid() const;
  // Converts one whole text. Each call starts from the initial shift state.
  std::optional<std::string> convert(std::string_view bytes);

  // One-shot helper.
  static std::optional<std::string> convert(std::string_view from, std::string_view to,
                                            std::string_view bytes, Mode mode = Mode::Strict);

 private:
  void* cd_;
  Mode mode_;
  bool fromUtf8_;
};

}  // namespace sys
