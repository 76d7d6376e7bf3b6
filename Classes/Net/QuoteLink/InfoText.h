#pragma once
// News and announcements from the quote server's information store: title lists (4630) and one
// article's text by file name (4631).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Classes/Model/QuoteModels.h"

namespace quote {

struct InfoTitles {
    uint32_t total = 0;  // titles the store holds
    int16_t count = 0;   // titles the answer announces
    std::vector<MineInfo> titles;  // those wholly present (372 bytes each)
};
InfoTitles decodeInfoTitles(std::span<const uint8_t> answer);

struct InfoArticle {
    uint32_t length = 0;   // announced length of the text
    std::string_view raw;  // the text bytes present in the answer
    std::string text;      // decoded; "" when it does not decode
};
InfoArticle decodeInfoText(std::span<const uint8_t> answer);

}  // namespace quote
