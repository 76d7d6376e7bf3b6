// Quote request builders and answer parsers: index test, decimal places, the combined
// single-stock answer, history minutes, tick pages and the legacy direct requests.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "Classes/Model/ModelBase.h"
#include "Classes/Net/Hub/EGetData.h"
#include "Classes/Net/QuoteLink/QuoteRecord.h"
#include "Classes/Net/QuoteLink/QuoteResult.h"
#include "platform/foundation/Encoding.h"
#include "platform/foundation/Format.h"
#include "platform/sys/TextConversion.h"

namespace {

// A text shorter than the prefix simply compares unequal, because substr clamps its length; no
// length check is needed before calling.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

int leadingValue(std::string_view code) { return model::intValue(code); }

std::string intText(int64_t v) { return std::to_string(v); }

using quote::priceText;

}  // namespace

// ---- rules ---------------------------------------------------------------------------------------

bool EGetData::testZS(const Text& codeText, int16_t market) {
    // Decides whether a code is an index. The result ends up in `zsflag`, which switches off
    // turnover and the order-book fallback and divides minute volumes by 100. A null code counts
    // as no index.
    if (!codeText) return false;
    std::string_view code = *codeText;
    if (market > 1) {
        if (market == 27) return true;
        // Codes arrive as six fixed bytes and keep their NUL padding, so the text is cut at the
        // first NUL before comparing; "IF300" plus one NUL would otherwise not match.
        if (market == 47) return code.substr(0, code.find('\0')) == "IF300";
        return false;
    }
    // Tested before the market split, so these two prefixes mark an index on market 0 as well as
    // on market 1.
    if (startsWith(code, "83") || startsWith(code, "88")) return true;
    if (market == 1) {
        // Market 1 mixes numeric ranges with one text prefix: "999999" passes as above 999000 and
        // "000300" by its "000", while "600000" meets none of the tests.
        const int v = leadingValue(code);
        return (v >= 900 && v <= 998) || v == 300 || v < 30 || v > 999000 || startsWith(code, "000");
    }
    return startsWith(code, "39");
}

// Decimal places for markets below 2, from the code alone; the market argument is ignored.
// "900901" gives 3 by its range, "510050" gives 3 by the prefix "5", "600000" falls through to 2.
int EGetData::getDataPre(std::string_view code, int16_t) {
    const int v = leadingValue(code);
    if (v >= 900000 && v <= 998999) return 3;
    // Prefixes are compared as text because a leading zero is lost in the number: "03" and "08"
    // could not be told from the value.
    for (std::string_view p : {"201", "202", "203", "204", "131", "42", "15", "16", "17", "18", "5", "03", "08", "TF"})
        if (startsWith(code, p)) return 3;
    return 2;
}

// Decimal places by market, with the code deciding only on markets 30 and 47. On 47, exactly
// "IF300" gives 2, a "TF" code 3 and another code, such as "IF1203", 1. An unlisted market gives
// 0.
int EGetData::getDataPreEx(std::string_view code, int16_t market) {
    switch (market) {
    case 0:
    case 1:
    case 27: return 2;
    case 30: return startsWith(code, "AU") ? 2 : 0;
    case 31:
    case 32:
    case 48:
    case 49:
    case 71: return 3;
    case 47:
        if (code.substr(0, code.find('\0')) == "IF300") return 2;
        return startsWith(code, "TF") ? 3 : 1;
    default: return 0;
    }
}

// Entry point for both tables. Markets below 2 go to the code rules, so cases 0 and 1 of
// getDataPreEx matter only to callers that use it directly.
int EGetData::quoteDecimals(std::string_view code, int16_t market) {
    return market < 2 ? getDataPre(code, market) : getDataPreEx(code, market);
}

namespace quote {

// Writes six decimals whatever `dataPre` says: 12.5 becomes "12.500000". The longest finite float
// needs 47 characters (sign, 39 digits, point, 6 decimals), which fits the buffer.
std::string priceText(float v) {
    // to_chars rounds correctly like printf, without a format parse per level.
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<double>(v), std::chars_format::fixed, 6);
    return ec == std::errc() ? std::string(buf, end) : ns::floatText(v);
}

// NUL bytes count as ASCII here, so the padding of a fixed-width field stays in the returned text.
// Bytes that do not decode give an empty string.
std::string utf8Text(std::string_view bytes) {
    // Codes are nearly always ASCII, which needs no validation.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; }))
        return std::string(bytes);
    return ns::decode(bytes, ns::Encoding::UTF8).value_or("");
}

std::string gbWhole(std::string_view bytes) {
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<uint8_t>(c) < 0x80; }))
        return std::string(bytes);
    // A converter carries conversion state and is costly to open, so each thread keeps its own;
    // sharing one would need a lock. A failed conversion gives an empty string.
    thread_local sys::Iconv gb18030("GB18030", "UTF-8");
    return gb18030.convert(bytes).value_or("");
}

// Fills change, percent change and amplitude. With close 10, now 10.5, high 10.8 and low 9.9 the
// results are about 0.5, 5 and 9. `zsflag` and the level lists must already be filled in, since
// the fallback below reads them.
void applyFullChange(SinHqInfo& hq) {
    // Written as a negated comparison so that a NaN close is caught too, along with zero and
    // negative ones, before anything is divided by it.
    if (!(hq.closeP > 0)) {
        hq.zad = hq.zaf = hq.zef = 0;
        return;
    }
    if (hq.nowP > 0.01f) {
        hq.zad = hq.nowP - hq.closeP;
        hq.zaf = (hq.nowP - hq.closeP) * 100.0f / hq.closeP;
        hq.zef = (hq.maxP - hq.minP) * 100.0f / hq.closeP;
        return;
    }
    // No current price yet: the change may still be taken from the order book, but the amplitude
    // stays 0.
    hq.zef = 0;
    hq.zad = hq.zaf = 0;
    if (hq.zsflag) return;
    // The levels are held as text, so the best price is parsed back; a null or empty list counts
    // as 0 and fails the test below.
    auto first = [](const TextListRef& levels) {
        return levels && !levels->empty() ? std::strtof(levels->front().c_str(), nullptr) : 0.0f;
    };
    const float bid = first(hq.buyP), ask = first(hq.sellP);
    // Only when best bid and best ask agree to within 0.001 is that price used. With close 10 and
    // both at 10.2, the change is about 0.2 and the rate about 2 percent; otherwise both stay 0.
    if (bid > 0.001f && ask > 0.001f && std::fabs(bid - ask) < 0.001f) {
        hq.zaf = (bid - hq.closeP) * 100.0f / hq.closeP;
        hq.zad = bid - hq.closeP;
    }
}

// Percent change, 11 against 10 giving 10. A close that is zero, negative or NaN gives 0 instead
// of a division.
float changeRate(float now, float close) { return close > 0 ? (now - close) * 100.0f / close : 0.0f; }

// The reduced form of applyFullChange: it has no order-book fallback and leaves `zef` as it was.
void applyShortChange(SinHqInfo& hq) {
    if (hq.nowP > 0.01f && hq.closeP > 0) {
        hq.zad = hq.nowP - hq.closeP;
        hq.zaf = changeRate(hq.nowP, hq.closeP);
    } else {
        hq.zad = 0;
        hq.zaf = 0;
    }
}

// Needs `zsflag` and `ActiveCapital` set first. The factors fit a volume in lots of 100 and a
// capital in units of 10,000, the other 100 making a percentage: volume 5000 and capital 10000
// give 0.5.
void applyTurnover(SinHqInfo& hq) {
    hq.exchange = (!hq.zsflag && hq.ActiveCapital > 0) ? hq.volume * 100.0f * 100.0f / (hq.ActiveCapital * 10000.0f)
                                                         : 0.0f;
}

// Takes 32 bytes in wire order; the reader moves with each call, so reordering the lines would
// shift every field after them. The volume is an integer on the wire, and as a float it is exact
// only up to 2^24.
void readPrices(QuoteReader& r, SinHqInfo& hq) {
    hq.closeP = r.f32();
    hq.openP = r.f32();
    hq.maxP = r.f32();
    hq.minP = r.f32();
    hq.nowP = r.f32();
    hq.volume = static_cast<float>(r.i32());
    hq.liangbi = r.f32();
    hq.amount = r.f32();
}

// Takes 80 bytes, stored column by column: five bid prices, five bid volumes, then the same for
// the ask side. It appends, so the four lists must exist and be empty if index 0 is to be the best
// level.
void readLevels(QuoteReader& r, SinHqInfo& hq) {
    // Five levels each: sized once rather than regrown four times per list.
    for (auto* levels : {&hq.buyP, &hq.buyV, &hq.sellP, &hq.sellV}) (*levels)->reserve((*levels)->size() + 5);
    for (int i = 0; i < 5; ++i) hq.buyP->push_back(priceText(r.f32()));
    for (int i = 0; i < 5; ++i) hq.buyV->push_back(intText(r.i32()));
    for (int i = 0; i < 5; ++i) hq.sellP->push_back(priceText(r.f32()));
    for (int i = 0; i < 5; ++i) hq.sellV->push_back(intText(r.i32()));
}

// Must match what readQuoteRecord consumes. 8 is market plus code, then the name, and 141 is
// prices 32, a pair of 4-byte fields 8, levels 80, one skipped byte and a 20-byte tail. The total
// is 157 or 165 bytes.
size_t quoteRecordSize(int16_t market) {
    return 8 + (EGetData::getMarketTypeFromSetCode(market) == 100 ? 8 : 16) + 141;
}

// Reads one record and derives `zsflag` and `dataPre`, but no change or turnover; the caller
// applies those afterwards. The market comes first because the name's width and the meaning of
// later fields depend on it.
void readQuoteRecord(QuoteReader& r, SinHqInfo& hq, bool listRecord) {
    hq.setcode = r.i16();
    std::string_view code = r.bytes(6);
    hq.gpcode = utf8Text(code);
    const size_t nameWidth = EGetData::getMarketTypeFromSetCode(static_cast<int16_t>(hq.setcode)) == 100 ? 8 : 16;
    hq.gpname = EGetData::trim(r.bytes(nameWidth));
    readPrices(r, hq);
    const bool mainland = hq.setcode < 2;
    // The same 8 bytes have three readings: integers in a list record, floats on markets below 2,
    // and a date and time elsewhere. A list record takes the first reading whatever its market.
    if (listRecord) {
        hq.inside = static_cast<float>(r.i32());
        hq.outside = static_cast<float>(r.i32());
    } else if (mainland) {
        hq.inside = r.f32();
        hq.outside = r.f32();
    } else {
        hq.hqdate = r.i32();
        hq.hqtime = r.i32();
    }
    readLevels(r, hq);
    r.skip(1);
    if (mainland) {
        hq.J_zgb = r.f32();
        hq.ActiveCapital = r.f32();
        hq.J_addr = r.i16();
        hq.J_hy = r.i16();
        hq.J_zsz = r.f32();
        hq.J_syl = r.f32();
    } else {
        // This tail is 20 bytes like the one above, skips included, which is what lets
        // quoteRecordSize use a single constant for both.
        hq.preVolInstock = r.i32();
        hq.volInstock = r.i32();
        hq.J_addr = r.i16();
        r.skip(2);
        hq.J_zsz = r.f32();
        r.skip(4);
    }
    // Done last because both rules need the market and the decoded code.
    const auto setcode = static_cast<int16_t>(hq.setcode);
    hq.zsflag = EGetData::testZS(hq.gpcode, setcode);
    hq.dataPre = EGetData::quoteDecimals(*hq.gpcode, setcode);
}

}  // namespace quote

// ---- combined single-stock data (4617) -----------------------------------------------------------

namespace {

// Wire sizes, without padding: a minute is 2+4+4+4, a tick 2+4+4+2, a capital change 4+1+4*4. They
// are smaller than or laid out differently from the structs, so records cannot be copied whole.
constexpr size_t kMinuteRecord = 14;
constexpr size_t kBarRecord = 32;
constexpr size_t kTickRecord = 12;
constexpr size_t kFinanceRecord = 170;
constexpr size_t kCapitalRecord = 21;

// Records are filled in place: building them on the stack and copying them in stalls on
// store forwarding and costs more than the reading itself. A record wholly present is read
// without a bound check per field; one that runs past the answer field by field, as zeros.
template <class T>
T load(const uint8_t* p) {
    // memcpy because fields are packed and often unaligned (a minute's price sits at offset 2);
    // reading through a cast pointer would be undefined behaviour.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A forward iterator over record indexes that makes record i (`make(i)`), for a vector's range
// insert: the vector then grows once and keeps its end in a register while it fills, where a
// push_back per record stores and reloads the end through memory and waits on that chain. An
// index, not a pointer, is what moves: a maker that reads a second block of the answer beside the
// records (open interest) finds its value by the same index.
template <class Make>
struct Records {
    using iterator_category = std::forward_iterator_tag;
    using value_type = std::invoke_result_t<const Make&, size_t>;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = value_type;
    // Equality looks at the index alone, so the end iterator's own maker is carried along but not
    // called during an insert.
    size_t i;
    Make make;
    value_type operator*() const { return make(i); }
    Records& operator++() {
        ++i;
        return *this;
    }
    Records operator++(int) {
        Records was = *this;
        ++i;
        return was;
    }
    bool operator==(const Records& o) const { return i == o.i; }
    friend difference_type operator-(const Records& a, const Records& b) {
        return static_cast<difference_type>(a.i) - static_cast<difference_type>(b.i);
    }
};

// Appends records 0 to n - 1, each made by `make` from its index.
template <class T, class Make>
void appendRecords(std::vector<T>& out, size_t n, Make make) {
    // The forward category lets insert measure the range before filling it. `make` is copied with
    // the iterators, so it should capture only pointers and small values.
    out.insert(out.end(), Records<Make>{0, make}, Records<Make>{n, make});
}

// One field of a fixed-size record: the member it fills and its type on the wire.
template <auto Member, class Wire>
struct Field {};

// Fills `unit` from one record of `Size` bytes at the running offset, its fields in wire order.
template <size_t Size, class Unit, auto... Members, class... Wires>
void readRecord(quote::QuoteReader& r, Unit& unit, Field<Members, Wires>...) {
    // A field left out or given the wrong wire type changes the sum and stops the build, before it
    // can shift the fields behind it. Two swapped fields of equal size are not caught.
    static_assert((sizeof(Wires) + ...) == Size);
    if (r.has(Size)) {
        const uint8_t* p = r.cursor();
        // The fold below uses the comma operator, which runs strictly left to right; `offset` is
        // therefore right for each field in turn.
        size_t offset = 0;
        ((unit.*Members = load<Wires>(p + offset), offset += sizeof(Wires)), ...);
        r.skip(Size);
        return;
    }
    ((unit.*Members = r.at<Wires>(r.pos()), r.skip(sizeof(Wires))), ...);
}

// Fills only what the wire carries; `zaf` and `activeCapital` are left for the caller to set.
void readMinute(quote::QuoteReader& r, Minute_Unit& m) {
    readRecord<kMinuteRecord>(r, m, Field<&Minute_Unit::minute, int16_t>{}, Field<&Minute_Unit::now, float>{},
                              Field<&Minute_Unit::average, float>{}, Field<&Minute_Unit::nowvol, int32_t>{});
}

void readTick(quote::QuoteReader& r, TickInfo& t) {
    readRecord<kTickRecord>(r, t, Field<&TickInfo::minute, int16_t>{}, Field<&TickInfo::nowPrice, float>{},
                            Field<&TickInfo::nowVol, int32_t>{}, Field<&TickInfo::inOutFlag, int16_t>{});
}

void readBar(quote::QuoteReader& r, Analyse_Unit& a) {
    readRecord<kBarRecord>(r, a, Field<&Analyse_Unit::date, int32_t>{}, Field<&Analyse_Unit::time, int32_t>{},
                           Field<&Analyse_Unit::openp, float>{}, Field<&Analyse_Unit::highp, float>{},
                           Field<&Analyse_Unit::lowp, float>{}, Field<&Analyse_Unit::closep, float>{},
                           Field<&Analyse_Unit::amount, float>{}, Field<&Analyse_Unit::volumn, int32_t>{});
}

// Consumes 170 bytes: 50 of mixed fields, then 30 floats. It has no presence check of its own, so
// decodeCombData first looks whether anything is left.
FinanceData readFinance(quote::QuoteReader& r) {
    FinanceData f;
    f.ActiveCapital = r.f32();
    f.cdp = r.f32();
    f.nh = r.f32();
    f.nl = r.f32();
    f.ah = r.f32();
    f.al = r.f32();
    f.dkflag = r.i16();
    f.tbp = r.f32();
    f.stoplost = r.f32();
    f.leave = r.f32();
    f.J_addr = r.i16();
    f.J_hy = r.i16();
    f.J_gxrq = r.i32();
    f.J_start = r.i32();
    // The order of this list is the wire order; inserting or moving a name changes what every
    // later member receives.
    for (float* field : {&f.J_zgb, &f.J_zjhhy, &f.J_oldjly, &f.J_oldzysy, &f.J_bg, &f.J_hg, &f.J_mgsy2, &f.J_zzc,
                         &f.J_ldzc, &f.J_gdzc, &f.J_wxzc, &f.J_cqtz, &f.J_ldfz, &f.J_cqfz, &f.J_zbgjj, &f.J_jzc,
                         &f.J_zysy, &f.J_zyly, &f.J_qtly, &f.J_yyly, &f.J_tzsy, &f.J_btsy, &f.J_yywsz, &f.J_snsytz,
                         &f.J_lyze, &f.J_shly, &f.J_jly, &f.J_wfply, &f.J_tzmgjz, &f.J_HalfYearFlag})
        *field = r.f32();
    return f;
}

}  // namespace

std::vector<uint8_t> EGetData::getCombDataReq(const std::string& code, int32_t setcode, int32_t flags, int32_t period,
                                              int32_t mulNum, int32_t startxh, int32_t recNum, int32_t tickStartx,
                                              int32_t tickWantnum) {
    // Building the request also changes the object: the period of the latest request stays in this
    // member.
    analysePeriod = period;
    quote::QuoteWriter w;
    // All arguments but `flags` are narrowed to 16 bits, so values must lie within -32768 to 32767
    // to arrive intact.
    w.u16(4617).i16(static_cast<int16_t>(setcode)).code(code);
    w.i16(static_cast<int16_t>(period)).i16(static_cast<int16_t>(mulNum));
    w.i16(static_cast<int16_t>(startxh)).i16(static_cast<int16_t>(recNum));
    w.u32(static_cast<uint32_t>(flags));
    w.i16(static_cast<int16_t>(tickStartx)).i16(static_cast<int16_t>(tickWantnum));
    return w.take();
}

std::vector<uint8_t> EGetData::getCombDataReqEx(const std::string& code, int32_t setcode, int32_t flags,
                                                int32_t period, int32_t mulNum, int32_t startxh, int32_t recNum,
                                                int32_t tickStartx, int32_t tickWantnum, int32_t wParam,
                                                int32_t lParam) {
    // Same body with two 32-bit values at its end, so the positions of the earlier fields do not
    // change.
    auto body = getCombDataReq(code, setcode, flags, period, mulNum, startxh, recNum, tickStartx, tickWantnum);
    quote::QuoteWriter w;
    w.i32(wParam).i32(lParam);
    body.insert(body.end(), w.bytes().begin(), w.bytes().end());
    return body;
}

// The parts follow one another in the order of their flag bits and share one reader. Each must
// leave it exactly where the next part begins, even when its records are cut short or dropped.
CombData EGetData::decodeCombData(std::span<const uint8_t> answer) {
    CombData out;
    quote::QuoteReader r(answer, 18);
    out.flags = r.u32();
    // Without a quote part there is no market code; the minute part then has no per-minute block.
    int32_t market = 0;
    if (out.flags & 0x01) {
        // The quote starts at a fixed offset, passing over 8 bytes after the flags (18 to 21).
        // Without a quote the next part is read from offset 22.
        r.seek(30);
        SinHqInfo hq;
        quote::readQuoteRecord(r, hq);
        quote::applyShortChange(hq);
        // Comes after readQuoteRecord because it depends on the index flag and capital set there.
        quote::applyTurnover(hq);
        market = hq.setcode;
        out.hq = std::move(hq);
    }
    if (out.flags & 0x02) {
        const int16_t count = r.i16();
        if (count >= 1) {
            const size_t present = r.records(count, kMinuteRecord);
            std::vector<Minute_Unit> minutes;
            minutes.reserve(present);
            const size_t start = r.pos();
            for (size_t i = 0; i < present; ++i) readMinute(r, minutes.emplace_back());
            // Moves by the announced count, not by the records present, so a cut-off answer does
            // not make the following part start inside this one.
            r.seek(start + static_cast<size_t>(count) * kMinuteRecord);
            // Markets from 2 up send 4 more bytes per minute, 960 for 240 minutes. Only market
            // type 102 keeps them; for the others they still have to be stepped over.
            if (market >= 2) {
                if (getMarketTypeFromSetCode(static_cast<int16_t>(market)) == 102)
                    for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
                        const uint32_t v = r.u32();
                        if (i < minutes.size()) minutes[i].activeCapital = v;
                    }
                else
                    r.skip(static_cast<size_t>(count) * 4);
            }
            out.zst = std::move(minutes);
        }
    }
    if (out.flags & 0x04) {
        const size_t countAt = r.pos();
        const int16_t count = r.i16();
        if (count < 1) {
            r.seek(countAt);  // the part consumes nothing
        } else {
            out.fxtOffset = r.i16();
            const size_t present = r.records(count, kBarRecord);
            const size_t start = r.pos();
            std::vector<Analyse_Unit> bars;
            bars.reserve(present);
            for (size_t i = 0; i < present; ++i) {
                Analyse_Unit& bar = bars.emplace_back();
                readBar(r, bar);
                // A bar whose low or high is below 0.0001, or NaN, is read and then dropped, so
                // the list can be shorter than the announced count. The reader has already moved
                // past it.
                if (!(bar.lowp >= 0.0001f && bar.highp >= 0.0001f)) bars.pop_back();
            }
            r.seek(start + static_cast<size_t>(count) * kBarRecord);
            out.fxt = std::move(bars);
        }
    }
    if (out.flags & 0x08) {
        const int16_t count = r.i16();
        if (count >= 1) {
            r.skip(6);
            std::vector<TickInfo> ticks;
            // Only the reservation is limited to the records present. The loop may go on to
            // `count`, because a record past the end reads as minute 0 and stops it.
            ticks.reserve(r.records(count, kTickRecord));
            for (int16_t i = 0; i < count; ++i) {
                const size_t at = r.pos();
                TickInfo& t = ticks.emplace_back();
                readTick(r, t);
                // A record without a minute ends the list early. The reader goes back to the start
                // of that record, since the next part begins there and not after `count` records.
                if (t.minute <= 0) {
                    ticks.pop_back();
                    r.seek(at);
                    break;
                }
                // Unlike a missing minute, a missing price drops just this tick; its bytes stay
                // consumed and reading goes on.
                if (!(t.nowPrice > 0.01f)) ticks.pop_back();
            }
            out.tick = std::move(ticks);
        }
    }
    if (out.flags & 0x20) {
        FinanceData f;
        // With the flag set the result holds a finance record even when no bytes are left; it is
        // then a default-constructed one.
        if (r.remaining() > 0) f = readFinance(r);
        out.cwsj = f;
    }
    if (out.flags & 0x40) {
        const int16_t count = r.i16();
        if (count >= 1) {
            // This is the last part, so the reader need not be moved to the announced end.
            const size_t present = r.records(count, kCapitalRecord);
            std::vector<GBBQInfo> changes;
            changes.reserve(present);
            for (size_t i = 0; i < present; ++i) {
                GBBQInfo g;
                g.theDate = r.i32();
                g.theType = r.i8();
                g.B01 = r.f32();
                g.B02 = r.f32();
                g.B03 = r.f32();
                g.B04 = r.f32();
                changes.push_back(g);
            }
            out.gbbq = std::move(changes);
        }
    }
    return out;
}

// A key is set only for a part that was decoded, so callers must test for its presence. "FXT" may
// be there with an empty list when every bar was dropped, while a count below 1 leaves the key
// out.
void EGetData::getCombDataAns(const HqResultData& data, ns::Dictionary& result) {
    CombData comb = decodeCombData(answerBytes(data));
    result.setObject(intText(data.resultStat), "RESULTSTAT");
    result.setObject(intText(static_cast<int32_t>(comb.flags)), "FLAG");
    if (comb.hq) result.setObject(boxed(std::move(*comb.hq)), "GGHQ");
    if (comb.zst) result.setObject(boxedList(std::move(*comb.zst)), "ZST");
    if (comb.fxtOffset) result.setObject(intText(*comb.fxtOffset), "FXTOFFSET");
    if (comb.fxt) result.setObject(boxedList(std::move(*comb.fxt)), "FXT");
    if (comb.tick) result.setObject(boxedList(std::move(*comb.tick)), "TICK");
    if (comb.cwsj) result.setObject(boxed(*comb.cwsj), "CWSJ");
    if (comb.gbbq) result.setObject(boxedList(std::move(*comb.gbbq)), "GBBQ");
}

// ---- history minutes (4613) and the legacy direct requests --------------------------------------

std::vector<uint8_t> EGetData::getHisMinuteDataReq(const std::string& code, int16_t setcode, int32_t date) {
    quote::QuoteWriter w;
    w.u16(4613).i16(setcode).code(code).i32(date);
    return w.take();
}

namespace {
// Minute records with `zaf` and `nowvol` taken against the snapshot. The snapshot's figures are
// read once, not per record (the records could alias them for all the compiler knows). With
// `capitals`, the answer may carry each minute's open interest in a block of 32-bit values after
// the records: when the whole block is there it is read with them and skipped, and true returned.
bool readMinutes(quote::QuoteReader& r, int16_t count, const SinHqInfo& snapshot, std::vector<Minute_Unit>& out,
                 bool capitals = false) {
    // Must precede the cast to size_t, where a negative count would turn into a huge one.
    if (count < 1) return false;
    const float close = snapshot.closeP;
    const bool index = snapshot.zsflag;
    const size_t n = static_cast<size_t>(count);
    out.reserve(out.size() + n);
    // Records wholly present are made straight from the bytes in one range insert (no zero fill
    // first, no reader position kept in memory per record); the rest field by field, as zeros
    // past the end.
    const size_t whole = r.records(count, kMinuteRecord);
    // Needs all records and all their 4-byte values: 18 bytes per minute, 4320 for 240 minutes.
    // Otherwise the caller deals with the block itself.
    const bool withCapitals = capitals && whole == n && r.has((kMinuteRecord + 4) * n);
    if (whole > 0) {
        const uint8_t* p = r.cursor();
        // `zaf` and `nowvol` are taken against the snapshot's close and index flag.
        const auto minute = [p, close, index](size_t i, uint32_t interest) {
            // Packed offsets: minute 0, price 2, average 6, volume 10. The initializer below must
            // follow the order in which Minute_Unit declares its members.
            const uint8_t* q = p + i * kMinuteRecord;
            const int32_t vol = load<int32_t>(q + 10);
            const float now = load<float>(q + 2);
            return Minute_Unit{load<int16_t>(q), now, load<float>(q + 6), quote::changeRate(now, close),
                               index ? vol / 100 : vol, interest};
        };
        if (withCapitals) {
            // The block begins after all n records; this holds because `withCapitals` requires
            // `whole` to equal n.
            const uint8_t* capital = p + kMinuteRecord * n;
            appendRecords(out, whole, [minute, capital](size_t i) { return minute(i, load<uint32_t>(capital + 4 * i)); });
        } else {
            appendRecords(out, whole, [minute](size_t i) { return minute(i, 0); });
        }
        r.skip(whole * kMinuteRecord);
    }
    // Gives the records past the end the same treatment as the fast path, so `out` grows by
    // exactly `count` either way.
    for (size_t i = whole; i < n; ++i) {
        Minute_Unit& rest = out.emplace_back();
        readMinute(r, rest);
        rest.zaf = quote::changeRate(rest.now, close);
        if (index) rest.nowvol /= 100;
    }
    // The values were read through a pointer, so the reader still has to be moved over them.
    if (withCapitals) r.skip(4 * n);
    return withCapitals;
}
}  // namespace

void EGetData::decodeHisMinutes(std::span<const uint8_t> answer, const SinHqInfo& snapshot, float& pclose,
                                std::vector<Minute_Unit>& out) {
    // Layout after the 18-byte header: a close at 18, the count at 22, records from 24. The close
    // goes to the caller through `pclose`; the rates are taken against the snapshot's close.
    quote::QuoteReader r(answer, 18);
    pclose = r.f32();
    const int16_t count = r.i16();
    if (count < 1) return;
    // `out` may already hold minutes, and new ones are appended; the index of the first new one is
    // kept for the open interest below.
    const size_t first = out.size();
    out.reserve(first + static_cast<size_t>(count));
    if (readMinutes(r, count, snapshot, out, true)) return;
    // Open interest that is not wholly there: what there is, zeros past the end.
    if (answer.size() > 24 + kMinuteRecord * static_cast<size_t>(count)) {
        // Reached only when bytes follow the records, for 240 minutes an answer longer than 3384
        // bytes. The pointer is taken after readMinutes has finished growing the vector, and the
        // reader now stands just behind the records.
        Minute_Unit* m = out.data() + first;
        for (int16_t i = 0; i < count; ++i) m[i].activeCapital = r.u32();
    }
}

void EGetData::getHisMinuteDataAsn(float& pclose, std::vector<Minute_Unit>& out, const HqResultData& data) const {
    // Rates and index scaling come from the current quote, so that quote has to be set for the
    // same stock before this is called.
    decodeHisMinutes(answerBytes(data), currHpAnsSnapshot(), pclose, out);
}

std::vector<uint8_t> EGetData::getCurrStockReq(const std::string& code, int16_t setcode) {
    quote::QuoteWriter w;
    w.u16(4605).i16(setcode).code(code);
    return w.take();
}

std::vector<uint8_t> EGetData::getMinuteDataReq(const std::string& code, int16_t setcode) {
    quote::QuoteWriter w;
    w.u16(4606).i16(setcode).code(code);
    return w.take();
}

std::vector<uint8_t> EGetData::getAnalyseDataReq(const std::string& code, int16_t setcode, int16_t period,
                                                 int16_t mulNum, int16_t startxh, int16_t recNum) {
    quote::QuoteWriter w;
    w.u16(4607).i16(setcode).code(code).i16(period).i16(mulNum).i16(startxh).i16(recNum);
    return w.take();
}

void EGetData::getCurrStockAsn() {
    // Holding the shared pointer keeps the bytes alive during parsing, even if the connection lets
    // go of its own reference meanwhile.
    auto answer = m_comm ? m_comm->getAnsData() : nullptr;
    if (!answer) return;
    quote::QuoteReader r(*answer, 24);
    SinHqInfo hq;
    hq.setcode = r.i16();
    hq.gpcode = ns::decode(r.bytes(6), ns::Encoding::UTF8).value_or("");
    // The name is 8 bytes here for every market, and the two fields after the prices are always
    // floats; readQuoteRecord, which varies both, cannot be used in its place.
    hq.gpname = ns::decode(r.bytes(8), ns::Encoding::GB18030).value_or("");
    quote::readPrices(r, hq);
    hq.inside = r.f32();
    hq.outside = r.f32();
    quote::readLevels(r, hq);
    const auto setcode = static_cast<int16_t>(hq.setcode);
    hq.zsflag = testZS(hq.gpcode, setcode);
    hq.dataPre = quoteDecimals(*hq.gpcode, setcode);
    hq.zaf = quote::changeRate(hq.nowP, hq.closeP);
    // Publishes the quote as the snapshot that getMinuteDataAsn and getHisMinuteDataAsn calculate
    // against, so it should be decoded before them.
    setCurrHpAns(hq);
}

void EGetData::getMinuteDataAsn() {
    auto answer = m_comm ? m_comm->getAnsData() : nullptr;
    if (!answer) return;
    quote::QuoteReader r(*answer, 18);
    const int16_t count = r.i16();
    std::vector<Minute_Unit> minutes;
    if (count >= 1) readMinutes(r, count, currHpAnsSnapshot(), minutes);
    // Parsing is finished before the lock is taken, so other holders wait only for the move. A
    // count below 1 replaces the earlier minutes with an empty list.
    std::lock_guard lock(m_decodeLock);
    minute_data = std::move(minutes);
}

void EGetData::getAnalyseDataAsn() {
    auto answer = m_comm ? m_comm->getAnsData() : nullptr;
    if (!answer) return;
    quote::QuoteReader r(*answer, 18);
    const int16_t count = r.i16();
    const size_t present = r.records(count, kBarRecord);
    std::vector<Analyse_Unit> bars;
    bars.reserve(present);
    // Bars are kept whatever their prices, in contrast to decodeCombData, which drops those
    // without a low or high.
    for (size_t i = 0; i < present; ++i) readBar(r, bars.emplace_back());
    std::lock_guard lock(m_decodeLock);
    analyse_data = std::move(bars);
}

// ---- tick pages (4608) ---------------------------------------------------------------------------

std::vector<uint8_t> EGetData::getTickDataReqEx(const std::string& code, int16_t setcode, int16_t startx,
                                                int16_t wantnum) {
    quote::QuoteWriter w;
    w.u16(4608).i16(setcode).code(code).i16(startx).i16(wantnum);
    return w.take();
}

void EGetData::decodeTicks(std::span<const uint8_t> answer, std::vector<TickInfo>& out) {
    quote::QuoteReader r(answer, 18);
    const int16_t count = r.i16();
    // Passes over the six bytes between count and records; getTIckDaraAnsEx reads them as a 16-bit
    // value at 20 and a 32-bit one at 22.
    r.seek(26);
    const size_t present = r.records(count, kTickRecord);
    if (present == 0) return;
    // Only wholly present records are read; a record without a minute ends the page. The page's
    // length is found first, four minutes a step, and its records are made in one range insert.
    const uint8_t* const p = r.cursor();
    // With ten records and no minute in record 6, the first step accepts 0 to 3, the second finds
    // the gap among 4 to 7 and stops, and the single steps add 4 and 5: n is 6.
    size_t n = 0;
    for (const uint8_t* q = p; n + 4 <= present; n += 4, q += 4 * kTickRecord)
        if (std::min(std::min(load<int16_t>(q), load<int16_t>(q + kTickRecord)),
                     std::min(load<int16_t>(q + 2 * kTickRecord), load<int16_t>(q + 3 * kTickRecord))) <= 0)
            break;
    while (n < present && load<int16_t>(p + n * kTickRecord) > 0) ++n;
    // Ticks without a price are kept here, unlike in decodeCombData. The maker reads through `p`,
    // which is valid because the insert finishes before the answer can go away.
    appendRecords(out, n, [p](size_t i) {
        const uint8_t* q = p + i * kTickRecord;
        return TickInfo{load<int16_t>(q), load<float>(q + 2), load<int32_t>(q + 6), load<int16_t>(q + 10)};
    });
}

void EGetData::getTIckDaraAns(ns::Array& out, const HqResultData& data) {
    std::vector<TickInfo> ticks;
    decodeTicks(answerBytes(data), ticks);
    for (auto& t : ticks) out.add(boxed(t));
}

uint32_t EGetData::getTIckDaraAnsEx(ns::Array& out, const HqResultData& data) {
    getTIckDaraAns(out, data);
    quote::QuoteReader r(answerBytes(data));
    // The last element added is a text, not a tick, and it is added even when the page is empty;
    // callers must take it off before treating the array as ticks.
    out.add(intText(r.at<int16_t>(20)));
    return r.at<uint32_t>(22);
}
