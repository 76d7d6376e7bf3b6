/*
 * Little-endian number reads, text reads and record counting over the borrowed bytes. Reads test
 * their range with Holds before touching a byte, and F32 reinterprets the bits that U32 returns,
 * so a float outside the answer reads as 0.0.
 */
#include "SessionManager/SessionMgrBridge/Families/QuoteAnswer.h"

#include <algorithm>
#include <bit>
#include <cstring>

uint16_t QuoteAnswer::U16(size_t at) const {
    if (!Holds(at, 2)) return 0;
    return static_cast<uint16_t>(m_bytes[at] | (m_bytes[at + 1] << 8));
}

uint32_t QuoteAnswer::U32(size_t at) const {
    if (!Holds(at, 4)) return 0;
    return uint32_t{m_bytes[at]} | uint32_t{m_bytes[at + 1]} << 8 | uint32_t{m_bytes[at + 2]} << 16 |
           uint32_t{m_bytes[at + 3]} << 24;
}

float QuoteAnswer::F32(size_t at) const { return std::bit_cast<float>(U32(at)); }

std::string_view QuoteAnswer::Field(size_t at, size_t width) const {
    // An offset past the end leaves the width at 0 and then fails Holds, so the unsigned
    // subtraction cannot wrap.
    if (width == 0) width = at <= m_bytes.size() ? m_bytes.size() - at : 0;
    if (!Holds(at, width)) return {};
    const char* begin = reinterpret_cast<const char*>(m_bytes.data() + at);
    const void* nul = std::memchr(begin, 0, width);
    return {begin, nul ? static_cast<size_t>(static_cast<const char*>(nul) - begin) : width};
}

std::optional<std::string> QuoteAnswer::Text(size_t at, size_t width, ns::Encoding encoding) const {
    const std::string_view bytes = Field(at, width);
    if (bytes.empty()) return std::string();
    // Codes and most names are plain ASCII, which every encoding here reads as it is.
    if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(bytes);
    return ns::decode(bytes, encoding);
}

size_t QuoteAnswer::Fit(size_t at, size_t each, int64_t announced) const {
    // Testing `at` first keeps the subtraction below from wrapping. Ten records of 18 bytes
    // announced from offset 39 of a 100-byte answer give 61 / 18 = 3.
    if (announced <= 0 || each == 0 || at > m_bytes.size()) return 0;
    return std::min(static_cast<size_t>(announced), (m_bytes.size() - at) / each);
}
