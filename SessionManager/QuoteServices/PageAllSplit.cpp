/*
 * Cuts the answers to single quote requests out of one full PageAll answer. LocatePageAll must
 * succeed first: it fills the view with the start and size of each section, and the builders rely
 * on these without checking them again. SplitPageAll picks the builder by request number; the
 * answers made of items share SplitItems, while 4651 goes through BuildDynQuote4651 with null for
 * an empty section. The view only borrows its bytes, so they must outlive it.
 */
#include "SessionManager/QuoteServices/PageAllSplit.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "SessionManager/QuoteServices/QuoteBytes.h"
#include "SessionManager/QuoteServices/QuoteRecords.h"

namespace qor::mobile {

using namespace hqbytes;

namespace {

constexpr size_t kTail = hqrec::attach::kSize;

// Copies up to `n` bytes of section k from `offset`, zeros for what the section does not hold.
void CopyFromSection(const PageAllView& full, int k, size_t offset, uint8_t* to, size_t n) {
    // Nothing is written for the bytes a section lacks, so the target must already be zero. With a
    // 92-byte section, offset 90 and n 8, two bytes are copied and six stay as they were.
    const size_t size = full.size[size_t(k)];
    if (offset >= size) return;
    std::memcpy(to, full.section(k) + offset, std::min(n, size - offset));
}

// market at 0 and the head's code cut to 21 characters at 2: the start of the 4653..4670 answers.
void WriteMarketAndCode(const PageAllView& full, uint8_t* out) {
    // The code stops at 21 characters so that byte 23 of the zero-filled answer remains as its
    // terminator.
    std::memcpy(out, full.head(), 2);
    const size_t n = std::min<size_t>(FieldTextLength(full.head() + 2, 22), 21);
    std::memcpy(out + 2, full.head() + 2, n);
}

}  // namespace

// Keeps the low 16 bits, so a head count of 65537 reads as 1, while size[k] still covers the full
// count.
uint16_t PageAllView::count16(int k) const {
    return static_cast<uint16_t>(U32(data + PageAllSectionTable[size_t(k)].headOffset));
}

// On false the view may be partly filled and must not be used.
bool LocatePageAll(const uint8_t* data, size_t length, PageAllView* view) {
    if (!data || !view || length < PageAllView::kHeadSize) return false;
    view->data = data;
    view->length = length;
    size_t at = PageAllView::kHeadSize;
    for (size_t k = 0; k < PageAllSectionTable.size(); ++k) {
        const int64_t count = S32(data + PageAllSectionTable[k].headOffset);
        // Must come before the cast to unsigned, which would turn a negative count into a huge
        // one.
        if (count < 0) return false;
        const uint64_t bytes = uint64_t(count) * uint64_t(PageAllSectionTable[k].unitSize);
        // `at` never passes `length`, so the subtraction cannot wrap. With 48 bytes left, three
        // items of 18 need 54 and the data is refused.
        if (bytes > length - at) return false;
        view->start[k] = at;
        view->size[k] = size_t(bytes);
        at += size_t(bytes);
    }
    return true;
}

void SplitPageAll4650(const PageAllView& full, std::vector<uint8_t>& answer) {
    // Sections 0 to 5 lie one after the other in the full data and in the answer: one copy, and
    // only the head is zero-filled first.
    answer.assign(hqrec::hqinfoans::kHead, 0);
    // Bytes 0 to 4 tell a reader which of the first five sections follow, since the copy below
    // leaves no gap for an empty one.
    for (int k = 0; k <= 4; ++k) answer[size_t(k)] = full.empty(k) ? 0 : 1;
    answer[5] = static_cast<uint8_t>(full.count16(5));
    std::memcpy(answer.data() + 8, full.head(), 88);
    const uint8_t* sections = full.section(0);
    answer.insert(answer.end(), sections, full.section(5) + full.size[5]);
}

void BuildDynQuote4651(const uint8_t* head, const uint8_t* s0, const uint8_t* s1, const uint8_t* s3,
                       const uint8_t* s4, const uint8_t* s5, std::vector<uint8_t>& answer) {
    // Starts at a fixed 350 bytes so that `out` stays valid through the loop; the resize at the
    // end drops the room absent sections did not use.
    answer.assign(350, 0);
    uint8_t* out = answer.data();
    PutS32(out + 20, 1);
    PutU16(out + 24, 1);
    std::memcpy(out + 26, head, 2);
    std::memcpy(out + 28, head + 2, 22);
    std::memcpy(out + 50, head + 24, 44);
    uint32_t masks[2] = {0, 0};
    size_t at = hqrec::combhqans::kValues;
    for (const DynQuoteValue& v : DynQuote4651Table) {
        const uint8_t* source = nullptr;
        switch (v.source) {
        case DynSource::S0: source = s0; break;
        case DynSource::S1: source = s1; break;
        case DynSource::S3: source = s3; break;
        case DynSource::S4: source = s4; break;
        case DynSource::S5: source = s5; break;
        case DynSource::Head: source = head; break;
        }
        // An absent source leaves its bit clear and takes no room, so later values move up.
        // Without s5, bits 17, 18, 24 and 25 of the first mask stay clear and the answer is 16
        // bytes shorter.
        if (!source) continue;
        if (v.kind == DynKind::Word) std::memcpy(out + at, source + v.offset, 4);
        else if (v.kind == DynKind::SignedByte) PutS32(out + at, S8(source + v.offset));
        else PutU32(out + at, source[v.offset]);
        masks[v.mask - 1] |= 1u << v.bit;
        at += 4;
    }
    PutU32(out, masks[0]);
    PutU32(out + 4, masks[1]);
    answer.resize(at);
}

void SplitPageAll4651(const PageAllView& full, std::vector<uint8_t>& answer) {
    // A section shorter than its block is padded with zeros, so no value reads past the data.
    // A whole block is read in place.
    static constexpr size_t kBlock[6] = {120, 80, 240, 240, 240, 20};
    // Holds the padded copies. The pointers passed on may point in here, so it must live until
    // BuildDynQuote4651 returns.
    std::array<uint8_t, 240> blocks[6];
    auto located = [&](int k) -> const uint8_t* {
        // Empty and short differ: an empty section loses its mask bits, a short one keeps them
        // with zeros for the missing values.
        if (full.empty(k)) return nullptr;
        const size_t size = full.size[size_t(k)];
        if (size >= kBlock[k]) return full.section(k);
        blocks[k].fill(0);
        std::memcpy(blocks[k].data(), full.section(k), size);
        return blocks[k].data();
    };
    const uint8_t* s0 = located(0);
    const uint8_t* s1 = located(1);
    const uint8_t* s3 = located(3);
    const uint8_t* s4 = located(4);
    const uint8_t* s5 = located(5);
    BuildDynQuote4651(full.head(), s0, s1, s3, s4, s5, answer);
}

void FillPageAllTail(const PageAllView& full, std::vector<uint8_t>& answer) {
    // The summary is placed from the end, so the answer must have its final size by now; one too
    // short to hold it is left unchanged.
    if (answer.size() < kTail) return;
    uint8_t* t = answer.data() + answer.size() - kTail;
    std::memset(t, 0, kTail);
    const uint8_t* head = full.head();
    // At most 43 of the 44 bytes are copied, which leaves a zero at byte 43 to end the text.
    std::memcpy(t, head + 24, std::min<size_t>(FieldTextLength(head + 24, 44), 43));
    t[44] = head[68];
    t[45] = head[78];
    if (full.empty(0)) return;
    CopyFromSection(full, 0, 118, t + 55, 1);
    CopyFromSection(full, 0, 0, t + 56, 8);
    CopyFromSection(full, 0, 12, t + 64, 32);
    CopyFromSection(full, 0, 70, t + 96, 8);
    CopyFromSection(full, 0, 78, t + 104, 4);
    CopyFromSection(full, 0, 90, t + 108, 8);
    CopyFromSection(full, 0, 38, t + 116, 4);
}

namespace {

// An answer of items cut from one section: its fixed bytes, the byte set to 1, where the count and
// the items go, and whether it ends with the stock summary.
struct ItemAnswer {
    // `fixed` counts all bytes that are not items, the summary included: for 4653 it is 35 before
    // the items plus 120 behind them. A negative flagAt means no flag byte.
    int section;
    size_t fixed;
    int flagAt;
    size_t countAt, itemsAt;
    bool tail;
};

uint8_t* SplitItems(const PageAllView& full, const ItemAnswer& a, std::vector<uint8_t>& answer) {
    const size_t unit = size_t(PageAllSectionTable[size_t(a.section)].unitSize);
    // Sized by the 16-bit count, so the items agree with the count written into the answer even
    // when the section holds more.
    const size_t bytes = unit * size_t(full.count16(a.section));
    // The items are copied straight in behind the fixed bytes; only the rest is zero-filled (a
    // thousand ticks are 18 KB).
    answer.assign(a.itemsAt, 0);
    const size_t held = std::min(bytes, full.size[size_t(a.section)]);
    answer.insert(answer.end(), full.section(a.section), full.section(a.section) + held);
    // Adds the room for the summary, so 4653 with two items has 35 + 36 + 120 = 191 bytes. It may
    // move the buffer, so `out` is taken only afterwards.
    answer.resize(a.fixed + bytes, 0);
    uint8_t* out = answer.data();
    WriteMarketAndCode(full, out);
    if (a.flagAt >= 0) out[a.flagAt] = 1;
    PutU16(out + a.countAt, full.count16(a.section));
    if (a.tail) FillPageAllTail(full, answer);
    return out;
}

}  // namespace

void SplitPageAll4653(const PageAllView& full, std::vector<uint8_t>& answer) {
    uint8_t* out = SplitItems(full, {7, 155, 28, 33, 35, true}, answer);
    if (!full.empty(0)) CopyFromSection(full, 0, 12, out + 29, 4);
}

void SplitPageAll4654(const PageAllView& full, std::vector<uint8_t>& answer) {
    SplitItems(full, {10, 153, 26, 27, 33, true}, answer);
}

void SplitPageAll4655(const PageAllView& full, std::vector<uint8_t>& answer) {
    SplitItems(full, {9, 159, 28, 29, 39, true}, answer);
}

void SplitPageAll4669(const PageAllView& full, std::vector<uint8_t>& answer) {
    SplitItems(full, {8, 36, -1, 24, 36, false}, answer);
}

void SplitPageAll4670(const PageAllView& full, std::vector<uint8_t>& answer) {
    uint8_t* out = SplitItems(full, {11, 191, 66, 69, 71, true}, answer);
    const uint8_t* head = full.head();
    // These copies fill bytes 24 to 68 around the flag at 66, which SplitItems has set, and end
    // just before the count at 69.
    std::memcpy(out + 24, head + 140, 20);
    std::memcpy(out + 44, head + 160, 20);
    std::memcpy(out + 64, head + 136, 2);
    std::memcpy(out + 67, head + 138, 2);
}

// An unknown number returns false and leaves `answer` as it was.
bool SplitPageAll(int reqNo, const PageAllView& full, std::vector<uint8_t>& answer) {
    switch (reqNo) {
    case 4650: SplitPageAll4650(full, answer); return true;
    case 4651: SplitPageAll4651(full, answer); return true;
    case 4653: SplitPageAll4653(full, answer); return true;
    case 4654: SplitPageAll4654(full, answer); return true;
    case 4655: SplitPageAll4655(full, answer); return true;
    case 4668: answer.assign(full.section(6), full.section(6) + full.size[6]); return true;
    case 4669: SplitPageAll4669(full, answer); return true;
    case 4670: SplitPageAll4670(full, answer); return true;
    default: return false;
    }
}

}  // namespace qor::mobile
