// The request cache's database: "CacheData.db" in the temporary folder, its three tables, the
// statements compiled once, and the row operations of the request cache service.
//
// Every operation takes the database lock for its whole run, so the shared statements are never
// used by two threads at once, and catches every database failure: it is logged (WARN
// "SQLite操作异常(%s,%d)" in the core log) and the operation ends as not found or not written, so
// the cache then behaves as empty. A file that is not a database, or a damaged one, is moved
// aside and created again when the store opens.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "SessionManager/DataCache/CacheInfo.h"
#include "SessionManager/DataCache/CppSQLite3DB.h"

namespace qor::mobile {

// The in-memory image of one row of t_defcacheNewEx.
struct CacheRow {
    std::string requestKey;
    std::string functionKey;
    int64_t updateTime = 0;      // ms since 1970 of the last stored answer; 0: never answered
    int64_t fullUpdateTime = 0;  // ms since 1970 of the last non-empty answer
    std::string request;
    std::string answer;
    bool found = false;
};

class CDataCacheStore {
public:
    static constexpr const char* kFileName = "CacheData.db";

    struct Options {
        std::string tempFolder;  // ends with "/"; the file and SQLite's temporary files go here
        // The request statements exist only with the new cache; without them the request
        // operations fail (logged) and the cache is empty.
        bool newCache = true;
        int busyTimeoutMs = 60000;
        std::function<int64_t()> now;  // wall clock in ms since 1970 unless set
    };

    explicit CDataCacheStore(Options options);
    CDataCacheStore(const CDataCacheStore&) = delete;
    CDataCacheStore& operator=(const CDataCacheStore&) = delete;
    ~CDataCacheStore();

    std::string Path() const { return options_.tempFolder + kFileName; }

    bool CreateTables();
    // By request key and function key. Copies both keys into the row.
    bool QueryCacheData(CacheRow& row, const std::string& requestKey, const std::string& functionKey);
    // The latest row of a stock key and function key; the keys are not copied.
    bool QueryCacheDataByCode(CacheRow& row, const std::string& codeKey, const std::string& functionKey);
    // A row with the request and no answer yet. True when a row was added.
    bool InsertReqData(CacheRow& row, const std::string& requestKey, const std::string& codeKey,
                       const std::string& functionKey, const void* body, int length);
    // A row with request and answer, both times now.
    bool InsertFullData(CacheRow& row, const std::string& requestKey, const std::string& codeKey,
                        const std::string& functionKey, const std::string& request, const std::string& answer);
    // Writes the row's answer; update time now, full update time the update time when it was 0.
    bool UpdateCacheData(CacheRow& row);
    // Files each stock of a multi-stock answer (functions 4651 and 4652, two or more stocks) as
    // the answer to a single-stock 4651 request, all in one transaction. An answer too short for
    // its stocks writes none of them.
    void BatchInsertCache(const CacheRow& row, const void* answer, int length, const CacheInfo& info);

    // The key-value table. Get copies at most size bytes (no terminator) and returns the count,
    // or -1 without a row.
    int GetKeyData(const char* key, const char* type, void* buffer, int size);
    bool SetKeyData(const char* key, const char* type, const char* text);
    // Empties every request and key-value table that exists.
    void Clear();

private:
    void open();
    bool openOnce();
    void compileKeyStatements();
    void compileRequestStatements();
    void createTables();
    bool queryInto(CppSQLite3Statement& statement, CacheRow& row);
    bool update(CacheRow& row);
    bool insertFull(CacheRow& row, const std::string& requestKey, const std::string& codeKey,
                    const std::string& functionKey, const std::string& request, const std::string& answer);
    void splitAnswer(const CacheRow& row, const unsigned char* answer, int length, const CacheInfo& info);
    int64_t now() const;

    Options options_;
    std::recursive_mutex lock_;
    CppSQLite3DB db_;
    CppSQLite3Statement keySelect_, keyInsert_, keyUpdate_;
    CppSQLite3Statement selectByKey_, selectByStock_, insertRequest_, insertFull_, updateAnswer_;
};

}  // namespace qor::mobile
