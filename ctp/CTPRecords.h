// The futures records and JSON: request records filled from a request body, and answer and report
// records written as JSON arrays. Both walk the records' field tables (ctp/stub/TraderRecords.h),
// so one routine serves every record.
//
// Reading: the request object is element 0 of the parsed body (an array's first element, an
// object's first member's value); every key counts as absent unless that element is an object.
// Texts are copied up to width - 1 bytes, a single character is the first byte of a string,
// integers and doubles come from numbers; any other value leaves the field zero. "BrokerID",
// "UserID", "InvestorID" and "OrderRef" take the client's defaults when absent or null.
//
// Writing: texts as strings (bytes up to their zero, never past the field), single characters as
// signed 8-bit numbers, integers in decimal, doubles with six decimals, where the interface's
// "unset" values (the largest finite and the smallest normal double) are written 0.000000.
// Password fields are written as empty strings: answers and pushes never carry them.
#pragma once

#include <string>
#include <string_view>

#include "ctp/stub/TraderRecords.h"
#include "formats/Json.h"

class CTACTP;

namespace ctp {

// Element 0 of the parsed body when it is an object; null otherwise.
JsonVariantPtr RequestObject(JsonVariant* root);

// Clears the record (info.size bytes) and reads its fields from the request object (may be null).
// False when a number does not fit its field (an integer outside its range, a double that is not
// finite): the record must not be sent.
bool ReadRequestRecord(const RecordInfo& info, void* record, JsonVariant* request, CTACTP& defaults);

const FieldInfo* FindField(const RecordInfo& info, std::string_view name);
// A text field's bytes up to its zero byte, or its whole width when it has none.
std::string_view FieldText(const void* record, const FieldInfo& field);
int32_t FieldInt32(const void* record, const FieldInfo& field);

// Appends the record's values as a JSON array. With a replacement, that field is written as the
// given text instead of its own.
struct FieldReplacement {
    const FieldInfo* field = nullptr;
    std::string_view text;
};
void AppendRecordArray(std::string& out, const RecordInfo& info, const void* record,
                       FieldReplacement replacement = {});
// Appends the record's field names as a JSON array of strings.
void AppendHeader(std::string& out, const RecordInfo& info);

}  // namespace ctp
