// QuoteRecord: the request record of a quote pair as it goes to the core: a fixed size, zero-filled,
// led by its 16-bit function number, every value little-endian at a fixed offset.
//
// Writes that would reach past the record are dropped, so a wrong table entry can never run over
// the buffer; the tables are tested against the sizes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class QuoteRecord {
public:
    QuoteRecord(size_t size, uint16_t function);

    void PutByte(size_t at, uint8_t value);
    void Put16(size_t at, uint16_t value);
    void Put32(size_t at, uint32_t value);
    void PutFloat(size_t at, float value);
    // The text's bytes up to its first zero byte, at most `width` of them; the rest of the field
    // stays zero (a text as long as its field has no terminator).
    void PutText(size_t at, size_t width, std::string_view text);

    size_t size() const { return m_bytes.size(); }
    const std::string& bytes() const { return m_bytes; }
    std::string take() { return std::move(m_bytes); }

private:
    bool fits(size_t at, size_t n) const { return at <= m_bytes.size() && n <= m_bytes.size() - at; }
    std::string m_bytes;
};
