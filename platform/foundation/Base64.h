#pragma once
// Base64 with the standard alphabet ("+", "/") or the URL-safe one ("-", "_"). Decoding is strict:
// any character outside the alphabet, misplaced padding or a wrong length answers nullopt.
// Padding is optional when decoding the URL-safe form.
#include <optional>
#include <string>
#include <string_view>

namespace ns {

enum class Base64Alphabet { Standard, UrlSafe };

std::string base64Encode(std::string_view bytes, Base64Alphabet alphabet = Base64Alphabet::Standard, bool padding = true);
std::optional<std::string> base64Decode(std::string_view text, Base64Alphabet alphabet = Base64Alphabet::Standard);

}  // namespace ns
