// Where the maintained masked quote (4651 answer) takes each value from when a quote merge
// refreshes it: the bit of field mask 1 or 2 and its source in the current quote or the answer.
#pragma once

#include <cstdint>
#include <span>

namespace qor::mobile {

enum class MaskSource : uint8_t { HQInfo, ExtInfo, Ext2Info, Level1, HeadFlag };
struct CombMaskSource {
    uint8_t mask;  // 1 or 2
    uint8_t bit;
    MaskSource source;
    uint8_t offset;
};
std::span<const CombMaskSource> CombHQMaskTable();

}  // namespace qor::mobile
