// The TC extension image on arbitrary bytes, as a ".TCS" file, an answer's extension area or a
// push payload arrives: it opens only when head and lengths add up exactly, every item then lies
// inside the image, and an opened image stays sound after items are added and replaced.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tcapi/Polymer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    std::vector<BYTE> buffer(data, data + size);
    buffer.resize(size + 512);
    CPolymer p;
    if (!p.Create(buffer.data(), static_cast<DWORD>(buffer.size()), static_cast<DWORD>(size))) return 0;
    const BYTE* end = buffer.data() + p.GetUsedLength();
    for (int key = 0; key < 256; ++key) {
        const DWORD length = p.GetItemLength(static_cast<BYTE>(key));
        if (length == CPolymer::kMissing) continue;
        const BYTE* item = p.GetItemData(static_cast<BYTE>(key));
        if (!item || item + length > end) __builtin_trap();
    }
    const BYTE value[40] = {1, 2, 3};
    p.SetItem(size ? data[0] : 0, value, static_cast<DWORD>(size % 40));
    p.SetText(200, 8, "replaced");
    CPolymer again;
    if (!again.Create(buffer.data(), static_cast<DWORD>(buffer.size()), p.GetUsedLength())) __builtin_trap();
    return 0;
}
