// The core's lenient JSON parser on arbitrary bytes in each source encoding, then both writers,
// and on the bytes made into a large document whose first value outlives it.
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
    // Followed by blanks, the same bytes make a document large enough for an arena of its own;
    // its first value is kept past the document's release.
    std::string large(reinterpret_cast<const char*>(data), size);
    large.append(64u << 10, ' ');
    JsonVariantPtr first;
    {
        CJson doc;
        if (!doc.Parse(large.data(), int(large.size()), 936, 936)) return 0;
        JSONPOS pos = JsonVariantGetFirstPosition(doc.PeekRoot());
        first = JsonVariantGetNext(doc.PeekRoot(), pos);
        JsonVariantAsStr(doc.PeekRoot(), 1);
    }
    std::string text;
    JsonVariantToString(first, 1, text);
    return 0;
}
