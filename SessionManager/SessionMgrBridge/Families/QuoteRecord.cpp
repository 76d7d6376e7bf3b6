/*
 * Lays values into a zero-filled byte string at the offsets callers give, low byte first whatever
 * the host's byte order. The constructor puts the function number at offset 0, so a later write to
 * the first two bytes replaces it.
 */
#include "SessionManager/SessionMgrBridge/Families/QuoteRecord.h"

#include <algorithm>
#include <bit>
#include <cstring>

QuoteRecord::QuoteRecord(size_t size, uint16_t function) : m_bytes(std::max<size_t>(size, 2), '\0') {
    Put16(0, function);
}

void QuoteRecord::PutByte(size_t at, uint8_t value) {
    if (fits(at, 1)) m_bytes[at] = static_cast<char>(value);
}

void QuoteRecord::Put16(size_t at, uint16_t value) {
    if (!fits(at, 2)) return;
    m_bytes[at] = static_cast<char>(value & 0xFF);
    m_bytes[at + 1] = static_cast<char>(value >> 8);
}

void QuoteRecord::Put32(size_t at, uint32_t value) {
    if (!fits(at, 4)) return;
    for (size_t i = 0; i < 4; ++i) m_bytes[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void QuoteRecord::PutFloat(size_t at, float value) { Put32(at, std::bit_cast<uint32_t>(value)); }

void QuoteRecord::PutText(size_t at, size_t width, std::string_view text) {
    const size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    const size_t n = std::min(text.size(), width);
    // The check takes the cut length, not the width, so a short text still fits near the record's
    // end.
    if (fits(at, n)) std::memcpy(m_bytes.data() + at, text.data(), n);
}
