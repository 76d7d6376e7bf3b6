/*
 * Builds the JSON text of an answer. GatherRows turns the collected pieces and the last record
 * into comma-joined rows with their count, and AnswerText puts the status and header in front of
 * them.
 */
#include "ctp/CTPAnswerText.h"

#include "ctp/CTPRecords.h"
#include "formats/Json.h"

namespace ctp {

namespace {

// Appends the leading array elements of the JSON array text as compact texts.
int AppendArrays(std::string_view arrayText, std::string& rows) {
    JsonVariantPtr root = JsonVariantParseBuffer(arrayText.data(), static_cast<int>(arrayText.size()), 936, 936);
    if (JsonVariantGetType(root) != JT_ARRAY) return 0;
    int count = 0;
    std::string text;
    for (int i = 0, n = JsonVariantGetCount(root); i < n; ++i) {
        JsonVariantPtr element = JsonVariantGetElement(root, i, 0);
        if (JsonVariantGetType(element) != JT_ARRAY) break;
        JsonVariantToString(element, 1, text);
        // Tests rows rather than the index, because an earlier call may have left rows there
        // already.
        if (!rows.empty()) rows.push_back(',');
        rows += text;
        ++count;
    }
    return count;
}

}  // namespace

// Error 0 with no text, count 1, fields A and B and row [1,2] give
// [[0,"",1,"",""],["A","B"],[],[1,2]].
std::string AnswerText(const AnswerStatus& status, const RecordInfo& header, std::string_view rows) {
    std::string out = "[[";
    out += std::to_string(status.error);
    out.push_back(',');
    JsonVariantAppendQuoted(out, status.text.data(), status.text.size());
    out.push_back(',');
    out += std::to_string(status.count);
    out += ",\"\",\"\"],";
    AppendHeader(out, header);
    out += ",[]";
    if (!rows.empty()) {
        out.push_back(',');
        out += rows;
    }
    out.push_back(']');
    return out;
}

int GatherRows(std::string_view pieces, std::string_view finalRecord, std::string& rows) {
    int count = 0;
    if (!pieces.empty()) {
        std::string text = "[";
        // Drops the last comma: "[1],[2]," is parsed as "[[1],[2]]". The final record is parsed
        // separately, so a bad piece does not cost it.
        text.append(pieces.substr(0, pieces.size() - 1));
        text.push_back(']');
        count += AppendArrays(text, rows);
    }
    if (!finalRecord.empty()) {
        std::string text = "[";
        text.append(finalRecord);
        text.push_back(']');
        count += AppendArrays(text, rows);
    }
    return count;
}

}  // namespace ctp
