/*
 * Moves values between dictionaries and packed bytes by walking field tables. WriteFields takes
 * each value from the request as its row says and hands numbers to WriteNumber for the wire type.
 * In the other direction ReadRecords cuts the count to what fits and calls ReadFields per record,
 * which relies on ReadField for one boxed value.
 */
#include "SessionManager/SessionMgrBridge/Families/QuoteFields.h"

namespace quote_pairs {

namespace {

// Integers are cut to the width of the wire, so -1 on a U16 field is written as 0xFFFF. A value
// taken as Take::Float reaches the record through an F32 wire alone; the integer wires look at
// `integer`.
void WriteNumber(QuoteRecord& record, const RequestField& f, size_t at, int64_t integer, float real, bool isReal) {
    switch (f.wire) {
    case Wire::U8:
    case Wire::I8: record.PutByte(at, static_cast<uint8_t>(integer)); break;
    case Wire::U16:
    case Wire::I16: record.Put16(at, static_cast<uint16_t>(integer)); break;
    case Wire::U32:
    case Wire::I32: record.Put32(at, static_cast<uint32_t>(integer)); break;
    case Wire::F32: record.PutFloat(at, isReal ? real : static_cast<float>(integer)); break;
    case Wire::Utf8:
    case Wire::Gbk: break;
    }
}

}  // namespace

void WriteFields(QuoteRecord& record, const ns::Dictionary* request, std::span<const RequestField> fields,
                 size_t base) {
    for (const RequestField& f : fields) {
        const size_t at = base + f.at;
        // Handled before the lookup because fixed rows have a null key.
        if (f.take == Take::Fixed) {
            WriteNumber(record, f, at, f.value, static_cast<float>(f.value), false);
            continue;
        }
        const ns::Value v = request ? request->objectForKey(f.key) : ns::Value();
        if (f.take == Take::Text) {
            record.PutText(at, f.width, v.stringValue());
            continue;
        }
        int64_t integer = 0;
        float real = 0;
        switch (f.take) {
        case Take::Short: integer = v.shortValue(); break;
        case Take::Char: integer = v.charValue(); break;
        case Take::Float: real = v.floatValue(); break;
        default: integer = v.intValue(); break;
        }
        const bool isReal = f.take == Take::Float;
        // An explicit 0 cannot be told from a missing key: a MATCH of 0 is sent as 90.
        if (f.zeroDefault && (isReal ? real == 0.0f : integer == 0)) {
            integer = f.value;
            real = static_cast<float>(f.value);
        }
        WriteNumber(record, f, at, integer, real, isReal);
    }
}

// The wire decides how the bytes are read, then the box narrows the result: a U16 of 65535 stays
// 65535 as Box::Int but becomes -1 as Box::Short. F32 fields return before the box is looked at.
ns::Value ReadField(const QuoteAnswer& answer, size_t base, const AnswerField& f) {
    const size_t at = base + f.at;
    if (f.wire == Wire::Utf8 || f.wire == Wire::Gbk) {
        std::optional<std::string> text =
            answer.Text(at, f.width, f.wire == Wire::Gbk ? ns::Encoding::GB18030 : ns::Encoding::UTF8);
        if (f.box == Box::TextIfAny) return text && !text->empty() ? ns::Value(std::move(*text)) : ns::Value();
        return ns::Value(text.value_or(""));
    }
    int64_t integer = 0;
    switch (f.wire) {
    case Wire::U8: integer = answer.U8(at); break;
    case Wire::I8: integer = answer.I8(at); break;
    case Wire::U16: integer = answer.U16(at); break;
    case Wire::I16: integer = answer.I16(at); break;
    case Wire::U32: integer = answer.U32(at); break;
    case Wire::I32: integer = answer.I32(at); break;
    case Wire::F32: return ns::Value(answer.F32(at));
    default: break;
    }
    switch (f.box) {
    case Box::Char: return ns::Value(static_cast<int8_t>(integer));
    case Box::Short: return ns::Value(static_cast<int16_t>(integer));
    case Box::Float: return ns::Value(static_cast<float>(integer));
    default: return ns::Value(static_cast<int32_t>(integer));
    }
}

void ReadFields(const QuoteAnswer& answer, size_t base, std::span<const AnswerField> fields, ns::Dictionary& into) {
    for (const AnswerField& f : fields) {
        ns::Value v = ReadField(answer, base, f);
        // A text left out does not touch the dictionary, so an earlier value under that key
        // survives.
        if (!v.isNil()) into.setObject(std::move(v), f.key);
    }
}

ns::ArrayRef ReadRecords(const QuoteAnswer& answer, size_t at, int64_t count, size_t each,
                         std::span<const AnswerField> fields) {
    auto list = ns::Array::make();
    const size_t n = answer.Fit(at, each, count);
    // A null key is usable in a one-field table alone; in a longer one it would reach setObject as
    // the key.
    const bool plain = fields.size() == 1 && fields[0].key == nullptr;
    for (size_t i = 0; i < n; ++i) {
        if (plain) {
            list->add(ReadField(answer, at + i * each, fields[0]));
            continue;
        }
        auto record = ns::Dictionary::make();
        ReadFields(answer, at + i * each, fields, *record);
        list->add(ns::Value(record));
    }
    return list;
}

}  // namespace quote_pairs
