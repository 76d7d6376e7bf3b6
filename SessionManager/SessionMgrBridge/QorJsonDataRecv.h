// QorJsonDataRecv: one answer of a JSON table service — a head (error code and text, count,
// cookies, position), the field names, the field descriptions and the rows — read from its JSON
// text, asked by row and field name, built up column by column and row by row, and written back.
// QorJsonHeadInfo is its head. Plain model classes; a text that does not parse gives nullptr.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Array.h"
#include "platform/foundation/Value.h"

class QorJsonHeadInfo {
public:
    int32_t errorCode = 0;
    std::optional<std::string> errorInfo;
    int64_t Num = 0;
    std::optional<std::string> cookies;
    int32_t pos = 0;
    std::optional<std::string> posStr;
};

class QorJsonDataRecv {
public:
    QorJsonDataRecv();

    // [head, names, infos, rows]: the rows are element 3.
    static std::unique_ptr<QorJsonDataRecv> unpackJsonDataRecv(const std::optional<std::string>& json);
    // [head, names, infos, row, row...]: one row per element from 3 on.
    static std::unique_ptr<QorJsonDataRecv> unpackJsonDataRecvArray(const std::optional<std::string>& json);

    // The row's value at the column of the first field of that name; nil when either is missing.
    ns::Value getValue(int64_t row, const std::string& fieldName) const;
    void AddColumn(const std::optional<std::string>& name);
    // Arrays and dictionaries are rows; a text only as the first row; anything else is ignored.
    void AddRowData(const ns::Value& row);
    // The table as JSON text: the head with the row count, the two lists and the rows.
    std::string toString() const;

    std::shared_ptr<QorJsonHeadInfo> headInfo;
    ns::ArrayRef fieldNames;
    ns::ArrayRef fieldInfos;
    ns::ArrayRef data;

private:
    static std::unique_ptr<QorJsonDataRecv> Read(const std::optional<std::string>& json, bool rowPerElement);
};
