// CProtocolTrans: JSON requests of the quote data service to the binary quote requests of the
// F10, information-title, file and XML-block families (4611, 4612, 4630, 4631, 4632), and their
// binary answers back to JSON. Stateless.
//
// Both directions are driven by field tables (ProtocolTransTables.cpp). Answers come from the
// server, so every read stops at the answer's end: a text runs to its zero, its field's end or
// the answer's end, whichever is first, and a title list holds only the titles wholly present.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

struct JsonVariant;

namespace qor::mobile {

enum class TransType : uint8_t { U8, S8, U16, S16, U32, S32, Text };
// One field of a request or answer. width: the text field's size (0: up to the answer's end).
struct TransField {
    uint16_t offset;
    TransType type;
    uint16_t width;
    const char* key;
};
// A request: its number, size and fields after the request number.
struct TransRequest {
    int reqNo;
    size_t size;
    std::span<const TransField> fields;
    const char* sizeCheck;  // the consistency text logged when the buffer is too small
};
// An answer: its fixed fields, then (count > 0) a list of items under "list".
struct TransAnswer {
    int reqNo;
    std::span<const TransField> fields;
    int countField;  // index in `fields` of the item count, -1 without a list
    size_t itemsAt, itemSize;
    std::span<const TransField> item;
};
std::span<const TransRequest> ProtocolTransRequests();
std::span<const TransAnswer> ProtocolTransAnswers();

class CProtocolTrans {
public:
    // The request written into `out`: its length, or -1 for an unknown number or a buffer smaller
    // than the request (nothing is written then).
    int JsonToBin(JsonVariant* request, int reqNo, uint8_t* out, size_t size);
    // Adds the answer's members to `object`: 0, or -1 for an unknown number.
    int BinToJson(int reqNo, const uint8_t* answer, size_t length, JsonVariant* object);
};

}  // namespace qor::mobile
