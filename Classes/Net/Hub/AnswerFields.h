#pragma once
// Reading the cells of a parsed trade answer into model records by field tables. A table row names
// a field id and the record member it fills; the member's type says how the cell is read:
//   Text             a copy of the cell text ("" for a missing cell)
//   int32_t          the leading decimal integer (0 when there is none)
//   int16_t          the low 16 bits of that integer, read as signed
//   uint32_t         the 32-bit integer kept unsigned
//   float, double    the leading decimal number
//   bool             a flag: the integer is not 0
// Cells outside the rows or of fields the answer lacks read as empty, so no table can read past an
// answer, whatever its shape.

#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "Classes/Model/ModelBase.h"
#include "Classes/Net/TradeLink/ParseRecv.h"

namespace answer_fields {

inline int32_t number(const ParseRecv& answer, int32_t row, int32_t field) {
    return model::intValue(answer.getFieldData(row, field));
}
inline bool flag(const ParseRecv& answer, int32_t row, int32_t field) { return number(answer, row, field) != 0; }

template <class T>
using Member = std::variant<Text T::*, int32_t T::*, int16_t T::*, uint32_t T::*, float T::*, double T::*, bool T::*>;

template <class T>
struct Field {
    int32_t id;
    Member<T> member;
};

// Stores the cell of `field` in `row` into `member` of `record`, read as the member's type says.
template <class T>
void read(T& record, const ParseRecv& answer, int32_t row, int32_t field, const Member<T>& member) {
    const std::string cell = answer.getFieldData(row, field);
    std::visit(
        [&](auto T::*m) {
            using V = std::remove_reference_t<decltype(record.*m)>;
            if constexpr (std::is_same_v<V, Text>) record.*m = cell;
            else if constexpr (std::is_same_v<V, bool>) record.*m = model::intValue(cell) != 0;
            else if constexpr (std::is_floating_point_v<V>) record.*m = static_cast<V>(model::doubleValue(cell));
            else record.*m = static_cast<V>(model::intValue(cell));
        },
        member);
}

template <class T>
void fill(T& record, const ParseRecv& answer, int32_t row, std::span<const Field<T>> table) {
    for (const Field<T>& f : table) read(record, answer, row, f.id, f.member);
}

// Whether an answer is present and successful: every converter's first test.
inline bool succeeded(const ParseRecv* answer) { return answer && answer->bsucflag; }

// Rows to walk: never more than the parser holds, whatever `nrownum` claims.
inline int32_t rowCount(const ParseRecv& answer) {
    return answer.nrownum < 0 ? 0 : std::min<int32_t>(answer.nrownum, static_cast<int32_t>(answer.sData.size()));
}

}  // namespace answer_fields
