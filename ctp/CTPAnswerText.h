// The futures answer text: a compact JSON array of a status element (error number, error text,
// record count and two empty texts), the header (field names), an empty array and one array per
// record. A push text has the same layout with one record.
#pragma once

#include <string>
#include <string_view>

#include "ctp/stub/TraderRecords.h"

namespace ctp {

struct AnswerStatus {
    int32_t error = 0;
    std::string text;
    int32_t count = 0;
};

// rows: the record arrays, joined by commas (empty for none).
std::string AnswerText(const AnswerStatus& status, const RecordInfo& header, std::string_view rows);

// The rows of a gathered answer: the record arrays of the pieces ("[..],[..]," as appended) up to
// the first element that is no array, then the final record array when there is one, each read
// back through the JSON reader so texts lose the blanks at their ends. Returns the row count.
int GatherRows(std::string_view pieces, std::string_view finalRecord, std::string& rows);

}  // namespace ctp
