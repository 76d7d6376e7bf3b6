#pragma once
// Stock search (4616 on the search port): what the user typed, digits of a code or pinyin
// initials, turned into matching securities.

#include <cstdint>
#include <span>
#include <vector>

#include "Classes/Model/QuoteModels.h"

namespace quote {

// The matches of a search answer. `announced` is the answer's own count; entries that the match
// block does not wholly hold are not delivered.
std::vector<StockInfo> decodeSearch(std::span<const uint8_t> answer, uint8_t& announced);

}  // namespace quote
