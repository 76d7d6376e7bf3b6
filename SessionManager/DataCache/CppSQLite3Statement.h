// A prepared statement, compiled once by CppSQLite3DB::compileStatement and reused: bind, execute,
// and the statement resets itself for the next use. Bindings stay until rebound.
//
// The statement handle is owned and finalized by the destructor. Assignment moves it (the source
// keeps no handle); there is no copy. Not safe for concurrent use: callers hold their own lock
// around each bind-execute-reset sequence.
#pragma once

#include <cstdint>

#include "SessionManager/DataCache/CppSQLite3Query.h"

namespace qor::mobile {

class CppSQLite3Statement {
public:
    CppSQLite3Statement() = default;
    CppSQLite3Statement(sqlite3* db, sqlite3_stmt* vm) : db_(db), vm_(vm) {}
    CppSQLite3Statement(CppSQLite3Statement& other);
    CppSQLite3Statement& operator=(CppSQLite3Statement& other);
    CppSQLite3Statement(CppSQLite3Statement&& other) : CppSQLite3Statement(other) {}
    CppSQLite3Statement& operator=(CppSQLite3Statement&& other) { return *this = other; }
    virtual ~CppSQLite3Statement();

    // Changed rows. A step that yields a row (a SELECT) is an error: the statement is reset and the
    // reset's result thrown.
    int execDML();
    // A query on the first row, or at its end; it borrows this statement.
    CppSQLite3Query execQuery();

    // name includes its ":" (":MD5"). Throws 1000 when the statement has no such parameter.
    int bindParameterIndex(const char* name);
    void bindString(int index, const char* value);
    void bindString(const char* name, const char* value);
    void bindInt(int index, int value);
    void bindInt(const char* name, int value);
    void bindInt64(int index, int64_t value);
    void bindInt64(const char* name, int64_t value);
    // SQLite copies the bytes; a null pointer binds NULL.
    void bindBlob(int index, const void* data, int length);
    void bindBlob(const char* name, const void* data, int length);

    void reset();
    void finalize();

private:
    void checkDB() const;
    void checkVM() const;
    [[noreturn]] void resetAndThrow();

    sqlite3* db_ = nullptr;
    sqlite3_stmt* vm_ = nullptr;
};

}  // namespace qor::mobile
