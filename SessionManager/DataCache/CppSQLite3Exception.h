// The error of the SQLite layer: a result code and the message "<code name>[<code>]: <text>".
//
// Every failure of CppSQLite3DB, CppSQLite3Statement and CppSQLite3Query is thrown as one of these,
// by value. The layer is used inside this library only; its callers catch every exception, so none
// leaves the library.
#pragma once

namespace qor::mobile {

class CppSQLite3Exception {
public:
    // Codes found by the layer itself rather than returned by SQLite.
    static constexpr int kLayerError = 1000;

    // With ownsText set, text was allocated by SQLite (the error text of sqlite3_exec) and is freed
    // here once the message is made. A null text prints as empty.
    CppSQLite3Exception(int code, const char* text, bool ownsText = false);
    CppSQLite3Exception(const CppSQLite3Exception& other);
    CppSQLite3Exception& operator=(const CppSQLite3Exception& other);
    virtual ~CppSQLite3Exception();

    int errorCode() const { return code_; }
    // Never null while a message could be made; null only for an exception copied from one without.
    const char* errorMessage() const { return message_; }

    // SQLite's name of a result code 0-25, 100 and 101, "CPPSQLITE_ERROR" for 1000, else
    // "UNKNOWN_ERROR".
    static const char* errorCodeAsString(int code);

private:
    int code_;
    char* message_;
};

}  // namespace qor::mobile
