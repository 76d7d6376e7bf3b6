// The record sets the watch-list and cloud services speak with their servers: one-row requests
// written with field keys in the tag line into a buffer of fixed room, and answers read as IX text
// or, when they begin with "[[", as JSON rows.
#pragma once

#include <memory>
#include <string>
#include <vector>

class CIXCommon;

namespace qor::mobile {

class IxRequest {
public:
    // A request of the named function in `room` bytes.
    IxRequest(const char* function, size_t room);
    ~IxRequest();
    IxRequest(const IxRequest&) = delete;
    IxRequest& operator=(const IxRequest&) = delete;

    // false when the value does not fit the room left (the request stays usable without it).
    bool Set(const char* key, const std::string& value);
    // Closes the row and the record; the text, empty when the set could not be written.
    std::string Finish();
    bool ok() const { return ok_; }

private:
    std::vector<char> buffer_;
    std::unique_ptr<CIXCommon> set_;
    bool ok_ = false;
};

class IxAnswer {
public:
    IxAnswer();
    ~IxAnswer();
    IxAnswer(const IxAnswer&) = delete;
    IxAnswer& operator=(const IxAnswer&) = delete;

    // false for an empty or unreadable answer.
    bool Load(const char* function, const void* bytes, size_t length);
    int ReturnNo() const { return returnNo_; }
    const std::string& ErrorText() const { return error_; }
    int Rows() const { return rows_; }
    int Total() const { return total_; }
    // The field of a row (from 1), at most `room` bytes; empty when missing.
    std::string Field(int row, const char* key, size_t room);

private:
    std::vector<char> text_;
    std::unique_ptr<CIXCommon> set_;
    int returnNo_ = -1, rows_ = 0, total_ = 0;
    std::string error_;
};

// The request text for logs: the values of the account, device and session fields are masked,
// so only a DEBUG log ever holds them.
std::string MaskRequestForLog(const std::string& request);

}  // namespace qor::mobile
