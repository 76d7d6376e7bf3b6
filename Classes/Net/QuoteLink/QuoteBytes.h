#pragma once
// Little-endian fields of quote requests and answers.
//
// `QuoteReader` reads an answer with running or absolute offsets. Every read is bounded: a field
// that reaches past the end of the answer reads as zero and consumes its width, so a short answer
// gives zero counts and zero prices and never a read outside the buffer. Text and raw-byte ranges
// are clamped to the bytes present.
//
// `QuoteWriter` appends the fields of a request body in order, without gaps.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quote {

class QuoteReader {
public:
    explicit QuoteReader(std::span<const uint8_t> bytes, size_t pos = 0) : m_bytes(bytes), m_pos(pos) {}

    size_t size() const { return m_bytes.size(); }
    size_t pos() const { return m_pos; }
    void seek(size_t pos) { m_pos = pos; }
    void skip(size_t n) { m_pos += n; }
    // Bytes left from the running offset (0 when past the end).
    size_t remaining() const { return m_pos < m_bytes.size() ? m_bytes.size() - m_pos : 0; }
    // Whether `n` bytes starting at the running offset are all present.
    bool has(size_t n) const { return n <= remaining(); }
    // How many of `count` announced records of at least `width` bytes can be present from the
    // running offset: a lying count never sizes anything beyond the bytes there are.
    size_t records(int64_t count, size_t width) const {
        if (count < 1 || width == 0) return 0;
        return std::min(static_cast<size_t>(count), remaining() / width);
    }
    // The bytes at the running offset, for a caller that has checked has() for what it reads.
    const uint8_t* cursor() const { return m_bytes.data() + m_pos; }

    uint8_t u8() { return take<uint8_t>(); }
    int8_t i8() { return take<int8_t>(); }
    int16_t i16() { return take<int16_t>(); }
    uint16_t u16() { return take<uint16_t>(); }
    int32_t i32() { return take<int32_t>(); }
    uint32_t u32() { return take<uint32_t>(); }
    float f32() { return take<float>(); }

    // Absolute reads; the running offset does not move.
    template <class T>
    T at(size_t offset) const {
        T value{};
        if (offset <= m_bytes.size() && sizeof(T) <= m_bytes.size() - offset)
            std::memcpy(&value, m_bytes.data() + offset, sizeof(T));
        return value;
    }

    // `n` raw bytes from the running offset, clamped to the bytes present; consumes `n`.
    std::string_view bytes(size_t n) {
        std::string_view out = clampedView(m_pos, n);
        m_pos += n;
        return out;
    }
    // As bytes(), cut before the first zero byte.
    std::string_view cstring(size_t n) {
        std::string_view out = bytes(n);
        size_t nul = out.find('\0');
        return nul == std::string_view::npos ? out : out.substr(0, nul);
    }

private:
    template <class T>
    T take() {
        T value = at<T>(m_pos);
        m_pos += sizeof(T);
        return value;
    }
    std::string_view clampedView(size_t offset, size_t n) const {
        if (offset >= m_bytes.size()) return {};
        size_t len = std::min(n, m_bytes.size() - offset);
        return {reinterpret_cast<const char*>(m_bytes.data() + offset), len};
    }

    std::span<const uint8_t> m_bytes;
    size_t m_pos;
};

class QuoteWriter {
public:
    QuoteWriter() { m_bytes.reserve(64); }

    QuoteWriter& u8(uint8_t v) { return put(v); }
    QuoteWriter& i16(int16_t v) { return put(v); }
    QuoteWriter& u16(uint16_t v) { return put(v); }
    QuoteWriter& i32(int32_t v) { return put(v); }
    QuoteWriter& u32(uint32_t v) { return put(v); }
    QuoteWriter& f32(float v) { return put(v); }
    QuoteWriter& raw(std::string_view bytes) {
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // A fixed text field: the text's bytes, cut to `width` on a UTF-8 character boundary (a longer
    // text would shift every later field), then zero bytes up to `width`.
    QuoteWriter& text(std::string_view utf8, size_t width);
    // The security code field: 6 bytes, zero-filled.
    QuoteWriter& code(std::string_view utf8) { return text(utf8, 6); }

    const std::vector<uint8_t>& bytes() const { return m_bytes; }
    std::vector<uint8_t> take() { return std::move(m_bytes); }

private:
    template <class T>
    QuoteWriter& put(T v) {
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &v, sizeof(T));
        m_bytes.insert(m_bytes.end(), raw, raw + sizeof(T));
        return *this;
    }
    std::vector<uint8_t> m_bytes;
};

// The longest prefix of `utf8` of at most `limit` bytes that ends on a character boundary.
std::string_view cutUtf8(std::string_view utf8, size_t limit);

}  // namespace quote
