#pragma once
// F10 company information: the chapter list (4611) and one chapter's text (4612), with the text
// clean-up the F10 views expect (tables drawn without corners and vertical bars).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Classes/Model/QuoteModels.h"

namespace quote {

// The chapters of a chapter-list answer (100-byte records, only those wholly present).
std::vector<F10Title_Unit> decodeF10Titles(std::span<const uint8_t> answer);
// The chapter text of a text answer, cleaned; absent when the answer holds no text or it cannot
// be decoded even after cutting broken characters.
Text decodeF10Text(std::span<const uint8_t> answer);
// Corners, crossings and tees of box drawing become horizontal bars; vertical bars become three
// spaces, so tables keep their columns in a proportional font.
std::string flattenBoxDrawing(std::string_view utf8);

}  // namespace quote
