#include "Classes/Net/QuoteLink/QuoteBytes.h"

static_assert(std::endian::native == std::endian::little, "the quote protocol is little-endian");

namespace quote {

std::string_view cutUtf8(std::string_view utf8, size_t limit) {
    if (utf8.size() <= limit) return utf8;
    size_t end = limit;
    // Step back over continuation bytes so a character is never cut in half.
    while (end > 0 && (static_cast<uint8_t>(utf8[end]) & 0xC0) == 0x80) --end;
    return utf8.substr(0, end);
}

QuoteWriter& QuoteWriter::text(std::string_view utf8, size_t width) {
    std::string_view cut = cutUtf8(utf8, width);
    raw(cut);
    m_bytes.insert(m_bytes.end(), width - cut.size(), 0);
    return *this;
}

}  // namespace quote
