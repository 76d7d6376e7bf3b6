// Base64 decoding of any text: never writes past the output, and a decode of an encode is the
// original bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "clib/clibText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);  // stops at the first NUL
    for (int room : {0, 1, 3, 16, static_cast<int>(size) + 1}) {
        std::vector<char> out(static_cast<size_t>(room) + 1);
        int n = clibBase64Decode(text.c_str(), out.data(), room);
        if (n >= room && room > 0) abort();
        clibBase64DecodeString(text.c_str(), out.data(), room);
    }
    std::vector<char> encoded(size / 3 * 4 + 8);
    int e = clibBase64Encode(data, static_cast<int>(size), encoded.data(), static_cast<int>(encoded.size()));
    if (e < 0) abort();
    std::vector<char> decoded(size + 1);
    int d = clibBase64Decode(encoded.data(), decoded.data(), static_cast<int>(decoded.size()));
    if (d != static_cast<int>(size) || (size && memcmp(decoded.data(), data, size) != 0)) abort();
    return 0;
}
