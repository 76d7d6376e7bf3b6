// The two tables behind PinyinInitials, transcribed once into PinyinTable.cpp.
//
// Level 1 (GB2312 rows B0-D7, ordered by reading): the letter of a character is that of the last
// boundary not above lead * 100 + trail - 16160. Level 2 (rows D8-F7, ordered by radical): one
// letter per character, "[" where the character has no plain initial.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor::mobile {

struct PinyinBoundary {
    char letter;
    int boundary;
    uint16_t firstCharacter;  // GB2312 code of the first character of the letter's range
};

inline constexpr size_t kPinyinBoundaryCount = 23;
inline constexpr size_t kPinyinLevel2RowCount = 32;   // lead bytes D8..F7
inline constexpr size_t kPinyinLevel2RowLength = 94;  // trail bytes A1..FE

extern const PinyinBoundary kPinyinBoundaries[kPinyinBoundaryCount];
extern const char* const kPinyinLevel2Rows[kPinyinLevel2RowCount];

}  // namespace qor::mobile
