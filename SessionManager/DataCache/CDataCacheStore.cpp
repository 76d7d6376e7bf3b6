#include "SessionManager/DataCache/CDataCacheStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <iterator>

#include "SessionManager/DataCache/CacheSql.h"
#include "SessionManager/DataCache/CppSQLite3Exception.h"
#include "clib/XLog.h"
#include "clib/clibTime.h"
#include "formats/CoreUtil.h"
#include "platform/sys/PersonalFiles.h"

namespace qor::mobile {
namespace {

// Tables of every version, cleared in this order; the first is never created any more.
constexpr const char* kClearedTables[] = {"t_defcache", "t_defcacheNew", "t_defcacheNewEx", "t_key_cache"};

// A multi-stock quote answer: two masks, 16 bytes, a 16-bit stock count at 24, then the records.
constexpr int kAnswerHead = 26;
// Bytes of a record before the fields chosen by the masks. If the masks add 40 bytes, a record is
// 108 bytes long and an answer with two stocks needs 26 + 2 * 108 = 242.
constexpr int kRecordBase = 68;
// A 24-byte head followed by the 24 key bytes of one stock, so the key starts at 48 - 24 = 24.
constexpr int kSingleRequestSize = 48;
constexpr int kRecordKeyBytes = 24;

void logFailure(const CppSQLite3Exception& e) {
    XLOG(XLOG_WARN, 0, "SQLite操作异常(%s,%d)", e.errorMessage() ? e.errorMessage() : "", e.errorCode());
}

// Used after a failure that is already logged. Resetting a statement can report the error of its
// last step again, and that second report must not escape from a catch block.
void resetQuietly(CppSQLite3Statement& statement) {
    try {
        statement.reset();
    } catch (const CppSQLite3Exception&) {
    }
}

// The bytes belong to the statement and are lost when it is reset, so they are copied. A NULL or
// zero-length column becomes an empty string.
std::string blobText(CppSQLite3Query& query, int column) {
    int length = 0;
    const unsigned char* data = query.getBlobField(column, length);
    return data && length > 0 ? std::string(reinterpret_cast<const char*>(data), size_t(length)) : std::string();
}

// Low byte first: 2B 12 gives 0x122B, which is 4651.
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }
// The top byte is widened to unsigned before the shift, because a value of 0x80 or more would
// otherwise be shifted into the sign bit of an int.
uint32_t le32(const unsigned char* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }
void put16(unsigned char* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// The damage that a fresh file mends; anything else (a full disk, a lock) is left to pass.
bool isDamage(int code) { return code == SQLITE_CORRUPT || code == SQLITE_NOTADB; }

}  // namespace

CDataCacheStore::CDataCacheStore(Options options) : options_(std::move(options)), db_(options_.busyTimeoutMs) {
    std::lock_guard guard(lock_);
    open();
}

CDataCacheStore::~CDataCacheStore() {
    std::lock_guard guard(lock_);
    // Statements go before the connection that made them.
    for (CppSQLite3Statement* s : {&keySelect_, &keyInsert_, &keyUpdate_, &selectByKey_, &selectByStock_,
                                   &insertRequest_, &insertFull_, &updateAnswer_}) {
        // Each statement has its own try, so one failure does not keep the others from being
        // finalized and nothing is thrown out of the destructor.
        try {
            s->finalize();
        } catch (const CppSQLite3Exception&) {
        }
    }
}

// A clock set in the options replaces the system time for every time stamp written here.
int64_t CDataCacheStore::now() const { return options_.now ? options_.now() : clibGetTimeMillis(); }

// Tries at most twice. The result of the second try is not looked at, so a file that stays
// unusable cannot cause a loop.
void CDataCacheStore::open() {
    if (openOnce()) return;
    // A damaged cache is worth nothing: start it again.
    XLOG(XLOG_WARN, 0, "缓存数据库损坏,重建(%s)", Path().c_str());
    try {
        // The connection has to let go of the file before it is removed. openOnce reports damage
        // before it compiles any statement, so none is still open on this connection.
        db_.close();
    } catch (const CppSQLite3Exception& e) {
        logFailure(e);
        return;
    }
    std::remove(Path().c_str());
    // A journal left behind would be taken by SQLite as belonging to the new file and played back
    // into it.
    std::remove((Path() + "-journal").c_str());
    openOnce();
}

// False only when the file turned out damaged; every other failure is logged and the store goes on
// with what was prepared.
bool CDataCacheStore::openOnce() {
    // SQLite makes a new database with the umask's mode and its journals with the database's. The
    // cache names the stocks a person watches: made here first, with the mode the home's list of
    // personal files gives it, and the journals follow.
    const std::string path = Path();
    // Without O_TRUNC an existing cache keeps its content, and the mode applies only when the file
    // is created. SQLite accepts an empty file as a new database.
    if (const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, sys::personal::modeFor(path));
        fd >= 0)
        ::close(fd);
    try {
        db_.open(path.c_str());
        // SQLite no longer waits for the disk after each write. A power loss may then damage the
        // file, which is tolerable for a cache that open() can rebuild.
        db_.execDML("PRAGMA synchronous = OFF; ");
        // %q doubles single quotes, so a folder named a'b becomes a''b and stays inside the
        // literal. The text comes from SQLite's allocator and must go back through sqlite3_free on
        // both paths below.
        char* pragma = sqlite3_mprintf("PRAGMA temp_store_directory = '%q'", options_.tempFolder.c_str());
        try {
            db_.execDML(pragma);
        } catch (...) {
            // Frees the text and passes the exception on, so that the outer handler logs it and
            // judges whether it means damage.
            sqlite3_free(pragma);
            throw;
        }
        sqlite3_free(pragma);
    } catch (const CppSQLite3Exception& e) {
        logFailure(e);
        // A lock or a full disk gives true here, so the file is kept. No statement has been
        // compiled in that case, and later operations end as failures.
        return !isDamage(e.errorCode());
    }
    try {
        createTables();
    } catch (const CppSQLite3Exception& e) {
        logFailure(e);
        // SQLite may not read the file until a statement needs it, so damage can first show while
        // the tables are looked up.
        if (isDamage(e.errorCode())) return false;
    }
    // Must follow the table creation, because SQLite cannot compile a statement that names a
    // missing table.
    compileKeyStatements();
    if (options_.newCache) compileRequestStatements();
    return true;
}

// The first failure ends the sequence: if the insert does not compile, the update after it is not
// compiled either.
void CDataCacheStore::compileKeyStatements() {
    try {
        keySelect_ = db_.compileStatement(sql::kKeySelect);
        keyInsert_ = db_.compileStatement(sql::kKeyInsert);
        keyUpdate_ = db_.compileStatement(sql::kKeyUpdate);
    } catch (const CppSQLite3Exception& e) {
        logFailure(e);
    }
}

void CDataCacheStore::compileRequestStatements() {
    try {
        selectByKey_ = db_.compileStatement(sql::kSelectByKey);
        selectByStock_ = db_.compileStatement(sql::kSelectByStock);
        insertRequest_ = db_.compileStatement(sql::kInsertRequest);
        insertFull_ = db_.compileStatement(sql::kInsertFull);
        updateAnswer_ = db_.compileStatement(sql::kUpdateAnswer);
    } catch (const CppSQLite3Exception& e) {
        logFailure(e);
    }
}

// Lets exceptions through, since openOnce has to see the error code to recognise damage.
// CreateTables is the locked, logging form for callers outside.
void CDataCacheStore::createTables() {
    for (const sql::TableText& table : sql::kTables)
        if (!db_.tableExists(table.name)) db_.execDML(table.create);
}

bool CDataCacheStore::CreateTables() {
    std::lock_guard guard(lock_);
    try {
        createTables();
    } catch (const CppSQLite3Exception& e) {
        logFailure(e);
    }
    return true;
}

// Both select statements must return answer, request, update time and full update time in this
// order. Only the first row is read. Without a row, the other fields of the row object keep what
// they held.
bool CDataCacheStore::queryInto(CppSQLite3Statement& statement, CacheRow& row) {
    CppSQLite3Query query = statement.execQuery();
    row.found = !query.eof();
    if (row.found) {
        row.answer = blobText(query, 0);
        row.request = blobText(query, 1);
        row.updateTime = query.getInt64Field(2, 0);
        row.fullUpdateTime = query.getInt64Field(3, 0);
    }
    // Comes after the copies, because it invalidates the column data. It also ends the read and
    // makes the statement ready for its next binding.
    statement.reset();
    return row.found;
}

bool CDataCacheStore::QueryCacheData(CacheRow& row, const std::string& requestKey, const std::string& functionKey) {
    std::lock_guard guard(lock_);
    // Set before the query, so the keys are there even when nothing is found or the query fails.
    // UpdateCacheData later uses them to address the row.
    row.requestKey = requestKey;
    row.functionKey = functionKey;
    try {
        selectByKey_.bindString(":MD5", requestKey.c_str());
        selectByKey_.bindString(":ReqNo", functionKey.c_str());
        return queryInto(selectByKey_, row);
    } catch (const CppSQLite3Exception& e) {
        logFailure(e);
        resetQuietly(selectByKey_);
        // An assignment, not a comparison: it clears found and returns false in one step.
        return row.found = false;
    }
}

// The row's own keys stay as they were, so a row filled here cannot be handed to UpdateCacheData
// unless the caller sets them.
bool CDataCacheStore::QueryCacheDataByCode(CacheRow& row, const std::string& codeKey, const std::string& functionKey) {
    std::lock_guard guard(lock_);
    try {
        selectByStock_.bindString(":CodeKey", codeKey.c_str());
        selectByStock_.bindString(":ReqNo", functionKey.c_str());
        return queryInto(selectByStock_, row);
    } catch (const CppSQLite3Exception& e) {
        logFailure(e);
        resetQuietly(selectByStock_);
        return row.found = false;
    }
}

// Leaves row.found and the times in the row object untouched; only the two keys are written to it.
bool CDataCacheStore::InsertReqData(CacheRow& row, const std::string& requestKey, const std::string& codeKey,
                                    const std::string& functionKey, const void* body, int length) {
    std::lock_guard guard(lock_);
    row.requestKey = requestKey;
    row.functionKey = functionKey;
    try {
        insertRequest_.bindString(":MD5", requestKey.c_str());
        insertRequest_.bindString(":ReqNo", functionKey.c_str());
        insertRequest_.bindBlob(":ReqData", body, body ? length : 0);
        insertRequest_.bindString(":CodeKey", codeKey.c_str());
        insertRequest_.bindInt(":ReqLen", length);
        return insertRequest_.execDML() > 0;
    } catch (const CppSQLite3Exception& e) {
        logFailure(e);
        resetQuietly(insertRequest_);
        return false;
    }
}

// Throws on failure, so that splitAnswer can abandon its whole transaction; InsertFullData is the
// form that catches. The caller must hold the lock.
bool CDataCacheStore::insertFull(CacheRow& row, const std::string& requestKey, const std::string& codeKey,
                                 const std::string& functionKey, const std::string& request,
                                 const std::string& answer) {
    row.requestKey = requestKey;
    row.functionKey = functionKey;
    // One reading of the clock serves both times, so they are exactly equal in a new row.
    row.updateTime = row.fullUpdateTime = now();
    insertFull_.bindString(":MD5", requestKey.c_str());
    insertFull_.bindString(":ReqNo", functionKey.c_str());
    insertFull_.bindBlob(":ReqData", request.data(), int(request.size()));
    insertFull_.bindString(":CodeKey", codeKey.c_str());
    insertFull_.bindBlob(":AnsData", answer.data(), int(answer.size()));
    insertFull_.bindInt64(":UpdateTime", row.updateTime);
    insertFull_.bindInt64(":FullUpdateTime", row.fullUpdateTime);
    insertFull_.bindInt(":ReqLen", int(request.size()));
    insertFull_.bindInt(":AnsLen", int(answer.size()));
    return insertFull_.execDML() > 0;
}

bool CDataCacheStore::InsertFullData(CacheRow& row, const std::string& requestKey, const std::string& codeKey,
                                     const std::string& functionKey, const std::string& request,
                                     const std::string& answer) {
    std::lock_guard guard(lock_);
    try {
        return insertFull(row, requestKey, codeKey, functionKey, request, answer);
    } catch (const CppSQLite3Exception& e) {
        logFailure(e);
        resetQuietly(insertFull_);
        return false;
    }
}

// Adds no row: when none has these keys, the result is false. A row with full update time 0
// written at 5000 gets 5000 for both times, while one with 3000 keeps 3000. Callers with a new
// non-empty answer therefore set the full time themselves first.
bool CDataCacheStore::update(CacheRow& row) {
    row.updateTime = now();
    if (row.fullUpdateTime == 0) row.fullUpdateTime = row.updateTime;
    updateAnswer_.bindBlob(":AnsData", row.answer.data(), int(row.answer.size()));
    updateAnswer_.bindInt64(":UpdateTime", row.updateTime);
    updateAnswer_.bindInt64(":FullUpdateTime", row.fullUpdateTime);
    updateAnswer_.bindInt(":AnsLen", int(row.answer.size()));
    updateAnswer_.bindString(":MD5", row.requestKey.c_str());
    updateAnswer_.bindString(":ReqNo", row.functionKey.c_str());
    return updateAnswer_.execDML() > 0;
}

bool CDataCacheStore::UpdateCacheData(CacheRow& row) {
    std::lock_guard guard(lock_);
    try {
        return update(row);
    } catch (const CppSQLite3Exception& e) {
        logFailure(e);
        resetQuietly(updateAnswer_);
        return false;
    }
}

void CDataCacheStore::BatchInsertCache(const CacheRow& row, const void* answer, int length, const CacheInfo& info) {
    if (row.functionKey != "4651" && row.functionKey != "4652") return;
    const auto* bytes = static_cast<const unsigned char*>(answer);
    // The stock count is read from bytes 24 and 25, so at least 26 bytes must be there.
    if (!bytes || length < kAnswerHead) return;
    // Read as signed, so FF FF is -1 and is refused like 0. A single stock needs no splitting,
    // because the caller stores the whole answer under its own key anyway.
    if (int16_t(le16(bytes + 24)) < 2) return;
    // Held from BEGIN to COMMIT or ROLLBACK, so no write from another thread slips into this
    // transaction.
    std::lock_guard guard(lock_);
    try {
        // Has its own try because a failed BEGIN leaves nothing to roll back.
        db_.execDML("BEGIN;");
    } catch (const CppSQLite3Exception& e) {
        logFailure(e);
        return;
    }
    try {
        splitAnswer(row, bytes, length, info);
        db_.execDML("COMMIT;");
        return;
    } catch (const CppSQLite3Exception& e) {
        logFailure(e);
    }
    // Whatever failed, no transaction stays open behind the next statement.
    for (CppSQLite3Statement* s : {&selectByKey_, &insertFull_, &updateAnswer_}) resetQuietly(*s);
    try {
        // SQLite ends the transaction by itself after some errors, and then this statement fails
        // too; that is only logged.
        db_.execDML("ROLLBACK;");
    } catch (const CppSQLite3Exception& e) {
        logFailure(e);
    }
}

// Throws on any failure and when the answer is too short for its stocks; the caller rolls back.
void CDataCacheStore::splitAnswer(const CacheRow& row, const unsigned char* answer, int length,
                                  const CacheInfo& info) {
    const uint32_t mask1 = le32(answer);
    const uint32_t mask2 = le32(answer + 4);
    const int count = int16_t(le16(answer + 24));
    // The masks stand once in the head and apply to all records, so every record has the same
    // size.
    const int recordSize = kRecordBase + CalcMaskFieldSize(mask1, mask2);

    // The single-stock answer has the same head as the large one, with both masks copied. Bytes
    // that are not set below stay zero.
    std::string single(size_t(kAnswerHead + recordSize), '\0');
    auto* s = reinterpret_cast<unsigned char*>(single.data());
    std::memcpy(s, answer, 8);
    s[20] = 1;  // 32-bit stock count 1 at 20, then the 16-bit count at 24
    put16(s + 24, 1);

    // Rebuilds the body of a single-stock 4651 request: function number at 0, masks at 2, count at
    // 22, stock key at 24. The request key is made from these bytes, so they must equal what a
    // real request sends, or the stored row will not be found.
    std::string request(kSingleRequestSize, '\0');
    auto* r = reinterpret_cast<unsigned char*>(request.data());
    put16(r, 4651);
    std::memcpy(r + 2, answer, 8);
    put16(r + 22, 1);

    for (int i = 0; i < count; ++i) {
        // Checked before the record is read, in 64 bits so that a large count cannot overflow.
        // With records of 108 bytes and a length of 242, the first two end at 134 and 242 and
        // pass; a third would end at 350 and throws.
        if (kAnswerHead + int64_t(i + 1) * recordSize > length) {
            XLOG(XLOG_WARN, 0, "批量数据插入缓存错误,数据回滚 BatchID=%d Key=%s FuncName=%s", int(info.batchId),
                 row.requestKey.c_str(), row.functionKey.c_str());
            throw CppSQLite3Exception(CppSQLite3Exception::kLayerError, "short multi-stock answer");
        }
        const unsigned char* record = answer + kAnswerHead + i * recordSize;
        // The same two buffers serve every stock, since each pass overwrites the full record and
        // all 24 key bytes.
        std::memcpy(s + kAnswerHead, record, size_t(recordSize));
        std::memcpy(r + kSingleRequestSize - kRecordKeyBytes, record, kRecordKeyBytes);

        // Filed under 4651 even when the answer came from 4652, with the target of the original
        // request.
        CacheInfo stock = CacheInfo::ForRequest("4651", info.target, r, kSingleRequestSize);
        CacheRow stored;
        stored.requestKey = stock.requestKey;
        stored.functionKey = stock.functionKey;
        selectByKey_.bindString(":MD5", stock.requestKey.c_str());
        selectByKey_.bindString(":ReqNo", stock.functionKey.c_str());
        // queryInto is used rather than QueryCacheData because the latter swallows exceptions, and
        // a failure here has to reach the rollback.
        if (queryInto(selectByKey_, stored)) {
            stored.answer = single;
            // update() fills the full time only when it is 0, so it is renewed here for a row that
            // already had an answer.
            stored.fullUpdateTime = now();
            update(stored);
        } else {
            insertFull(stored, stock.requestKey, stock.CodeKey(), stock.functionKey, request, single);
        }
    }
}

int CDataCacheStore::GetKeyData(const char* key, const char* type, void* buffer, int size) {
    std::lock_guard guard(lock_);
    try {
        keySelect_.bindString(":Key", key);
        keySelect_.bindString(":Type", type);
        CppSQLite3Query query = keySelect_.execQuery();
        int copied = -1;
        if (!query.eof()) {
            int length = 0;
            const unsigned char* data = query.getBlobField(1, length);
            // A negative size counts as 0 and a longer value is cut: 10 stored bytes with size 4
            // copy 4. A null buffer gives 0, which tells the caller that a row exists.
            copied = data && buffer ? std::min(std::max(size, 0), length) : 0;
            if (copied > 0) std::memcpy(buffer, data, size_t(copied));
        }
        keySelect_.reset();
        return copied;
    } catch (const CppSQLite3Exception& e) {
        logFailure(e);
        resetQuietly(keySelect_);
        return -1;
    }
}

bool CDataCacheStore::SetKeyData(const char* key, const char* type, const char* text) {
    std::lock_guard guard(lock_);
    // Declared outside the try, so that the handler resets whichever statement was in use when the
    // failure came.
    CppSQLite3Statement* write = &keyInsert_;
    try {
        keySelect_.bindString(":Key", key);
        keySelect_.bindString(":Type", type);
        // Looks first, then picks insert or update. The lock covers both steps, so no other thread
        // can add the same key in between.
        bool exists = !keySelect_.execQuery().eof();
        keySelect_.reset();
        if (exists) write = &keyUpdate_;
        write->bindString(":Key", key);
        write->bindString(":Type", type);
        // Stored without a terminator. A null text becomes an empty value and does not remove the
        // row.
        write->bindBlob(":Data", text ? text : "", text ? int(std::strlen(text)) : 0);
        return write->execDML() > 0;
    } catch (const CppSQLite3Exception& e) {
        logFailure(e);
        resetQuietly(keySelect_);
        resetQuietly(*write);
        return false;
    }
}

// Deletes rows and keeps the tables, so the compiled statements remain usable. The first failure
// ends the loop and leaves the remaining tables as they are.
void CDataCacheStore::Clear() {
    std::lock_guard guard(lock_);
    try {
        for (const char* table : kClearedTables) {
            if (!db_.tableExists(table)) continue;
            db_.execDML((std::string("delete from ") + table + ";").c_str());
        }
    } catch (const CppSQLite3Exception& e) {
        logFailure(e);
    }
}

}  // namespace qor::mobile
