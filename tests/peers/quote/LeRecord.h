#pragma once
// A little-endian record builder for fake servers' answers: fields appended in order, without
// gaps, with fixed-width texts zero-filled. Shared by the fake quote server, its fixtures, the
// tests that hand-build answers and the sandbox broker.

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qor::peers {

class LeRecord {
public:
    LeRecord& u8(uint8_t v) { return put(v); }
    LeRecord& i8(int8_t v) { return put(v); }
    LeRecord& i16(int16_t v) { return put(v); }
    LeRecord& u16(uint16_t v) { return put(v); }
    LeRecord& i32(int32_t v) { return put(v); }
    LeRecord& u32(uint32_t v) { return put(v); }
    LeRecord& f32(float v) { return put(v); }
    LeRecord& zeros(size_t n) {
        m_bytes.insert(m_bytes.end(), n, 0);
        return *this;
    }
    LeRecord& bytes(std::string_view b) {
        m_bytes.insert(m_bytes.end(), b.begin(), b.end());
        return *this;
    }
    LeRecord& bytes(const std::vector<uint8_t>& b) {
        m_bytes.insert(m_bytes.end(), b.begin(), b.end());
        return *this;
    }
    // `text` cut or zero-filled to exactly `width` bytes.
    LeRecord& text(std::string_view text, size_t width) {
        text = text.substr(0, width);
        bytes(text);
        return zeros(width - text.size());
    }
    size_t size() const { return m_bytes.size(); }
    const std::vector<uint8_t>& data() const { return m_bytes; }
    std::vector<uint8_t> take() { return std::move(m_bytes); }

    // Writes a 16-bit value over bytes already appended (for counts known only at the end).
    void patchI16(size_t at, int16_t v) { std::memcpy(m_bytes.data() + at, &v, sizeof v); }

private:
    template <class T>
    LeRecord& put(T v) {
        // The fake servers run on little-endian machines only, as the client does.
        const size_t at = m_bytes.size();
        m_bytes.resize(at + sizeof v);
        std::memcpy(m_bytes.data() + at, &v, sizeof v);
        return *this;
    }
    std::vector<uint8_t> m_bytes;
};

// The little-endian value of type T at byte `at` of a request body; zero past its end.
template <class T>
T readAt(std::span<const uint8_t> b, size_t at) {
    T v{};
    if (at + sizeof(T) <= b.size()) std::memcpy(&v, b.data() + at, sizeof(T));
    return v;
}

}  // namespace qor::peers
