// The SKEP body decoder on arbitrary bytes: the first byte picks the compression and encryption
// kinds, the rest is the body. Nothing may crash, and an inflated body never outgrows its room.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "skep/SkepPeerCrypto.h"

namespace {
class Codec : public CSkepPeerCrypto {
public:
    Codec() {
        SetCrypto(0, 0, 2, 3, TRUE, TRUE, 0, nullptr);
        SetBlowfishKey("wuxa417^862=#");
        SetDesKey("fuzz", 3);
    }

protected:
    void GetCompression(int* mode, int* minimum) const override {
        *mode = 1;
        *minimum = 1024;
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Codec codec;
    if (size == 0) return 0;
    const int compress = (data[0] & 1) ? SKEP_COMPRESS_ZLIB : (data[0] & 2) ? 7 : SKEP_COMPRESS_NONE;
    const int crypt = (data[0] >> 2) & 7;
    const size_t length = size - 1;
    const size_t room = length + 4096;
    std::vector<uint8_t> buf(room);
    if (length) std::memcpy(buf.data(), data + 1, length);
    int out = -1;
    if (codec.UnpackBody(buf.data(), static_cast<int>(length), static_cast<int>(room), compress, crypt, &out)) {
        if (out < 0 || static_cast<size_t>(out) > room) __builtin_trap();
    }
    return 0;
}
