#pragma once
// UTF-8 decoding and encoding shared by the text layers. Decoding is strict (no overlong forms,
// surrogates or values past U+10FFFF); an invalid byte decodes as U+FFFD and is skipped alone, so
// one bad byte never swallows the characters after it.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sys::utf8 {

// Decodes the sequence at s[i] (i < s.size()) and advances i past it. `valid` is cleared on an
// invalid byte.
char32_t decodeOne(std::string_view s, size_t& i, bool* valid = nullptr);

// Every code point of s.
std::vector<char32_t> codePoints(std::string_view s);

void append(std::string& out, char32_t cp);

}  // namespace sys::utf8
