// The core's lenient JSON parser on arbitrary bytes in each source encoding, then both writers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    for (int source : {936, 65001, 1200}) {
        CJson doc;
        if (!doc.Parse(reinterpret_cast<const char*>(data), int(size), source, 936)) continue;
        std::string text;
        JsonVariantToString(doc.PeekRoot(), 0, text);
        JsonVariantAsStr(doc.PeekRoot(), 1);
        size_t measured = 0;
        if (doc.Write(1, nullptr, 0, &measured, 65001, 936)) {
            std::string out(measured, '\0');
            size_t len = 0;
            doc.Write(1, out.data(), out.size(), &len, 65001, 936);
        }
    }
    return 0;
}
