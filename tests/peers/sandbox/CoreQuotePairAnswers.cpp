/*
 * Decodes binary quote requests at fixed offsets and answers them with records built from the
 * sandbox securities. ServeQuotePairAnswers ties each request number to its function; each call
 * works from the request and the fixtures alone and keeps no state between requests. Read and Text
 * give zero or an empty text past the end of the body, so a short request runs on with default
 * values. Single-security answers mostly go through Any, which puts a stock in the place of an
 * unknown one, while list answers leave unknown entries out. Field order and padding are the wire
 * layout, so a changed width shifts everything after it.
 */
#include "tests/peers/sandbox/CoreQuotePairAnswers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "platform/foundation/Encoding.h"
#include "tests/peers/quote/LeRecord.h"
#include "tests/peers/quote/QuoteListFixtures.h"

namespace qor::peers {

namespace {

using Bytes = std::span<const uint8_t>;
namespace qf = QuoteFixtures;

template <class T>
T Read(Bytes b, size_t at) {
    // Copies instead of casting the pointer, because the offsets are often unaligned (17, 21, 59,
    // 113). A value that would reach past the end is not read in part but stays zero.
    T v{};
    if (at + sizeof(T) <= b.size()) std::memcpy(&v, b.data() + at, sizeof(T));
    return v;
}

std::string Text(Bytes b, size_t at, size_t width) {
    if (at >= b.size()) return {};
    const char* p = reinterpret_cast<const char*>(b.data() + at);
    // The text ends at the first zero byte, at the field's width or at the end of the body,
    // whichever comes first, so a field filled to the brim needs no terminator.
    return std::string(p, strnlen(p, std::min(width, b.size() - at)));
}

std::string Gbk(const std::string& utf8) { return ns::encode(utf8, ns::Encoding::GB18030).value_or(""); }

std::string Out(LeRecord& r) { return std::string(r.data().begin(), r.data().end()); }

// The security a record names by its market (u16 at `at`) and code (22 bytes after it).
const SandboxSecurity* Named(Bytes b, size_t at) { return qf::find(Read<int16_t>(b, at), Text(b, at + 2, 22)); }

// Stands in the fourth sandbox security for one that was not found, so the answer is still a full
// record. The answer then names that security, not the requested one.
const SandboxSecurity& Any(const SandboxSecurity* s) { return s ? *s : qf::securities()[3]; }

// The sandbox's mainland stocks, in list order.
std::vector<const SandboxSecurity*> Stocks() {
    std::vector<const SandboxSecurity*> out;
    for (const auto& s : qf::securities())
        if (qf::marketClass(s.setcode) == 100 && !s.index) out.push_back(&s);
    return out;
}

float Rise(const SandboxSecurity& s) {
    const qf::Snapshot q = qf::snapshot(s);
    return q.close > 0 ? (q.now - q.close) / q.close : 0;
}

// ---- snapshots ------------------------------------------------------------------------------------

// The value of a combined-answer column for the security; the two indexes carry the new-share
// counts in "VolInStock".
uint32_t ColumnValue(const SandboxSecurity& s, int mask, int bit) {
    const qf::Snapshot q = qf::snapshot(s);
    // Each column is four raw bytes, whether it holds a float or an integer. Copying the bits
    // keeps the float intact, where a plain conversion would turn 10.25 into the integer 10.
    const auto f = [](float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return u;
    };
    // A tenth above and below the close: 10.00 gives 11.00 and 9.00. The remaining bits of the
    // second mask are written as zero.
    if (mask == 2) return bit == 0 ? f(q.close * 1.1f) : bit == 1 ? f(q.close * 0.9f) : 0;
    switch (bit) {
    case 0: return f(q.close);
    case 1: return f(q.open);
    case 2: return f(q.high);
    case 3: return f(q.low);
    case 4: return f(q.now);
    case 5: return static_cast<uint32_t>(q.volume);
    case 7: return f(q.amount);
    case 17: return f(q.bid);
    case 18: return f(q.ask);
    case 22: return (s.code == "399001" || s.code == "999999") ? kSandboxNewShareCounts : 0;
    case 29: return f(Rise(s));
    default: return 0;
    }
}

// The mask 2 bits that carry a value.
constexpr uint32_t kMask2Columns = 0x3F | 1u << 8 | 1u << 11 | 1u << 24 | 1u << 25 | 1u << 27 | 1u << 28 |
                                   1u << 30 | 1u << 31;

std::string Combined(uint32_t mask1, uint32_t mask2, const std::vector<const SandboxSecurity*>& list) {
    // Reduced before it is written to the header, so the mask the client reads back names exactly
    // the columns that follow. Echoing the requested mask would make it expect columns that are
    // not there.
    mask2 &= kMask2Columns;
    LeRecord r;
    r.u32(mask1).u32(mask2).zeros(16).i16(static_cast<int16_t>(list.size()));
    for (const SandboxSecurity* s : list) {
        r.i16(s->setcode).text(s->code, 22).text(Gbk(s->name), 44);
        // Columns follow in bit order, all of the first mask before the second. A first mask of
        // 0x11 and an empty second one give the close (bit 0) and the last price (bit 4), eight
        // bytes per security.
        for (int mask = 1; mask <= 2; ++mask)
            for (int bit = 0; bit < 32; ++bit)
                if ((mask == 1 ? mask1 : mask2) >> bit & 1u) r.u32(ColumnValue(*s, mask, bit));
    }
    return Out(r);
}

std::string AnswerHQInfo(Bytes b, uint8_t) {
    const SandboxSecurity* s = Named(b, 2);
    const qf::Snapshot q = s ? qf::snapshot(*s) : qf::Snapshot{};
    // Four switches, one for each optional section below. The head repeats them as 0 or 1, and all
    // as 0 for an unknown security, so the client knows which sections to expect.
    const uint8_t want[4] = {Read<uint8_t>(b, 26), Read<uint8_t>(b, 27), Read<uint8_t>(b, 28), Read<uint8_t>(b, 29)};
    const int8_t levels = s ? static_cast<int8_t>(std::min<int>(Read<uint8_t>(b, 31), 10)) : 0;
    LeRecord r;
    for (uint8_t w : want) r.u8(s && w ? 1 : 0);
    r.u8(0).i8(levels).zeros(2).i16(s ? s->setcode : 0).text(s ? s->code : "", 22).text(s ? Gbk(s->name) : "", 44);
    r.i8(s && s->setcode >= 2 ? 3 : 2).zeros(19);
    // The sections come in the order of their switches and are left out entirely when not wanted.
    // The zeros fill them to 120, 80, 240 and 240 bytes; a value added to one must take its bytes
    // from that padding.
    if (s && want[0]) {
        r.i32(qf::sandboxDay()).i32(150000).i32(4800).f32(q.close).f32(q.open).f32(q.high).f32(q.low).f32(q.now);
        r.f32(q.now).i32(q.volume).f32(q.amount).i32(q.inside).i32(q.outside).u8(0).zeros(29).i32(4800);
        r.f32(1.0f).f32(0.5f).f32((q.high + q.low) / 2).f32(q.bid).f32(q.ask).i32(q.inside).i32(q.outside).zeros(6);
    }
    if (s && want[1]) {
        r.f32(q.close * 1.1f).f32(q.close * 0.9f).f32(1e9f).f32(8e8f).f32(0.5f).f32(6.0f).f32(0.2f).f32(q.close * 1e9f);
        r.f32(12.0f).i16(0).i32(qf::industry(*s)).f32(Rise(*s)).zeros(34);
    }
    if (s && want[2]) r.f32(q.amount).zeros(236);
    if (s && want[3]) r.f32(8e8f).f32(1e9f).i16(0).i32(qf::industry(*s)).i32(20251231).i32(19991110).zeros(218);
    for (int i = 0; i < levels; ++i) {
        // Markets 0 and 1 step by a cent, the others by a thousandth of the last price, so 350
        // steps by 0.35. With a bid of 10.00 and cent steps the third level is 9.98 with a volume
        // of 300.
        const float step = s->setcode < 2 ? 0.01f : 0.001f * q.now;
        r.f32(q.bid - step * i).i32(100 * (i + 1)).u16(static_cast<uint16_t>(i + 1));
        r.f32(q.ask + step * i).i32(120 * (i + 1)).u16(static_cast<uint16_t>(i + 2));
    }
    return Out(r);
}

// Answers for the securities the request lists: masks at 2 and 6, the count at 22, then entries of
// 24 bytes. Unknown ones are dropped, so the answer's count can be lower than the requested one
// and the client has to match by code, not by position.
std::string AnswerCombHQ(Bytes b, uint8_t) {
    std::vector<const SandboxSecurity*> list;
    const uint16_t n = Read<uint16_t>(b, 22);
    for (size_t i = 0; i < n; ++i)
        if (const SandboxSecurity* s = Named(b, 24 + 24 * i)) list.push_back(s);
    return Combined(Read<uint32_t>(b, 2), Read<uint32_t>(b, 6), list);
}

std::string AnswerMultiHQ(Bytes b, uint8_t) {
    const std::vector<const SandboxSecurity*> all = qf::domain(Read<int16_t>(b, 2));
    // A negative start counts as 0, as the cast would otherwise make it huge. A start beyond the
    // list gives an empty page, and the last page is short: 12 securities from 10 on with 5 wanted
    // give 2.
    const size_t start = static_cast<size_t>(std::max(Read<int32_t>(b, 17), 0));
    std::vector<const SandboxSecurity*> page;
    for (size_t i = start; i < all.size() && page.size() < Read<uint16_t>(b, 21); ++i) page.push_back(all[i]);
    return Combined(Read<uint32_t>(b, 25), Read<uint32_t>(b, 29), page);
}

// ---- ticks and order queues -------------------------------------------------------------------------

std::string AnswerTicks(Bytes b, uint8_t) {
    const SandboxSecurity& s = Any(Named(b, 2));
    const auto day = qf::minutes(s);
    const size_t want = std::min<size_t>(Read<uint16_t>(b, 34), 50);
    // Never more than the day holds, which keeps the unsigned subtraction in the loop from
    // wrapping round.
    const size_t n = std::min(want, day.size());
    LeRecord r;
    r.i16(s.setcode).text(s.code, 22).i32(qf::sandboxDay()).i8(Read<int8_t>(b, 36)).i16(static_cast<int16_t>(n));
    r.i32(0).i32(static_cast<int32_t>(day.size()));
    // In the unit of the quote (4650) beside them, as the hub's ticks.
    const auto volumes = qf::tickVolumes(s, day);
    for (size_t i = 0; i < n; ++i) {
        // Sends the latest ticks, oldest of them first: with 240 minutes in the day and 50 wanted,
        // the indexes run from 190 to 239. Volumes were worked out for the whole day and so take
        // the same index.
        const size_t at = day.size() - n + i;
        r.i32(day[at].minute * 60).f32(day[at].now).i32(volumes[at]).i32(0).i16(static_cast<int16_t>(i % 2));
    }
    return Out(r);
}

std::string AnswerPriceLevels(Bytes b, uint8_t) {
    const SandboxSecurity& s = Any(Named(b, 2));
    const qf::Snapshot q = qf::snapshot(s);
    // A request for no levels still gets one, and ten is the most. Both sides have the same
    // number.
    const int16_t n = static_cast<int16_t>(std::clamp<int>(Read<uint16_t>(b, 26), 1, 10));
    LeRecord r;
    r.i16(s.setcode).text(s.code, 22).i32(1001).i32(2002).i16(n).i16(n);
    // All bids come first, stepping down by 0.01, then all asks, stepping up. Only the best level
    // of each side has its flag byte set.
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i < n; ++i)
            r.f32(side == 0 ? q.bid - 0.01f * i : q.ask + 0.01f * i).i32(100 * (i + 1)).i8(i == 0 ? 1 : 0).i16(
                static_cast<int16_t>(i + 3));
    return Out(r);
}

std::string AnswerQueue(Bytes b, uint8_t) {
    const SandboxSecurity& s = Any(Named(b, 2));
    LeRecord r;
    r.i16(s.setcode).text(s.code, 22).i32(Read<uint8_t>(b, 26) ? 1 : 2).i16(3).i16(100).i16(500).i16(1200);
    return Out(r);
}

// ---- new shares and symbol search ------------------------------------------------------------------------

std::string AnswerNewShares(Bytes, uint8_t) {
    struct Issue {
        int16_t setcode;
        const char* code;
        const char* name;
        float price;
    };
    // The record count further down is written as a plain 2, so it has to change together with
    // this table. The codes must be digits, as they are also sent as numbers.
    constexpr Issue kIssues[] = {{1, "732001", "沪新股一", 9.87f}, {0, "301001", "深新股二", 22.50f}};
    // Published today, subscribed on the next trading day, allotted three trading days after today.
    const int32_t today = qf::sandboxDay(), subscription = qf::tradingDayAfter(1), allotment = qf::tradingDayAfter(3);
    LeRecord r;
    r.i16(2).i32(today).zeros(4);
    for (const Issue& i : kIssues) {
        r.i16(i.setcode).text(i.code, 11).text(Gbk(i.name), 11).i32(subscription).f32(i.price).f32(22.9f).i32(today);
        r.f32(0.03f).i32(std::atoi(i.code)).f32(1.5f).i32(allotment).f32(i.price).f32(1.5f).f32(22.9f).zeros(8);
    }
    return Out(r);
}

// Securities whose code or spelling begins with the text (case-insensitively for letters).
std::string AnswerSymbols(const ::peers::SkepPacket& request) {
    // This handler is given the whole packet instead of its body, so the bytes are wrapped here to
    // use the same readers as the others.
    const Bytes b(reinterpret_cast<const uint8_t*>(request.body.data()), request.body.size());
    std::string text = Text(b, 0, 51);
    // The character goes in as unsigned because toupper is undefined for negative values, which
    // bytes of Chinese text would give where char is signed.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    // A count of 0 means the default of 20; larger wishes are cut to 50, which also keeps the
    // counter within its one byte.
    const size_t want = std::min<size_t>(Read<uint8_t>(b, 55) ? Read<uint8_t>(b, 55) : 20, 50);
    LeRecord list;
    uint8_t k = 0;
    for (const auto& s : qf::securities()) {
        // Every code begins with an empty text, so without this check an empty search would return
        // the first securities of the list.
        if (k >= want || text.empty()) break;
        const std::string spelling = qf::spelling(s);
        if (s.code.rfind(text, 0) != 0 && spelling.rfind(text, 0) != 0) continue;
        // Entries vary in length, their three texts each closed by a zero byte. They are gathered
        // in a record of their own because the head needs their number and total size first.
        list.u8(static_cast<uint8_t>(s.setcode)).bytes(s.code).u8(0).bytes(Gbk(s.name)).u8(0).bytes(spelling).u8(0);
        list.zeros(4);
        ++k;
    }
    LeRecord r;
    r.u8(k).u8(0).u16(static_cast<uint16_t>(list.size())).bytes(list.data());
    return Out(r);
}

// ---- deep warnings ---------------------------------------------------------------------------------------

std::string AnswerDeepWarnings(Bytes b, uint8_t) {
    std::vector<const SandboxSecurity*> list;
    const uint16_t n = Read<uint16_t>(b, 21);
    for (size_t i = 0; i < n; ++i)
        if (const SandboxSecurity* s = Named(b, 23 + 24 * i)) list.push_back(s);
    // A request that names nothing gets two fixed securities. One that names only unknown
    // securities gets an empty list instead.
    if (n == 0) list = {&qf::securities()[3], &qf::securities()[4]};
    LeRecord r;
    r.i16(static_cast<int16_t>(list.size() * 2));
    std::string names;
    for (const SandboxSecurity* s : list) {
        const qf::Snapshot q = qf::snapshot(*s);
        // A sharp move by the day's rise, then main-force buying at the last price.
        r.i16(s->setcode).text(s->code, 7).i16(Rise(*s) >= 0 ? 4 : 5).i16(1).zeros(2).u8(0).f32(Rise(*s)).zeros(9);
        r.i8(10).i16(3000);
        r.i16(s->setcode).text(s->code, 7).i16(3).i16(2).zeros(2).u8(0).f32(q.now).f32(50000).zeros(5);
        r.i8(14).i16(5010);
        // Added twice, once for each record, since the names follow after all records and are
        // matched to them by order.
        for (int i = 0; i < 2; ++i) names += Gbk(s->name) + ",";
    }
    r.bytes(names);
    return Out(r);
}

// ---- charts ------------------------------------------------------------------------------------------------

std::string AnswerMinutes(Bytes b, uint8_t) {
    const SandboxSecurity& s = Any(Named(b, 2));
    const auto day = qf::minutes(s);
    LeRecord r;
    // Repeats the requested date, or gives the sandbox's day when it is 0. The minutes that follow
    // are the same for any date.
    r.i16(s.setcode).text(s.code, 22).i32(Read<int32_t>(b, 26) ? Read<int32_t>(b, 26) : qf::sandboxDay()).u8(0);
    r.f32(s.close).i16(static_cast<int16_t>(day.size()));
    // In the unit of the quote (4650) beside them, as the hub's minutes.
    const auto volumes = qf::minuteVolumes(s, day);
    for (size_t i = 0; i < day.size(); ++i)
        r.i16(day[i].minute).f32(day[i].now).f32(day[i].average).i32(volumes[i]).zeros(4);
    return Out(r);
}

std::string AnswerBars(Bytes b, uint8_t) {
    const SandboxSecurity& s = Any(Named(b, 2));
    const int16_t n = static_cast<int16_t>(std::clamp<int>(Read<int16_t>(b, 34), 0, 60));
    LeRecord r;
    r.i16(s.setcode).text(s.code, 22).i16(Read<int16_t>(b, 26)).u8(0).i16(n).i32(Read<int32_t>(b, 30));
    float price = s.close;
    for (int i = 0; i < n; ++i) {
        // Moves the price by -2, 0, +2, -1 and +1 per cent in turn, so equal requests give equal
        // charts. From a close of 100 the bars end at 98, 98, 99.96, 98.96 and 99.95.
        const float next = price * (1.0f + 0.01f * static_cast<float>((i * 7) % 5 - 2));
        // Each bar opens at the previous close, and the high and low lie one per cent outside the
        // larger and smaller of open and close, so a bar is always consistent in itself.
        r.i32(20251101 + i).i32(0).f32(price).f32(std::max(price, next) * 1.01f).f32(std::min(price, next) * 0.99f);
        r.f32(next).f32(next * 1e6f).i32(10000 + 100 * i).f32(0);
        price = next;
    }
    return Out(r);
}

std::string AnswerShapeMatch(Bytes b, uint8_t) {
    const int16_t want = std::clamp<int16_t>(Read<int16_t>(b, 113), 0, 5);
    const float floor = Read<float>(b, 59);
    const std::vector<const SandboxSecurity*> stocks = Stocks();
    LeRecord results;
    int16_t n = 0;
    for (const SandboxSecurity* s : stocks) {
        // Matches fall by 2.5 from 99, so the first one under the floor ends the search. A floor
        // of 95 gives two results, 99 and 96.5, as the third would be 94.
        const float match = 99.0f - static_cast<float>(n) * 2.5f;
        if (n >= want || match < floor) break;
        results.i16(s->setcode).text(s->code, 9).text(Gbk(s->name), 15).f32(match);
        ++n;
    }
    LeRecord r;
    r.i32(1).zeros(2).i16(n).bytes(results.data());
    return Out(r);
}

// ---- market information ---------------------------------------------------------------------------------

std::string AnswerTip(Bytes b, uint8_t) {
    const SandboxSecurity& s = Any(Named(b, 2));
    const std::string text = s.name + "：今日无重大事项";
    LeRecord r;
    // The length counts the bytes of the text, not its characters, and leaves out the zero byte
    // after it.
    r.i16(s.setcode).text(s.code, 22).i8(Read<int8_t>(b, 26)).i16(static_cast<int16_t>(text.size())).bytes(text).u8(0);
    return Out(r);
}

std::string AnswerSeats(Bytes b, uint8_t) {
    // The code field is 36 bytes wide in this request, so Named, which reads 22, is not used.
    const SandboxSecurity* s = qf::find(Read<int16_t>(b, 2), Text(b, 4, 36));
    const SandboxSecurity& sec = Any(s);
    constexpr const char* kSeats[] = {"中信证券", "华泰证券", "国泰君安", "招商证券", "广发证券"};
    LeRecord r;
    r.i16(sec.setcode).text(sec.code, 22).u8(3).u8(2);
    // Both tables have 80 fixed places, all numbers before all names. Only the first five are
    // filled, and that limit must match the length of kSeats, which is read under it.
    for (size_t i = 0; i < 80; ++i) r.text(i < 5 ? std::to_string(1001 + i) : "", 5);
    for (size_t i = 0; i < 80; ++i) r.text(i < 5 ? Gbk(kSeats[i]) : "", 11);
    return Out(r);
}

std::string AnswerMarketChange(Bytes, uint8_t) {
    const std::vector<const SandboxSecurity*> stocks = Stocks();
    LeRecord r;
    r.zeros(20).i32(2).i32(2);
    constexpr const char* kSectors[] = {"银行", "白酒"};
    for (int i = 0; i < 2; ++i) {
        r.i8(static_cast<int8_t>(1 + i)).i32(93500 + 100 * i).text(Gbk(kSectors[i]), 30).text(Gbk("快速拉升"), 10);
        r.i8(2).i32(880001 + i).f32(0.021f + 0.01f * static_cast<float>(i));
        for (int k = 0; k < 3; ++k) {
            // The first sector takes stocks 0 to 2 and the second 3 to 5. The remainder wraps
            // round when there are fewer than six, but at least one stock has to exist.
            const SandboxSecurity& s = *stocks[static_cast<size_t>(i * 3 + k) % stocks.size()];
            // The name is cut after encoding, so the 8 are bytes: four characters of two bytes
            // each. The field is 12 wide for the third stock and 10 for the others.
            r.i8(static_cast<int8_t>(s.setcode)).text(s.code, 9).f32(Rise(s)).text(Gbk(s.name).substr(0, 8), k == 2 ? 12 : 10);
        }
    }
    return Out(r);
}

std::string AnswerBlock(Bytes b, uint8_t) {
    const std::string id = Text(b, 28, 20).empty() ? "BK0001" : Text(b, 28, 20);
    // Encoded before its size is taken, because the length field counts the encoded bytes and the
    // Chinese name is longer in UTF-8.
    const std::string text = Gbk("<block id=\"" + id + "\"><name>沙盒板块</name><stock>600000</stock></block>");
    LeRecord r;
    r.i8(Read<int8_t>(b, 26)).i8(Read<int8_t>(b, 27)).text(id, 19).i16(1).u32(static_cast<uint32_t>(text.size()));
    r.bytes(text);
    return Out(r);
}

std::string AnswerConditions(Bytes b, uint8_t) {
    const std::vector<const SandboxSecurity*> stocks = Stocks();
    // Raised to 0 before the cast, since a negative count would become a huge size and then return
    // the whole list. The stocks are the first ones in list order, whatever conditions were sent.
    const size_t want = std::min<size_t>(static_cast<size_t>(std::max<int16_t>(Read<int16_t>(b, 30), 0)), stocks.size());
    LeRecord r;
    r.i16(static_cast<int16_t>(want));
    for (size_t i = 0; i < want; ++i) r.i16(stocks[i]->setcode).text(stocks[i]->code, 22);
    return Out(r);
}

// Trading days (Monday to Friday) from the base date, one per day value.
std::string AnswerDates(Bytes b, uint8_t) {
    const int32_t base = Read<int32_t>(b, 2);
    const int16_t m = std::clamp<int16_t>(Read<int16_t>(b, 12), 0, 80);
    LeRecord r;
    r.i16(m);
    for (int i = 0; i < m; ++i) {
        const int offset = Read<int16_t>(b, 14 + 2 * static_cast<size_t>(i));
        // Whole weeks of five trading days keep the weekday; the sandbox counts calendar weeks.
        const int days = offset / 5 * 7 + offset % 5;
        r.i32(base + days);
    }
    return Out(r);
}

std::string AnswerHotList(Bytes b, uint8_t) {
    const std::vector<const SandboxSecurity*> stocks = Stocks();
    const size_t want = std::min<size_t>(static_cast<size_t>(std::max<int16_t>(Read<int16_t>(b, 4), 0)), stocks.size());
    LeRecord r;
    r.i32(qf::sandboxDay()).i16(static_cast<int16_t>(want));
    // The rank value falls by one per stock from 100, so the list order is also the order of heat.
    for (size_t i = 0; i < want; ++i)
        r.i16(stocks[i]->setcode).text(stocks[i]->code, 23).text(Gbk(stocks[i]->name), 45).i16(
            static_cast<int16_t>(100 - i)).i16(0);
    return Out(r);
}

std::string AnswerOptions(Bytes, uint8_t) {
    const std::string text = "1,10000001,1,10000002,0,90000001";
    LeRecord r;
    r.zeros(2).i16(static_cast<int16_t>(text.size())).bytes(text);
    return Out(r);
}

}  // namespace

void ServeQuotePairAnswers(const RegisterRedirect& answer, ::peers::InetServer& server) {
    struct Row {
        uint16_t request;
        std::string (*answer)(Bytes, uint8_t);
    };
    // The functions share one signature so that they fit this table, even where they ignore the
    // body or the byte after it. A new answer needs only its function and a row here.
    constexpr Row kRows[] = {
        {4650, AnswerHQInfo},      {4651, AnswerCombHQ},      {4652, AnswerMultiHQ},   {4653, AnswerMinutes},
        {4654, AnswerBars},        {4655, AnswerTicks},       {4672, AnswerPriceLevels}, {4673, AnswerQueue},
        {4659, AnswerNewShares},   {4663, AnswerDeepWarnings}, {4690, AnswerShapeMatch}, {4668, AnswerTip},
        {4640, AnswerSeats},       {4677, AnswerMarketChange}, {4632, AnswerBlock},     {4667, AnswerConditions},
        {4666, AnswerDates},       {4664, AnswerHotList},     {4660, AnswerOptions},
    };
    for (const Row& row : kRows) answer(row.request, row.answer);
    // Registered on the server directly, because its handler takes the packet and does not have
    // the signature of the rows above.
    server.On(10003, AnswerSymbols);
}

}  // namespace qor::peers
