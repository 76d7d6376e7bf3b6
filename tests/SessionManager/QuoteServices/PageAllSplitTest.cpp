// The PageAll split: each answer cut from a hand-built full data equals the answer written here
// byte by byte from the layouts, and a full data whose counts run past its end is refused.
#include <gtest/gtest.h>

#include "SessionManager/QuoteServices/PageAllSplit.h"
#include "tests/SessionManager/QuoteServices/RecordBuilders.h"

namespace {

using qor::mobile::PageAllView;
using quote_test::Bytes;

using Sections = quote_test::PageAllSections;
using quote_test::PageAllFullData;

// Returns a copy of section k as the locator finds it, so the expected answers take their record
// bytes from the full data and spell out only the headers and offsets around them. k is the
// section's position in the count table, from 0.
std::vector<uint8_t> Section(const Bytes& full, int k) {
    PageAllView view;
    EXPECT_TRUE(qor::mobile::LocatePageAll(full.vec().data(), full.size(), &view));
    return std::vector<uint8_t>(view.section(k), view.section(k) + view.size[size_t(k)]);
}

// Locates and splits in one step. The EXPECT checks do not stop the test, so a refusal is reported
// here and then shows again as a mismatch in the caller.
std::vector<uint8_t> Split(int reqNo, const Bytes& full) {
    PageAllView view;
    EXPECT_TRUE(qor::mobile::LocatePageAll(full.vec().data(), full.size(), &view));
    std::vector<uint8_t> answer;
    EXPECT_TRUE(qor::mobile::SplitPageAll(reqNo, view, answer));
    return answer;
}

// The AttachInfo tail the 4653, 4654, 4655 and 4670 answers end with.
void Tail(Bytes& b, size_t at, const std::vector<uint8_t>& s0) {
    b.text(at, "PFYH").u8(at + 44, 2).u8(at + 45, 1);
    if (s0.empty()) return;
    b.u8(at + 55, s0[118]);
    b.raw(at + 56, {s0.begin(), s0.begin() + 8});
    b.raw(at + 64, {s0.begin() + 12, s0.begin() + 44});
    b.raw(at + 96, {s0.begin() + 70, s0.begin() + 78});
    b.raw(at + 104, {s0.begin() + 78, s0.begin() + 82});
    b.raw(at + 108, {s0.begin() + 90, s0.begin() + 98});
    // Bytes 38 to 41 of section 0 appear twice: here, and at + 90 inside the 32-byte run copied
    // from offset 12.
    b.raw(at + 116, {s0.begin() + 38, s0.begin() + 42});
}

TEST(PageAllSplit, EachAnswerMatchesItsLayoutByteForByte) {
    const Bytes full = PageAllFullData({});
    const auto s0 = Section(full, 0);

    Bytes a4650(96 + 120 + 80 + 240 + 240 + 40);
    a4650.u8(0, 1).u8(1, 1).u8(2, 0).u8(3, 1).u8(4, 1).u8(5, 2);
    a4650.raw(8, {full.vec().begin(), full.vec().begin() + 88});
    size_t at = 96;
    // Section 2 is left out, in step with the 0 in header byte 2; the others follow each other
    // without gaps after the 96-byte header.
    for (int k : {0, 1, 3, 4, 5}) {
        a4650.raw(at, Section(full, k));
        at += Section(full, k).size();
    }
    EXPECT_EQ(Split(4650, full), a4650.vec());

    Bytes a4653(155 + 3 * 18);
    // The four bytes at 29 come from offset 12 of section 0, and the 3 at 33 counts the 18-byte
    // records that start at 35.
    a4653.u16(0, 1).text(2, "600000").u8(28, 1).raw(29, {s0.begin() + 12, s0.begin() + 16}).u16(33, 3);
    a4653.raw(35, Section(full, 7));
    Tail(a4653, 35 + 54, s0);
    EXPECT_EQ(Split(4653, full), a4653.vec());

    Bytes a4654(153 + 36);
    a4654.u16(0, 1).text(2, "600000").u8(26, 1).u16(27, 1).raw(33, Section(full, 10));
    Tail(a4654, 33 + 36, s0);
    EXPECT_EQ(Split(4654, full), a4654.vec());

    Bytes a4655(159 + 4 * 18);
    a4655.u16(0, 1).text(2, "600000").u8(28, 1).u16(29, 4).raw(39, Section(full, 9));
    Tail(a4655, 39 + 72, s0);
    EXPECT_EQ(Split(4655, full), a4655.vec());

    // This answer is the bare section with no header, so an empty section gives an empty answer.
    EXPECT_EQ(Split(4668, full), Section(full, 6));

    Bytes a4669(36 + 32);
    a4669.u16(0, 1).text(2, "600000").u16(24, 2).raw(36, Section(full, 8));
    EXPECT_EQ(Split(4669, full), a4669.vec());

    Bytes a4670(191 + 28);
    a4670.u16(0, 1).text(2, "600000").fill(24, 20, 0xA0).fill(44, 20, 0xC0).u16(64, 0x1234).u8(66, 1);
    a4670.u16(67, 0x5678).u16(69, 2).raw(71, Section(full, 11));
    Tail(a4670, 71 + 28, s0);
    EXPECT_EQ(Split(4670, full), a4670.vec());
}

TEST(PageAllSplit, MaskedQuoteWritesPresentGroupsInBitOrder) {
    Sections only0;
    for (size_t& c : only0.count) c = 0;
    only0.count[0] = 120;
    const Bytes full = PageAllFullData(only0);
    const auto s0 = Section(full, 0);
    // First mask: HQInfo bits 0-9, 14, 19-23, 27 and the head's XSFlag at 31; second mask: head
    // byte 81 at 2, HQInfo at 4, 6, 7, 14, 15, and the head flag at 26.
    struct V {
        int source;  // -1 head signed, -2 head unsigned, else an HQInfo offset
        int at;
    };
    // One row per mask bit, lowest bit first: 18 rows for the first mask, then 7 for the second.
    // Changing a mask bit means adding or removing the row at the same rank, or every later value
    // shifts by four bytes.
    const V values[] = {{0, 12}, {0, 16}, {0, 20}, {0, 24}, {0, 28}, {0, 36}, {0, 86}, {0, 40}, {0, 44},
                        {0, 48}, {0, 32}, {0, 0},  {0, 4},  {0, 70}, {0, 74}, {0, 78}, {0, 90}, {-1, 68},
                        {-1, 81}, {0, 58}, {0, 94}, {0, 66}, {0, 98}, {0, 102}, {-2, 86}};
    Bytes expected(94);
    expected.u32(0, 0x3FF | 1u << 14 | 0x1Fu << 19 | 1u << 27 | 1u << 31);
    expected.u32(4, 1u << 2 | 1u << 4 | 1u << 6 | 1u << 7 | 1u << 14 | 1u << 15 | 1u << 26);
    expected.u32(20, 1).u16(24, 1).u16(26, 1).text(28, "600000").text(50, "PFYH");
    size_t at = 94;
    for (const V& v : values) {
        // Each value takes four bytes. A signed head byte is sign-extended, so 0xFE becomes
        // 0xFFFFFFFE, while an unsigned one is padded with zeros.
        if (v.source == 0) expected.raw(at, {s0.begin() + v.at, s0.begin() + v.at + 4});
        else if (v.source == -1) expected.u32(at, uint32_t(int32_t(int8_t(full.vec()[size_t(v.at)]))));
        else expected.u32(at, full.vec()[size_t(v.at)]);
        at += 4;
    }
    EXPECT_EQ(Split(4651, full), expected.vec());
}

TEST(PageAllSplit, AllEmptySectionsGiveTheShortestAnswers) {
    Sections none;
    for (size_t& c : none.count) c = 0;
    const Bytes full = PageAllFullData(none);
    const auto a4650 = Split(4650, full);
    ASSERT_EQ(a4650.size(), 96u);
    EXPECT_EQ(std::vector<uint8_t>(a4650.begin(), a4650.begin() + 8), std::vector<uint8_t>(8, 0));
    const auto a4651 = Split(4651, full);
    // 94 header bytes plus three values of four bytes: with section 0 empty, only the bits fed
    // from the head stay set.
    ASSERT_EQ(a4651.size(), 106u);
    EXPECT_EQ(quote_test::U32At(a4651, 0), 1u << 31);
    EXPECT_EQ(quote_test::U32At(a4651, 4), 1u << 2 | 1u << 26);
    EXPECT_EQ(quote_test::U32At(a4651, 94), 2u);
    EXPECT_EQ(quote_test::U32At(a4651, 98), 0xFFFFFFFEu);
    EXPECT_EQ(quote_test::U32At(a4651, 102), 9u);
    EXPECT_TRUE(Split(4668, full).empty());
    // Without an HQInfo section the minute answer has no close and its tail only name and flags.
    const auto a4653 = Split(4653, full);
    ASSERT_EQ(a4653.size(), 155u);
    EXPECT_EQ(quote_test::U32At(a4653, 29), 0u);
    // With no minute records the tail moves up to offset 35, directly behind the header, and 35 +
    // 120 gives the 155 bytes.
    EXPECT_EQ(a4653[35 + 44], 2);
    EXPECT_EQ(a4653[35 + 56], 0);
}

TEST(PageAllSplit, CountsPastTheDataAreRefusedWhole) {
    Bytes full = PageAllFullData({});
    PageAllView view;
    // The cuts leave no data, end inside the count table that starts at byte 88, end further on,
    // and drop just the last byte.
    for (size_t cut : {size_t(0), size_t(100), size_t(251), full.size() - 1}) {
        EXPECT_FALSE(qor::mobile::LocatePageAll(full.vec().data(), cut, &view)) << cut;
    }
    Bytes negative = full;
    negative.u32(88 + 4 * 7, 0xFFFFFFFFu);
    EXPECT_FALSE(qor::mobile::LocatePageAll(negative.vec().data(), negative.size(), &view));
    Bytes huge = full;
    // Section 10 has 36-byte records, and 0x7FFFFFFF * 36 wraps to -36 in 32 bits, so a size check
    // done in that width could let this count through.
    huge.u32(88 + 4 * 10, 0x7FFFFFFFu);
    EXPECT_FALSE(qor::mobile::LocatePageAll(huge.vec().data(), huge.size(), &view));
    // Locates the intact data again, so the refusal below comes from the request number 4652 and
    // not from a view left by a failed call.
    EXPECT_TRUE(qor::mobile::LocatePageAll(full.vec().data(), full.size(), &view));
    std::vector<uint8_t> answer;
    EXPECT_FALSE(qor::mobile::SplitPageAll(4652, view, answer));
}

}  // namespace
