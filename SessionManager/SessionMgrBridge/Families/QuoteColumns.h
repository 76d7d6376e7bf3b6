// The columns of the combined quote answers: which bit of which of the two masks a column name
// sets in a request, and the name and kind of the value each set bit brings in an answer.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/foundation/Array.h"

namespace quote_pairs {

struct Column {
    uint8_t mask;         // 1 or 2
    uint8_t bit;
    const char* request;  // the name that sets the bit
    const char* answer;   // the header-row name of the value
    bool real;            // f32, else i32
    bool alias;           // a second request name of a bit: never an answer column of its own
};

// Every column, mask 1 bits 0-31 then the mask 2 bits, in answer order.
std::span<const Column> Columns();

// The mask that the names of the list set for mask 1 or 2 (exact, case-sensitive names; others
// add nothing).
uint32_t MaskOf(const ns::Array* names, uint8_t mask);

// The columns an answer with these masks carries, in value order. Mask 2 bits that name no column
// carry no value.
std::vector<const Column*> ColumnsOf(uint32_t mask1, uint32_t mask2);

}  // namespace quote_pairs
