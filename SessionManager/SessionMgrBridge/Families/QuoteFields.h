// The field tables of the quote pairs and the two walkers that read them: one writes a request
// record from a request dictionary, the other reads an answer's fields into a dictionary. The
// pairs' layouts are data (QuoteLayouts); only what a table cannot say is code of the pair.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "SessionManager/SessionMgrBridge/Families/QuoteAnswer.h"
#include "SessionManager/SessionMgrBridge/Families/QuoteRecord.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"

namespace quote_pairs {

// How a field sits in the bytes. Texts are zero-terminated within their field (answers) or
// zero-filled to its width (requests); Gbk texts are read as GB18030.
enum class Wire : uint8_t { U8, I8, U16, I16, U32, I32, F32, Utf8, Gbk };

// How a request value is taken from the dictionary: the integer, short, char or float value, the
// text, or a fixed value that no key supplies.
enum class Take : uint8_t { Int, Short, Char, Float, Text, Fixed };

struct RequestField {
    uint16_t at;
    Wire wire;
    uint8_t width;  // texts only
    Take take;
    const char* key;
    // Take::Fixed: the value written. Otherwise, when `zeroDefault` is set, the value written
    // when the key is missing or gives 0.
    int32_t value = 0;
    bool zeroDefault = false;
};

// What the dictionary gets for an answer field: an NSNumber of the kind, a text ("" when it cannot
// be read), or a text set only when it can be read and is not empty.
enum class Box : uint8_t { Char, Short, Int, Float, Text, TextIfAny };

struct AnswerField {
    uint16_t at;
    Wire wire;
    uint8_t width;  // texts only; 0 reads to the end of the answer
    Box box;
    const char* key;  // null in a list of plain values: the element is the value itself
};

// Writes the request's fields into the record, their offsets from `base`; a null request counts
// as empty.
void WriteFields(QuoteRecord& record, const ns::Dictionary* request, std::span<const RequestField> fields,
                 size_t base = 0);

// The value of one field at base + its offset, boxed; nil for a text field left out.
ns::Value ReadField(const QuoteAnswer& answer, size_t base, const AnswerField& field);
// Sets every field read at `base` into the dictionary.
void ReadFields(const QuoteAnswer& answer, size_t base, std::span<const AnswerField> fields, ns::Dictionary& into);
// `count` records of `each` bytes from `at`, one dictionary each (or the value itself for a
// key-less one-field layout); the count is first cut to what the answer holds.
ns::ArrayRef ReadRecords(const QuoteAnswer& answer, size_t at, int64_t count, size_t each,
                         std::span<const AnswerField> fields);

}  // namespace quote_pairs
