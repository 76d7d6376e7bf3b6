#pragma once
// Line breaks in laid-out text. The broker's texts come with "\r\n", "\r" or "\n", and every one of
// them starts a new line wherever text is laid out.

#include <cstddef>
#include <string_view>
#include <vector>

namespace cg {

// The length of the line break at `at` in `text`: 2 for "\r\n", 1 for "\r" or "\n", 0 for none.
size_t lineBreakLength(std::string_view text, size_t at);
// The paragraphs of `text` between its line breaks; the views point into `text`.
std::vector<std::string_view> paragraphs(std::string_view text);

}  // namespace cg
