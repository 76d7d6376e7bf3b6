/*
 * Measures, checks and picks apart packed quote records given as raw bytes. Before an answer is
 * walked, AnswerLengthFits compares its byte count with the one its own counts or masks call for,
 * and HQInfoBlockOffset then finds the blocks without bounds checks of its own. For requests,
 * GetReqStockKey extracts code and market, which StockKey joins into one lookup text. The
 * functions share no state, and what they write goes into memory the caller owns.
 */
#include "SessionManager/QuoteServices/QuoteRecords.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "SessionManager/QuoteServices/QuoteBytes.h"

namespace qor::mobile::hqrec {

using namespace hqbytes;

// Each set bit stands for one 4-byte value: masks 0x7 and 0x1 have 3 + 1 bits, so 16 bytes.
int CalcMaskFieldSize(uint32_t mask1, uint32_t mask2) { return 4 * (std::popcount(mask1) + std::popcount(mask2)); }

// With counts 1, 1, 0, 0, 0 and 5 the length is 96 + 120 + 80 + 5 * 20 = 396. The head's first six
// bytes must be readable.
int64_t HQInfoAnsLength(const uint8_t* a) {
    return 96 + 120 * int64_t(S8(a + 0)) + 80 * int64_t(S8(a + 1)) +
           240 * (int64_t(S8(a + 2)) + S8(a + 3) + S8(a + 4)) + 20 * int64_t(S8(a + 5));
}

// Sums the blocks ahead of the wanted one: counts 1, 1, 0, 0, 0 put the levels (block 5) at 96 +
// 120 + 80 = 296. The i < 5 bound keeps the index inside kSizes, so a larger block number gives
// the levels' offset too.
size_t HQInfoBlockOffset(const uint8_t* a, int block) {
    static constexpr size_t kSizes[] = {120, 80, 240, 240, 240};
    size_t at = hqinfoans::kHead;
    for (int i = 0; i < block && i < 5; ++i) at += kSizes[i] * a[i];
    return at;
}

bool AnswerLengthFits(int reqNo, const uint8_t* a, size_t length) {
    // A null answer counts as length 0, so the minimum tests below fail before anything is read
    // through the pointer.
    if (!a) length = 0;
    const int64_t n = static_cast<int64_t>(length);
    // The counts are read signed, and the readers behind this check take them as unsigned: a
    // negative count whose sum still matched the length would send them past the answer's end.
    switch (reqNo) {
    case kReqHQInfo:
        if (n < 96) return false;
        for (size_t i = hqinfoans::kCountHQInfo; i <= hqinfoans::kCountLevels; ++i)
            if (S8(a + i) < 0) return false;
        return n == HQInfoAnsLength(a);
    case kReqCombHQ:
        // The masks are read only once n > 25 holds. This is a lower limit, so extra bytes pass:
        // three set bits need at least 94 + 12 = 106.
        return n > 25 && n >= 94 + CalcMaskFieldSize(U32(a), U32(a + 4));
    case kReqZST:
        // The smallest length passed, 53, is the 35-byte head plus one 18-byte point, so an answer
        // with neither points nor attachment fails. Bars (33 + 36 = 69) and ticks (39 + 18 = 57)
        // follow the same pattern below.
        return n > 52 && S8(a + zstans::kHasAttach) >= 0 && S16(a + zstans::kNum) >= 0 &&
               n == 35 + 120 * int64_t(S8(a + zstans::kHasAttach)) + 18 * int64_t(S16(a + zstans::kNum));
    case kReqFXT:
        return n > 68 && S8(a + fxtans::kHasAttach) >= 0 && S16(a + fxtans::kNum) >= 0 &&
               n == 33 + 120 * int64_t(S8(a + fxtans::kHasAttach)) + 36 * int64_t(S16(a + fxtans::kNum));
    case kReqTick:
        return n > 56 && S8(a + tickans::kAttach) >= 0 && S16(a + tickans::kNum) >= 0 &&
               n == 39 + 120 * int64_t(S8(a + tickans::kAttach)) + 18 * int64_t(S16(a + tickans::kNum));
    case kReq4680:
        return n > 34 && S8(a + pushhq::kLevels) >= 0 && n == 99 + 20 * int64_t(S8(a + pushhq::kLevels));
    default:
        return true;
    }
}

// Either output may be null when the caller needs just the other, and both stay untouched when the
// result is false.
bool GetReqStockKey(int reqNo, const uint8_t* r, size_t length, std::string* code, int* market) {
    if (!r) return false;
    if (reqNo == kReqCombHQ) {
        // A request for several stocks has no single key, so any stock count but 1 is refused. The
        // length test comes first because it covers the count field.
        if (length < combhqreq::kCode + combhqreq::kCodeWidth || U16(r + combhqreq::kStockCount) != 1) return false;
        if (market) *market = S16(r + combhqreq::kSetcode);
        if (code) *code = FieldText(r + combhqreq::kCode, kCodeField);
        return true;
    }
    const bool known = reqNo == kReqHQInfo || (reqNo >= kReqZST && reqNo <= kReqTick) ||
                       (reqNo >= 4668 && reqNo <= 4671) || reqNo == 4674 || reqNo == kReqPageAll || reqNo == kReq4680;
    // These layouts share market at 2 and code at 4, so 4 + 22 = 26 bytes are enough.
    if (!known || length < 4 + kCodeField) return false;
    if (market) *market = S16(r + 2);
    if (code) *code = FieldText(r + 4, kCodeField);
    return true;
}

std::string StockKey(const std::string& code, int market) {
    // A 22-byte code, the comma and an 11-character number take 34 characters, well within the
    // buffer.
    char text[64];
    std::snprintf(text, sizeof text, "%s,%d", code.c_str(), market);
    return text;
}

std::string FieldText(const uint8_t* p, size_t width) {
    return std::string(reinterpret_cast<const char*>(p), FieldTextLength(p, width));
}

// Copies raw bytes because the packed fields need not be aligned for float access. The push must
// reach at least through offset 88, the last byte read.
void CopyPushQuote(uint8_t* hq, const uint8_t* r) {
    std::memcpy(hq + hqinfo::kClose, r + pushhq::kClose, 16);  // Close, Open, Max, Min
    std::memcpy(hq + hqinfo::kLead, r + pushhq::kLead, 4);
    std::memcpy(hq + hqinfo::kVolume, r + pushhq::kVolume, 4);
    std::memcpy(hq + hqinfo::kRestVol, r + pushhq::kRestVol, 4);
    std::memcpy(hq + hqinfo::kAmount, r + pushhq::kAmount, 4);
    std::memcpy(hq + hqinfo::kOpenInterest, r + pushhq::kOpenInterest, 4);
    std::memcpy(hq + hqinfo::kFloat66, r + pushhq::kFloat83, 4);
    hq[hqinfo::kInOutFlag] = r[pushhq::kInOutFlag];
    hq[hqinfo::kByte53] = r[pushhq::kByte88];
}

}  // namespace qor::mobile::hqrec
