/*
 * Converts JSON quotes, order queues and ticks into fixed-offset binary records, and merges a push
 * record into answers held as bytes. The builders fill a zeroed record, so a missing JSON number
 * ends up as 0 in its field. BuildPushHQFromJson writes the layout that both Apply functions read.
 * ApplyPushToHQInfoAns updates the quote answer in place, and ApplyPushToCombHQ takes its values
 * from the push and from such an answer.
 */
#include "SessionManager/QuoteServices/Level2Records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "SessionManager/QuoteServices/QuoteBytes.h"
#include "SessionManager/QuoteServices/QuoteRecords.h"
#include "clib/XLog.h"
#include "formats/Json.h"

namespace qor::mobile::l2 {

using namespace hqbytes;
namespace ph = hqrec::pushhq;
namespace hi = hqrec::hqinfo;
namespace hia = hqrec::hqinfoans;

namespace {

bool Level2Starts(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

JsonVariant* MemberOf(JsonVariant* object, const char* name) {
    return object ? JsonVariantGetMember(object, name, 0) : nullptr;
}
double Number(JsonVariant* object, const char* name) {
    JsonVariantPtr value = MemberOf(object, name);
    return value ? JsonVariantAsFloat(value) : 0.0;
}
// The source's numbers are doubles of any size. One outside the field's range (or no number at
// all) has no defined conversion, so it takes the field's nearest bound, and NaN 0.
template <typename Int>
Int Whole(double v) {
    if (v != v) return 0;
    if (v <= static_cast<double>(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
    // The int64_t maximum becomes 2^63 as a double, one more than the type holds, so the test must
    // be >= to keep that value from reaching the cast.
    if (v >= static_cast<double>(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
    return static_cast<Int>(v);
}
std::string Text(JsonVariant* object, const char* name) {
    JsonVariantPtr value = MemberOf(object, name);
    return value ? JsonVariantAsStr(value, 1) : "";
}
double Element(JsonVariant* array, int index) {
    JsonVariantPtr value = array ? JsonVariantGetElement(array, index, 0) : nullptr;
    return value ? JsonVariantAsFloat(value) : 0.0;
}
int CountOf(JsonVariant* array) {
    return array && JsonVariantGetType(array) == JT_ARRAY ? JsonVariantGetCount(array) : 0;
}

// Writes at most the field's width, so a code that fills it has no terminating zero. A shorter
// code relies on the caller's record being zeroed already.
void PutCode(uint8_t* record, const std::string& code, int market) {
    PutU16(record, static_cast<uint16_t>(market));
    std::memcpy(record + 2, code.data(), std::min(code.size(), hqrec::kCodeField));
}

// The order quantities of one queue entry: its "QUANTITY_" members, in hands.
std::vector<uint16_t> Quantities(JsonVariant* entry) {
    std::vector<uint16_t> out;
    if (!entry || JsonVariantGetType(entry) != JT_OBJECT) return out;
    JSONPOS pos = JsonVariantGetFirstPosition(entry);
    while (pos) {
        JsonVariantPtr member = JsonVariantGetNext(entry, pos);
        const char* name = JsonVariantGetName(member);
        // The division drops any part below 100, so 250 is stored as 2.
        if (name && Level2Starts(name, "QUANTITY_")) out.push_back(static_cast<uint16_t>(JsonVariantAsInteger(member) / 100));
    }
    return out;
}

bool HasBlock(const std::vector<uint8_t>& answer, size_t block) {
    // The count byte is read as signed: 0x80 to 0xFF are negative and mean no block, just as 0
    // does.
    return answer.size() >= hia::kHead && static_cast<int8_t>(answer[block]) > 0;
}

}  // namespace

bool IsIndexCode(const char* code, int market) {
    if (!code) return false;
    if (market == 1) {
        const long number = std::strtol(code, nullptr, 10);   // clamped, however long the text
        // "000001" gives 1 and "990001" gives more than 989999, so both are index codes, while
        // "600000" is not. Text without leading digits gives 0 and therefore counts as an index
        // too.
        return code[0] == '8' || number < 1000 || number > 989999;
    }
    if (market == 0) return Level2Starts(code, "39");
    return false;
}

// The first row that matches decides, so the order of PriceDecimalsTable matters: a general prefix
// placed before a narrower one hides it. A market other than 0 or 1 has no bit and can match only
// rows marked 0xFF. The prefix rules need a non-null code, so a null one has to be settled by an
// earlier NoCode row. Without a match the result is 2.
int GetPriceDecimals(int market, const char* code) {
    const uint8_t bit = market == 0 ? 1 : market == 1 ? 2 : 0;
    for (const PriceDecimalsRow& row : PriceDecimalsTable) {
        if (row.markets != 0xFF && !(row.markets & bit)) continue;
        switch (row.rule) {
        case PriceDecimalsRow::Rule::NoCode:
            if (!code || !*code) return row.result;
            break;
        case PriceDecimalsRow::Rule::Index:
            if (IsIndexCode(code, market)) return row.result;
            break;
        case PriceDecimalsRow::Rule::Prefix:
            if (Level2Starts(code, row.prefix)) return row.result;
            break;
        case PriceDecimalsRow::Rule::PrefixAtMost:
            if (Level2Starts(code, row.prefix) && std::strtol(code, nullptr, 10) <= row.atMost) return row.result;
            break;
        }
    }
    return 2;
}

std::vector<uint8_t> BuildPushHQFromJson(JsonVariant* quote, const std::string& code, int market, int levels,
                                         bool roundVolumes) {
    // The level count is stored in one byte, which is why 255 is the limit.
    levels = std::clamp(levels, 0, 255);
    std::vector<uint8_t> r(ph::kFirstLevel + 20 * size_t(levels), 0);
    PutCode(r.data(), code, market);
    const std::string time = Text(quote, "datetime");
    // Keeps the last six characters as a decimal number: a text ending in "093015" gives 93015.
    PutU32(r.data() + ph::kHQTime, static_cast<uint32_t>(std::atol(time.size() > 6 ? time.c_str() + time.size() - 6 : time.c_str())));
    PutF32(r.data() + ph::kClose, float(Number(quote, "preClosePrice")));
    PutF32(r.data() + ph::kClose + 4, float(Number(quote, "openPrice")));
    PutF32(r.data() + ph::kClose + 8, float(Number(quote, "highPrice")));
    PutF32(r.data() + ph::kClose + 12, float(Number(quote, "lowPrice")));
    PutF32(r.data() + ph::kNow, float(Number(quote, "lastPrice")));
    PutU32(r.data() + ph::kVolume, Whole<uint32_t>(Number(quote, "volume")));
    PutF32(r.data() + ph::kAmount, float(Number(quote, "amount")));
    PutU32(r.data() + ph::kOpenInterest, Whole<uint32_t>(Number(quote, "openInterest")));
    PutF32(r.data() + ph::kPHVolume, float(Number(quote, "afterHoursVolume") * 100));
    JsonVariantPtr buyP = MemberOf(quote, "buyPrices"), buyV = MemberOf(quote, "buyVolumes");
    JsonVariantPtr sellP = MemberOf(quote, "sellPrices"), sellV = MemberOf(quote, "sellVolumes");
    const int b = CountOf(buyP), s = CountOf(sellP);
    // The record still has room for the requested levels here, but its level count stays 0.
    // Without buy prices the sell side is left out as well.
    if (levels == 0 || b == 0) return r;
    const int n = std::min(std::max(b, s), levels);
    r[ph::kLevels] = static_cast<uint8_t>(n);
    // Whole truncates, so adding 0.5 first rounds to nearest: 12.6 becomes 13.1 and is stored as
    // 13.
    auto volume = [&](double v) { return Whole<uint32_t>(roundVolumes ? v + 0.5 : v); };
    for (int k = 0; k < n; ++k) {
        uint8_t* level = r.data() + ph::kFirstLevel + 20 * size_t(k);
        if (k < b) {
            // Buy levels are read from the end of the array and sell levels from its start. With
            // five of each, level 0 takes buy element 4 and sell element 0. The shorter side
            // leaves zeros in its remaining levels.
            PutF32(level + hqrec::bsp::kBuyP, float(Element(buyP, b - 1 - k)));
            PutU32(level + hqrec::bsp::kBuyV, volume(Element(buyV, b - 1 - k)));
        }
        if (k < s) {
            PutF32(level + hqrec::bsp::kSellP, float(Element(sellP, k)));
            PutU32(level + hqrec::bsp::kSellV, volume(Element(sellV, k)));
        }
    }
    return r;
}

std::vector<uint8_t> BuildQueueFromJson(JsonVariant* data, JsonVariant* quote, const std::string& code, int market) {
    namespace q = hqrec::queue;
    std::vector<uint8_t> r(q::kSize, 0);
    PutCode(r.data(), code, market);
    if (quote) {
        PutF32(r.data() + 28, float(Number(quote, "buyPrice")));
        PutF32(r.data() + 32, float(Number(quote, "sellPrice")));
    }
    JsonVariantPtr buys = MemberOf(data, "buyList"), sells = MemberOf(data, "sellList");
    JsonVariantPtr firstBuy = CountOf(buys) ? JsonVariantGetElement(buys, 0, 0) : nullptr;
    JsonVariantPtr lastSell = CountOf(sells) ? JsonVariantGetElement(sells, CountOf(sells) - 1, 0) : nullptr;
    std::vector<uint16_t> bid = Quantities(firstBuy), ask = Quantities(lastSell);
    // The counts are stored before the lists are cut to 50, so 80 bids give a count of 80 but only
    // 50 values.
    PutU16(r.data() + q::kBuy1Num, static_cast<uint16_t>(bid.size()));
    PutU16(r.data() + q::kSell1Num, static_cast<uint16_t>(ask.size()));
    bid.resize(std::min<size_t>(bid.size(), 50));
    ask.resize(std::min<size_t>(ask.size(), 50));
    size_t at = 40;
    // The asks follow the last bid without a gap: after 3 bids they start at 46, after 50 at 140.
    // Two full lists end at 240.
    for (uint16_t v : bid) PutU16(r.data() + at, v), at += 2;
    for (uint16_t v : ask) PutU16(r.data() + at, v), at += 2;
    return r;
}

std::vector<uint8_t> BuildTickAnsFromJson(JsonVariant* ticks, const uint8_t* request, size_t requestLength) {
    namespace t = hqrec::tickans;
    if (!request || requestLength < hqrec::kTickReqSize) return {};
    const int n = std::min(CountOf(ticks), 0x7FFF);
    // A non-zero flag in the request adds one block behind the last tick, so the size must be
    // settled before anything is written.
    const bool attach = request[hqrec::tickreq::kAttachinfo] != 0;
    std::vector<uint8_t> r(t::kTicks + t::kItemSize * size_t(n) + (attach ? hqrec::attach::kSize : 0), 0);
    std::memcpy(r.data(), request + 2, 2 + hqrec::kCodeField);  // market and code
    r[t::kAttach] = request[hqrec::tickreq::kAttachinfo];
    PutU16(r.data() + t::kNum, static_cast<uint16_t>(n));
    std::memcpy(r.data() + t::kStartxh, request + hqrec::tickreq::kStartxh, 4);
    PutU32(r.data() + t::kTotal, static_cast<uint32_t>(n));
    for (int i = 0; i < n; ++i) {
        // The order is reversed: the last tick of the array becomes the first item.
        JsonVariantPtr tick = JsonVariantGetElement(ticks, n - 1 - i, 0);
        uint8_t* item = r.data() + t::kTicks + t::kItemSize * size_t(i);
        const long long time = Whole<int64_t>(Number(tick, "transactionTime"));
        // The time is read as HHMMSS followed by two more digits, which are dropped. 9301512 gives
        // hours 9 and hhmmss 93015, then 30 minutes and 15 seconds, stored as 32400 + 1800 + 15 =
        // 34215 seconds.
        const long long hours = time / 1000000, hhmmss = time / 100;
        PutU32(item + t::kSecond, static_cast<uint32_t>(hours * 3600 + ((hhmmss - hours * 10000) / 100) * 60 +
                                                        (hhmmss - (time / 10000) * 100)));
        PutF32(item + t::kNow, float(Number(tick, "transactionPrice")));
        PutS32(item + t::kNowVol, Whole<int32_t>(Number(tick, "singleVolume")));
        const std::string side = Text(tick, "transactionStatus");
        // Any other side, a missing one included, is -1 and goes into the 16-bit field as 0xFFFF.
        const int16_t flag = side == "B" ? 0 : side == "S" ? 1 : -1;
        PutU16(item + t::kInOutFlag, static_cast<uint16_t>(flag));
    }
    if (attach) {
        uint8_t* info = r.data() + t::kTicks + t::kItemSize * size_t(n);
        const std::string code = hqrec::FieldText(request + 4, hqrec::kCodeField);
        const int market = S16(request + 2);
        info[hqrec::attach::kDecimals] = static_cast<uint8_t>(GetPriceDecimals(market, code.c_str()));
        info[hqrec::attach::kFlag] = IsIndexCode(code.c_str(), market) ? 0 : 1;
    }
    return r;
}

void ApplyPushToHQInfoAns(std::vector<uint8_t>& answer, const std::vector<uint8_t>& push, JsonVariant* averages) {
    if (answer.empty() || push.size() < ph::kFirstLevel) return;
    if (HasBlock(answer, hia::kCountHQInfo) && answer.size() >= hia::kHead + hia::kHQInfoSize) {
        uint8_t* hq = answer.data() + hia::kHead;
        const uint8_t* p = push.data();
        hqrec::CopyPushQuote(hq, p);
        std::memcpy(hq + hi::kNow, p + ph::kNow, 4);  // even when 0
        // Without averages these four fields keep the values the answer already had.
        if (averages) {
            PutF32(hq + hi::kBuyAvp, float(Number(averages, "averageBuyPrice")));
            PutF32(hq + hi::kSellAvp, float(Number(averages, "averageSellPrice")));
            PutU32(hq + hi::kTotalBuyv, Whole<uint32_t>(Number(averages, "totalBuyVolume")));
            PutU32(hq + hi::kTotalSellv, Whole<uint32_t>(Number(averages, "totalSellVolume")));
        }
        XLOG(XLOG_INFO, 0, "PushData ItemNum=%d Now=%f,Vol=%d", U32(p + ph::kItemNum), double(F32(p + ph::kNow)),
             U32(p + ph::kVolume));
    }
    const size_t levels = answer.size() > hia::kCountLevels ? answer[hia::kCountLevels] : 0;
    const size_t slots = (push.size() - ph::kFirstLevel) / 20;
    // A push without levels leaves the answer's old levels standing; the quote fields above are
    // already updated by then.
    if (push[ph::kLevels] == 0 || levels == 0) return;
    const size_t at = hqrec::HQInfoBlockOffset(answer.data(), 5);
    if (at + levels * 20 > answer.size()) return;
    // Clearing first removes old levels the push does not reach: with 10 levels in the answer and
    // room for 5 in the push, 200 bytes are zeroed and 100 copied.
    std::memset(answer.data() + at, 0, levels * 20);
    std::memcpy(answer.data() + at, push.data() + ph::kFirstLevel, std::min(levels, slots) * 20);
    XLOG(XLOG_INFO, 0, "PushData has_bspnum=%d ----------------\r\n", static_cast<int>(push[ph::kLevels]));
}

// The hqInfoAns values are read as they stand, so they reflect this push only if
// ApplyPushToHQInfoAns has already merged it there.
void ApplyPushToCombHQ(std::vector<uint8_t>& comb, const std::vector<uint8_t>& push,
                       const std::vector<uint8_t>& hqInfoAns) {
    namespace c = hqrec::combhqans;
    if (comb.size() < c::kValues || push.size() < ph::kFirstLevel || !HasBlock(hqInfoAns, hia::kCountHQInfo) ||
        hqInfoAns.size() < hia::kHead + hia::kHQInfoSize)
        return;
    const uint8_t* hq = hqInfoAns.data() + hia::kHead;
    const size_t extAt = hqrec::HQInfoBlockOffset(hqInfoAns.data(), 1);
    const bool ext = HasBlock(hqInfoAns, hia::kCountExt) && hqInfoAns.size() >= extAt + hia::kExtInfoSize;
    const uint32_t mask = U32(comb.data() + c::kMask1);
    size_t slot = c::kValues;
    for (int bit = 0; bit < 32; ++bit) {
        if (!(mask & (1u << bit))) continue;
        const size_t at = slot;
        // Values are packed in bit order, 4 bytes for each set bit. A mask with bits 0, 1 and 3
        // puts them at kValues, +4 and +8. The slot must advance even for a bit without a source,
        // or later values would land in the wrong place.
        slot += 4;
        if (at + 4 > comb.size()) break;
        for (const CombPushSource& source : CombPushTable) {
            if (source.bit != bit) continue;
            const uint8_t* from = source.from == CombPushSource::From::Push     ? push.data() + source.offset
                                  : source.from == CombPushSource::From::HQInfo ? hq + source.offset
                                  : ext ? hqInfoAns.data() + extAt + source.offset
                                        : nullptr;
            // When the extended block is absent, the old value stays in the slot.
            if (from) std::memcpy(comb.data() + at, from, 4);
        }
    }
}

}  // namespace qor::mobile::l2
