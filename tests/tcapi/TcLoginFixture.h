// The dictionaries and answers with which the fake trade-centre server carries a whole TC login
// and a few calls; the step, TC50 job and benchmark programs share them.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "formats/IXStdImplV2.h"
#include "tests/formats/IXTestUtil.h"
#include "tests/peers/skep/TcServer.h"

namespace tc_test {

// A binary dictionary of these structures; every field they name is described.
inline std::string Dictionary(const std::vector<std::pair<unsigned, std::vector<unsigned>>>& structures) {
    std::vector<unsigned> ids;
    for (const auto& s : structures)
        for (unsigned f : s.second)
            if (std::find(ids.begin(), ids.end(), f) == ids.end()) ids.push_back(f);
    std::vector<IXFIELDINFO> infos;
    for (unsigned f : ids) {
        std::string name(1, 'f');
        name += std::to_string(f);
        infos.push_back(ixtest::Info(static_cast<WORD>(f), name.c_str()));
    }
    ixtest::DictBuilder b;
    b.U16(4).Infos(infos).U16(static_cast<unsigned>(structures.size()));
    for (const auto& s : structures) b.Structure(s.first, s.second, true);
    return b.bytes;
}

inline const std::vector<unsigned> kCommon = {1206, 1203, 1251, 1248, 1235, 1214, 1303, 1216};
inline std::vector<unsigned> With(std::vector<unsigned> a, const std::vector<unsigned>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Entry dictionary 0: the logins (functions 98 and 100) and a simple call (1000).
inline std::string EntryDictionary() {
    return Dictionary({{100, With({120, 134, 125, 123, 138}, kCommon)},
                       {101, {1212, 120, 122, 125, 149, 1248}},
                       {98, With({1236, 1237, 1238, 1239}, kCommon)},
                       {99, {1240, 1242}},
                       {1000, With({1236, 1237, 1238, 1239, 1240, 5}, kCommon)},
                       {1001, {5, 6}}});
}

// Function dictionary 0: the login's queries, logout and a paged call (1100).
inline std::string FunctionDictionary() {
    const std::vector<unsigned> call = {800, 120, 134, 110, 121, 125, 123, 138, 1206, 1203, 1251, 1248, 1235, 1207};
    return Dictionary({{112, call},
                       {113, {7, 8}},
                       {1122, call},
                       {1123, {9}},
                       {908, call},
                       {909, {9}},
                       {116, call},
                       {117, {9}},
                       {1100, With(call, {5, 1226, 136, 1240})},
                       {1101, {5, 6}}});
}

// A whole login: both dictionaries, the login record and the three account queries' answers.
inline void ScriptLogin(peers::TcLoginScript& script) {
    script.entryDict0 = EntryDictionary();
    script.funcDicts[0] = FunctionDictionary();
    script.loginRecord = "0|welcome|1|||\r\n31|U1001|Name|0|hello|S1248|\r\n";
    script.pages[112] = {"0|ok|1|||\r\nc7|c8|\r\n"};
    script.pages[1122] = {"0|ok|1|||\r\nG1|\r\n"};
    script.pages[908] = {"0|ok|1|||\r\nY1|\r\n"};
}

// The IX record a request carried, read with the dictionary: field values by id.
inline std::string RequestField(const std::string& dictBytes, const std::string& record, WORD structId, WORD field,
                                bool secure = false) {
    CIXDict dict;
    if (!dict.ImportFromBuf(dictBytes.data(), static_cast<DWORD>(dictBytes.size()), 0)) return "<no dict>";
    std::string text = record;
    CIXCommon ix(&dict);
    if (!ix.CreateStructToHostRead(std::to_string(structId).c_str(), text.data(), static_cast<DWORD>(text.size())))
        return "<unreadable>";
    ix.SeekToRow(1);
    char value[512] = {};
    if (!ix.GetItemValueFromID(field, value, sizeof(value), secure)) return "<missing>";
    return value;
}

// The IX record of a request: at the body offset of its length field.
inline std::string RequestRecord(const peers::SkepPacket& p, size_t lengthAt) {
    if (p.body.size() < lengthAt + 4) return std::string();
    uint32_t n;
    std::memcpy(&n, p.body.data() + lengthAt, 4);
    if (n == 0 || p.body.size() < lengthAt + 4 + n) return std::string();
    return p.body.substr(lengthAt + 4, n - 1);
}

}  // namespace tc_test
