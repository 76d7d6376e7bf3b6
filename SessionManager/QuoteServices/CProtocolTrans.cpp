/*
 * Converts between JSON members and packed binary records by walking field tables, so a protocol
 * is described by data and not by code of its own. JsonToBin looks up the request number, clears
 * the buffer and lets WriteField fill it field by field. BinToJson looks up the answer, reads the
 * fixed fields through ReadField and then, if the table names a count field, the repeated items
 * with the same function. No state is kept between calls.
 */
#include "SessionManager/QuoteServices/CProtocolTrans.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "SessionManager/QuoteServices/QuoteBytes.h"
#include "clib/XLog.h"
#include "formats/Json.h"

namespace qor::mobile {

using namespace hqbytes;

namespace {

const TransRequest* FindRequest(int reqNo) {
    for (const TransRequest& r : ProtocolTransRequests())
        if (r.reqNo == reqNo) return &r;
    return nullptr;
}

const TransAnswer* FindAnswer(int reqNo) {
    for (const TransAnswer& a : ProtocolTransAnswers())
        if (a.reqNo == reqNo) return &a;
    return nullptr;
}

// Writes one member at its table offset. A missing member becomes an empty text or 0. Numbers are
// cut to the field's width, so 300 in a one-byte field is stored as 44.
void WriteField(const TransField& f, JsonVariant* request, uint8_t* out) {
    JsonVariantPtr member = JsonVariantGetMember(request, f.key, 0);
    uint8_t* at = out + f.offset;
    if (f.type == TransType::Text) {
        const char* text = member ? JsonVariantAsStr(member, 1) : "";
        // One byte is kept for the closing zero: with width 8, a text of 9 characters is cut to 7.
        // The table must give a request's text field a width of at least 1.
        const size_t n = std::min(std::strlen(text ? text : ""), size_t(f.width) - 1);
        if (n) std::memcpy(at, text, n);
        at[n] = 0;
        return;
    }
    const int64_t value = member ? JsonVariantAsInteger(member) : 0;
    switch (f.type) {
    case TransType::U8:
    case TransType::S8: at[0] = static_cast<uint8_t>(value); break;
    case TransType::U16:
    case TransType::S16: PutU16(at, static_cast<uint16_t>(value)); break;
    default: PutU32(at, static_cast<uint32_t>(value)); break;
    }
}

// The width a field takes in the answer, 0 for a text that runs to the answer's end.
size_t FieldWidth(const TransField& f) {
    switch (f.type) {
    case TransType::U8:
    case TransType::S8: return 1;
    case TransType::U16:
    case TransType::S16: return 2;
    case TransType::U32:
    case TransType::S32: return 4;
    case TransType::Text: return f.width;
    }
    return 0;
}

// Reads one field of `record` (`length` bytes) into `object`; false when it lies past the end.
bool ReadField(const TransField& f, const uint8_t* record, size_t length, JsonVariant* object) {
    // Also keeps the subtraction for room below from wrapping.
    if (f.offset > length) return false;
    const uint8_t* at = record + f.offset;
    const size_t room = length - f.offset;
    JsonVariantPtr value;
    if (f.type == TransType::Text) {
        const size_t width = f.width ? std::min<size_t>(f.width, room) : room;
        value = JsonVariantCreateString(std::string(reinterpret_cast<const char*>(at), FieldTextLength(at, width)).c_str());
    } else {
        if (FieldWidth(f) > room) return false;
        int32_t n = 0;
        switch (f.type) {
        case TransType::U8: n = at[0]; break;
        case TransType::S8: n = S8(at); break;
        case TransType::U16: n = U16(at); break;
        case TransType::S16: n = S16(at); break;
        default: n = S32(at); break;
        }
        value = JsonVariantCreateInteger(n);
    }
    JsonVariantSetMember(object, f.key, value);
    return true;
}

}  // namespace

int CProtocolTrans::JsonToBin(JsonVariant* request, int reqNo, uint8_t* out, size_t size) {
    const TransRequest* r = FindRequest(reqNo);
    if (!r) {
        XLOG(XLOG_WARN, 0, "错误协议 funcid=%d", reqNo);
        return -1;
    }
    if (!out || size < r->size) {
        XLOG(XLOG_ERR, 0, "%s %s", r->sizeCheck, "Must be True");
        return -1;
    }
    // Comes after both checks, so a refused call leaves the buffer as it was. It also zeroes the
    // gaps between fields and the bytes behind short texts.
    std::memset(out, 0, r->size);
    PutU16(out, static_cast<uint16_t>(reqNo));
    for (const TransField& f : r->fields) WriteField(f, request, out);
    return static_cast<int>(r->size);
}

int CProtocolTrans::BinToJson(int reqNo, const uint8_t* answer, size_t length, JsonVariant* object) {
    const TransAnswer* a = FindAnswer(reqNo);
    if (!a) {
        XLOG(XLOG_WARN, 0, "错误协议 FuncID=%d", reqNo);
        return -1;
    }
    if (!answer) length = 0;
    // Stops at the first field that does not fit; members read before it stay in the object.
    for (const TransField& f : a->fields)
        if (!ReadField(f, answer, length, object)) break;
    if (a->countField < 0) return 0;
    // The list is created before the count is checked, so a cut-off answer still has an empty
    // "list".
    JsonVariantPtr list = JsonVariantCreate(object, "list", JT_ARRAY);
    const TransField& countField = a->fields[size_t(a->countField)];
    if (countField.offset + FieldWidth(countField) > length) return 0;
    // The count is signed, and a negative one gives no items.
    const int count = countField.type == TransType::S16 ? S16(answer + countField.offset) : S32(answer + countField.offset);
    for (int i = 0; i < count; ++i) {
        const size_t at = a->itemsAt + size_t(i) * a->itemSize;
        // With items at 10, size 20 and length 60, a count of 5 yields two items: the third would
        // end at 70.
        if (at + a->itemSize > length) break;
        JsonVariantPtr item = JsonVariantCreate(list, nullptr, JT_OBJECT);
        // Passing itemSize as the length keeps an item's text from running into the next item.
        for (const TransField& f : a->item) ReadField(f, answer + at, a->itemSize, item);
    }
    return 0;
}

}  // namespace qor::mobile
