// A SQLite connection in serialized mode, so one connection may serve several threads (each
// statement still needs its caller's lock). Failures are thrown as CppSQLite3Exception.
//
// By default a connection waits up to 60 seconds on a database that another connection or process
// holds before a call reports SQLITE_BUSY.
#pragma once

#include <cstdint>

#include "SessionManager/DataCache/CppSQLite3Statement.h"

namespace qor::mobile {

class CppSQLite3DB {
public:
    // A caller on a thread that must not block for a minute passes a shorter wait.
    explicit CppSQLite3DB(int busyTimeoutMs = 60000) : busyTimeoutMs_(busyTimeoutMs) {}
    CppSQLite3DB(const CppSQLite3DB&) = delete;
    CppSQLite3DB& operator=(const CppSQLite3DB&) = delete;
    virtual ~CppSQLite3DB();

    // Opens or creates the file (UTF-8 path), read-write. A failed open throws its result; the
    // handle SQLite made stays in the object until close.
    void open(const char* file);
    void close();
    bool isOpen() const { return db_ != nullptr; }

    // Runs one or more statements without parameters; returns the changed rows of the last.
    int execDML(const char* sql);
    CppSQLite3Statement compileStatement(const char* sql);
    // The query owns its statement.
    CppSQLite3Query execQuery(const char* sql);
    // Integer of column 0 of the first row (nullValue for NULL); 1000 "Invalid scalar query" when
    // there is no row or no column.
    int execScalar(const char* sql, int nullValue = 0);

    // The names are bound as values, so any text is safe to pass.
    bool tableExists(const char* table);
    // True when the table's creation text contains the column name, compared as SQL LIKE does
    // (so a part of a longer column name counts).
    bool columnExists(const char* table, const char* column);

private:
    void checkDB() const;
    static int scalarOf(CppSQLite3Query& query, int nullValue);

    sqlite3* db_ = nullptr;
    int busyTimeoutMs_ = 60000;
};

}  // namespace qor::mobile
