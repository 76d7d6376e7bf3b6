// IX record sets from untrusted bytes: the text reader over received answers and requests, and
// the MOBIX and JSONMIX loaders. Every getter is driven over every row and column.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "formats/IXDict.h"
#include "fuzz/FuzzInputs.h"
#include "formats/IXStdImplV2.h"
#include "formats/ixfunc.h"

namespace {

// Callers pass a set only after its load succeeded. What the getters return is dropped, as the
// walk is there to run them over whatever was loaded.
void Walk(CIXCommon& set) {
    char out[512];
    set.GetReturnNo();
    set.GetErrmsg(out, sizeof(out));
    set.GetTotalReturn();
    set.GetCookies(out, sizeof(out));
    set.GetNextPageID(out, sizeof(out));
    set.GetContentPtr();
    set.GetContentLen();
    DWORD attach = 0;
    set.GetAttach(&attach);
    const int cols = set.GetFieldNum();
    // The row cap bounds the work on one input, however many rows its bytes claim.
    for (int row = 0; row < 64 && set.HasMoreData(); ++row) {
        for (int c = 0; c < cols; ++c) {
            set.GetItemValueByIndex(c, out, sizeof(out), FALSE);
            // The same value again with room for only four bytes, so longer values meet the size
            // limit.
            set.GetItemValueByIndex(c, out, 4, TRUE);
            DWORD len = 0;
            set.GetItemRawBinaryValueByExtIndex(c, sizeof(out), out, &len, FALSE, TRUE, 0xFFFFFFFF, FALSE);
            if (const char* key = set.GetFieldKeyAt(c)) set.GetItemValueFromKey(key, out, sizeof(out));
        }
        CIXCommon nested;
        // The nested set's buffer is freed only when the getter reports that it filled one.
        if (set.GetItemIXCommonValueFromID(0, 0, TRUE, &nested)) CIXCommon::FreeBuffer(&nested);
        set.SeekToNextRow();
    }
    // The loop has moved the row position on, so this seeks from wherever it stopped, and a short
    // set may have no such row.
    set.SeekToRow(2);
    std::vector<char> mix(8192);
    DWORD size = static_cast<DWORD>(mix.size());
    set.SaveToMIX(FALSE, 0, mix.data(), &size);
    // The size goes in by address and the first save may have changed it, so the full room is
    // stated again.
    size = static_cast<DWORD>(mix.size());
    set.SaveToJSONMIX(FALSE, "f", mix.data(), &size);
    std::vector<char> merged(4096);
    DWORD mergedLen = 0;
    set.MergeTo(merged.data(), static_cast<DWORD>(merged.size()), &mergedLen);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A static's initializer runs once, so the key is set on the first input, before any set is
    // read. Its length counts the closing zero: 16 for 15 characters.
    static const bool keyed = [] {
        static const char kKey[] = "?@*KQmvb73Jx52^";
        return IXSetValueKey(kKey, sizeof(kKey)) != 0;
    }();
    (void)keyed;
    if (size > 65536) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);

    CIXCommon plain;
    // The reader gets a writable buffer, so it works on a copy and the later loaders still start
    // from the input's own bytes.
    std::string copy = text;
    if (plain.CreateStructToNodeRead("1", copy.data(), static_cast<DWORD>(copy.size()))) Walk(plain);

    // The same bytes as a dictionary-described answer, and as the dictionary itself.
    CIXDict dict;
    static const std::string kDict = fuzz_inputs::OneFieldDictionary(1);
    dict.ImportFromBuf(kDict.data(), static_cast<DWORD>(kDict.size()), 0);
    // The set is given the dictionary's address; being declared later, it is destroyed first.
    CIXCommon described(&dict);
    copy = text;
    if (described.CreateStructToNodeRead(1, copy.data(), static_cast<DWORD>(copy.size()))) Walk(described);
    CIXDict fromInput;
    fromInput.ImportFromBuf(data, static_cast<DWORD>(size), 0);
    // The second import goes into the same dictionary, on top of what the first left there.
    fromInput.ImportFromBuf(data, static_cast<DWORD>(size), 1);

    for (BOOL request : {TRUE, FALSE}) {
        CIXCommon json;
        if (json.LoadFromJSONMIX(request, "f", text.data(), static_cast<DWORD>(text.size()))) Walk(json);
        CIXCommon mobix;
        if (mobix.LoadFromMOBIX(request, "f", text.data(), static_cast<DWORD>(text.size()))) Walk(mobix);
    }
    return 0;
}
