// Rows of the request cache's database as a damaged file or another version may hold them: each
// column of an answer row and of a key-value row stored with any type (null, integer, real, text
// or blob) and any bytes, then read back through the store as the request cache reads them. The
// first five bytes choose the columns' types; the rest, split at 0xFF, their contents. A key
// value read back never passes the buffer given, and a row's answer is the bytes stored.
#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SessionManager/DataCache/CDataCacheStore.h"
#include "fuzz/FuzzInputs.h"

namespace {

const fuzz_inputs::ScratchFolder& Folder() {
    static const fuzz_inputs::ScratchFolder scratch("qor_fuzz_rows_");
    return scratch;
}

qor::mobile::CDataCacheStore& RowStore() {
    static const auto store = [] {
        qor::mobile::CDataCacheStore::Options options;
        options.tempFolder = Folder().dir.string() + "/";
        auto s = std::make_unique<qor::mobile::CDataCacheStore>(options);
        s->CreateTables();
        return s;
    }();
    return *store;
}

void Bind(sqlite3_stmt* statement, int index, uint8_t type, const std::string& value) {
    switch (type % 5) {
        case 0: sqlite3_bind_null(statement, index); break;
        case 1: sqlite3_bind_int64(statement, index, static_cast<sqlite3_int64>(std::hash<std::string>{}(value))); break;
        case 2: sqlite3_bind_double(statement, index, static_cast<double>(value.size()) / 3.0); break;
        case 3: sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT); break;
        default: sqlite3_bind_blob(statement, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT); break;
    }
}

// Replaces the tables' rows with one answer row and one key-value row, through a connection of
// its own as another program would.
void StoreRows(const uint8_t* types, const std::vector<std::string>& values) {
    sqlite3* db = nullptr;
    if (sqlite3_open((Folder().dir / qor::mobile::CDataCacheStore::kFileName).c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return;
    }
    // A scratch file: no flush to disk per input.
    sqlite3_exec(db, "PRAGMA synchronous=OFF; DELETE FROM t_defcacheNewEx; DELETE FROM t_key_cache;", nullptr, nullptr,
                 nullptr);
    sqlite3_stmt* row = nullptr;
    if (sqlite3_prepare_v2(db,
                           "INSERT INTO t_defcacheNewEx(MD5,ReqNo,CodeKey,AnsData,ReqData,UpdateTime,FullUpdateTime) "
                           "values ('k','4651','c',?1,?2,?3,?4);",
                           -1, &row, nullptr) == SQLITE_OK) {
        for (int i = 0; i < 4; ++i) Bind(row, i + 1, types[i], values[i]);
        sqlite3_step(row);
    }
    sqlite3_finalize(row);
    sqlite3_stmt* key = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO t_key_cache(Key,Type,Data) values ('k','1',?1);", -1, &key, nullptr) ==
        SQLITE_OK) {
        Bind(key, 1, types[4], values[4]);
        sqlite3_step(key);
    }
    sqlite3_finalize(key);
    sqlite3_close(db);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5 || size > (1u << 16)) return 0;
    RowStore();   // the tables exist before another connection writes to them
    std::vector<std::string> values(5);
    size_t field = 0;
    for (size_t i = 5; i < size; ++i) {
        if (data[i] == 0xFF && field < 4) ++field;
        else values[field].push_back(static_cast<char>(data[i]));
    }
    StoreRows(data, values);

    using qor::mobile::CacheRow;
    CacheRow row;
    if (RowStore().QueryCacheData(row, "k", "4651")) {
        // Bytes come back as stored; a number comes back as its text, and no value as nothing.
        const uint8_t answerType = data[0] % 5;
        if (answerType >= 3 && row.answer != values[0]) __builtin_trap();
        if (answerType == 0 && !row.answer.empty()) __builtin_trap();
    }
    CacheRow byCode;
    if (RowStore().QueryCacheDataByCode(byCode, "c", "4651") && byCode.answer != row.answer) __builtin_trap();
    char buffer[16];
    const int copied = RowStore().GetKeyData("k", "1", buffer, sizeof buffer);
    if (copied > static_cast<int>(sizeof buffer)) __builtin_trap();
    return 0;
}
