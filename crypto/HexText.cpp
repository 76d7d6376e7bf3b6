/*
 * Turns bytes into hexadecimal text, high nibble first, in a caller's buffer or a string.
 */
#include "crypto/HexText.h"

namespace crypto_detail {

void ToHex(const uint8_t* data, size_t len, char* out, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    for (size_t i = 0; i < len; ++i) {
        out[2 * i] = digits[data[i] >> 4];
        out[2 * i + 1] = digits[data[i] & 15];
    }
    out[2 * len] = '\0';
}

std::string ToHex(const uint8_t* data, size_t len, bool upper) {
    // The extra character takes the NUL, which the resize cuts off.
    std::string s(2 * len + 1, '\0');
    ToHex(data, len, s.data(), upper);
    s.resize(2 * len);
    return s;
}

}  // namespace crypto_detail
