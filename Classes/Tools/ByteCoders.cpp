#include "Classes/Tools/ByteCoders.h"

#include <array>
#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each character; -1 outside the alphabet.
constexpr std::array<int8_t, 256> kValues = [] {
    std::array<int8_t, 256> v{};
    for (auto& x : v) x = -1;
    for (int i = 0; i < 64; ++i) v[static_cast<uint8_t>(kAlphabet[i])] = static_cast<int8_t>(i);
    return v;
}();

// Two characters for each 12-bit value, so a group of three bytes takes two lookups.
constexpr std::array<std::array<char, 2>, 4096> kPairs = [] {
    std::array<std::array<char, 2>, 4096> p{};
    for (int i = 0; i < 4096; ++i) p[static_cast<size_t>(i)] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
    return p;
}();

}  // namespace

int32_t uuencode::UU_Encode(const uint8_t* raw, uint32_t rawlen, char* destbuf, int32_t destlen) const {
    if (rawlen == 0) {
        if (destbuf && destlen > 0) destbuf[0] = '\0';
        return 0;
    }
    if (!raw || !destbuf || destlen <= 0) return -1;
    // Every group of four characters and the zero byte must fit; the whole need is known up front.
    const uint64_t length = (static_cast<uint64_t>(rawlen) + 2) / 3 * 4;
    if (length >= static_cast<uint64_t>(destlen)) return -1;
    char* out = destbuf;
    uint32_t at = 0;
    for (; at + 3 <= rawlen; at += 3, out += 4) {
        const uint32_t group = (uint32_t(raw[at]) << 16) | (uint32_t(raw[at + 1]) << 8) | raw[at + 2];
        std::memcpy(out, kPairs[group >> 12].data(), 2);
        std::memcpy(out + 2, kPairs[group & 4095].data(), 2);
    }
    if (at < rawlen) {
        const bool two = rawlen - at == 2;
        const uint32_t group = (uint32_t(raw[at]) << 16) | (two ? uint32_t(raw[at + 1]) << 8 : 0);
        out[0] = kAlphabet[group >> 18];
        out[1] = kAlphabet[(group >> 12) & 63];
        out[2] = two ? kAlphabet[(group >> 6) & 63] : '=';
        out[3] = '=';
        out += 4;
    }
    *out = '\0';
    return static_cast<int32_t>(length);
}

int32_t uuencode::UU_Decode(const char* raw, int32_t rawlen, uint8_t* destbuf, int32_t destlen) const {
    if (rawlen < 1) return 0;
    if (!raw || !destbuf || destlen < 0) return -1;
    if (rawlen % 4 != 0) return -1;   // a short last group
    const auto* in = reinterpret_cast<const uint8_t*>(raw);
    const int32_t groups = rawlen / 4;

    // The last group may carry "=" padding (one or two, at its end); no other group may.
    const uint8_t* last = in + (groups - 1) * 4;
    int pads = 0;
    uint32_t tail = 0;
    for (int i = 0; i < 4; ++i) {
        if (last[i] == '=') {
            ++pads;
            tail <<= 6;
            continue;
        }
        const int v = kValues[last[i]];
        if (v < 0 || pads > 0) return -1;   // outside the alphabet (a zero byte too), or data after "="
        tail = (tail << 6) | static_cast<uint32_t>(v);
    }
    if (pads > 2) return -1;
    const int64_t total = int64_t(groups - 1) * 3 + (3 - pads);
    if (total > destlen) return -1;

    uint8_t* out = destbuf;
    for (int32_t g = 0; g + 1 < groups; ++g, in += 4, out += 3) {
        const int a = kValues[in[0]], b = kValues[in[1]], c = kValues[in[2]], d = kValues[in[3]];
        if ((a | b | c | d) < 0) return -1;   // outside the alphabet, a zero byte or "=" before the end
        const uint32_t group = (uint32_t(a) << 18) | (uint32_t(b) << 12) | (uint32_t(c) << 6) | uint32_t(d);
        out[0] = static_cast<uint8_t>(group >> 16);
        out[1] = static_cast<uint8_t>(group >> 8);
        out[2] = static_cast<uint8_t>(group);
    }
    for (int i = 0; i < 3 - pads; ++i) out[i] = static_cast<uint8_t>(tail >> (16 - 8 * i));
    return static_cast<int32_t>(total);
}

int32_t escapeencode::ESCAPE_Encode(const uint8_t* raw, uint32_t rawlen, char* destbuf, int32_t destlen) const {
    if (rawlen == 0) {
        if (destbuf && destlen > 0) destbuf[0] = '\0';
        return 0;
    }
    if (!raw || !destbuf || destlen <= 0) return -1;
    int64_t written = 0;
    for (uint32_t i = 0; i < rawlen; ++i) {
        if (written + 2 > destlen) return -1;
        destbuf[written] = static_cast<char>(kEscape);
        destbuf[written + 1] = static_cast<char>(raw[i]);
        written += 2;
    }
    if (written >= destlen) return -1;
    destbuf[written] = '\0';
    return static_cast<int32_t>(written);
}
