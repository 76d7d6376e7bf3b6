/*
 * Runs a prepared statement through cycles of bind, step and reset. execDML finishes its cycle
 * itself, while execQuery leaves the statement on its first row for the returned query to
 * continue. After such a query the caller must call reset before binding again, because SQLite
 * refuses to bind on a statement in mid-run. Failures are thrown with SQLite's result code.
 */
#include "SessionManager/DataCache/CppSQLite3Statement.h"

#include <sqlite3.h>

#include <cstdio>

#include "SessionManager/DataCache/CppSQLite3Exception.h"

namespace qor::mobile {
namespace {

// The text names only the kind of value; the cause is in the code, for example 25 (SQLITE_RANGE)
// for an index the statement does not have.
void checkBind(int rc, const char* what) {
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, what);
}

}  // namespace

CppSQLite3Statement::CppSQLite3Statement(CppSQLite3Statement& other) : db_(other.db_), vm_(other.vm_) {
    // Leaves one owner for the handle. Using the source afterwards throws from checkVM.
    other.vm_ = nullptr;
}

CppSQLite3Statement& CppSQLite3Statement::operator=(CppSQLite3Statement& other) {
    if (this == &other) return *this;
    try {
        finalize();
    } catch (const CppSQLite3Exception&) {
    }
    db_ = other.db_;
    vm_ = other.vm_;
    other.vm_ = nullptr;
    return *this;
}

CppSQLite3Statement::~CppSQLite3Statement() {
    try {
        finalize();
    } catch (const CppSQLite3Exception&) {
    }
}

void CppSQLite3Statement::checkDB() const {
    if (!db_) throw CppSQLite3Exception(CppSQLite3Exception::kLayerError, "Database not open");
}

void CppSQLite3Statement::checkVM() const {
    if (!vm_) throw CppSQLite3Exception(CppSQLite3Exception::kLayerError, "Null Virtual Machine pointer");
}

// sqlite3_reset returns the error of the step that failed and makes the statement ready for
// another run, so one call serves both needs.
void CppSQLite3Statement::resetAndThrow() {
    int rc = sqlite3_reset(vm_);
    throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
}

int CppSQLite3Statement::execDML() {
    checkDB();
    checkVM();
    if (sqlite3_step(vm_) != SQLITE_DONE) resetAndThrow();
    // SQLite counts only INSERT, UPDATE and DELETE here. After another kind of statement, such as
    // CREATE TABLE, this is still the count of an earlier change.
    int changes = sqlite3_changes(db_);
    if (sqlite3_reset(vm_) != SQLITE_OK) resetAndThrow();
    return changes;
}

// The first step is taken here, so an error in running the statement appears now and not at the
// first read. The query must not outlive this object, which keeps the handle.
CppSQLite3Query CppSQLite3Statement::execQuery() {
    checkDB();
    checkVM();
    int rc = sqlite3_step(vm_);
    if (rc == SQLITE_DONE) return CppSQLite3Query(db_, vm_, true, false);
    if (rc == SQLITE_ROW) return CppSQLite3Query(db_, vm_, false, false);
    resetAndThrow();
}

int CppSQLite3Statement::bindParameterIndex(const char* name) {
    checkVM();
    // SQLite numbers parameters from 1, which leaves 0 free to mean "not found".
    int index = name ? sqlite3_bind_parameter_index(vm_, name) : 0;
    if (index == 0) {
        // A long name is cut to fit the buffer. The exception formats its own copy, so a local
        // array is enough.
        char message[128];
        std::snprintf(message, sizeof message, "Parameter '%s' is not valid for this statement",
                      name ? name : "");
        throw CppSQLite3Exception(CppSQLite3Exception::kLayerError, message);
    }
    return index;
}

void CppSQLite3Statement::bindString(int index, const char* value) {
    checkVM();
    // The length -1 reads up to the terminating zero, and a null value binds NULL.
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller may release it at once.
    checkBind(sqlite3_bind_text(vm_, index, value, -1, SQLITE_TRANSIENT), "Error binding string param");
}

void CppSQLite3Statement::bindString(const char* name, const char* value) {
    bindString(bindParameterIndex(name), value);
}

void CppSQLite3Statement::bindInt(int index, int value) {
    checkVM();
    checkBind(sqlite3_bind_int(vm_, index, value), "Error binding int param");
}

void CppSQLite3Statement::bindInt(const char* name, int value) { bindInt(bindParameterIndex(name), value); }

void CppSQLite3Statement::bindInt64(int index, int64_t value) {
    checkVM();
    checkBind(sqlite3_bind_int64(vm_, index, value), "Error binding sqlite_int64param");
}

void CppSQLite3Statement::bindInt64(const char* name, int64_t value) {
    bindInt64(bindParameterIndex(name), value);
}

// The length is in bytes and must not be negative.
void CppSQLite3Statement::bindBlob(int index, const void* data, int length) {
    checkVM();
    checkBind(sqlite3_bind_blob(vm_, index, data, length, SQLITE_TRANSIENT), "Error binding blob param");
}

void CppSQLite3Statement::bindBlob(const char* name, const void* data, int length) {
    bindBlob(bindParameterIndex(name), data, length);
}

// Without a handle this does nothing, unlike binding and executing, which throw. If the last step
// failed, SQLite reports that error again here and it is thrown.
void CppSQLite3Statement::reset() {
    if (!vm_) return;
    int rc = sqlite3_reset(vm_);
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
}

void CppSQLite3Statement::finalize() {
    if (!vm_) return;
    int rc = sqlite3_finalize(vm_);
    // The handle is invalid whatever the result, so it is cleared before a throw; the destructor
    // then finds nothing to finalize.
    vm_ = nullptr;
    if (rc != SQLITE_OK) throw CppSQLite3Exception(rc, sqlite3_errmsg(db_));
}

}  // namespace qor::mobile
