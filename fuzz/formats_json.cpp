// The core's lenient JSON parser on arbitrary bytes in each source encoding, then both writers,
// and on the bytes made into a large document whose first value outlives it.
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/Json.h"
#include "formats/JsonArena.h"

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
    // its first value is kept past the document's release. The blanks are as many as the smallest
    // such document holds, in the input's own units when a byte-order mark names UTF-16: blanks
    // read as UTF-16 would be characters GBK lacks, each of which costs the converter a restart.
    const bool wide = size >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF));
    const size_t blanks = JsonArena::kChunkBytes / 4;
    std::string large(reinterpret_cast<const char*>(data), size);
    if (!wide) {
        large.append(blanks, ' ');
    } else {
        // An odd last byte is made a whole unit, so the blanks stay aligned.
        if (size % 2) large.push_back('\0');
        const char* blank = data[0] == 0xFF ? " \0" : "\0 ";
        large.reserve(large.size() + 2 * blanks);
        for (size_t i = 0; i < blanks; ++i) large.append(blank, 2);
    }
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
