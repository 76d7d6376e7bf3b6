// QuoteAnswer: bounded reads over the bytes of a quote pair's answer. Every read checks that its
// field lies wholly inside the answer; one that does not reads as zero (a number) or as an empty
// text, so no decoder can read past the end whatever the answer's counts say.
//
// Borrows the bytes: the answer must outlive the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/foundation/Encoding.h"

class QuoteAnswer {
public:
    explicit QuoteAnswer(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    size_t size() const { return m_bytes.size(); }
    bool empty() const { return m_bytes.empty(); }
    std::span<const uint8_t> bytes() const { return m_bytes; }
    bool Holds(size_t at, size_t n) const { return at <= m_bytes.size() && n <= m_bytes.size() - at; }

    uint8_t U8(size_t at) const { return Holds(at, 1) ? m_bytes[at] : 0; }
    int8_t I8(size_t at) const { return static_cast<int8_t>(U8(at)); }
    uint16_t U16(size_t at) const;
    int16_t I16(size_t at) const { return static_cast<int16_t>(U16(at)); }
    uint32_t U32(size_t at) const;
    int32_t I32(size_t at) const { return static_cast<int32_t>(U32(at)); }
    float F32(size_t at) const;

    // The field's bytes up to its first zero byte; empty when the field does not lie inside the
    // answer. A width of 0 means "to the end of the answer".
    std::string_view Field(size_t at, size_t width) const;
    // The field as text in the encoding; nullopt when its bytes are not valid in it.
    std::optional<std::string> Text(size_t at, size_t width, ns::Encoding encoding) const;

    // How many records of `each` bytes from `at` to read for an announced count: the count, but
    // no more than the answer holds whole (0 for a count of 0 or below).
    size_t Fit(size_t at, size_t each, int64_t announced) const;

private:
    std::span<const uint8_t> m_bytes;
};
