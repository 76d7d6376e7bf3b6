// The PageAll answer (the full data of one stock page, request 4679) and the single answers cut
// from it, each byte for byte what the quote server answers to that request alone: 4650, 4651,
// 4653, 4654, 4655, 4668, 4669 and 4670.
//
// The full data is a 252-byte head and twelve sections whose lengths the head counts. Every
// section's extent is worked out and checked against the bytes received before anything is cut
// (LocatePageAll): a full data whose counts run past its end, or are negative, is refused whole,
// and no cut ever reads outside it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qor::mobile {

// One row of the section table: where the head counts the section, and its unit size.
struct PageAllSection {
    int headOffset;
    int unitSize;
};
// The twelve sections, in section order (PageAllTables.cpp).
extern const std::array<PageAllSection, 12> PageAllSectionTable;

// The full data with its sections located; the bytes are borrowed.
struct PageAllView {
    static constexpr size_t kHeadSize = 252;
    const uint8_t* data = nullptr;
    size_t length = 0;
    std::array<size_t, 12> start{};
    std::array<size_t, 12> size{};
    const uint8_t* head() const { return data; }
    const uint8_t* section(int k) const { return data + start[size_t(k)]; }
    bool empty(int k) const { return size[size_t(k)] == 0; }
    // The head's count of a section, cut to 16 bits as the answers carry it.
    uint16_t count16(int k) const;
};

// False when the data is shorter than the head or a section lies outside it.
bool LocatePageAll(const uint8_t* data, size_t length, PageAllView* view);

// Each builder sizes, zero-fills and fills `answer`.
void SplitPageAll4650(const PageAllView& full, std::vector<uint8_t>& answer);
void SplitPageAll4651(const PageAllView& full, std::vector<uint8_t>& answer);
void SplitPageAll4653(const PageAllView& full, std::vector<uint8_t>& answer);
void SplitPageAll4654(const PageAllView& full, std::vector<uint8_t>& answer);
void SplitPageAll4655(const PageAllView& full, std::vector<uint8_t>& answer);
void SplitPageAll4669(const PageAllView& full, std::vector<uint8_t>& answer);
void SplitPageAll4670(const PageAllView& full, std::vector<uint8_t>& answer);
// The masked quote of 4651 from the head and sections 0, 1, 3, 4 and 5 (null: absent).
void BuildDynQuote4651(const uint8_t* head, const uint8_t* s0, const uint8_t* s1, const uint8_t* s3,
                       const uint8_t* s4, const uint8_t* s5, std::vector<uint8_t>& answer);
// The 120-byte stock summary written into the last 120 bytes of `answer`.
void FillPageAllTail(const PageAllView& full, std::vector<uint8_t>& answer);

// The answer to one request number from the full data; false for a number it cannot answer.
// 4668 with an empty section 6 gives an empty answer (and true).
bool SplitPageAll(int reqNo, const PageAllView& full, std::vector<uint8_t>& answer);

// One value of the 4651 answer: which mask bit it sets and where it comes from.
enum class DynSource : uint8_t { S0, S1, S3, S4, S5, Head };
enum class DynKind : uint8_t { Word, SignedByte, UnsignedByte };
struct DynQuoteValue {
    uint8_t mask;  // 1 or 2
    uint8_t bit;
    DynSource source;
    uint8_t offset;
    DynKind kind;
};
// The values in the order they are written (PageAllTables.cpp).
extern const std::array<DynQuoteValue, 62> DynQuote4651Table;

}  // namespace qor::mobile
