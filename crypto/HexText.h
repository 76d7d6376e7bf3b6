// Hexadecimal text of digests, as the key front and the MD5 helpers write it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace crypto_detail {
// Writes 2*len characters and a NUL into out.
void ToHex(const uint8_t* data, size_t len, char* out, bool upper);
std::string ToHex(const uint8_t* data, size_t len, bool upper);
}  // namespace crypto_detail
