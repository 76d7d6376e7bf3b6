/*
 * Converts between JSON and the fixed-layout records of the trader interface, driven by field
 * tables that give each field's name, kind, offset and width. For a request, RequestObject finds
 * the JSON object and ReadRequestRecord fills a zeroed record from it, asking CTACTP for defaults.
 * For an answer, AppendHeader writes the field names and AppendRecordArray the values in the same
 * order, so a value is found by its position.
 */
#include "ctp/CTPRecords.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ctp/CTACTP.h"

namespace ctp {

namespace {

// Fields whose values answers and pushes never carry.
constexpr std::string_view kSecretFields[] = {"Password", "OldPassword", "NewPassword", "BankPassWord",
                                              "NewBankPassWord"};

// The match is exact, including case. A listed field keeps its column in the output but with an
// empty text, so later columns do not shift.
bool IsSecret(std::string_view name) {
    for (std::string_view secret : kSecretFields) {
        if (name == secret) return true;
    }
    return false;
}

// Only these four names have a source; a field with another name stays zeroed even if it is marked
// as having a default.
void WriteDefault(const FieldInfo& field, char* out, CTACTP& defaults) {
    const int size = field.width;
    if (field.name == "BrokerID") defaults.GetBrokerID(out, size);
    else if (field.name == "UserID") defaults.GetUserID(out, size);
    else if (field.name == "InvestorID") defaults.GetInvestorID(out, size);
    else if (field.name == "OrderRef") defaults.NextOrderRef(out, size);
}

// The number's text read as atoi reads it (blanks, sign, digits; 2.9 gives 2, a word 0), but a
// value beyond the field's range is refused rather than wrapped.
bool ReadInteger(const char* text, long long low, long long high, long long& value) {
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise refuse a good number.
    errno = 0;
    value = std::strtoll(text, nullptr, 10);
    return errno != ERANGE && value >= low && value <= high;
}

// Returns false only for a number that does not fit. A value of the wrong JSON type is passed over
// and leaves the field zero, without taking the default.
bool ReadField(const FieldInfo& field, char* out, JsonVariant* request, CTACTP& defaults) {
    JsonVariantPtr value = request ? JsonVariantGetMember(request, std::string(field.name).c_str(), 0) : nullptr;
    const int type = JsonVariantGetType(value);
    if (type == JT_NULL) {
        if (field.hasDefault) WriteDefault(field, out, defaults);
        return true;
    }
    const char* text = JsonVariantAsStr(value, 0);
    switch (field.kind) {
        case FieldKind::Text:
            // At most width - 1 bytes are copied and no end is written: the zeroing in
            // ReadRequestRecord supplies it. With width 9, a text of 12 bytes keeps its first 8.
            if (type == JT_STRING) std::memcpy(out, text, std::min<size_t>(std::strlen(text), field.width - 1u));
            return true;
        case FieldKind::Char:
            if (type == JT_STRING) *out = text[0];
            return true;
        case FieldKind::Int16:
        case FieldKind::Int32: {
            if (type != JT_NUMBER) return true;
            const bool wide = field.kind == FieldKind::Int32;
            long long n = 0;
            // 40000 fits an Int32 field but is refused for an Int16 one, which fails the whole
            // record.
            if (!ReadInteger(text, wide ? INT32_MIN : INT16_MIN, wide ? INT32_MAX : INT16_MAX, n)) return false;
            if (wide) {
                const int32_t v = static_cast<int32_t>(n);
                std::memcpy(out, &v, sizeof v);
            } else {
                const int16_t v = static_cast<int16_t>(n);
                std::memcpy(out, &v, sizeof v);
            }
            return true;
        }
        case FieldKind::Double: {
            if (type != JT_NUMBER) return true;
            const double v = std::strtod(text, nullptr);
            // A number such as 1e999 becomes infinity in strtod and is refused here.
            if (!std::isfinite(v)) return false;
            std::memcpy(out, &v, sizeof v);
            return true;
        }
    }
    return true;
}

template <class T>
void AppendNumber(std::string& out, T value) {
    // 24 bytes are ample for the integers passed in: the longest, -2147483648, takes 11.
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, end);
}

void AppendDouble(std::string& out, double value) {
    // The interface marks an unset price with DBL_MAX, which would print as more than 300 digits;
    // both limits are written as 0.000000.
    if (value == DBL_MAX || value == DBL_MIN) value = 0.0;
    char buffer[352];  // the largest double in fixed notation with six decimals fits
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    out.append(buffer, ec == std::errc() ? end : buffer);
}

}  // namespace

// The request is expected as the first element of the root. Anything but an object there gives
// null, which ReadRequestRecord accepts as a request without members.
JsonVariantPtr RequestObject(JsonVariant* root) {
    if (!root) return nullptr;
    JsonVariantPtr element = JsonVariantGetElement(root, 0, 0);
    if (JsonVariantGetType(element) != JT_OBJECT) return nullptr;
    return element;
}

bool ReadRequestRecord(const RecordInfo& info, void* record, JsonVariant* request, CTACTP& defaults) {
    auto* bytes = static_cast<char*>(record);
    // Zeroing comes first because ReadField leaves skipped fields alone and relies on it for the
    // end of texts. After a false return the record is only partly filled and must not be used.
    std::memset(bytes, 0, info.size);
    for (const FieldInfo& field : info.fields) {
        if (!ReadField(field, bytes + field.offset, request, defaults)) return false;
    }
    return true;
}

// The pointer leads into the info's own table, which AppendRecordArray needs, as it recognises a
// replaced field by address.
const FieldInfo* FindField(const RecordInfo& info, std::string_view name) {
    for (const FieldInfo& field : info.fields) {
        if (field.name == name) return &field;
    }
    return nullptr;
}

// A text that fills its whole width has no zero byte, so the width bounds the view. The view
// points into the record and lasts no longer than it does.
std::string_view FieldText(const void* record, const FieldInfo& field) {
    const char* text = static_cast<const char*>(record) + field.offset;
    const void* end = std::memchr(text, 0, field.width);
    return {text, end ? static_cast<size_t>(static_cast<const char*>(end) - text) : field.width};
}

// The field must be of kind Int32: four bytes are read whatever the table says.
int32_t FieldInt32(const void* record, const FieldInfo& field) {
    int32_t v;
    std::memcpy(&v, static_cast<const char*>(record) + field.offset, sizeof v);
    return v;
}

void AppendRecordArray(std::string& out, const RecordInfo& info, const void* record, FieldReplacement replacement) {
    const char* bytes = static_cast<const char*>(record);
    out.push_back('[');
    bool first = true;
    for (const FieldInfo& field : info.fields) {
        if (!first) out.push_back(',');
        first = false;
        const char* at = bytes + field.offset;
        // The replacement must point into this same info's table; an equal field from elsewhere
        // would not match, and the record's own value would be written.
        if (&field == replacement.field) {
            JsonVariantAppendQuoted(out, replacement.text.data(), replacement.text.size());
            continue;
        }
        switch (field.kind) {
            case FieldKind::Text: {
                std::string_view text = IsSecret(field.name) ? std::string_view() : FieldText(record, field);
                JsonVariantAppendQuoted(out, text.data(), text.size());
                break;
            }
            case FieldKind::Char:
                // A character is written as its signed code, not as text: '0' gives 48 and an
                // unset field 0.
                AppendNumber(out, static_cast<int>(static_cast<signed char>(*at)));
                break;
            case FieldKind::Int16: {
                int16_t v;
                std::memcpy(&v, at, sizeof v);
                AppendNumber(out, static_cast<int>(v));
                break;
            }
            case FieldKind::Int32: {
                int32_t v;
                std::memcpy(&v, at, sizeof v);
                AppendNumber(out, v);
                break;
            }
            case FieldKind::Double: {
                double v;
                std::memcpy(&v, at, sizeof v);
                AppendDouble(out, v);
                break;
            }
        }
    }
    out.push_back(']');
}

void AppendHeader(std::string& out, const RecordInfo& info) {
    out.push_back('[');
    bool first = true;
    for (const FieldInfo& field : info.fields) {
        if (!first) out.push_back(',');
        first = false;
        JsonVariantAppendQuoted(out, field.name.data(), field.name.size());
    }
    out.push_back(']');
}

}  // namespace ctp
