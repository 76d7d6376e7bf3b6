#pragma once
// Shared vocabulary of the client-state models: texts that may be absent, shared mutable lists and
// dictionaries, and the few Foundation value rules ("%@" of nothing, intValue) the models rely on.

#include <cstdarg>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/sys/SecretString.h"

// A text field that may be absent. Absent and empty differ: "%@" of an absent text is "(null)".
using Text = std::optional<std::string>;

// A shared, mutable list of model records. A null list is an absent list (not the same as an empty
// one); two holders of one list see each other's changes, as the screens rely on.
template <class T>
using ListRef = std::shared_ptr<std::vector<std::shared_ptr<T>>>;

template <class T>
ListRef<T> makeList(std::size_t capacity = 0) {
    auto list = std::make_shared<std::vector<std::shared_ptr<T>>>();
    list->reserve(capacity);
    return list;
}

// A shared, mutable dictionary keyed by text.
template <class T>
using MapRef = std::shared_ptr<std::unordered_map<std::string, std::shared_ptr<T>>>;

// A shared, mutable list of texts.
using TextListRef = std::shared_ptr<std::vector<std::string>>;

// A point in time as seconds since 1970-01-01 UTC; absent when no date is stored.
using DateValue = std::optional<double>;

// A password store: the enciphered password bytes as the trade link keeps them in memory, held
// out of swap and zeroed when replaced or released; empty when nothing is stored.
using SecretBytes = sys::SecretString;

namespace model {

// "%@" of a text: the text itself, or "(null)" when absent.
inline std::string describe(const Text& t) { return t ? *t : std::string("(null)"); }

// printf-style formatting of a log line.
std::string vformat(const char* fmt, va_list args);

// NSString intValue: skips leading blanks, takes an optional sign and the digits up to the first
// other character; no digits give 0; values outside 32 bits clamp to the nearest limit.
int32_t intValue(std::string_view text);

// NSString doubleValue: a leading decimal number (sign, fraction, exponent); no number gives 0.
double doubleValue(std::string_view text);

// Equality of two possibly absent texts, as isEqualToString: (absent equals nothing).
inline bool sameText(const Text& a, const Text& b) { return a && b && *a == *b; }

// Deep copy of a list: a new list holding each record's deepcopy(); absent stays absent.
template <class T>
ListRef<T> deepCopyList(const ListRef<T>& source) {
    if (!source) return nullptr;
    auto copy = makeList<T>(source->size());
    for (const auto& item : *source)
        if (item) copy->push_back(item->deepcopy());
    return copy;
}


// Zeroes the bytes before dropping them, so no copy of a password lingers in freed memory.
inline void wipe(SecretBytes& bytes) { bytes.clear(); }
void wipe(Text& text);

// The installed clock's wall time in seconds since 1970 and its monotonic time in seconds.
double now();
double monotonicNow();

// "yyyyMMdd" of a time in the device's local time zone.
std::string localYmd(double seconds);

}  // namespace model
