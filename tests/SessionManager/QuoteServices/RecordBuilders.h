// Hand-built quote records for the quote services' tests and benchmarks: a byte buffer written
// field by field at the offsets of the layouts, so a test states each byte it relies on.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace quote_test {

// A growing byte buffer, zero wherever nothing was written. Numbers are stored low byte first
// whatever the machine, and writes return the object so that they can be chained. A write past the
// end lengthens the record without complaint, so a wrong offset shows up as a wrong length.
class Bytes {
public:
    explicit Bytes(size_t size = 0) : b_(size, 0) {}
    Bytes& u8(size_t at, uint8_t v) { return grow(at + 1), b_[at] = v, *this; }
    Bytes& u16(size_t at, uint16_t v) {
        grow(at + 2);
        b_[at] = uint8_t(v), b_[at + 1] = uint8_t(v >> 8);
        return *this;
    }
    Bytes& u32(size_t at, uint32_t v) {
        grow(at + 4);
        for (int i = 0; i < 4; ++i) b_[at + size_t(i)] = uint8_t(v >> (8 * i));
        return *this;
    }
    // Copies the float's bit pattern and lets u32 order the bytes. A plain conversion to an
    // integer would drop the fraction.
    Bytes& f32(size_t at, float v) {
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(at, bits);
    }
    // Writes no closing zero; that comes from the zeros already in the buffer. A text longer than
    // its field runs on into the next one, so call order matters where they overlap.
    Bytes& text(size_t at, const std::string& s) {
        grow(at + s.size());
        std::memcpy(b_.data() + at, s.data(), s.size());
        return *this;
    }
    Bytes& raw(size_t at, const std::vector<uint8_t>& s) {
        grow(at + s.size());
        // An empty vector may give a null data pointer, which memcpy must not receive even for
        // zero bytes.
        if (!s.empty()) std::memcpy(b_.data() + at, s.data(), s.size());
        return *this;
    }
    // Writes a rising pattern, so a shifted or cut copy is noticed. It wraps after 255: 240 bytes
    // from 0x40 end at 0x2F.
    Bytes& fill(size_t at, size_t n, uint8_t first) {
        grow(at + n);
        for (size_t i = 0; i < n; ++i) b_[at + i] = uint8_t(first + i);
        return *this;
    }
    // Refers to the live buffer. Pointers taken from it become invalid when a later write makes
    // the buffer grow.
    const std::vector<uint8_t>& vec() const { return b_; }
    std::string str() const { return std::string(b_.begin(), b_.end()); }
    size_t size() const { return b_.size(); }
    uint8_t* data() { return b_.data(); }

private:
    // Only ever lengthens the buffer, so the size given to the constructor is a minimum.
    void grow(size_t n) {
        if (b_.size() < n) b_.resize(n, 0);
    }
    std::vector<uint8_t> b_;
};

// Checks no bounds: the caller must have at + 4 bytes. Each byte is widened before its shift, so
// the top one does not move into the sign bit of an int.
inline uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}
inline uint16_t U16At(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }
inline float F32At(const std::vector<uint8_t>& b, size_t at) {
    const uint32_t bits = U32At(b, at);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}

// The quote of one stock, the fields the derivations read.
struct Quote {
    uint32_t date = 20261214, time = 93500;
    float close = 10, open = 10.1f, max = 10.5f, min = 9.9f, now = 10.2f, lead = 0, amount = 1e6f, average = 10.15f;
    uint32_t volume = 1000, restVol = 0, cjbs = 10;
    float phVolume = 0, hsl = 1.5f;
    uint8_t inOut = 1;
};

// HQInfoAns with an HQInfo block, an ExtInfo block and `levels` bid/ask levels.
inline Bytes HQInfoAnswer(const std::string& code, int market, const Quote& q, int levels = 5, uint8_t amountVol = 0) {
    // Five levels give 96 + 120 + 80 + 100 = 396 bytes. The counts written to bytes 0, 1 and 5
    // must match these blocks, or AnswerLengthFits refuses the record. The level count is read
    // back as a signed byte, so it must stay at 127 or below.
    Bytes b(96 + 120 + 80 + size_t(levels) * 20);
    b.u8(0, 1).u8(1, 1).u8(5, uint8_t(levels)).u16(8, uint16_t(market)).text(10, code).text(32, "NAME");
    b.f32(77, 100).u8(85, 0).u8(86, amountVol).u8(94, 7);
    const size_t h = 96;
    b.u32(h + 0, q.date).u32(h + 4, q.time).u32(h + 8, 1).f32(h + 12, q.close).f32(h + 16, q.open);
    b.f32(h + 20, q.max).f32(h + 24, q.min).f32(h + 28, q.now).f32(h + 32, q.lead).u32(h + 36, q.volume);
    b.f32(h + 40, q.amount).u8(h + 52, q.inOut).u32(h + 54, q.restVol).u32(h + 82, q.cjbs).f32(h + 90, q.hsl);
    b.f32(h + 94, q.average).f32(h + 114, q.phVolume);
    // The ExtInfo block starts at 96 + 120 = 216.
    b.f32(216 + 0, 11.0f).f32(216 + 4, 9.0f);  // ExtInfo limits
    // Levels start at 216 + 80 = 296. Each has one price and volume at +0 and +4 and the opposite
    // side at +10 and +14. With now at 10.2, level 0 gets 10.19 with 100 and 10.21 with 200;
    // prices and volumes change from level to level, so a mixed-up order is visible.
    for (int i = 0; i < levels; ++i)
        b.f32(296 + size_t(i) * 20, q.now - 0.01f * float(i + 1)).u32(296 + size_t(i) * 20 + 4, 100u + uint32_t(i))
            .f32(296 + size_t(i) * 20 + 10, q.now + 0.01f * float(i + 1)).u32(296 + size_t(i) * 20 + 14, 200u + uint32_t(i));
    return b;
}

// PushHQ (kind 111) or the answer to 4680.
inline Bytes PushRecord(const std::string& code, int market, const Quote& q, int levels = 5) {
    // Five levels give 99 + 100 = 199 bytes, the length the 4680 rule asks for.
    Bytes b(99 + size_t(levels) * 20);
    b.u16(0, uint16_t(market)).text(2, code).u8(24, uint8_t(levels)).u32(35, q.time).u32(39, 2);
    b.f32(43, q.close).f32(47, q.open).f32(51, q.max).f32(55, q.min).f32(59, q.now).f32(63, q.lead);
    b.u32(67, q.volume).u32(71, q.restVol).f32(75, q.amount).u8(87, q.inOut).f32(90, q.phVolume);
    // All levels get the same price and volume, and the rest of each 20-byte level stays zero.
    for (int i = 0; i < levels; ++i) b.f32(99 + size_t(i) * 20, q.now - 0.02f).u32(99 + size_t(i) * 20 + 4, 300);
    return b;
}

// 4650 request.
inline Bytes HQInfoRequest(const std::string& code, int market, uint8_t hasHQ = 1) {
    // The code has bytes 4 to 25, so at most 21 characters leave room for its closing zero.
    Bytes b(42);
    return b.u16(0, 4650).u16(2, uint16_t(market)).text(4, code).u8(26, hasHQ).u8(31, 5);
}
inline Bytes ZSTRequest(const std::string& code, int market, uint32_t date = 0) {
    Bytes b(40);
    return b.u16(0, 4653).u16(2, uint16_t(market)).text(4, code).u32(26, date);
}
inline Bytes TickRequest(const std::string& code, int market, int16_t want = 30, uint8_t attach = 1) {
    Bytes b(46);
    // The casts keep the bit pattern, so a negative want is stored as its two's complement.
    return b.u16(0, 4655).u16(2, uint16_t(market)).text(4, code).u16(34, uint16_t(want)).u8(36, attach);
}
inline Bytes FXTRequest(const std::string& code, int market, uint16_t lineType = 4) {
    Bytes b(48);
    // The line type at 26 is what decides whether a K-line page holds the request.
    return b.u16(0, 4654).u16(2, uint16_t(market)).text(4, code).u16(26, lineType);
}

// ZSTAns with `points` minutes from 570 and an AttachInfo.
inline Bytes ZSTAnswer(const std::string& code, int market, int points, uint32_t volumePerMinute = 10) {
    // Two points give 35 + 36 + 120 = 191 bytes. The flag at 28 announces the 120-byte block at
    // the end, and the length rule counts it only through that flag.
    Bytes b(35 + size_t(points) * 18 + 120);
    b.u16(0, uint16_t(market)).text(2, code).u8(28, 1).f32(29, 10).u16(33, uint16_t(points));
    // Point i lies at 35 + 18 * i and carries minute 570 + i, so three points cover 570 to 572.
    for (int i = 0; i < points; ++i)
        b.u16(35 + size_t(i) * 18, uint16_t(570 + i)).f32(37 + size_t(i) * 18, 10).f32(41 + size_t(i) * 18, 10)
            .u32(45 + size_t(i) * 18, volumePerMinute);
    // Starts at 0x40, where TickAnswer uses 0x60, so a test can tell which answer an AttachInfo
    // was taken from.
    b.fill(35 + size_t(points) * 18, 120, 0x40);
    return b;
}
// TickAns with `ticks` ticks and an AttachInfo.
inline Bytes TickAnswer(const std::string& code, int market, int ticks, uint32_t date = 0) {
    // The head is 39 bytes here, four more than in ZSTAnswer; with no ticks the record is 39 + 120
    // = 159 bytes.
    Bytes b(39 + size_t(ticks) * 18 + 120);
    b.u16(0, uint16_t(market)).text(2, code).u32(24, date).u8(28, 1).u16(29, uint16_t(ticks));
    for (int i = 0; i < ticks; ++i)
        b.u32(39 + size_t(i) * 18, 34200u + uint32_t(i)).f32(43 + size_t(i) * 18, 10).u32(47 + size_t(i) * 18, 5);
    b.fill(39 + size_t(ticks) * 18, 120, 0x60);
    return b;
}
// FXTAns with `bars` daily bars, no AttachInfo.
inline Bytes FXTAnswer(const std::string& code, int market, int bars) {
    // Two bars give 33 + 72 = 105 bytes. The flag at 26 stays zero, so no AttachInfo is counted.
    Bytes b(33 + size_t(bars) * 36);
    b.u16(0, uint16_t(market)).text(2, code).u16(24, 4).u16(27, uint16_t(bars));
    for (int i = 0; i < bars; ++i) {
        const size_t at = 33 + size_t(i) * 36;
        // The date and the last price rise by one with each bar, which lets a test recognise a bar
        // by its values.
        b.u32(at, 20261200u + uint32_t(i)).f32(at + 8, 9).f32(at + 12, 11).f32(at + 16, 8).f32(at + 20, 9.5f + float(i));
    }
    return b;
}

// The counts are in units, not bytes; PageAllFullData multiplies them by its unit sizes. The zero
// at index 2 makes sure that a reader handles an empty section between filled ones.
struct PageAllSections {
    size_t count[12] = {120, 80, 0, 240, 240, 2, 7, 3, 2, 4, 1, 2};
};

// A PageAll full data. Head: market 1, code "600000", name "PFYH", XSFlag 2, AmountVol 1, byte 81 -2, HeadFlag 9,
// 4670 fields at 136..179. Section k's bytes count up from 16 * (k + 1).
inline Bytes PageAllFullData(const PageAllSections& s = {}) {
    // Bytes for one counted unit of each section; a 1 means that the count is itself a byte
    // length. The default counts add up to 949 bytes, so the whole record has 252 + 949 = 1201.
    static constexpr size_t kUnit[12] = {1, 1, 1, 1, 1, 20, 1, 18, 16, 18, 36, 14};
    Bytes b(252);
    b.u16(0, 1).text(2, "600000").text(24, "PFYH").u8(68, 2).u8(78, 1).u8(81, 0xFE).u8(86, 9);
    b.u16(136, 0x1234).u16(138, 0x5678).fill(140, 20, 0xA0).fill(160, 20, 0xC0);
    size_t at = 252;
    for (size_t k = 0; k < 12; ++k) {
        // The twelve counts fill 88 to 135 and end just before the fields at 136.
        b.u32(88 + 4 * k, uint32_t(s.count[k]));
        b.fill(at, s.count[k] * kUnit[k], uint8_t(16 * (k + 1)));
        // Sections follow each other without gaps in index order, so a wrong count moves every
        // later section.
        at += s.count[k] * kUnit[k];
    }
    return b;
}

}  // namespace quote_test
