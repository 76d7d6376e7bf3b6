/*
 * Turns a security and a step number into binary quote answers. An answer first replays the day
 * with dayOf, then writes its head at fixed byte offsets into a zero-filled string and appends
 * shared blocks for quote, levels, minutes, ticks or bars. Because the blocks of an answer share
 * one Day, the latest price agrees between them. No state is kept between calls; numbers are
 * copied in the machine's own byte order.
 */
#include "tests/peers/quote/CoreQuoteMarket.h"

#include <algorithm>
#include <cstring>

#include "platform/foundation/Encoding.h"

namespace qor::peers::CoreQuoteMarket {

namespace {

// The day so far: the quote block's values.
struct Day {
    std::vector<QuoteFixtures::Minute> minutes;
    float open = 0, high = 0, low = 0, now = 0, average = 0, amount = 0;
    uint32_t volume = 0, time = 0;
};

// The minutes must not be empty, as front() and back() are used unchecked; tradedAfter asks for at
// least one. High and low start at the open, so a day of one minute has all its prices equal.
Day dayOf(const SandboxSecurity& s, int step) {
    Day d;
    d.minutes = QuoteFixtures::minutes(s, tradedAfter(step));
    d.open = d.minutes.front().now;
    d.high = d.low = d.open;
    for (const auto& m : d.minutes) {
        d.high = std::max(d.high, m.now);
        d.low = std::min(d.low, m.now);
        d.volume += uint32_t(m.volume);
        d.amount += m.now * float(m.volume) * 100;
    }
    d.now = d.minutes.back().now;
    d.average = d.minutes.back().average;
    const int minute = d.minutes.back().minute;
    // The minute of the day becomes hhmmss: 570 gives 9 * 10000 + 30 * 100 = 93000.
    d.time = uint32_t(minute / 60 * 10000 + minute % 60 * 100);
    return d;
}

// The put helpers check no bounds: the caller sizes the string first. They copy with memcpy
// because many offsets, such as 29 or 82, are not aligned.
void put16(std::string& b, size_t at, uint16_t v) { std::memcpy(b.data() + at, &v, 2); }
void put32(std::string& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void putF(std::string& b, size_t at, float v) { std::memcpy(b.data() + at, &v, 4); }
void putText(std::string& b, size_t at, const std::string& text, size_t width) {
    // At most width - 1 bytes are copied into a zeroed field, so the text keeps an ending zero: a
    // width of 22 holds 21 bytes.
    std::memcpy(b.data() + at, text.data(), std::min(text.size(), width - 1));
}

// A name that cannot be encoded is replaced by the code.
std::string gbName(const SandboxSecurity& s) { return ns::encode(s.name, ns::Encoding::GB18030).value_or(s.code); }

// The 120-byte quote block.
std::string hqBlock(const SandboxSecurity& s, const Day& d, int localDate) {
    std::string b(120, '\0');
    put32(b, 0, uint32_t(localDate));
    put32(b, 4, d.time);
    put32(b, 8, uint32_t(d.minutes.size()));
    putF(b, 12, s.close);
    putF(b, 16, d.open);
    putF(b, 20, d.high);
    putF(b, 24, d.low);
    putF(b, 28, d.now);
    put32(b, 36, d.volume);
    putF(b, 40, d.amount);
    put32(b, 44, d.volume / 2);
    // The remainder, not a second half, keeps the two parts adding up to the volume: 7 splits into
    // 3 and 4.
    put32(b, 48, d.volume - d.volume / 2);
    b[52] = 1;
    put32(b, 82, uint32_t(d.minutes.size() * 7));
    putF(b, 86, 1.0f);
    putF(b, 90, 0.5f);
    putF(b, 94, d.average);
    return b;
}

std::string extBlock(const SandboxSecurity& s) {
    std::string b(80, '\0');
    // A close of 10.00 gives 11.00 and 9.00 here.
    putF(b, 0, s.close * 1.1f);
    putF(b, 4, s.close * 0.9f);
    return b;
}

// One level takes 20 bytes, bid first and ask from byte 10. With the price at 10.00 the first
// level is 9.99 for 100 and 10.01 for 120. `levels` must not be negative, since it is cast to an
// unsigned size.
std::string levelBlock(const Day& d, int levels) {
    std::string b(size_t(levels) * 20, '\0');
    for (int i = 0; i < levels; ++i) {
        putF(b, size_t(i) * 20, d.now - 0.01f * float(i + 1));
        put32(b, size_t(i) * 20 + 4, 100u + uint32_t(i) * 10);
        putF(b, size_t(i) * 20 + 10, d.now + 0.01f * float(i + 1));
        put32(b, size_t(i) * 20 + 14, 120u + uint32_t(i) * 10);
    }
    return b;
}

// The stock summary behind the minutes and ticks.
std::string attachInfo(const SandboxSecurity& s, const Day& d, int localDate) {
    const std::string hq = hqBlock(s, d, localDate);
    std::string b(120, '\0');
    putText(b, 0, gbName(s), 44);
    b[44] = 2;
    std::memcpy(b.data() + 56, hq.data(), 8);
    // These copies follow hqBlock's layout: date and time, then the 32 bytes from the close to the
    // amount, then the 8 bytes ending with the average. Moving a field there changes this summary
    // too.
    std::memcpy(b.data() + 64, hq.data() + 12, 32);
    std::memcpy(b.data() + 108, hq.data() + 90, 8);
    return b;
}

std::string points(const Day& d) {
    std::string b(d.minutes.size() * 18, '\0');
    for (size_t i = 0; i < d.minutes.size(); ++i) {
        put16(b, i * 18, uint16_t(d.minutes[i].minute));
        putF(b, i * 18 + 2, d.minutes[i].now);
        putF(b, i * 18 + 6, d.minutes[i].average);
        put32(b, i * 18 + 10, uint32_t(d.minutes[i].volume));
    }
    return b;
}

// One tick a minute, the last `count` of the day.
std::string ticks(const Day& d, size_t count) {
    // The min keeps the subtraction from wrapping below zero: of 60 minutes, a count of 20 starts
    // at 40 and a count of 100 at 0.
    const size_t first = d.minutes.size() - std::min(count, d.minutes.size());
    std::string b;
    for (size_t i = first; i < d.minutes.size(); ++i) {
        std::string t(18, '\0');
        put32(t, 0, uint32_t(d.minutes[i].minute) * 60);
        putF(t, 4, d.minutes[i].now);
        put32(t, 8, uint32_t(d.minutes[i].volume));
        // The index counts from the start of the day, so a tick keeps its 0 or 1 whatever count is
        // asked.
        put16(t, 16, uint16_t(i % 2));
        b += t;
    }
    return b;
}

std::string bars(const SandboxSecurity& s, const Day& d, int localDate) {
    constexpr int kBars = 30;
    std::string b(kBars * 36, '\0');
    // The made-up bars start at 0.9 of the close and chain, each opening where the one before
    // closed. The last bar is the day itself and takes its values from `d`, so its open need not
    // meet the previous close.
    float close = s.close * 0.9f;
    for (int i = 0; i < kBars; ++i) {
        const bool today = i == kBars - 1;
        const float open = close, next = today ? d.now : close * (i % 3 == 0 ? 1.012f : 0.995f);
        // The 29 older bars are dated 20000101 to 20000129; the plain addition gives real dates
        // only while it stays inside January.
        put32(b, size_t(i) * 36, uint32_t(today ? localDate : 20000101 + i));
        putF(b, size_t(i) * 36 + 8, today ? d.open : open);
        putF(b, size_t(i) * 36 + 12, today ? d.high : std::max(open, next) * 1.01f);
        putF(b, size_t(i) * 36 + 16, today ? d.low : std::min(open, next) * 0.99f);
        putF(b, size_t(i) * 36 + 20, next);
        put32(b, size_t(i) * 36 + 28, today ? d.volume : 100000u + uint32_t(i));
        close = next;
    }
    return b;
}

std::string code22(const SandboxSecurity& s) {
    std::string b(22, '\0');
    putText(b, 0, s.code, 22);
    return b;
}

}  // namespace

SandboxSecurity security(int16_t setcode, const std::string& code) {
    if (const SandboxSecurity* s = QuoteFixtures::find(setcode, code)) return *s;
    return {setcode, code, code, 10.0f};
}

// Step 0 gives 60 minutes and step 200 stops at 240; a step far below zero still leaves one
// minute.
size_t tradedAfter(int step) { return size_t(std::clamp(60 + step, 1, 240)); }

std::string hqInfoAnswer(const SandboxSecurity& s, int step, int levels, int localDate) {
    const Day d = dayOf(s, step);
    std::string head(96, '\0');
    head[0] = 1, head[1] = 1, head[5] = char(levels);
    put16(head, 8, uint16_t(s.setcode));
    putText(head, 10, s.code, 22);
    putText(head, 32, gbName(s), 44);
    head[76] = 2;
    putF(head, 77, 100.0f);
    // With 5 levels the length is 96 + 120 + 80 + 100 = 396 bytes.
    return head + hqBlock(s, d, localDate) + extBlock(s) + levelBlock(d, levels);
}

std::string zstAnswer(const SandboxSecurity& s, int step, int localDate) {
    const Day d = dayOf(s, step);
    std::string head(35, '\0');
    put16(head, 0, uint16_t(s.setcode));
    // code22 pads to the full 22 bytes, so this fixed-size copy stays inside its result.
    std::memcpy(head.data() + 2, code22(s).data(), 22);
    put32(head, 24, uint32_t(localDate));
    head[28] = 1;
    putF(head, 29, s.close);
    put16(head, 33, uint16_t(d.minutes.size()));
    return head + points(d) + attachInfo(s, d, localDate);
}

std::string tickAnswer(const SandboxSecurity& s, int step, int want) {
    const Day d = dayOf(s, step);
    // A negative count is taken as 0 and gives a head with no ticks.
    const std::string items = ticks(d, size_t(std::max(want, 0)));
    std::string head(39, '\0');
    put16(head, 0, uint16_t(s.setcode));
    std::memcpy(head.data() + 2, code22(s).data(), 22);
    head[28] = 1;
    // The count comes from the ticks really built, so asking 500 at step 0 announces 60.
    put16(head, 29, uint16_t(items.size() / 18));
    put32(head, 35, uint32_t(d.minutes.size()));
    return head + items + attachInfo(s, d, 0);
}

std::string fxtAnswer(const SandboxSecurity& s, int step, uint16_t lineType) {
    const Day d = dayOf(s, step);
    std::string head(33, '\0');
    put16(head, 0, uint16_t(s.setcode));
    std::memcpy(head.data() + 2, code22(s).data(), 22);
    put16(head, 24, lineType);
    // Must equal kBars in bars(), or the announced count no longer fits the data.
    put16(head, 27, 30);
    return head + bars(s, d, 0);
}

std::string pushRecord(const SandboxSecurity& s, int step, int levels) {
    const Day d = dayOf(s, step);
    // The fields from the time to the volume sit 31 bytes further on than in hqBlock, but the
    // amount sits 35 further.
    std::string b(99, '\0');
    put16(b, 0, uint16_t(s.setcode));
    putText(b, 2, s.code, 22);
    b[24] = char(levels);
    put32(b, 35, d.time);
    put32(b, 39, uint32_t(d.minutes.size()));
    putF(b, 43, s.close);
    putF(b, 47, d.open);
    putF(b, 51, d.high);
    putF(b, 55, d.low);
    putF(b, 59, d.now);
    put32(b, 67, d.volume);
    putF(b, 75, d.amount);
    b[87] = 1;
    return b + levelBlock(d, levels);
}

std::string pageAllAnswer(const SandboxSecurity& s, int step, int levels, int tickCount, int localDate) {
    const Day d = dayOf(s, step);
    const std::string sections[12] = {hqBlock(s, d, localDate), extBlock(s), "", "", "", levelBlock(d, levels), "",
                                      points(d), "", ticks(d, size_t(std::max(tickCount, 0))), bars(s, d, localDate), ""};
    // Bytes per record of each section. The head counts records: five levels are 100 / 20 = 5,
    // while a unit of 1 gives the length in bytes. The order must match `sections`, as a reader
    // finds a section by adding up those before it.
    static constexpr int kUnit[12] = {1, 1, 1, 1, 1, 20, 1, 18, 16, 18, 36, 14};
    std::string head(252, '\0');
    put16(head, 0, uint16_t(s.setcode));
    putText(head, 2, s.code, 22);
    putText(head, 24, gbName(s), 44);
    head[68] = 2;
    std::string body;
    for (size_t k = 0; k < 12; ++k) {
        put32(head, 88 + 4 * k, uint32_t(sections[k].size() / size_t(kUnit[k])));
        body += sections[k];
    }
    return head + body;
}

}  // namespace qor::peers::CoreQuoteMarket
