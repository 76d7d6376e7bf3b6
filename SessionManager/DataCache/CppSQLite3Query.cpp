/*
 * Walks the rows of a statement that has already been stepped once: the creator passes in whether
 * that step found a row or the end. Callers therefore read fields first, then call nextRow, and
 * stop when eof turns true. Access by name is resolved to an index and shares the checks of access
 * by index. The ownership flag travels with the handle and decides whether finalize releases it.
 */
#include "SessionManager/DataCache/CppSQLite3Query.h"

#include <sqlite3.h>

#include <cstring>

#include "SessionManager/DataCache/CppSQLite3Exception.h"

namespace qor::mobile {

// The column count comes from the compiled statement, so it is right for a result without rows
// too.
CppSQLite3Query::CppSQLite3Query(sqlite3* db, sqlite3_stmt* vm, bool eof, bool ownVM)
    : db_(db), vm_(vm), eof_(eof), cols_(vm ? sqlite3_column_count(vm) : 0), ownVM_(ownVM) {}

CppSQLite3Query::CppSQLite3Query(CppSQLite3Query& other) { take(other); }

CppSQLite3Query& CppSQLite3Query::operator=(CppSQLite3Query& other) {
    if (this == &other) return *this;
    try {
        // The old statement must go before take overwrites its handle. Its error is dropped,
        // because it concerns the result being replaced.
        finalize();
    } catch (const CppSQLite3Exception&) {
    }
    take(other);
    return *this;
}

// Overwrites the members without releasing anything, so this object must not own a statement at
// this point. Clearing the source's handle keeps two destructors from finalizing the same one; the
// source then throws from checkVM when it is read.
void CppSQLite3Query::take(CppSQLite3Query& other) {
    db_ = other.db_;
    vm_ = other.vm_;
    other.vm_ = nullptr;
    eof_ = other.eof_;
    cols_ = other.cols_;
    ownVM_ = other.ownVM_;
}

CppSQLite3Query::~CppSQLite3Query() {
    try {
        finalize();
    } catch (const CppSQLite3Exception&) {
    }
}

void CppSQLite3Query::checkVM() const {
    if (!vm_) throw CppSQLite3Exception(CppSQLite3Exception::kLayerError, "Null Virtual Machine pointer");
}

bool CppSQLite3Query::eof() {
    checkVM();
    return eof_;
}

// Call only while eof is false. At the end just the flag changes and the handle stays, so column
// names can still be looked up.
void CppSQLite3Query::nextRow() {
    checkVM();
    int rc = sqlite3_step(vm_);
    if (rc == SQLITE_ROW) return;
    if (rc == SQLITE_DONE) {
        eof_ = true;
        return;
    }
    rc = sqlite3_finalize(vm_);
    vm_ = nullptr;
    throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
}

int CppSQLite3Query::numFields() {
    checkVM();
    return cols_;
}

// The comparison is case-sensitive and the first match wins: with two columns named "id", only the
// left one can be reached by name.
int CppSQLite3Query::fieldIndex(const char* name) {
    checkVM();
    if (name) {
        for (int i = 0; i < cols_; ++i) {
            const char* column = sqlite3_column_name(vm_, i);
            if (column && std::strcmp(name, column) == 0) return i;
        }
    }
    throw CppSQLite3Exception(CppSQLite3Exception::kLayerError, "Invalid field name requested");
}

// Both the handle and the index are checked here, and the typed getters for numbers and text rely
// on that by calling isNull first. The type is asked before the value is read, since SQLite leaves
// it undefined after a conversion.
int CppSQLite3Query::fieldDataType(int index) {
    checkVM();
    if (index < 0 || index >= cols_)
        throw CppSQLite3Exception(CppSQLite3Exception::kLayerError, "Invalid field index requested");
    return sqlite3_column_type(vm_, index);
}

bool CppSQLite3Query::isNull(int index) { return fieldDataType(index) == SQLITE_NULL; }

// A stored integer wider than 32 bits keeps its low 32 bits: 4294967297 reads as 1. Use
// getInt64Field for such columns.
int CppSQLite3Query::getIntField(int index, int nullValue) {
    return isNull(index) ? nullValue : sqlite3_column_int(vm_, index);
}

int CppSQLite3Query::getIntField(const char* name, int nullValue) {
    return getIntField(fieldIndex(name), nullValue);
}

int64_t CppSQLite3Query::getInt64Field(int index, int64_t nullValue) {
    return isNull(index) ? nullValue : sqlite3_column_int64(vm_, index);
}

int64_t CppSQLite3Query::getInt64Field(const char* name, int64_t nullValue) {
    return getInt64Field(fieldIndex(name), nullValue);
}

// For NULL the caller's own nullValue pointer comes back, so it must live as long as the result is
// used. A number is converted to text by SQLite.
const char* CppSQLite3Query::getStringField(int index, const char* nullValue) {
    return isNull(index) ? nullValue : reinterpret_cast<const char*>(sqlite3_column_text(vm_, index));
}

const char* CppSQLite3Query::getStringField(const char* name, const char* nullValue) {
    return getStringField(fieldIndex(name), nullValue);
}

const unsigned char* CppSQLite3Query::getBlobField(int index, int& length) {
    checkVM();
    if (index < 0 || index >= cols_) return nullptr;
    // The blob pointer first: asking for the length first could convert the value.
    const void* blob = sqlite3_column_blob(vm_, index);
    length = sqlite3_column_bytes(vm_, index);
    return static_cast<const unsigned char*>(blob);
}

// An unknown name throws from fieldIndex, while an index out of range only returns null.
const unsigned char* CppSQLite3Query::getBlobField(const char* name, int& length) {
    return getBlobField(fieldIndex(name), length);
}

void CppSQLite3Query::finalize() {
    if (!vm_ || !ownVM_) return;
    int rc = sqlite3_finalize(vm_);
    // Cleared before the throw, so that the destructor does not finalize the handle a second time.
    // A borrowed handle never gets this far.
    vm_ = nullptr;
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
}

}  // namespace qor::mobile
