// Shared pieces of the IX record-set tests: the value key of the format, a field-cache double, and
// a builder of binary dictionaries.
#pragma once

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "clib/CodePage.h"
#include "formats/IXDict.h"
#include "formats/IXFieldCache.h"
#include "formats/IXStdImplV2.h"
#include "formats/ixfunc.h"

namespace ixtest {

// A UTF-8 literal as the GBK bytes the core speaks.
inline std::string Gbk(const char* utf8) {
    std::string out(std::strlen(utf8) + 1, '\0');
    const int n = clibUtf8ToMultiByte(utf8, 936, out.data(), static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

// A record set's bytes as they stand.
inline std::string Text(const CIXCommon& set) { return std::string(set.GetBuffer(), set.GetDataLen()); }

// The 16 key bytes both ends of an IX connection use (the application reads them from its settings).
inline void UseFormatValueKey() {
    static const char kKey[] = "?@*KQmvb73Jx52^";  // 15 characters and the terminating zero
    IXSetValueKey(kKey, sizeof(kKey));
}

class FieldCache : public IIXFieldCache {
public:
    BOOL SetData(WORD key, const void* data, DWORD length) override {
        values[key].assign(static_cast<const char*>(data), length);
        return TRUE;
    }
    BOOL GetData(WORD key, DWORD capacity, void* buffer, DWORD* length) override {
        auto it = values.find(key);
        if (it == values.end() || it->second.size() > capacity) return FALSE;
        std::memcpy(buffer, it->second.data(), it->second.size());
        *length = static_cast<DWORD>(it->second.size());
        return TRUE;
    }
    POSITION GetHeadPosition() override { return values.empty() ? nullptr : reinterpret_cast<POSITION>(1); }
    WORD GetNext(POSITION& pos) override {
        size_t i = reinterpret_cast<size_t>(pos) - 1;
        auto it = values.begin();
        std::advance(it, static_cast<long>(i));
        const WORD key = it->first;
        pos = i + 1 < values.size() ? reinterpret_cast<POSITION>(i + 2) : nullptr;
        return key;
    }
    std::map<WORD, std::string> values;
};

inline IXFIELDINFO Info(WORD id, const char* name, WORD structId = 0, BYTE cache = 0) {
    IXFIELDINFO info{};
    info.FieldID = id;
    info.DataType = 1;
    info.DispFlag = 2;
    std::strncpy(info.FieldName, name, 20);
    info.Cacheflag = cache;
    info.StructID = structId;
    return info;
}

// Little-endian binary dictionaries and mappers, written field by field.
class DictBuilder {
public:
    DictBuilder& U16(unsigned v) {
        bytes.push_back(static_cast<char>(v & 0xFF));
        bytes.push_back(static_cast<char>((v >> 8) & 0xFF));
        return *this;
    }
    DictBuilder& U32(unsigned v) { return U16(v & 0xFFFF).U16(v >> 16); }
    DictBuilder& Byte(unsigned v) {
        bytes.push_back(static_cast<char>(v));
        return *this;
    }
    DictBuilder& Infos(const std::vector<IXFIELDINFO>& infos, bool count32 = false) {
        if (count32)
            U32(static_cast<unsigned>(infos.size()));
        else
            U16(static_cast<unsigned>(infos.size()));
        for (const IXFIELDINFO& i : infos) bytes.append(reinterpret_cast<const char*>(&i), sizeof(i));
        return *this;
    }
    // A structure: field count, ID, then IDs (format < 4) or 6-byte references.
    DictBuilder& Structure(unsigned id, const std::vector<unsigned>& fields, bool refs) {
        U16(static_cast<unsigned>(fields.size())).U16(id);
        for (unsigned f : fields) {
            if (refs)
                U16(0).U16(f).U16(0);
            else
                U16(f);
        }
        return *this;
    }
    std::string bytes;
};

}  // namespace ixtest
