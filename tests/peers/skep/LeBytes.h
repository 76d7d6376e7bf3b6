#pragma once
// Little-endian numbers read from the frames the fake SKEP servers receive.

#include <cstddef>
#include <cstdint>
#include <string>

namespace peers {

inline uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t Get32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
inline uint32_t Get32(const std::string& s, size_t at) { return Get32(reinterpret_cast<const uint8_t*>(s.data() + at)); }

}  // namespace peers
