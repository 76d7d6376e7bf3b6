/*
 * Turns a JSON answer of the form [head, names, field infos, rows] into a table and back into
 * text. Both unpack functions share Read and differ in where they expect the rows: as one list in
 * the fourth element, or as one element each from the fourth on. getValue then finds a cell by row
 * number and field name. A table can also be filled through AddColumn and AddRowData and written
 * with toString.
 */
#include "SessionManager/SessionMgrBridge/QorJsonDataRecv.h"

#include <string>

#include "platform/foundation/JSON.h"

// The head and the lists start out empty rather than null, so Read can leave out what the answer
// lacks and the other methods need no null checks.
QorJsonDataRecv::QorJsonDataRecv()
    : headInfo(std::make_shared<QorJsonHeadInfo>()),
      fieldNames(ns::Array::make()),
      fieldInfos(ns::Array::make()),
      data(ns::Array::make()) {}

std::unique_ptr<QorJsonDataRecv> QorJsonDataRecv::unpackJsonDataRecv(const std::optional<std::string>& json) {
    return Read(json, false);
}

std::unique_ptr<QorJsonDataRecv> QorJsonDataRecv::unpackJsonDataRecvArray(const std::optional<std::string>& json) {
    return Read(json, true);
}

std::unique_ptr<QorJsonDataRecv> QorJsonDataRecv::Read(const std::optional<std::string>& json, bool rowPerElement) {
    if (!json) return nullptr;
    const std::optional<ns::Value> parsed = ns::JSON::parse(*json);
    // Only a top-level array is an answer.
    const ns::ArrayRef top = parsed ? parsed->array() : nullptr;
    if (!top || top->empty()) return nullptr;
    auto table = std::make_unique<QorJsonDataRecv>();
    // A head with fewer than five elements is ignored as a whole, and headInfo keeps its defaults.
    if (const ns::ArrayRef head = top->objectAtIndex(0).array(); head && head->count() > 4) {
        QorJsonHeadInfo& h = *table->headInfo;
        h.errorCode = head->objectAtIndex(0).intValue();
        h.errorInfo = head->objectAtIndex(1).string();
        h.Num = head->objectAtIndex(2).intValue();
        h.cookies = head->objectAtIndex(3).string();
        h.pos = head->objectAtIndex(4).intValue();
        // The position is kept as text beside the number; toString prefers the text and falls back
        // to the number.
        h.posStr = head->objectAtIndex(4).string();
    }
    auto listAt = [&top](size_t i) {
        const ns::ArrayRef list = top->objectAtIndex(i).array();
        return list ? list : ns::Array::make();
    };
    if (top->count() > 1) table->fieldNames = listAt(1);
    if (top->count() > 2) table->fieldInfos = listAt(2);
    if (!rowPerElement) {
        if (top->count() > 3) table->data = listAt(3);
    } else if (top->count() == 4) {
        // With a single element after the field infos, a non-empty array is one row and gets
        // wrapped, so ["a","b"] becomes [["a","b"]]. An empty array means no rows and must not
        // turn into one empty row.
        const ns::ArrayRef row = top->objectAtIndex(3).array();
        if (row && !row->empty()) table->data = ns::Array::make({top->objectAtIndex(3)});
        else table->data = listAt(3);
    } else if (top->count() > 4) {
        table->data = ns::Array::make();
        for (size_t i = 3; i < top->count(); ++i) table->data->add(top->objectAtIndex(i));
    }
    return table;
}

ns::Value QorJsonDataRecv::getValue(int64_t row, const std::string& fieldName) const {
    if (row < 0 || static_cast<uint64_t>(row) >= data->count()) return {};
    int64_t column = -1;
    // With duplicate names the first column wins; names that are not strings are passed over but
    // still count as columns.
    for (size_t i = 0; i < fieldNames->count(); ++i)
        if (fieldNames->objectAtIndex(i).stringPtr() && *fieldNames->objectAtIndex(i).stringPtr() == fieldName) {
            column = static_cast<int64_t>(i);
            break;
        }
    if (column < 0) return {};
    // A row that is not an array has no columns.
    const ns::ArrayRef values = data->objectAtIndex(static_cast<size_t>(row)).array();
    return values ? values->objectAtIndex(static_cast<size_t>(column)) : ns::Value();
}

void QorJsonDataRecv::AddColumn(const std::optional<std::string>& name) {
    if (name && !name->empty()) fieldNames->add(*name);
}

// A string is taken only as the first entry, later ones are dropped; arrays and dictionaries are
// appended, and values of other types are ignored.
void QorJsonDataRecv::AddRowData(const ns::Value& row) {
    if (row.isString()) {
        if (data->empty()) data->add(row);
    } else if (row.isArray() || row.isDictionary()) {
        data->add(row);
    }
}

std::string QorJsonDataRecv::toString() const {
    auto head = ns::Array::make();
    head->add(ns::Value(headInfo->errorCode));
    head->add(ns::Value(headInfo->errorInfo.value_or("")));
    // The count written is that of the rows held now, not the Num read from an answer.
    head->add(ns::Value(static_cast<int64_t>(data->count())));
    head->add(ns::Value(headInfo->cookies.value_or("")));
    head->add(ns::Value(headInfo->posStr ? *headInfo->posStr : std::to_string(headInfo->pos)));
    auto top = ns::Array::make({ns::Value(head), ns::Value(fieldNames), ns::Value(fieldInfos)});
    const ns::Value first = data->firstObject();
    if (data->empty()) {
        top->add(ns::Value(data));
    } else if (first.isArray()) {
        // Array rows normally become top-level elements of their own: two rows give [head, names,
        // infos, row1, row2]. A single row under a single field name stays inside its list, giving
        // [[v]] as the fourth element. The first row alone decides the layout for all of them.
        if (data->count() == 1 && fieldNames->count() == 1) top->add(ns::Value(data));
        else
            for (const ns::Value& row : *data) top->add(row);
    } else if (first.isDictionary() || first.isString()) {
        top->add(ns::Value(data));
    }
    std::string text = ns::JSON::write(ns::Value(top), ns::JSON::Style::Pretty).value_or("");
    // Removes only the breaks of the pretty layout, since JSON writes a newline inside a string as
    // an escape.
    std::erase(text, '\n');
    return text;
}
