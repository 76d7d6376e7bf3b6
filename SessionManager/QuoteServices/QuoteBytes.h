// Little-endian reads and writes at byte offsets of the quote records. The records are packed, so
// fields sit at odd offsets (a float at 77, a uint32 at 35): they are copied byte by byte, never
// read through a cast pointer. Callers check lengths before they call; these helpers do not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qor::mobile::hqbytes {

inline uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline int16_t S16(const uint8_t* p) { return static_cast<int16_t>(U16(p)); }
inline uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t S32(const uint8_t* p) { return static_cast<int32_t>(U32(p)); }
inline float F32(const uint8_t* p) {
    const uint32_t bits = U32(p);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
inline int8_t S8(const uint8_t* p) { return static_cast<int8_t>(p[0]); }

inline void PutU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutS32(uint8_t* p, int32_t v) { PutU32(p, static_cast<uint32_t>(v)); }
inline void PutF32(uint8_t* p, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    PutU32(p, bits);
}

// A float of a record turned into an integer field: truncated as a cast does, but held to the
// field's range (a server's volume of 2^31 or more, a negative unit, NaN as 0), where a bare cast
// would be undefined.
inline int32_t SaturatedS32(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(v);
}
inline uint32_t SaturatedU32(double v) {
    if (!(v > 0)) return 0;
    if (v >= 4294967295.0) return UINT32_MAX;
    return static_cast<uint32_t>(v);
}
// A sum or product of 32-bit fields, worked out in 64 bits, held to a 32-bit field: filling an
// operand alone still lets the result wrap to a small volume.
inline uint32_t SaturatedU32(uint64_t v) { return v >= UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(v); }

// A zero-terminated text of a fixed field, never read past the field.
inline size_t FieldTextLength(const uint8_t* p, size_t width) {
    const void* end = std::memchr(p, 0, width);
    return end ? static_cast<size_t>(static_cast<const uint8_t*>(end) - p) : width;
}

}  // namespace qor::mobile::hqbytes
