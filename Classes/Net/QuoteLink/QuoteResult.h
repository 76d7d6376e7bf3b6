#pragma once
// Model records inside result dictionaries.
//
// A result dictionary holds texts under upper-case keys and, for the parts of an answer, lists of
// model records. The quote models are plain records, so each travels in a `Boxed` object: a record
// is one allocation, and a screen reads it back with `unboxed<T>()`.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Classes/Model/QuoteModels.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Value.h"

template <class T>
struct BoxedName;
#define QOR_BOXED_NAME(T) \
    template <>           \
    struct BoxedName<T> { static constexpr const char* value = #T; };
QOR_BOXED_NAME(SinHqInfo)
QOR_BOXED_NAME(Minute_Unit)
QOR_BOXED_NAME(Analyse_Unit)
QOR_BOXED_NAME(TickInfo)
QOR_BOXED_NAME(FinanceData)
QOR_BOXED_NAME(GBBQInfo)
QOR_BOXED_NAME(StockInfo)
QOR_BOXED_NAME(F10Title_Unit)
QOR_BOXED_NAME(MineInfo)
#undef QOR_BOXED_NAME

template <class T>
class Boxed final : public ns::Object {
public:
    explicit Boxed(T v) : value(std::move(v)) {}
    std::string className() const override { return BoxedName<T>::value; }
    T value;
};

template <class T>
ns::Value boxed(T value) {
    return ns::Value(std::make_shared<Boxed<T>>(std::move(value)));
}

// The record a value holds, or null when it holds something else.
template <class T>
const T* unboxed(const ns::Value& v) {
    auto box = v.objectAs<Boxed<T>>();
    return box ? &box->value : nullptr;
}

// A new array of boxed records, in order.
template <class T>
ns::ArrayRef boxedList(std::vector<T>&& records) {
    std::vector<ns::Value> items;
    items.reserve(records.size() + 2);
    for (auto& r : records) items.push_back(boxed(std::move(r)));
    return std::make_shared<ns::Array>(std::move(items));
}

// The records of type T in an array, in order (other elements, such as trailing texts, skipped).
template <class T>
std::vector<T> unboxedList(const ns::Value& list) {
    std::vector<T> out;
    if (auto array = list.array())
        for (const auto& item : *array)
            if (const T* r = unboxed<T>(item)) out.push_back(*r);
    return out;
}
