// The JSON unescaper over any text: bounded output, always terminated; escaping then unescaping
// gives the text back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "clib/clibText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    for (int room : {1, 2, 7, static_cast<int>(size) + 1}) {
        // Sized to exactly room bytes, so a write past the end leaves the heap block.
        std::vector<char> out(static_cast<size_t>(room));
        int n = clibJsonUnescape(text.c_str(), out.data(), room);
        // The range tests run first, so out[n] is read only inside the buffer; room 1 allows only
        // n = 0.
        if (n < 0 || n >= room || out[static_cast<size_t>(n)] != '\0') abort();
    }
    // Two bytes per input byte plus the terminator: a 3-byte text gets 7.
    std::vector<char> escaped(2 * text.size() + 1);
    int e = clibJsonEscape(text.c_str(), escaped.data(), static_cast<int>(escaped.size()));
    if (e < 0) abort();
    std::vector<char> back(text.size() + 1);
    clibJsonUnescape(escaped.data(), back.data(), static_cast<int>(back.size()));
    // Compares only up to the first NUL, which is also where c_str() text ends for the escaper.
    if (strcmp(back.data(), text.c_str()) != 0) abort();
    return 0;
}
