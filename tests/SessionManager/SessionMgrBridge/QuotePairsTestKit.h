// Helpers of the quote pairs' tests: request dictionaries, hand-built answers and reads of record
// bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "SessionManager/SessionMgrBridge/Families/QuotePairCodec.h"
#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Encoding.h"
#include "tests/peers/quote/LeRecord.h"

namespace quote_test {

using qor::peers::LeRecord;

inline ns::DictRef Dict(std::initializer_list<std::pair<const char*, ns::Value>> entries) {
    auto d = ns::Dictionary::make();
    for (const auto& [k, v] : entries) d->setObject(v, k);
    return d;
}

inline ns::ArrayRef List(std::initializer_list<ns::Value> items) {
    auto a = ns::Array::make();
    for (const auto& v : items) a->add(v);
    return a;
}

// "Secu" with n securities 600000, 600001, ... on market 1.
inline ns::ArrayRef Securities(size_t n) {
    auto a = ns::Array::make();
    for (size_t i = 0; i < n; ++i)
        a->add(ns::Value(Dict({{"ZQSETCODE", ns::Value(1)}, {"ZQCODE", ns::Value(std::to_string(600000 + i))}})));
    return a;
}

template <class T>
T At(const std::string& bytes, size_t at) {
    T v{};
    if (at + sizeof(T) <= bytes.size()) std::memcpy(&v, bytes.data() + at, sizeof(T));
    return v;
}

inline std::string Gbk(const std::string& utf8) { return ns::encode(utf8, ns::Encoding::GB18030).value_or(""); }

// The decoder's result for the bytes; nil when it refused them.
inline ns::Value Decode(quote_pairs::Decoded (*decode)(const QuoteAnswer&), const std::vector<uint8_t>& bytes) {
    return decode(QuoteAnswer(bytes)).value_or(ns::Value());
}

}  // namespace quote_test
