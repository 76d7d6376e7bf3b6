// How a deep-warning record reads to a screen: its display text, finer type, colour word and
// value text, by warning type and the record's sub-kind and values. The rules are data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "SessionManager/SessionMgrBridge/Families/QuoteAnswer.h"

namespace quote_pairs {

struct WarnReading {
    std::string description;
    std::optional<int32_t> finerType;  // nullopt: the record has no finer type
    const char* color;
    std::string value;
};

// The finer-type names, indexed by finer type (41 of them).
std::span<const char* const> WarnCatalogue();

// The reading of the 32-byte record at `at`, its prices with `decimals` (0-4).
WarnReading ReadWarning(const QuoteAnswer& answer, size_t at, int decimals);

}  // namespace quote_pairs
