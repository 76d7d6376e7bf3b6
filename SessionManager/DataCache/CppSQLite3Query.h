// A forward-only result of one prepared statement.
//
// A query made by CppSQLite3DB::execQuery owns its statement and finalizes it; a query made by
// CppSQLite3Statement::execQuery borrows the statement, which stays with the statement object and
// is reset there for reuse. Assignment moves the statement (the source is left empty); there is
// no copy. Texts and blobs read from a row belong to SQLite and live until the next step, reset
// or finalize. Not safe for concurrent use.
#pragma once

#include <cstdint>

struct sqlite3;
struct sqlite3_stmt;

namespace qor::mobile {

class CppSQLite3Query {
public:
    CppSQLite3Query() = default;
    CppSQLite3Query(sqlite3* db, sqlite3_stmt* vm, bool eof, bool ownVM);
    CppSQLite3Query(CppSQLite3Query& other);
    CppSQLite3Query& operator=(CppSQLite3Query& other);
    CppSQLite3Query(CppSQLite3Query&& other) : CppSQLite3Query(other) {}
    CppSQLite3Query& operator=(CppSQLite3Query&& other) { return *this = other; }
    virtual ~CppSQLite3Query();

    bool eof();
    void nextRow();
    int numFields();
    int fieldIndex(const char* name);
    int fieldDataType(int index);

    int getIntField(int index, int nullValue = 0);
    int getIntField(const char* name, int nullValue = 0);
    int64_t getInt64Field(int index, int64_t nullValue = 0);
    int64_t getInt64Field(const char* name, int64_t nullValue = 0);
    const char* getStringField(int index, const char* nullValue = "");
    const char* getStringField(const char* name, const char* nullValue = "");
    // Null for an index out of range (length left as it was); for a NULL or empty value null with
    // length 0.
    const unsigned char* getBlobField(int index, int& length);
    const unsigned char* getBlobField(const char* name, int& length);

    void finalize();

private:
    void take(CppSQLite3Query& other);
    void checkVM() const;
    bool isNull(int index);

    sqlite3* db_ = nullptr;
    sqlite3_stmt* vm_ = nullptr;
    bool eof_ = true;
    int cols_ = 0;
    bool ownVM_ = false;
};

}  // namespace qor::mobile
