#pragma once
// Little-endian fields of the engine's packets and fixed-size text fields of its records, in one
// place: every family, job and record writes them the same way.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ta_wire {

inline void Put16(unsigned char* at, uint32_t v) {
    at[0] = static_cast<unsigned char>(v);
    at[1] = static_cast<unsigned char>(v >> 8);
}

inline void Put32(unsigned char* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline void Put64(unsigned char* at, uint64_t v) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
}

inline uint16_t Get16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t Get32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline uint64_t Get64(const unsigned char* p) { return Get32(p) | (static_cast<uint64_t>(Get32(p + 4)) << 32); }

// A fixed-size text keeps size - 1 characters and is zero-filled behind them (records go out
// whole, so no earlier contents linger); null empties it.
inline void CopyText(char* field, size_t size, const char* text) {
    if (size == 0) return;
    const size_t n = text ? ::strnlen(text, size - 1) : 0;
    std::memcpy(field, text ? text : "", n);
    std::memset(field + n, 0, size - n);
}

template <size_t N>
void CopyText(char (&field)[N], const char* text) {
    CopyText(field, N, text);
}

}  // namespace ta_wire
