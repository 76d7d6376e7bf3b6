/*
 * Opens a SQLite database and runs SQL on it, reporting failures as CppSQLite3Exception. open has
 * to come first, as the calls that run SQL throw without a handle. Compiled statements are passed
 * on to statement and query objects, and they must be finalised before close, because SQLite
 * refuses to close a handle that still has some.
 */
#include "SessionManager/DataCache/CppSQLite3DB.h"

#include <sqlite3.h>

#include <string>

#include "SessionManager/DataCache/CppSQLite3Exception.h"

namespace qor::mobile {

// An exception leaving a destructor would end the program, so a failed close is dropped here; call
// close directly to learn of it.
CppSQLite3DB::~CppSQLite3DB() {
    try {
        close();
    } catch (const CppSQLite3Exception&) {
    }
}

void CppSQLite3DB::open(const char* file) {
    // Takes effect only before SQLite's first initialisation in the process; later calls fail
    // harmlessly and the library keeps the mode it started with.
    sqlite3_config(SQLITE_CONFIG_SERIALIZED);
    int rc = sqlite3_open_v2(file, &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                             nullptr);
    // SQLite usually supplies a handle even when opening fails. It stays in db_ to provide the
    // message and is released by close.
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, db_ ? sqlite3_errmsg(db_) : "out of memory");
    sqlite3_busy_timeout(db_, busyTimeoutMs_);
}

void CppSQLite3DB::close() {
    if (!db_) return;
    // On failure db_ keeps its value, so close can be tried again after the open statements are
    // finalised.
    if (sqlite3_close(db_) != SQLITE_OK)
        throw CppSQLite3Exception(CppSQLite3Exception::kLayerError, "Unable to close database");
    db_ = nullptr;
}

void CppSQLite3DB::checkDB() const {
    if (!db_) throw CppSQLite3Exception(CppSQLite3Exception::kLayerError, "Database not open");
}

int CppSQLite3DB::execDML(const char* sql) {
    checkDB();
    char* error = nullptr;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, error, true);
    // Counts the rows of the latest INSERT, UPDATE or DELETE on this connection; after a CREATE
    // the number is left over from earlier work.
    return sqlite3_changes(db_);
}

CppSQLite3Statement CppSQLite3DB::compileStatement(const char* sql) {
    checkDB();
    sqlite3_stmt* vm = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql, -1, &vm, nullptr);
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
    return CppSQLite3Statement(db_, vm);
}

CppSQLite3Query CppSQLite3DB::execQuery(const char* sql) {
    checkDB();
    sqlite3_stmt* vm = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql, -1, &vm, nullptr);
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
    // The first step runs here, so the SQL has already taken effect on return and the query stands
    // on its first row or at the end.
    rc = sqlite3_step(vm);
    if (rc == SQLITE_DONE) return CppSQLite3Query(db_, vm, true, true);
    if (rc == SQLITE_ROW) return CppSQLite3Query(db_, vm, false, true);
    // Finalising frees the statement and returns the error of the failed step again, so rc still
    // names the cause.
    rc = sqlite3_finalize(vm);
    throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
}

// A result without a row throws; nullValue is no substitute for it and is only passed on to the
// field read.
int CppSQLite3DB::scalarOf(CppSQLite3Query& query, int nullValue) {
    if (query.eof() || query.numFields() < 1)
        throw CppSQLite3Exception(CppSQLite3Exception::kLayerError, "Invalid scalar query");
    return query.getIntField(0, nullValue);
}

int CppSQLite3DB::execScalar(const char* sql, int nullValue) {
    CppSQLite3Query query = execQuery(sql);
    return scalarOf(query, nullValue);
}

// The name is compared case-sensitively, unlike table names in SQL statements. A null name is
// looked up as "" .
bool CppSQLite3DB::tableExists(const char* table) {
    CppSQLite3Statement statement =
        compileStatement("select count(*) from sqlite_master where type='table' and name=?");
    statement.bindString(1, table ? table : "");
    CppSQLite3Query query = statement.execQuery();
    return scalarOf(query, 0) > 0;
}

// Searches the stored creation text for the name, ignoring ASCII case, so a part of a longer name
// matches as well: "Len" is found in t_defcacheNewEx through ReqLen. The name "a_b" becomes the
// pattern "%a\_b%".
bool CppSQLite3DB::columnExists(const char* table, const char* column) {
    // The column name is a LIKE pattern of its own: its "%" and "_" match themselves only.
    std::string pattern = "%";
    for (const char* p = column ? column : ""; *p; ++p) {
        if (*p == '%' || *p == '_' || *p == '\\') pattern += '\\';
        pattern += *p;
    }
    pattern += '%';
    CppSQLite3Statement statement =
        compileStatement("select count(*) from sqlite_master where name = ? and sql like ? escape '\\'");
    statement.bindString(1, table ? table : "");
    statement.bindString(2, pattern.c_str());
    CppSQLite3Query query = statement.execQuery();
    return scalarOf(query, 0) > 0;
}

}  // namespace qor::mobile
