#include "SessionManager/Cloud/PinyinInitials.h"

#include <cstring>

#include "SessionManager/Cloud/PinyinTable.h"

namespace qor::mobile {
namespace {

constexpr int kLevel1First = 17761;  // B0A1 as lead * 100 + trail
constexpr int kLevel1Last = 21749;   // D7F9
constexpr int kBoundaryOffset = 16160;
constexpr int kLevel2Offset = 20465;  // D8A1 as lead * 94 + trail
constexpr int kLevel2Count = int(kPinyinLevel2RowCount * kPinyinLevel2RowLength);

bool IsGb2312Byte(unsigned char c) { return c >= 0xA1 && c <= 0xFE; }

// The initial of one double-byte character, 0 when it has none. Bytes outside A1-FE belong to
// the GBK extensions, whose numbers would fall into the GB2312 tables and give a wrong letter.
char InitialOf(unsigned char lead, unsigned char trail) {
    if (!IsGb2312Byte(lead) || !IsGb2312Byte(trail)) return 0;
    const int n = lead * 100 + trail;
    if (n >= kLevel1First && n <= kLevel1Last) {
        char letter = 0;
        for (const PinyinBoundary& row : kPinyinBoundaries) {
            if (row.boundary > n - kBoundaryOffset) break;
            letter = row.letter;
        }
        return letter;
    }
    const int index = lead * 94 + trail - kLevel2Offset;
    if (index < 0 || index >= kLevel2Count) return 0;
    return kPinyinLevel2Rows[index / kPinyinLevel2RowLength][index % kPinyinLevel2RowLength];
}

}  // namespace

const char* PinyinInitials(const char* text, char* out, size_t outSize, bool strict) {
    static const char kEmpty[1] = "";
    if (!out || outSize == 0) return kEmpty;
    std::memset(out, 0, outSize);
    const size_t n = text ? std::strlen(text) : 0;
    if (n == 0 || n >= outSize) return out;
    size_t w = 0;
    for (size_t i = 0; i < n;) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out[w++] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : char(c);
            ++i;
            continue;
        }
        const char letter = i + 1 < n ? InitialOf(c, static_cast<unsigned char>(text[i + 1])) : 0;
        if (!letter && strict) {
            std::memset(out, 0, outSize);
            return kEmpty;
        }
        out[w++] = letter ? letter : '#';
        i += (i + 1 < n) ? 2 : 1;
    }
    return out;
}

}  // namespace qor::mobile
