// The TC library's containers on arbitrary bytes. The first byte chooses:
//   0: answer pages (split at form feeds) merged one by one into a result set of a function whose
//      dictionary knows field 1, with the set read back after each page;
//   1: a parameter set driven by operations (insert, remove, read back, walk), as callers fill it;
//   2: a field cache driven by operations (set, get, walk).
// Every merged text must read back, the parameter set never passes its buffer, and the cache
// returns only what fits.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "formats/IXDict.h"
#include "fuzz/FuzzInputs.h"
#include "formats/IXStdImplV2.h"
#include "tcapi/TcDict.h"
#include "tcapi/TcParameterSet.h"
#include "tcapi/TcResultSet.h"
#include "tcapi/WtCache.h"

namespace {

// A dictionary of one field (1, "a") and one structure (17) of that field.
const std::string& DictionaryImage() {
    static const std::string image = fuzz_inputs::OneFieldDictionary(17);
    return image;
}

void Pages(const uint8_t* data, size_t size) {
    CTcDict* dict = new CTcDict;
    dict->m_dict.ImportFromBuf(DictionaryImage().data(), static_cast<DWORD>(DictionaryImage().size()), 0);
    CTcResultSet result;
    result.Prepare(18, 0, 16, nullptr);
    const std::string all(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    for (int page = 0; at <= all.size() && page < 16; ++page) {
        size_t end = all.find('\f', at);
        if (end == std::string::npos) end = all.size();
        std::string text = all.substr(at, end - at);
        at = end + 1;
        CIXCommon set(&dict->m_dict, &dict->m_cache);
        if (!set.CreateStructToNodeRead(17, text.data(), static_cast<DWORD>(text.size()))) continue;
        int rows = 0;
        result.MergeAnswer(&set, page == 0, &rows);
        char out[300];
        result.HasMore();
        result.GetNextPosition(out, sizeof(out));
        result.GetErrmsg(out, sizeof(out));
        CIXCommon* merged = result.GetIX();
        for (int row = 0; row < 64 && merged->HasMoreData(); ++row) {
            merged->GetItemValueByIndex(0, out, sizeof(out), FALSE);
            merged->SeekToNextRow();
        }
        if (result.GetUsedLength() > result.GetAllocLength()) __builtin_trap();
    }
    dict->Release();
}

void Parameters(const uint8_t* data, size_t size) {
    CTcParameterSet params;
    size_t at = 0;
    auto byte = [&]() -> uint8_t { return at < size ? data[at++] : 0; };
    while (at + 4 <= size) {
        const uint8_t op = byte();
        const WORD field = static_cast<WORD>(byte() | (byte() << 8));
        const WORD length = static_cast<WORD>(std::min<size_t>(byte() * 8u, size - at));
        const uint8_t* value = data + at;
        at += length;
        char text[64];
        switch (op % 5) {
            case 0: params.Insert(static_cast<BYTE>(op >> 4), op & 1, (op >> 1) & 0x7F, field, value, length); break;
            case 1: params.SetString(field, std::string(reinterpret_cast<const char*>(value), length).c_str(), op & 8); break;
            case 2: params.SetBytes(field, value, length, op & 8, 1); break;
            case 3: params.GetString(field, text, sizeof(text), "d"); params.GetInt(field, 0); break;
            case 4: params.Insert(TCPARAM_END, 0, 0, field, nullptr, 0); break;
        }
        if (params.GetUsedLength() > CTcParameterSet::kBufferSize) __builtin_trap();
    }
    CTcParameterSet::Entry entry{};
    for (DWORD offset = 0; params.EntryAt(offset, &entry);) {
        if (entry.value + entry.length > params.GetBuffer() + params.GetUsedLength()) __builtin_trap();
        offset = static_cast<DWORD>(entry.value - params.GetBuffer()) + entry.length;
    }
    CTcParameterSet copy(params);
    std::vector<BYTE> raw(512);
    DWORD rawLength = 0;
    copy.CopyRawExtension(raw.data(), static_cast<DWORD>(raw.size()), &rawLength);
    if (rawLength > raw.size()) __builtin_trap();
}

void Cache(const uint8_t* data, size_t size) {
    CWtCache cache;
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t op = data[at];
        const WORD key = static_cast<WORD>(data[at + 1] | (data[at + 2] << 8));
        at += 3;
        const DWORD length = static_cast<DWORD>(std::min<size_t>(op * 4u, size - at));
        if (op & 1) {
            cache.SetData(key, data + at, length);
            at += length;
        } else {
            BYTE out[64];
            DWORD got = 0;
            if (cache.GetData(key, sizeof(out), out, &got) && got > sizeof(out)) __builtin_trap();
        }
    }
    POSITION pos = cache.GetHeadPosition();
    for (int i = 0; pos && i < 70000; ++i) cache.GetNext(pos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 18)) return 0;
    switch (data[0] % 3) {
        case 0: Pages(data + 1, size - 1); break;
        case 1: Parameters(data + 1, size - 1); break;
        default: Cache(data + 1, size - 1); break;
    }
    return 0;
}
