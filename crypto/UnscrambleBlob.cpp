/*
 * Turns scrambled constants back into plain bytes and produces such blobs. Both directions XOR
 * with the same keystream, so the mask must match; the CRC is taken over the plain bytes, which
 * lets UnscrambleBlob notice a wrong mask or a damaged blob.
 */
#include "crypto/UnscrambleBlob.h"

#include <climits>

#include <zlib.h>

#include <openssl/crypto.h>

namespace {

class Keystream {
public:
    explicit Keystream(uint32_t seed) : state_(seed) {}
    uint8_t Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<uint8_t>(state_ >> 24);
    }

private:
    uint32_t state_;
};

uint32_t Crc(const uint8_t* data, size_t len) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes the length as a uInt, so longer data is fed in pieces, each continuing from the
    // last CRC.
    while (len > 0) {
        const uInt n = len > UINT_MAX ? UINT_MAX : static_cast<uInt>(len);
        crc = crc32(crc, data, n);
        data += n;
        len -= n;
    }
    return static_cast<uint32_t>(crc);
}

}  // namespace

char* UnscrambleBlob(const void* blob, size_t len, uint32_t mask, char* buf, size_t size) {
    // The test for 4 comes first so that len - 4 cannot wrap. A buffer of exactly len - 4 bytes is
    // accepted and then gets no terminating NUL.
    if (blob == nullptr || buf == nullptr || len < 4 || len - 4 > size) return nullptr;
    const auto* in = static_cast<const uint8_t*>(blob);
    const size_t n = len - 4;
    auto* out = reinterpret_cast<uint8_t*>(buf);
    Keystream ks(mask);
    for (size_t i = 0; i < n; ++i) out[i] = in[i] ^ ks.Next();
    const uint32_t stored = uint32_t{in[n]} | uint32_t{in[n + 1]} << 8 | uint32_t{in[n + 2]} << 16 |
                            uint32_t{in[n + 3]} << 24;
    if (Crc(out, n) != stored) {
        OPENSSL_cleanse(buf, n);
        return nullptr;
    }
    if (n < size) buf[n] = '\0';
    return buf;
}

int ScrambleBlob(const void* plain, size_t len, uint32_t mask, uint8_t* out, size_t size) {
    if (out == nullptr || (plain == nullptr && len > 0) || len > INT_MAX - 4 || len + 4 > size) return -1;
    const auto* in = static_cast<const uint8_t*>(plain);
    const uint32_t crc = Crc(in, len);
    Keystream ks(mask);
    for (size_t i = 0; i < len; ++i) out[i] = in[i] ^ ks.Next();
    for (int i = 0; i < 4; ++i) out[len + i] = static_cast<uint8_t>(crc >> (8 * i));
    return static_cast<int>(len + 4);
}
