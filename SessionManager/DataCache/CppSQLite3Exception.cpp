/*
 * Turns a result code and a text into one message held in SQLite's own allocator. Each object owns
 * its message alone: construction and copying allocate a new one, and assignment and destruction
 * release the old one with sqlite3_free.
 */
#include "SessionManager/DataCache/CppSQLite3Exception.h"

#include <sqlite3.h>

#include <iterator>

namespace qor::mobile {
namespace {

// SQLite's primary result codes 0..25, in code order.
constexpr const char* kCodeNames[] = {
    "SQLITE_OK",       "SQLITE_ERROR",     "SQLITE_INTERNAL", "SQLITE_PERM",     "SQLITE_ABORT",
    "SQLITE_BUSY",     "SQLITE_LOCKED",    "SQLITE_NOMEM",    "SQLITE_READONLY", "SQLITE_INTERRUPT",
    "SQLITE_IOERR",    "SQLITE_CORRUPT",   "SQLITE_NOTFOUND", "SQLITE_FULL",     "SQLITE_CANTOPEN",
    "SQLITE_PROTOCOL", "SQLITE_EMPTY",     "SQLITE_SCHEMA",   "SQLITE_TOOBIG",   "SQLITE_CONSTRAINT",
    "SQLITE_MISMATCH", "SQLITE_MISUSE",    "SQLITE_NOLFS",    "SQLITE_AUTH",     "SQLITE_FORMAT",
    "SQLITE_RANGE",
};

char* copyMessage(const char* message) { return message ? sqlite3_mprintf("%s", message) : nullptr; }

}  // namespace

// The text is formatted into the new message first and freed afterwards. Code 5 with the text
// "locked" gives "SQLITE_BUSY[5]: locked".
CppSQLite3Exception::CppSQLite3Exception(int code, const char* text, bool ownsText)
    : code_(code),
      message_(sqlite3_mprintf("%s[%d]: %s", errorCodeAsString(code), code, text ? text : "")) {
    if (ownsText && text) sqlite3_free(const_cast<char*>(text));
}

CppSQLite3Exception::CppSQLite3Exception(const CppSQLite3Exception& other)
    : code_(other.code_), message_(copyMessage(other.message_)) {}

CppSQLite3Exception& CppSQLite3Exception::operator=(const CppSQLite3Exception& other) {
    if (this == &other) return *this;
    // The copy is made before the old message is freed; when it cannot be allocated, this object
    // ends with a null message.
    char* copy = copyMessage(other.message_);
    sqlite3_free(message_);
    code_ = other.code_;
    message_ = copy;
    return *this;
}

CppSQLite3Exception::~CppSQLite3Exception() { sqlite3_free(message_); }

const char* CppSQLite3Exception::errorCodeAsString(int code) {
    // Codes up to 25 index the table directly, so its order must not change. An extended code such
    // as 2067 falls through to "UNKNOWN_ERROR", though the message still shows its number.
    if (code >= 0 && code < int(std::size(kCodeNames))) return kCodeNames[code];
    switch (code) {
    case SQLITE_ROW: return "SQLITE_ROW";
    case SQLITE_DONE: return "SQLITE_DONE";
    case kLayerError: return "CPPSQLITE_ERROR";
    default: return "UNKNOWN_ERROR";
    }
}

}  // namespace qor::mobile
