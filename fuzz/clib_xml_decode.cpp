// The XML entity decoder over any bytes (given with their length, NULs included): bounded output,
// always terminated; encoding then decoding gives the text back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "clib/clibText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    for (int room : {1, 4, 9, static_cast<int>(size) + 1}) {
        std::vector<char> out(static_cast<size_t>(room));
        int n = clibXmlDecode(out.data(), room, text, static_cast<int>(size));
        if (n < 0 || n >= room || out[static_cast<size_t>(n)] != '\0') abort();
    }
    std::string plain(text, size);  // up to the first NUL as a C text
    std::vector<char> encoded(6 * plain.size() + 1);
    clibXmlEncode(encoded.data(), static_cast<int>(encoded.size()), plain.c_str());
    std::vector<char> back(plain.size() + 1);
    clibXmlDecode(back.data(), static_cast<int>(back.size()), encoded.data(), -1);
    if (strcmp(back.data(), plain.c_str()) != 0) abort();
    return 0;
}
